#include "MotionClock.h"

#include "base/SystemText.h"

#include <QEasingCurve>
#include <QPointF>
#include <QTimer>

#include <algorithm>

namespace caldrix {

struct MotionClock::Ticks {
    Now now;
    std::shared_ptr<detail::ObserverList> observers = std::make_shared<detail::ObserverList>();
    std::size_t count = 0;
    double instant = 0;
    QTimer timer;

    void deliver() {
        instant = now();
        observers->deliver();
    }
};

MotionClock::MotionClock(Now now) : m_ticks(std::make_shared<Ticks>()) {
    m_ticks->now = now ? std::move(now) : Now(bootClockSeconds);
    // Rounded up and precise, so a tick never comes early and the cap holds.
    m_ticks->timer.setInterval((1000 + ticksPerSecond - 1) / ticksPerSecond);
    m_ticks->timer.setTimerType(Qt::PreciseTimer);
    Ticks *ticks = m_ticks.get();
    QObject::connect(&m_ticks->timer, &QTimer::timeout, [ticks] { ticks->deliver(); });
}

MotionClock &MotionClock::shared() {
    // Never destroyed: views may leave it after the application object is gone.
    static MotionClock *clock = new MotionClock;
    return *clock;
}

MotionClock::Subscription &MotionClock::Subscription::operator=(Subscription &&other) noexcept {
    if (this != &other) {
        reset();
        m_observation = std::move(other.m_observation);
        m_ticks = std::move(other.m_ticks);
    }
    return *this;
}

void MotionClock::Subscription::reset() {
    m_observation.reset();
    if (auto ticks = m_ticks.lock()) {
        if (--ticks->count == 0)
            ticks->timer.stop();
    }
    m_ticks.reset();
}

MotionClock::Subscription MotionClock::subscribe(Tick tick) {
    Ticks *ticks = m_ticks.get();
    Subscription subscription;
    std::uint64_t id = ticks->observers->add([ticks, tick = std::move(tick)] { tick(ticks->instant); });
    subscription.m_observation = caldrix::Subscription(ticks->observers, id);
    subscription.m_ticks = m_ticks;
    if (ticks->count++ == 0)
        ticks->timer.start();
    return subscription;
}

double MotionClock::now() const { return m_ticks->now(); }

bool MotionClock::running() const { return m_ticks->timer.isActive(); }

std::size_t MotionClock::subscribers() const { return m_ticks->count; }

void MotionClock::tick() { m_ticks->deliver(); }

double easeInOut(double progress) {
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
}

} // namespace caldrix
