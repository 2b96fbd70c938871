#pragma once

#include "app/base/Observed.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace caldrix {

// The one clock every animation of the program runs on: a single timer,
// running only while someone subscribes. Each subscriber asks for the frames
// a second its motion needs; the timer ticks at the highest rate asked (at
// most maxFramesPerSecond) and calls each subscriber at its own rate, handing
// it the monotonic instant in seconds; the subscriber repaints only what
// moves. Views subscribe while they are shown and something of theirs moves,
// and drop the subscription when it stops, when they are hidden, or with
// themselves. Main thread only.
class MotionClock {
public:
    using Now = std::function<double()>;
    using Tick = std::function<void(double now)>;

    static constexpr int maxFramesPerSecond = 30;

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
        // Asks for another rate from the next tick on; ignored when ended.
        void setFramesPerSecond(int framesPerSecond);

    private:
        friend class MotionClock;
        caldrix::Subscription m_observation;
        std::weak_ptr<Ticks> m_ticks;
        std::uint64_t m_id = 0;
    };

    // Calls tick framesPerSecond times a second (1 to maxFramesPerSecond),
    // the first time at the next tick.
    Subscription subscribe(Tick tick, int framesPerSecond = maxFramesPerSecond);

    double now() const;
    // Whether the timer runs.
    bool running() const;
    std::size_t subscribers() const;
    // The timer's ticks a second: the highest rate asked; 0 while stopped.
    int framesPerSecond() const;

    // Hands every subscriber the instant now, as the timer does.
    void tick();

private:
    std::shared_ptr<Ticks> m_ticks;
};

// The ease-in-ease-out timing of every eased change: the cubic Bézier
// (0.42, 0) (0.58, 1) at progress 0 to 1 (clamped).
double easeInOut(double progress);

} // namespace caldrix
