#include "app/components/mascot/FlameVisibility.h"

#include <QEvent>
#include <QWindow>

namespace caldrix {

namespace {

FlameVisibility::StateReader &stateReader() {
    static FlameVisibility::StateReader reader;
    return reader;
}

FlameVisibility::WindowState readWindowState(const QWidget &window) {
    if (stateReader())
        return stateReader()(window);
    QWindow *handle = window.windowHandle();
    return {window.isVisible(), window.isMinimized(), handle != nullptr && handle->isExposed()};
}

} // namespace

FlameVisibility::FlameVisibility(std::function<void(bool)> changed, QWidget *parent)
    : QWidget(parent), m_changed(std::move(changed)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(0, 0);
    recheck();
}

// A probe that goes while it reported true says false once, so its host
// never keeps moving on a verdict nobody will withdraw.
FlameVisibility::~FlameVisibility() {
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_handle)
        m_handle->removeEventFilter(this);
    report(false);
}

void FlameVisibility::setStateReader(StateReader reader) {
    stateReader() = std::move(reader);
}

// Queued, so a burst of window events gives one check; the queued call dies
// with the probe.
void FlameVisibility::recheck() {
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            watchWindow();
            report(currentVerdict());
        },
        Qt::QueuedConnection);
}

bool FlameVisibility::currentVerdict() const {
    if (m_closed || !m_window || !m_window->isAncestorOf(this) || !isVisibleTo(m_window))
        return false;
    WindowState state = readWindowState(*m_window);
    return state.visible && !state.minimised && state.exposed;
}

void FlameVisibility::report(bool verdict) {
    if (verdict == m_verdict)
        return;
    m_verdict = verdict;
    if (m_changed)
        m_changed(verdict);
}

// The window is found again at every check: the probe or an ancestor may have
// moved into another window.
void FlameVisibility::watchWindow() {
    QWidget *window = this->window();
    if (window == this)
        window = nullptr;
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        m_closed = false;
        if (m_window)
            m_window->installEventFilter(this);
    }
    QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (m_handle)
            m_handle->installEventFilter(this);
    }
}

bool FlameVisibility::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::ShowToParent:
    case QEvent::Hide:
    case QEvent::HideToParent:
        recheck();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool FlameVisibility::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Close:
        if (watched == m_window) {
            m_closed = true;
            report(false);
        }
        break;
    case QEvent::Show:
        if (watched == m_window)
            m_closed = false;
        recheck(); // the platform window may be new
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::ParentChange:
        recheck();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace caldrix
