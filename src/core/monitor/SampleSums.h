#pragma once

#include "core/monitor/ProcessSample.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <vector>

// The sums of one figure over a list of processes: absent when no process has
// the figure, so an unmeasured total never reads as zero.
namespace caldrix::sums {

inline std::optional<double> total(const std::vector<ProcessSample> &processes,
                                   std::optional<double> ProcessSample::*figure) {
    std::optional<double> result;
    for (const ProcessSample &process : processes)
        if (const std::optional<double> &value = process.*figure)
            result = result ? *result + *value : *value;
    return result;
}

// Saturates at the largest 64-bit count rather than wrapping.
inline std::optional<std::uint64_t> memory(const std::vector<ProcessSample> &processes) {
    std::optional<std::uint64_t> result;
    for (const ProcessSample &process : processes) {
        if (!process.memory)
            continue;
        std::uint64_t sum = 0;
        if (result && __builtin_add_overflow(*result, *process.memory, &sum))
            sum = std::numeric_limits<std::uint64_t>::max();
        result = result ? sum : *process.memory;
    }
    return result;
}

inline std::vector<int> distinctPorts(const std::vector<ProcessSample> &processes) {
    std::set<int> ports;
    for (const ProcessSample &process : processes)
        ports.insert(process.ports.begin(), process.ports.end());
    return {ports.begin(), ports.end()};
}

} // namespace caldrix::sums
