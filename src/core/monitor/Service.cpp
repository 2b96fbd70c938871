/*
 * Derives a server's ports, CPU and memory from its members through the shared sums, so unmeasured
 * figures stay absent.
 */
#include "core/monitor/Service.h"

#include "core/monitor/SampleSums.h"

namespace caldrix {

std::vector<int> Service::ports() const {
    return sums::distinctPorts(members);
}

std::optional<double> Service::cpu() const {
    return sums::total(members, &ProcessSample::averageCPU);
}

std::optional<std::uint64_t> Service::memory() const {
    return sums::memory(members);
}

} // namespace caldrix
