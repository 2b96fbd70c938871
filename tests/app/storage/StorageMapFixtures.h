/*
 * Builds project families of chosen sizes for the storage map tests and reads ids back from the
 * resulting nodes. project() makes one member, family() groups members, and familiesOf() and
 * equalFamilies() produce whole lists from sizes alone.
 */
#pragma once

#include "app/storage/DiskMapNode.h"
#include "core/storage/StorageFamily.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace caldrix::mapfixtures {

constexpr std::uint64_t gigabyte = 1000ULL * 1000 * 1000;

// A measured, complete project at path with its bytes as project files.
inline StorageProject project(std::string path, std::uint64_t bytes, std::string branch = "main",
                              std::string source = "Codex", bool worktree = false) {
    // Read before path is moved away below. "/solo/main" gives "main"; a path that ends in a slash
    // gives an empty name.
    std::string name = path.substr(path.rfind('/') + 1);
    StorageBuckets buckets;
    // Zero bytes leave the buckets empty instead of storing a zero entry.
    if (bytes > 0)
        buckets[StorageBucket::files] = bytes;
    return StorageProject(std::move(path), std::move(source), std::move(name), std::move(branch), worktree,
                          std::move(buckets), {}, false, "No uncommitted files found", std::nullopt);
}

inline StorageFamily family(std::string id, std::vector<StorageProject> members) {
    return StorageFamily{std::move(id), std::move(members)};
}

// One single-project family per size, ids "f00", "f01" … in the given order.
inline std::vector<StorageFamily> familiesOf(const std::vector<std::uint64_t> &sizes) {
    std::vector<StorageFamily> made;
    for (std::uint64_t bytes : sizes) {
        char id[8];
        // The size before the push is the index, so the first id is f00. Two digits keep text
        // order equal to number order up to f99.
        std::snprintf(id, sizeof id, "f%02zu", made.size());
        made.push_back(family(id, {project(std::string("/p/") + id, bytes)}));
    }
    return made;
}

inline std::vector<StorageFamily> equalFamilies(std::size_t count, std::uint64_t bytes) {
    return familiesOf(std::vector<std::uint64_t>(count, bytes));
}

inline std::vector<std::string> idsOf(const std::vector<DiskMapNode> &nodes) {
    std::vector<std::string> ids;
    for (const DiskMapNode &node : nodes)
        ids.push_back(node.id);
    return ids;
}

} // namespace caldrix::mapfixtures
