// Times the process lists against `ps -eo pid,ppid,uid,lstart,time,rss,args`
// and `top -b -n 1`, at this machine's process count and with 1,000 extra idle
// children: the stateless lists (cx_processes, cx_process_graph) for reference,
// and a warm reader (one list before the timing, so every timed call is a pass
// over known identities). Goals: a warm light list at most 0.1 of ps, a warm
// full list at most 0.2 of it.

#include "BenchSupport.h"
#include "cx_probe.h"

#include <iostream>
#include <memory>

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

double warmReader(bool full) {
    std::unique_ptr<CXReader, ReaderDeleter> reader(cx_reader_open());
    const CXProcessRecord *records = nullptr;
    cx_reader_list(reader.get(), full ? 1 : 0, &records);
    return medianMicroseconds([&] { cx_reader_list(reader.get(), full ? 1 : 0, &records); }, 21);
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

void measure(const char *label) {
    int count = listOnce(false);
    double full = medianMicroseconds([] { listOnce(true); }, 21);
    double light = medianMicroseconds([] { listOnce(false); }, 21);
    double readerFull = warmReader(true);
    double readerLight = warmReader(false);
    double ps = medianMicroseconds([] { runQuietly({"ps", "-eo", "pid,ppid,uid,lstart,time,rss,args"}); }, 11);
    double top = medianMicroseconds([] { runQuietly({"top", "-b", "-n", "1"}); }, 5);
    std::cout << "\n" << label << ": " << count << " processes (median microseconds)\n"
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
              << "  reader full / top    = " << fixed(readerFull / top, 2) << "\n";
}

} // namespace

int main() {
    measure("this machine");
    IdleChildren children(1000);
    measure("with 1,000 idle children");
    return 0;
}
