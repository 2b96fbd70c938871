#include "app/shell/WindowLifecycle.h"

#include "app/mascot/views/DockFlame.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace caldrix {

WindowLifecycle::WindowLifecycle(QWidget *parent, Services services)
    : QWidget(parent), m_services(std::move(services)) {
    if (!m_services.redraw)
        m_services.redraw = [] { DockFlame::shared().redraw(); };
    if (!m_services.refreshPresence)
        m_services.refreshPresence = [] { DockFlame::shared().refreshPresence(); };
    if (m_services.defaults == nullptr)
        m_services.defaults = &UserDefaults::standard();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent != nullptr) {
        m_window = parent->window();
        m_window->installEventFilter(this);
    }
}

bool WindowLifecycle::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        if (!m_shown)
            firstShow();
        break;
    case QEvent::Hide:
        m_services.defaults->setData(frameKey, m_window->saveGeometry());
        break;
    case QEvent::Close:
        closing();
        break;
    default:
        break;
    }
    return false;
}

// Before the window is mapped, so a restored frame never shows the default
// one first; restoreGeometry keeps the frame on a screen that is present.
void WindowLifecycle::firstShow() {
    m_shown = true;
    if (std::optional<QByteArray> frame = m_services.defaults->data(frameKey))
        m_window->restoreGeometry(*frame);
    m_services.redraw();
}

// The window and this object go with the close, and the close may still be
// refused: the follow-up runs on the application object. On its turn an
// accepted close has hidden the window, which deletes itself later that
// turn; one more turn and it is gone from the desktop's list too.
void WindowLifecycle::closing() {
    QCoreApplication *application = QCoreApplication::instance();
    QPointer<QWidget> window = m_window;
    std::function<void()> refresh = m_services.refreshPresence;
    QTimer::singleShot(0, application, [application, window, refresh] {
        if (window && window->isVisible())
            return;
        QTimer::singleShot(0, application, refresh);
    });
}

} // namespace caldrix
