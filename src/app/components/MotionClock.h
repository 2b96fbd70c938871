#pragma once

#include "base/Observed.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace caldrix {

// The one clock every animation of the program runs on: a single timer, at
// most ticksPerSecond ticks a second, running only while someone subscribes.
// A tick hands each subscriber the monotonic instant in seconds; the
// subscriber repaints only what moves. Views subscribe while they are shown
// and something of theirs moves, and drop the subscription when it stops,
// when they are hidden, or with themselves. Main thread only.
class MotionClock {
public:
    using Now = std::function<double()>;
    using Tick = std::function<void(double now)>;

    static constexpr int ticksPerSecond = 30;

    // now: the monotonic instant; the boot clock by default. Tests hand their
    // own and call tick() themselves.
    explicit MotionClock(Now now = {});
    MotionClock(const MotionClock &) = delete;
    MotionClock &operator=(const MotionClock &) = delete;

    // The program's clock.
    static MotionClock &shared();

private:
    struct Ticks;

public:
    // Being called on every tick: ends when destroyed, reset, or assigned
    // over. It may outlive its clock; it then ends nothing.
    class [[nodiscard]] Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription &&) noexcept = default;
        Subscription &operator=(Subscription &&other) noexcept;
        ~Subscription() { reset(); }

        void reset();
        bool active() const { return !m_ticks.expired(); }

    private:
        friend class MotionClock;
        caldrix::Subscription m_observation;
        std::weak_ptr<Ticks> m_ticks;
    };

    Subscription subscribe(Tick tick);

    double now() const;
    // Whether the timer runs.
    bool running() const;
    std::size_t subscribers() const;

    // Hands every subscriber the instant now, as the timer does.
    void tick();

private:
    std::shared_ptr<Ticks> m_ticks;
};

// The ease-in-ease-out timing of every eased change: the cubic Bézier
// (0.42, 0) (0.58, 1) at progress 0 to 1 (clamped).
double easeInOut(double progress);

} // namespace caldrix
