/*
 * Turns cumulative counters into rates by comparing each reading of a process with the one stored
 * for it by the call before. Every call stores its reading, even when it yields no figures, so a
 * first reading or a broken interval costs one pass and the next can be measured again.
 */
#include "core/monitor/EnergyImpactSampler.h"

#include <cmath>

namespace caldrix {

namespace {

constexpr double maximumGap = 15;       // seconds
constexpr double wakeupWeight = 0.0005; // a core-second per wake-up
constexpr double nanosecondsPerSecond = 1e9;

} // namespace

EnergyImpactSampler::Impact EnergyImpactSampler::sample(const ProcessIdentity &id, std::uint64_t cpu,
                                                        std::uint64_t wakeups, Date at) {
    Previous next{cpu, wakeups, at, {}};
    Impact impact;
    auto found = m_previous.find(id);
    if (found != m_previous.end()) {
        const Previous &previous = found->second;
        double gap = at - previous.date;
        // The counters are unsigned, so a fall would wrap to a huge difference if it were not
        // excluded here.
        if (gap > 0 && gap <= maximumGap && cpu >= previous.cpu && wakeups >= previous.wakeups) {
            // One CPU second and 200 wake-ups over 2 s give (1 + 0.1) / 2 * 100 = 55.
            double current = (static_cast<double>(cpu - previous.cpu) / nanosecondsPerSecond +
                              static_cast<double>(wakeups - previous.wakeups) * wakeupWeight) /
                             gap * 100;
            if (std::isfinite(current)) {
                // The window moves on only with a valid figure; otherwise next keeps its empty
                // one.
                next.window = previous.window;
                impact = {current, next.window.record(current, gap, at)};
            }
        }
    }
    m_previous.insert_or_assign(id, std::move(next));
    return impact;
}

void EnergyImpactSampler::retain(const IdentitySet &ids) {
    std::erase_if(m_previous, [&](const auto &entry) { return !ids.contains(entry.first); });
}

} // namespace caldrix
