#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace caldrix {

// Asks the window manager of an X display (its name; $DISPLAY when absent)
// to activate the first window of its _NET_CLIENT_LIST whose _NET_WM_PID is
// pid, as a pager would (source indication 2), so focus-stealing prevention
// lets it through. Whether such a window was found and the request reached
// the server; false without a display or a window manager that lists its
// clients.
bool activateX11Window(std::int32_t pid, const std::optional<std::string> &display = std::nullopt);

} // namespace caldrix
