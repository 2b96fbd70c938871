// The whole-disk browser under publishes: a folder of 20,000 entries, with a
// query typed into the search, published 100 times with new sizes to a shown
// offscreen WholeDiskContent, each followed by its layout and a repaint,
// timed in CPU time of this process, against 100 runs of `ls -s -S` over a
// folder of 20,000 files in the same run.
// Goal: one publish and repaint costs at most one ls run.

#include "app/render/HeadlessApplication.h"
#include "app/storage/views/WholeDiskContent.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "BenchFolder.h"
#include "BenchSupport.h"
#include "PageBench.h"
#include "platform/UserDefaults.h"

#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <QCoreApplication>
#include <QEvent>
#include <string>
#include <unistd.h>

namespace {

using namespace caldrix;
using caldrix::bench::childrenCpuMicroseconds;
using caldrix::bench::median;
using caldrix::bench::processCpuMicroseconds;

constexpr int runs = 100;
constexpr int entries = 20'000;

// What ls lists: as many files, each with a block of data.
void makeFiles(const std::filesystem::path &folder) {
    std::filesystem::create_directories(folder);
    const std::string data(512, 'x');
    for (int index = 0; index < entries; ++index) {
        std::string path = (folder / ("file-" + std::to_string(index))).string();
        int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0)
            continue;
        ssize_t written = ::write(file, data.data(), std::size_t(index % 8 + 1) * 64);
        (void)written; // a short file still lists
        ::close(file);
    }
}

// The same folder as the inventory answers it: largest first.
DiskUsageScan folderScan(int round) {
    DiskUsageScan scan;
    scan.entries.reserve(entries);
    for (int index = 0; index < entries; ++index) {
        std::uint64_t bytes = std::uint64_t(entries - index) * 4096 + std::uint64_t(round);
        bool folder = index % 10 == 0;
        std::string name = (folder ? "Folder " : "file-") + std::to_string(index);
        scan.entries.push_back(DiskUsageEntry{"/data/" + name, name, folder, bytes, false});
    }
    scan.entriesRead = std::uint64_t(entries) * (round + 1);
    return scan;
}

double lsCost(const std::filesystem::path &folder) {
    std::vector<double> costs;
    for (int run = 0; run < runs; ++run) {
        double before = childrenCpuMicroseconds();
        caldrix::bench::runQuietly({"ls", "-s", "-S", folder.string()});
        costs.push_back(childrenCpuMicroseconds() - before);
    }
    return median(costs);
}

double publishCost(WholeDiskStore &disk, QWidget &page) {
    std::vector<double> costs;
    for (int run = 0; run < runs; ++run) {
        DiskUsageScan next = folderScan(run + 1);
        double start = processCpuMicroseconds();
        disk.stage([&](auto &fields) { fields.scan = std::move(next); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.repaint();
        costs.push_back(processCpuMicroseconds() - start);
    }
    return median(costs);
}

} // namespace

int main(int argc, char **argv) {
    const caldrix::bench::BenchFolder home("whole_disk_browse");
    makeFiles(home / "files");
    AppLocalization::create({"--render-bench", "--preview-language", "en"});
    HeadlessApplication headless(argc, argv);

    UserDefaults defaults(QString::fromStdString((home / "settings.conf").string()));
    StoreServices services;
    services.defaults = &defaults;
    // A preview store: its folder is whatever the bench publishes.
    CaldrixStore store(CaldrixStore::placeholderSnapshot(), (home / "data").string(), services);
    WholeDiskStore &disk = store.diskStorage().wholeDisk;
    disk.stage([&](auto &fields) { fields.scan = folderScan(0); });

    WholeDiskContent page(store.diskStorage(), 752, [] {});
    page.resize(800, 900);
    page.show();
    page.setQuery("7");
    QCoreApplication::processEvents();

    double ls = lsCost(home / "files");
    double update = publishCost(disk, page);
    bool met = update <= ls;
    std::cout << "\nwhole-disk browser, " << entries << " entries, query \"7\", median CPU microseconds over " << runs
              << " runs\n"
              << "  publish and repaint" << caldrix::bench::fixed(update) << "   "
              << caldrix::bench::fixed(update / ls, 3) << " x ls   goal <= 1   " << (met ? "met" : "MISSED") << "\n"
              << "  ls -s -S, " << entries << " files" << caldrix::bench::fixed(ls) << "\n";
    return 0;
}
