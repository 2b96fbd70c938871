#pragma once

#include "probe/cx_probe.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace caldrix {

// The process calls the active-path reading makes; tests replace them.
struct ActivePathProbes {
    std::function<int(CXProcess **)> graph = cx_process_graph;
    std::function<int(std::int32_t, char *, std::uint32_t)> cwdState = cx_cwd_state;
    std::function<int(std::int32_t, std::uint64_t *, std::uint32_t *)> identity = cx_identity;
    std::function<int(std::int32_t)> exiting = cx_exiting;
    std::function<int(std::int32_t, char *, std::uint32_t)> path = cx_path;
};

// Working folders and executables of this user's processes but our own, as
// raw bytes: per process its folder (a removed folder's former path too),
// then its executable. A folder that cannot be read of a process that is not
// exiting throws StorageCleanupRefusal(incomplete); so does an unreadable list.
std::vector<std::string> activePaths(const ActivePathProbes &probes = {});

} // namespace caldrix
