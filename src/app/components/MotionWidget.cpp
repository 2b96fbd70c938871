#include "app/components/MotionWidget.h"

#include <QPainter>
#include <QPaintEvent>

namespace caldrix {

MotionWidget::MotionWidget(QWidget *parent, MotionClock &clock) : QWidget(parent), m_clock(clock) {}

void MotionWidget::followMotion() {
    double now = m_clock.now();
    QRegion moving = m_onScreen ? movingRegion(now) : QRegion();
    if (moving.isEmpty()) {
        m_ticks.reset();
        m_moved = {};
        return;
    }
    // What moves now is drawn at rest too, should it stop before a tick.
    m_moved += moving;
    if (!m_ticks.active())
        m_ticks = m_clock.subscribe([this](double at) { tick(at); }, framesPerSecond(now));
    else
        m_ticks.setFramesPerSecond(framesPerSecond(now));
}

int MotionWidget::framesPerSecond(double) const {
    return MotionClock::maxFramesPerSecond;
}

void MotionWidget::tick(double now) {
    QRegion moved = movingRegion(now);
    // One rectangle: a region of several makes the painter blend every
    // layer under it span by span, which it hands to worker threads.
    update(moved.united(m_moved).boundingRect());
    m_moved = moved;
    if (moved.isEmpty())
        m_ticks.reset(); // the last thing came to rest
    else
        m_ticks.setFramesPerSecond(framesPerSecond(now));
}

void MotionWidget::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_onScreen = true;
    onScreenChanged();
    followMotion();
}

void MotionWidget::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_onScreen = false;
    onScreenChanged();
    followMotion();
}

// What moves may only now have a size.
void MotionWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    followMotion();
}

void MotionWidget::setBackdrop(Backdrop backdrop) {
    m_backdrop = std::move(backdrop);
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop));
    update();
}

// The backdrop before the widget's own paint, with a painter of its own.
bool MotionWidget::event(QEvent *event) {
    if (event->type() == QEvent::Paint && m_backdrop) {
        QPainter painter(this);
        painter.setClipRegion(static_cast<QPaintEvent *>(event)->region());
        m_backdrop(painter);
    }
    return QWidget::event(event);
}

} // namespace caldrix
