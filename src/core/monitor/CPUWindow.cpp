/*
 * Averages a rate over the window by weighting samples with the seconds they overlap it.
 */
#include "core/monitor/CPUWindow.h"

#include <algorithm>
#include <cmath>

namespace caldrix {

std::optional<double> CPUWindow::record(double value, double duration, Date endingAt) {
    // The negated test refuses a NaN duration too.
    if (!std::isfinite(value) || value < 0 || !(duration > 0))
        return std::nullopt;
    m_samples.push_back({endingAt, duration, value});
    std::erase_if(m_samples, [&](const Sample &sample) { return endingAt - sample.end >= span; });
    return average(endingAt);
}

std::optional<double> CPUWindow::average(Date at) const {
    double weighted = 0;
    double total = 0;
    for (const Sample &sample : m_samples) {
        // A 10 s sample that ended 25 s before at weighs min(10, 30 - 25) = 5.
        double weight = std::max(std::min(sample.duration, span - (at - sample.end)), 0.0);
        weighted += sample.value * weight;
        total += weight;
    }
    if (!(total > 0))
        return std::nullopt;
    return weighted / total;
}

} // namespace caldrix
