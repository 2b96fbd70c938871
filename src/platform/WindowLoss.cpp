#include "platform/WindowLoss.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <xcb/xcb.h>

namespace caldrix {

namespace {

constexpr char lostProperty[] = "caldrixWindowLost";

// The shown top-level window whose X window id is window; none when the
// program destroyed it itself (it is hidden by then).
QWindow *shownWindowWithId(xcb_window_t window) {
    for (QWindow *candidate : QGuiApplication::topLevelWindows())
        if (candidate->handle() != nullptr && candidate->isVisible() && candidate->winId() == window)
            return candidate;
    return nullptr;
}

// Qt selects structure events on its windows but ignores their
// DestroyNotify; the event still passes its native filters.
class DestroyFilter : public QAbstractNativeEventFilter {
public:
    explicit DestroyFilter(WindowLoss &loss) : m_loss(loss) {}

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        auto *destroyed = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
        if (QWindow *window = shownWindowWithId(destroyed->window)) {
            // After the event: the handler may close windows, which Qt's
            // event dispatch must not see half done.
            QMetaObject::invokeMethod(
                &m_loss,
                [loss = &m_loss, window = QPointer<QWindow>(window)] {
                    if (window)
                        loss->report(window);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    WindowLoss &m_loss;
};

} // namespace

WindowLoss::WindowLoss() {
    if (qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_filter = std::make_unique<DestroyFilter>(*this);
        qGuiApp->installNativeEventFilter(m_filter.get());
    }
}

WindowLoss::~WindowLoss() = default;

WindowLoss &WindowLoss::shared() {
    // Never destroyed: the filter stays installed for the application's life.
    static auto *loss = new WindowLoss;
    return *loss;
}

bool WindowLoss::happenedTo(const QWindow *window) {
    return window != nullptr && window->property(lostProperty).toBool();
}

void WindowLoss::report(QWindow *window) {
    if (happenedTo(window))
        return;
    window->setProperty(lostProperty, true);
    emit lost(window);
}

} // namespace caldrix
