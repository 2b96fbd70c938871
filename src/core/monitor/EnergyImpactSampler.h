#pragma once

#include "core/monitor/CPUWindow.h"
#include "core/monitor/ProcessIdentity.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace caldrix {

// Estimates each process's energy impact from the growth of its CPU time and
// idle wake-ups between two readings: one busy core scores 100, each wake-up
// per second adds 0.05.
class EnergyImpactSampler {
public:
    struct Impact {
        std::optional<double> current;
        std::optional<double> average; // over the last 30 s
    };

    // cpu in nanoseconds and wakeups are cumulative counters. Readings more
    // than 15 s apart, at the same date, or with a counter that went down give
    // no figures and start the average over.
    Impact sample(const ProcessIdentity &id, std::uint64_t cpu, std::uint64_t wakeups, Date at);
    // Keeps only the readings of these processes.
    void retain(const IdentitySet &ids);
    void reset() { m_previous.clear(); }

    std::size_t size() const { return m_previous.size(); }

private:
    struct Previous {
        std::uint64_t cpu;
        std::uint64_t wakeups;
        Date date;
        CPUWindow window;
    };
    std::unordered_map<ProcessIdentity, Previous> m_previous;
};

} // namespace caldrix
