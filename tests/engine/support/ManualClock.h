#pragma once

#include "engine/EngineClock.h"

#include <atomic>

namespace caldrix::testing {

// A clock the test moves; wall and monotonic parts move independently.
class ManualClock : public EngineClock {
public:
    explicit ManualClock(Date wall = Date{800'000'000}, double monotonic = 1000)
        : m_wall(wall.secondsSince2001), m_monotonic(monotonic) {}

    Date wallNow() const override { return Date{m_wall.load()}; }
    double monotonicNow() const override { return m_monotonic.load(); }

    // Moves both clocks forward by seconds.
    void advance(double seconds) {
        m_wall = m_wall.load() + seconds;
        m_monotonic = m_monotonic.load() + seconds;
    }
    void setWall(Date wall) { m_wall = wall.secondsSince2001; }
    void stepWall(double seconds) { m_wall = m_wall.load() + seconds; }
    void setMonotonic(double seconds) { m_monotonic = seconds; }

private:
    std::atomic<double> m_wall;
    std::atomic<double> m_monotonic;
};

} // namespace caldrix::testing
