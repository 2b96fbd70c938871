#pragma once

#include "engine/EngineClock.h"

#include <atomic>

namespace caldrix::testing {

// A monotonic clock that moves only when read: each read returns the time and
// then moves it on by step, so a loop that waits on it ends after a known
// number of reads. Times are reads × step from 0, never a running sum, so
// the count does not drift with rounding.
class SteppingClock : public EngineClock {
public:
    explicit SteppingClock(double step, Date wall = Date{800'000'000}) : m_step(step), m_wall(wall) {}

    Date wallNow() const override { return m_wall; }
    double monotonicNow() const override { return static_cast<double>(m_reads++) * m_step; }

    long reads() const { return m_reads.load(); }

private:
    double m_step;
    Date m_wall;
    mutable std::atomic<long> m_reads{0};
};

} // namespace caldrix::testing
