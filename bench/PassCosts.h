#pragma once

#include "engine/MonitorEngine.h"

#include <functional>
#include <nlohmann/json.hpp>

// Two parts of the sampling pass measured on their own, for sampling_pass.
namespace caldrix::bench {

// The port refresh of processes listeners (children listening on IPv4 and
// IPv6 loopback, among whatever else runs): one reading of the machine's
// listening sockets mapped to each process, against reading each process's
// /proc/PID/net/tcp and tcp6, in CPU time of this thread (median of rounds,
// interleaved). Goal: at most 0.05 of the per-process reads.
nlohmann::json portRefreshReport(int listeners, int rounds);

// Heap allocations (operator new, counted in this executable) of a full
// pass, of a cached pass and of handing a snapshot from the engine to the
// store's latest and shown snapshot, against the same with the copies the
// earlier code made: the engine kept a copy of each new snapshot, a cached
// pass returned a copy of it, and the store copied it into the shown one.
// nextPassIsFull moves the engine's clock so that its next pass is full.
nlohmann::json allocationReport(MonitorEngine &engine, const std::function<void()> &nextPassIsFull);

} // namespace caldrix::bench
