/*
 * Lists the paths held by this user's other processes, in one pass over the process list. For each
 * process the working folder is asked for first, then the executable. When a folder cannot be
 * read, finished() helps decide whether it may be passed over or must end the whole reading with a
 * refusal.
 */
#include "core/storage/ActivePaths.h"

#include "core/storage/StorageCleanup.h"

#include <array>
#include <memory>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr std::uint32_t bufferSize = 4096;

struct ProbeFree {
    void operator()(CXProcess *processes) const { cx_free(processes); }
};

// A process whose folder could not be read is harmless only once it is
// gone or exiting: an exiting one releases its folder before it shows as a
// zombie.
bool finished(const ActivePathProbes &probes, std::int32_t pid) {
    std::uint64_t start = 0;
    std::uint32_t uid = 0;
    return probes.identity(pid, &start, &uid) != 0 || probes.exiting(pid) == 1;
}

} // namespace

std::vector<std::string> activePaths(const ActivePathProbes &probes) {
    CXProcess *raw = nullptr;
    int count = probes.graph(&raw);
    // Owned before the count is checked, so the list is freed on the throw below as well.
    std::unique_ptr<CXProcess, ProbeFree> processes(raw);
    if (count < 0 || (count > 0 && !processes))
        throw StorageCleanupRefusal(StorageCleanupError::incomplete);
    const uid_t user = getuid();
    const pid_t self = getpid();
    std::vector<std::string> paths;
    std::array<char, bufferSize> buffer{};
    for (int index = 0; index < count; ++index) {
        const CXProcess &process = processes.get()[index];
        if (process.uid != user || process.pid == self)
            continue;
        buffer.fill('\0');
        int state = probes.cwdState(process.pid, buffer.data(), bufferSize);
        // A refused folder is passed over without asking finished(); other failures need the
        // process to be gone or exiting.
        if (state == CX_CWD_FOLDER || state == CX_CWD_DELETED)
            paths.emplace_back(buffer.data());
        else if (state != CX_CWD_REFUSED && !finished(probes, process.pid))
            throw StorageCleanupRefusal(StorageCleanupError::incomplete);
        buffer.fill('\0');
        // An unreadable executable just adds no path and does not end the reading.
        if (probes.path(process.pid, buffer.data(), bufferSize) == 0)
            paths.emplace_back(buffer.data());
    }
    return paths;
}

} // namespace caldrix
