#pragma once

#include <optional>

namespace caldrix {

// Whether the window system blends translucent windows with what lies under
// them: always on Wayland; on X11 while a compositing manager holds the
// _NET_WM_CM_S0 selection; never on other platforms (offscreen). Asked again
// at each call, since a compositor may come or go. Main thread only.
bool windowsComposite();
// Tests stand in for the window system; none returns to it.
void overrideWindowsComposite(std::optional<bool> composite);

} // namespace caldrix
