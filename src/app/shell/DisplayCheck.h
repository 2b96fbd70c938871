#pragma once

#include <optional>
#include <string>

namespace caldrix {

// Whether the desktop session the application would draw on answers, asked
// before any application object exists (Qt aborts without one). X11 through
// xcb, Wayland by connecting to its socket ($XDG_RUNTIME_DIR/$WAYLAND_DISPLAY,
// or the absolute path named). None when a display answers, or when
// QT_QPA_PLATFORM names another platform (offscreen, vnc); otherwise the
// first line of the refusal, without its line end.
std::optional<std::string> displayRefusal();

} // namespace caldrix
