#pragma once

#include "core/base/Date.h"

#include <optional>
#include <vector>

namespace caldrix {

// A 30-second window giving the time-weighted average of a non-negative rate
// (per-process CPU, energy impact, the battery's discharge power).
class CPUWindow {
public:
    static constexpr double span = 30; // seconds

    // Adds a rate measured over duration seconds ending at endingAt and returns
    // the average then; refuses (absent, window unchanged) a negative or
    // non-finite value or a duration that is not positive.
    std::optional<double> record(double value, double duration, Date endingAt);
    // The weight of each sample is the part of its interval inside the 30 s
    // before at; absent when nothing weighs.
    std::optional<double> average(Date at) const;

    bool empty() const { return m_samples.empty(); }

private:
    struct Sample {
        Date end;
        double duration;
        double value;
    };
    std::vector<Sample> m_samples; // oldest first
};

} // namespace caldrix
