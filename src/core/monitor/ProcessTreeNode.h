#pragma once

#include "core/monitor/ProcessSample.h"

#include <optional>
#include <vector>

namespace caldrix {

// One process in the parent-and-child outline of a group or server.
struct ProcessTreeNode {
    ProcessSample process;
    std::optional<std::vector<ProcessTreeNode>> children; // absent, not empty, without children

    const ProcessIdentity &id() const { return process.id; }

    // The forest of the list: roots and siblings by start time. A parent is the
    // first sample with the parent pid that started no later than the child;
    // processes caught in a parent loop are added at the end.
    static std::vector<ProcessTreeNode> roots(const std::vector<ProcessSample> &samples);
};

} // namespace caldrix
