// Times the process lists against `ps -eo pid,ppid,uid,lstart,time,rss,args`
// and `top -b -n 1`, at this machine's process count and with 1,000 extra idle
// children: the stateless lists (cx_processes, cx_process_graph) for reference,
// and a warm reader giving full and light lists in turn, as the program does
// (one list of each before the timing, so every timed call is a pass over
// known identities). Goals: a warm light list at most 0.1 of ps, a warm
// full list at most 0.2 of it, and a warm light list at most a third of a warm
// full one. Every figure is CPU time (the lists' own thread, ps's and top's
// processes): on a busy host a list's wall time is mostly waiting for a core.

#include "BenchSupport.h"
#include "probe/cx_probe.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace {

using namespace caldrix::bench;

struct ReaderDeleter {
    void operator()(CXReader *reader) const { cx_reader_close(reader); }
};

int listOnce(bool full) {
    CXProcess *processes = nullptr;
    int count = full ? cx_processes(&processes) : cx_process_graph(&processes);
    cx_free(processes);
    return count;
}

double threadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// CPU time of work done on this thread.
double microseconds(const std::function<void()> &work) {
    double start = threadMicroseconds();
    work();
    return threadMicroseconds() - start;
}

// CPU time of a command run to its end.
double commandMicroseconds(const std::vector<std::string> &command) {
    double start = childrenCpuSeconds();
    runQuietly(command);
    return (childrenCpuSeconds() - start) * 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

std::string verdict(bool met) {
    return met ? "met" : "MISSED";
}

void measure(const char *label) {
    int count = listOnce(false);
    std::vector<double> fulls, lights, readerFulls, readerLights, pss, tops;
    // The stateless lists before any reader keeps descriptors: a reader may
    // take all but a few of them, and an open refused for want of one makes
    // a list look cheap.
    for (int round = 0; round < 21; ++round) {
        fulls.push_back(microseconds([] { listOnce(true); }));
        lights.push_back(microseconds([] { listOnce(false); }));
    }
    // One warm reader, as the program keeps, giving full and light lists in
    // turn. Interleaved rounds, so that a noisy neighbour weighs on every
    // figure alike.
    std::unique_ptr<CXReader, ReaderDeleter> reader(cx_reader_open());
    const CXProcessRecord *records = nullptr;
    cx_reader_list(reader.get(), 1, &records);
    cx_reader_list(reader.get(), 0, &records);
    for (int round = 0; round < 21; ++round) {
        readerFulls.push_back(microseconds([&] { cx_reader_list(reader.get(), 1, &records); }));
        readerLights.push_back(microseconds([&] { cx_reader_list(reader.get(), 0, &records); }));
        pss.push_back(commandMicroseconds({"ps", "-eo", "pid,ppid,uid,lstart,time,rss,args"}));
        if (round % 4 == 0)
            tops.push_back(commandMicroseconds({"top", "-b", "-n", "1"}));
    }
    double full = median(fulls), light = median(lights), readerFull = median(readerFulls),
           readerLight = median(readerLights), ps = median(pss), top = median(tops);
    std::cout << "\n"
              << label << ": " << count << " processes (median CPU microseconds)\n"
              << "  cx_processes          " << fixed(full) << "\n"
              << "  cx_process_graph      " << fixed(light) << "\n"
              << "  reader, full (warm)   " << fixed(readerFull) << "\n"
              << "  reader, light (warm)  " << fixed(readerLight) << "\n"
              << "  ps -eo ...            " << fixed(ps) << "\n"
              << "  top -b -n 1           " << fixed(top) << "\n"
              << "  stateless full / ps  = " << fixed(full / ps, 2) << "\n"
              << "  stateless light / ps = " << fixed(light / ps, 2) << "\n"
              << "  reader full / ps     = " << fixed(readerFull / ps, 2) << "   goal <= 0.2   "
              << verdict(readerFull <= ps * 0.2) << "\n"
              << "  reader light / ps    = " << fixed(readerLight / ps, 2) << "   goal <= 0.1   "
              << verdict(readerLight <= ps * 0.1) << "\n"
              << "  reader light / full  = " << fixed(readerLight / readerFull, 2) << "   goal <= 0.33  "
              << verdict(readerLight * 3 <= readerFull) << "\n"
              << "  reader full / top    = " << fixed(readerFull / top, 2) << "\n"
              << "  load average         = " << fixed(loadAverage(), 2) << "\n";
}

} // namespace

int main() {
    measure("this machine");
    IdleChildren children(1000);
    measure("with 1,000 idle children");
    return 0;
}
