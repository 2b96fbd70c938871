/*
 * Raises the soft descriptor limit once and remembers the starting one, so that a forked child can
 * put it back. The raised flag tells the other two functions whether startLimit holds a real
 * answer.
 */
#include "core/base/FileLimit.h"

#include <algorithm>
#include <atomic>

namespace caldrix {

namespace {

constexpr rlim_t raisedCap = 65536;

// Written once before any thread starts, read by children after fork.
rlimit startLimit{};
std::atomic<bool> raised{false};

} // namespace

void raiseFileLimit() {
    if (raised.exchange(true))
        return;
    if (getrlimit(RLIMIT_NOFILE, &startLimit) != 0) {
        // Without a reading, startLimit means nothing, so the flag goes back and restoreFileLimit
        // leaves the limit alone.
        raised = false;
        return;
    }
    // A hard limit of 524,288 gives 65,536; one of 4,096 gives 4,096.
    rlim_t wanted = std::min(startLimit.rlim_max, raisedCap);
    if (wanted <= startLimit.rlim_cur)
        return;
    rlimit higher{wanted, startLimit.rlim_max};
    setrlimit(RLIMIT_NOFILE, &higher);
}

rlimit originalFileLimit() {
    if (raised)
        return startLimit;
    rlimit current{};
    getrlimit(RLIMIT_NOFILE, &current);
    return current;
}

void restoreFileLimit() {
    if (!raised.load(std::memory_order_relaxed))
        return;
    setrlimit(RLIMIT_NOFILE, &startLimit);
}

} // namespace caldrix
