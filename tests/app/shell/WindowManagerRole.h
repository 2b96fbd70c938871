#pragma once

#include "EventLoop.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

// The window manager's part in a test without one: the messages it sends a
// window, and the requests a window sends it.
namespace desktop {

inline xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// What a window manager sends when the window's close button is pressed.
inline bool sendDeleteWindow(xcb_window_t window) {
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked: the round trip makes sure the server has acted on the message
    // before the connection closes. A busy server that sees the close with
    // the request still unread drops it.
    xcb_generic_error_t *error =
        xcb_request_check(connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                             reinterpret_cast<const char *>(&event)));
    bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

// Listens on the root window as a window manager does (without taking its
// place): the WM_CHANGE_STATE requests windows send to be minimised.
class RootListener {
public:
    RootListener() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        // Qt sends the request for the root's structure listeners and the
        // window manager; other toolkits for its substructure's.
        uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_changeState = atom(m_connection, "WM_CHANGE_STATE");
    }
    ~RootListener() { xcb_disconnect(m_connection); }
    RootListener(const RootListener &) = delete;
    RootListener &operator=(const RootListener &) = delete;

    // Whether window asked to be iconic (IconicState = 3) within limit.
    bool iconicRequestFrom(xcb_window_t window, std::chrono::milliseconds limit) {
        bool asked = false;
        return waitUntil(
            [&] {
                while (!asked) {
                    xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
                    if (event == nullptr)
                        break;
                    if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                        auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                        asked =
                            message->type == m_changeState && message->window == window && message->data.data32[0] == 3;
                    }
                    std::free(event);
                }
                return asked;
            },
            limit);
    }

private:
    xcb_connection_t *m_connection;
    xcb_atom_t m_changeState = XCB_ATOM_NONE;
};

} // namespace desktop
