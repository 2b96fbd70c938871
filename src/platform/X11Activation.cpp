/*
 * Finds a process's window on an X display and asks the window manager to activate it. Each call
 * opens its own connection, resolves the screen and the three atoms, reads the client list from
 * the root window, matches process ids, then sends one client message to the root. Any step that
 * yields nothing ends the call with false, and the connection closes on every path. Nothing is
 * kept between calls.
 */
#include "platform/X11Activation.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace caldrix {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// xcb hands out replies allocated with malloc, so they are released with free; a null reply is
// held without calling it.
template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <class Reply> Owned<Reply> owned(Reply *reply) {
    return Owned<Reply>(reply, &std::free);
}

// The atom of an existing name; XCB_ATOM_NONE when the server has none (no
// window manager ever set it).
xcb_atom_t existingAtom(xcb_connection_t *connection, const char *name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Counts number down while stepping through the screens: for ":0.1" it starts at 1 and reaches 0
// at the second screen. Null when the display has fewer screens. The result points into the
// connection's setup data and is valid only while the connection lives.
xcb_screen_t *screenOf(xcb_connection_t *connection, int number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screens.rem > 0; xcb_screen_next(&screens), --number)
        if (number == 0)
            return screens.data;
    return nullptr;
}

// A listed client list is at most this long; more is no real desktop.
constexpr std::uint32_t maximumClients = 4096;

std::vector<xcb_window_t> clients(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t list) {
    auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, list, XCB_ATOM_WINDOW, 0, maximumClients), nullptr));
    // A missing property comes back as a reply with another type, not as null, so both are
    // checked.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32)
        return {};
    auto *windows = static_cast<xcb_window_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes and each window id takes four: 12 bytes are three windows.
    int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<xcb_window_t>(windows, windows + count);
}

// The first of windows whose _NET_WM_PID is pid, asked for all at once.
xcb_window_t windowOf(xcb_connection_t *connection, const std::vector<xcb_window_t> &windows, xcb_atom_t pidAtom,
                      std::int32_t pid) {
    // All requests go out before the first reply is awaited, so many windows cost about one round
    // trip instead of one each.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t window : windows)
        cookies.push_back(xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    xcb_window_t found = XCB_WINDOW_NONE;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        auto reply = owned(xcb_get_property_reply(connection, cookies[index], nullptr));
        // The loop goes on after a match so that every outstanding reply is collected and freed. A
        // window destroyed since the list was read gives a null reply and is passed over.
        if (found != XCB_WINDOW_NONE || !reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
            xcb_get_property_value_length(reply.get()) != 4)
            continue;
        auto value = *static_cast<std::uint32_t *>(xcb_get_property_value(reply.get()));
        if (value == static_cast<std::uint32_t>(pid))
            found = windows[index];
    }
    return found;
}

} // namespace

bool activateX11Window(std::int32_t pid, const std::optional<std::string> &display) {
    if (pid < 1)
        return false;
    // A display given as an empty string does not fall back to $DISPLAY; it fails below.
    const char *name = display ? display->c_str() : std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return false;
    int screenNumber = 0;
    Connection connection(xcb_connect(name, &screenNumber));
    // xcb_connect returns an object even when it fails, so the error state is tested, not the
    // pointer.
    if (xcb_connection_has_error(connection.get()) != 0)
        return false;
    xcb_screen_t *screen = screenOf(connection.get(), screenNumber);
    xcb_atom_t list = existingAtom(connection.get(), "_NET_CLIENT_LIST");
    xcb_atom_t pidAtom = existingAtom(connection.get(), "_NET_WM_PID");
    xcb_atom_t active = existingAtom(connection.get(), "_NET_ACTIVE_WINDOW");
    if (screen == nullptr || list == XCB_ATOM_NONE || pidAtom == XCB_ATOM_NONE || active == XCB_ATOM_NONE)
        return false;
    xcb_window_t window = windowOf(connection.get(), clients(connection.get(), screen->root, list), pidAtom, pid);
    if (window == XCB_WINDOW_NONE)
        return false;

    xcb_client_message_event_t message;
    // Clears the data fields not set below, since the whole event is sent as raw bytes.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active;
    message.data.data32[0] = 2; // from a pager: the person asked for it
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection.get(), 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    // A round trip: the server has the message before the connection closes.
    auto focus = owned(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
    // True means the server answered after the request, not that the window manager acted on it.
    return focus != nullptr;
}

} // namespace caldrix
