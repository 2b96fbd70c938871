// The resident memory of the whole-disk store around one walk of
// bench/diskmap's tree (about 1.2 million entries), the walk and its folder
// queries run as the storage page runs them: a WholeDiskStore with the real
// inventory and scanner, the tree in place of the disk. Prints the resident
// size before the walk, when the walk and its last query have ended, the
// peak, and then every few seconds for 30 s, with the time it first came
// back within the goal.
// Goal: 30 s after the walk ends, resident within 30 MB of before.

#include "app/storage/WholeDiskStore.h"
#include "BenchFolder.h"
#include "BenchSupport.h"
#include "DiskMapTree.h"
#include "ProcessStatus.h"

#include <chrono>
#include <iostream>
#include <QCoreApplication>
#include <QEventLoop>
#include <string>

namespace {

using namespace caldrix;
using namespace caldrix::bench;
using Clock = std::chrono::steady_clock;

constexpr double settleSeconds = 30;
constexpr double goalMegabytes = 30;

double residentMegabytes() {
    return double(statusKibibytes("VmRSS")) / 1024;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the event loop until done, so the store's reports arrive.
template <typename Done> void runUntil(Done done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const BenchFolder folder("diskmap_memory");
    const std::filesystem::path root = folder / "diskmap-100000";
    std::cout << "generating " << root.string() << " ..." << std::endl;
    makeDiskMapTree(root, 100000);

    WholeDiskServices services;
    services.walk = [root = root.string()](const std::shared_ptr<StorageCancellation> &token, DiskUsageIndex &index,
                                           const DiskUsageScanner::Update &update) {
        return DiskUsageScanner(token, std::nullopt, 0.75).scan(root, &index, update);
    };
    WholeDiskStore store(false, services);

    const double before = residentMegabytes();
    const double loadBefore = oneMinuteLoad();
    const Clock::time_point start = Clock::now();
    store.open(std::nullopt, true);
    runUntil([&] { return !store.scanning.get(); });
    const double walk = secondsSince(start);
    // The last query the walk's end asks for.
    runUntil([&] { return store.waitUntilIdle(0); });
    QCoreApplication::processEvents();
    const Clock::time_point end = Clock::now();
    const double atEnd = residentMegabytes(), peak = double(statusKibibytes("VmHWM")) / 1024;

    std::cout << "walk of " << store.itemsChecked.get() << " entries with the store's queries " << fixed(walk, 2)
              << " s, load average " << fixed(loadBefore, 2) << "\n"
              << "resident before " << fixed(before) << " MB, at the end " << fixed(atEnd) << " MB, peak "
              << fixed(peak) << " MB\n";
    double backAfter = -1, last = atEnd;
    for (double next = 0; next <= settleSeconds; next += 5) {
        runUntil([&] { return secondsSince(end) >= next; });
        last = residentMegabytes();
        if (backAfter < 0 && last - before <= goalMegabytes)
            backAfter = secondsSince(end);
        std::cout << "  " << fixed(secondsSince(end)) << " s after: " << fixed(last) << " MB\n";
    }
    const bool met = last - before <= goalMegabytes;
    std::cout << "after " << fixed(settleSeconds, 0) << " s: " << fixed(last - before)
              << " MB above before (goal <= " << fixed(goalMegabytes, 0) << ": " << (met ? "met" : "MISSED") << ")";
    if (backAfter >= 0)
        std::cout << ", within the goal " << fixed(backAfter, 2) << " s after the end";
    std::cout << ", load average " << fixed(oneMinuteLoad(), 2) << "\n";
    store.shutDown();
    return 0;
}
