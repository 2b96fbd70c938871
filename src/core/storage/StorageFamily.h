#pragma once

#include "core/storage/StorageRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace caldrix {

// The projects of one scan that share a workspace container or a repository.
// Built only by StorageScan::families.
struct StorageFamily {
    std::string id;
    std::vector<StorageProject> members; // in the scan's order

    // The first member that is not a container's shared files names it.
    std::string name() const;
    std::uint64_t bytes() const;
    std::uint64_t reviewBytes() const;
    bool partial() const;
    // Distinct source labels in ascending order, joined with " · ".
    std::string sources() const;
    int worktreeCount() const;
    // All four categories, zeros included.
    StorageBuckets buckets() const;
};

} // namespace caldrix
