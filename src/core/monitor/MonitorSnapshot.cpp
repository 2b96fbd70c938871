/*
 * Takes over the fields of one pass by moving them and computes totals and counts from the stored
 * process list on request. Nothing is cached, so each call to a count walks the processes again.
 */
#include "core/monitor/MonitorSnapshot.h"

#include "core/monitor/SampleSums.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace caldrix {

// The battery is not taken from fields; it starts as a placeholder.
MonitorSnapshot::MonitorSnapshot(Fields fields)
    : date(fields.date), processes(std::move(fields.processes)), groups(std::move(fields.groups)),
      services(std::move(fields.services)), findings(std::move(fields.findings)), fans(std::move(fields.fans)),
      thermal(fields.thermal), systemCPU(fields.systemCPU), physicalMemory(fields.physicalMemory),
      systemMemory(fields.systemMemory), battery(BatteryDashboard::placeholder()), history(std::move(fields.history)),
      logicalCores(fields.logicalCores), error(std::move(fields.error)) {}

std::optional<std::uint64_t> MonitorSnapshot::processMemory() const {
    return sums::memory(processes);
}

int MonitorSnapshot::developmentCount() const {
    return static_cast<int>(
        std::count_if(processes.begin(), processes.end(), [](const ProcessSample &p) { return p.isDevelopment(); }));
}

int MonitorSnapshot::agentCount() const {
    // Most passes credit no process: no set of every process then.
    if (std::none_of(processes.begin(), processes.end(),
                     [](const ProcessSample &process) { return process.attribution.has_value(); }))
        return 0;
    // Counts distinct agents, not the processes credited to them, and only agents present in this
    // snapshot. Three processes credited to two agents, one of which is gone, give 1.
    std::unordered_set<ProcessIdentity> present;
    for (const ProcessSample &process : processes)
        present.insert(process.id);
    std::unordered_set<ProcessIdentity> origins;
    for (const ProcessSample &process : processes)
        if (process.attribution && present.contains(process.attribution->origin))
            origins.insert(process.attribution->origin);
    return static_cast<int>(origins.size());
}

std::optional<double> MonitorSnapshot::normalized(std::optional<double> value, int cores) {
    if (!value)
        return std::nullopt;
    // 400 percent over 8 cores gives 50. A core count of zero or less is treated as 1, which
    // avoids dividing by zero.
    double share = *value / std::max(cores, 1);
    // NaN is caught here because std::min would pass it through; infinity ends up as 100 below.
    if (std::isnan(share) || share < 0)
        return 0.0;
    return std::min(share, 100.0);
}

} // namespace caldrix
