#pragma once

#include "core/monitor/SharedSnapshot.h"
#include "engine/EngineClock.h"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace caldrix::Diagnostics {

// What the benchmark asks of the machine; the real ones by default.
struct BenchmarkSeams {
    // One pass of the mode's engine with the running applications.
    std::function<SharedSnapshot(Thermal thermal, bool isUIVisible)> sample;
    // Its monotonic clock times the run and each sample; SystemClock when null.
    std::shared_ptr<const EngineClock> clock;
    // The pause between passes; the boot clock's sleep when empty.
    std::function<void(double seconds)> sleep;
    // The whole process's CPU seconds so far; getrusage when empty.
    std::function<double()> cpuTime;
};

// Drives the sample call once a second, as the application's loop does while
// no window shows, for seconds of the boot clock, and reports "samples",
// "processes" (of the last snapshot), "cpuPercentOfOneCore" and
// "meanSampleWallMs". A duration of 0 or less (or NaN) takes no sample.
nlohmann::json benchmarkReport(double seconds, BenchmarkSeams seams);

// --benchmark: the report over an engine of its own under
// ./artifacts/benchmark-state. Always 0.
int benchmark(double seconds);

} // namespace caldrix::Diagnostics
