#include "app/components/MotionClock.h"

#include "core/base/SystemText.h"

#include <algorithm>
#include <map>
#include <QEasingCurve>
#include <QPointF>
#include <QTimer>

namespace caldrix {

struct MotionClock::Ticks {
    // One subscriber's rate and the instant of its next call.
    struct Pace {
        int framesPerSecond;
        double due;
    };

    Now now;
    std::shared_ptr<detail::ObserverList> observers = std::make_shared<detail::ObserverList>();
    std::map<std::uint64_t, Pace> paces; // by observation id
    double instant = 0;
    int rate = 0; // the timer's ticks a second; 0 while stopped
    QTimer timer;

    void deliver() {
        instant = now();
        observers->deliver();
    }

    // A call due within half a tick is made at this one, so a subscriber at
    // the timer's own rate is called on every tick despite its jitter.
    double slack() const { return rate > 0 ? 0.5 / rate : 0; }

    // Whether the subscriber id is called at this tick. Its next call is due
    // a period after this one was, which keeps its rate where the timer's is
    // no multiple of it; but no sooner than a period after this call, less a
    // quarter tick, so that a late tick neither brings two calls in a row
    // nor, after a stall, a burst of them.
    bool takesTurn(std::uint64_t id) {
        auto found = paces.find(id);
        if (found == paces.end() || instant + slack() < found->second.due)
            return false;
        Pace &pace = found->second;
        double period = 1.0 / pace.framesPerSecond;
        pace.due = std::max(pace.due + period, instant + period - slack() / 2);
        return true;
    }

    // The timer at the highest rate asked, stopped when none is; restarted
    // only when that rate changes.
    void retime() {
        int highest = 0;
        for (const auto &entry : paces)
            highest = std::max(highest, entry.second.framesPerSecond);
        if (highest == 0) {
            timer.stop();
            rate = 0;
            return;
        }
        if (highest == rate && timer.isActive())
            return;
        rate = highest;
        // Rounded up and precise, so a tick never comes early and the rate holds.
        timer.setInterval((1000 + rate - 1) / rate);
        timer.start();
    }
};

namespace {

int boundedRate(int framesPerSecond) {
    return std::clamp(framesPerSecond, 1, MotionClock::maxFramesPerSecond);
}

} // namespace

MotionClock::MotionClock(Now now) : m_ticks(std::make_shared<Ticks>()) {
    m_ticks->now = now ? std::move(now) : Now(bootClockSeconds);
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
        m_id = other.m_id;
    }
    return *this;
}

void MotionClock::Subscription::reset() {
    m_observation.reset();
    if (auto ticks = m_ticks.lock()) {
        ticks->paces.erase(m_id);
        ticks->retime();
    }
    m_ticks.reset();
}

void MotionClock::Subscription::setFramesPerSecond(int framesPerSecond) {
    auto ticks = m_ticks.lock();
    if (!ticks)
        return;
    auto found = ticks->paces.find(m_id);
    if (found == ticks->paces.end())
        return;
    Ticks::Pace &pace = found->second;
    int rate = boundedRate(framesPerSecond);
    if (rate == pace.framesPerSecond)
        return;
    pace.framesPerSecond = rate;
    // Faster from now: not later than one new period after the last tick.
    pace.due = std::min(pace.due, ticks->instant + 1.0 / rate);
    ticks->retime();
}

MotionClock::Subscription MotionClock::subscribe(Tick tick, int framesPerSecond) {
    Ticks *ticks = m_ticks.get();
    auto key = std::make_shared<std::uint64_t>(0);
    std::uint64_t id = ticks->observers->add([ticks, key, tick = std::move(tick)] {
        if (ticks->takesTurn(*key))
            tick(ticks->instant);
    });
    *key = id;
    ticks->paces[id] = Ticks::Pace{boundedRate(framesPerSecond), ticks->now()};
    Subscription subscription;
    subscription.m_observation = caldrix::Subscription(ticks->observers, id);
    subscription.m_ticks = m_ticks;
    subscription.m_id = id;
    ticks->retime();
    return subscription;
}

double MotionClock::now() const {
    return m_ticks->now();
}

bool MotionClock::running() const {
    return m_ticks->timer.isActive();
}

std::size_t MotionClock::subscribers() const {
    return m_ticks->paces.size();
}

int MotionClock::framesPerSecond() const {
    return m_ticks->rate;
}

void MotionClock::tick() {
    m_ticks->deliver();
}

double easeInOut(double progress) {
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
}

} // namespace caldrix
