#pragma once

#include "core/monitor/MonitorSnapshot.h"

#include <vector>

// What the page benchmarks share: the snapshot they publish, as large as a
// busy developer machine and assembled the way the engine does it, and CPU
// clocks fine enough to time one publish.
namespace caldrix::bench {

// CPU microseconds of this process so far (CLOCK_PROCESS_CPUTIME_ID).
double processCpuMicroseconds();
// CPU microseconds of the children waited for so far.
double childrenCpuMicroseconds();
double median(std::vector<double> values);

// 300 applications of three processes, 100 projects each running a server
// with two workers, and 600 processes of nobody's: 1,000 rows, 100 servers.
MonitorSnapshot thousandGroups();

// The same rows with every CPU figure scaled: same order, new figures.
MonitorSnapshot withFigures(const MonitorSnapshot &base, double scale);

} // namespace caldrix::bench
