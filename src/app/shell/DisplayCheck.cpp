/*
 * Reads which of X11 and Wayland Qt could use from QT_QPA_PLATFORM, then looks up each one's
 * display variable and tries a real connection, Wayland first. The first connection that succeeds
 * ends the check with no refusal. Otherwise the message tells a session that names no display from
 * one whose display cannot be reached.
 */
#include "app/shell/DisplayCheck.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace caldrix {

namespace {

// A variable that is set but empty counts as unset.
std::optional<std::string> variable(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

bool x11Answers() {
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the disconnect is needed either way.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool waylandAnswers(const std::string &display) {
    std::string path = display;
    if (!display.starts_with('/')) {
        std::optional<std::string> runtime = variable("XDG_RUNTIME_DIR");
        if (!runtime)
            return false;
        path = *runtime + "/" + display;
    }
    sockaddr_un where{};
    // Equal length is refused too, because the terminating zero copied below needs a byte of its
    // own.
    if (path.size() >= sizeof(where.sun_path))
        return false;
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answers = connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof(where)) == 0;
    close(fd);
    return answers;
}

} // namespace

std::optional<std::string> displayRefusal() {
    bool x11 = true;
    bool wayland = true;
    if (std::optional<std::string> platform = variable("QT_QPA_PLATFORM")) {
        // "name:options", several separated by ';' as fallbacks.
        x11 = wayland = false;
        std::string_view rest = *platform;
        while (!rest.empty()) {
            std::string_view entry = rest.substr(0, rest.find(';'));
            // For "xcb;wayland" the entry is 3 long and 4 characters go, the ';' included. The
            // last entry has no ';', so min() keeps the cut within the text.
            rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
            std::string_view name = entry.substr(0, entry.find(':'));
            if (name == "xcb")
                x11 = true;
            else if (name.starts_with("wayland"))
                wayland = true;
            else if (!name.empty())
                return std::nullopt; // a platform of its own, which Qt may fall back to
        }
    }
    std::optional<std::string> display = x11 ? variable("DISPLAY") : std::nullopt;
    std::optional<std::string> waylandDisplay = wayland ? variable("WAYLAND_DISPLAY") : std::nullopt;
    if (!display && !waylandDisplay)
        return "caldrix: no display found. Caldrix needs a desktop session (X11 or Wayland).";
    if (waylandDisplay && waylandAnswers(*waylandDisplay))
        return std::nullopt;
    if (display && x11Answers())
        return std::nullopt;
    // With both variables set, the X11 name is the one reported.
    return "caldrix: cannot connect to display " + display.value_or(waylandDisplay.value_or("")) + ".";
}

} // namespace caldrix
