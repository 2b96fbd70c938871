/*
 * Tells whether translucent windows blend with what lies under them: an override answers first,
 * then Qt's platform name decides, and on X11 the owner of the compositing selection is looked up
 * over Qt's own connection.
 */
#include "platform/Compositing.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace caldrix {

namespace {

// Empty means no override; a value of false is an override too, so callers test for presence
// first.
std::optional<bool> &overridden() {
    static std::optional<bool> composite;
    return composite;
}

// Whether the first X screen has a compositing manager, over the
// application's own connection.
bool x11Composites() {
    auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return false;
    static const char name[] = "_NET_WM_CM_S0";
    // The 1 asks for the atom only if it exists, so the query creates none. XCB replies are
    // malloc'ed, hence std::free.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    // A failed request gives a null reply and counts as no compositor.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool windowsComposite() {
    if (overridden())
        return *overridden();
    QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    return platform == QLatin1String("xcb") && x11Composites();
}

void overrideWindowsComposite(std::optional<bool> composite) {
    overridden() = composite;
}

} // namespace caldrix
