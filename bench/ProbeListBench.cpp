// Times one full process list (cx_processes) and one light list
// (cx_process_graph) against `ps -eo pid,ppid,uid,lstart,time,rss,args` and
// `top -b -n 1`, at this machine's process count and with 1,000 extra idle
// children. Goal: the full list costs at most half of ps, the light list at
// most a quarter.

#include "BenchSupport.h"
#include "cx_probe.h"

#include <iostream>

namespace {

using namespace caldrix::bench;

int listOnce(bool full) {
    CXProcess *processes = nullptr;
    int count = full ? cx_processes(&processes) : cx_process_graph(&processes);
    cx_free(processes);
    return count;
}

void measure(const char *label) {
    int count = listOnce(false);
    double full = medianMicroseconds([] { listOnce(true); }, 21);
    double light = medianMicroseconds([] { listOnce(false); }, 21);
    double ps = medianMicroseconds([] { runQuietly({"ps", "-eo", "pid,ppid,uid,lstart,time,rss,args"}); }, 11);
    double top = medianMicroseconds([] { runQuietly({"top", "-b", "-n", "1"}); }, 5);
    std::cout << "\n" << label << ": " << count << " processes (median microseconds)\n"
              << "  cx_processes      " << fixed(full) << "\n"
              << "  cx_process_graph  " << fixed(light) << "\n"
              << "  ps -eo ...        " << fixed(ps) << "\n"
              << "  top -b -n 1       " << fixed(top) << "\n"
              << "  full / ps  = " << fixed(full / ps, 2) << "   goal <= 0.5   " << (full <= ps / 2 ? "met" : "MISSED")
              << "\n"
              << "  light / ps = " << fixed(light / ps, 2) << "   goal <= 0.25  "
              << (light <= ps / 4 ? "met" : "MISSED") << "\n"
              << "  full / top = " << fixed(full / top, 2) << "\n";
}

} // namespace

int main() {
    measure("this machine");
    IdleChildren children(1000);
    measure("with 1,000 idle children");
    return 0;
}
