#pragma once

#include "core/monitor/ProcessSample.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// A development server: its root process and the processes that make it up.
// Only members count for the figures; the root is always among them.
struct Service {
    ProcessSample root;
    std::vector<ProcessSample> members; // in process-list order

    std::string id() const { return root.id.id(); }
    std::string name() const { return root.serviceName(); }
    const std::optional<Project> &project() const { return root.project; }
    std::vector<int> ports() const;
    std::optional<double> cpu() const; // of averageCPU
    std::optional<std::uint64_t> memory() const;
};

} // namespace caldrix
