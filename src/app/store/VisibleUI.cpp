#include "app/store/VisibleUI.h"

#include <QGuiApplication>
#include <QWindow>

namespace caldrix {

bool anyWindowVisible() {
    if (QGuiApplication::instance() == nullptr)
        return false;
    for (const QWindow *window : QGuiApplication::topLevelWindows()) {
        Qt::WindowType type = window->type();
        bool canTakeFocus = type != Qt::ToolTip && type != Qt::Popup && type != Qt::SplashScreen;
        // X11 and Wayland report no occlusion: exposed is the best test.
        if (window->isVisible() && !(window->windowStates() & Qt::WindowMinimized) && window->isExposed() &&
            canTakeFocus)
            return true;
    }
    return false;
}

} // namespace caldrix
