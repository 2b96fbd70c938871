// The list pages under publishes: a snapshot of 1,000 groups and 100
// servers, made with SampleBuilder and SnapshotAssembler, published 20 times
// with new figures to a shown Apps page and a shown Servers page, each
// repainted, timed in CPU time of this process, against the CPU time of one
// `ps -e -o pid,ppid,pcpu,rss,comm` while 1,000 idle children keep the
// process table as large. Goal: a page update costs at most half of one ps.

#include "app/lists/views/GroupListView.h"
#include "app/lists/views/ServersView.h"
#include "app/render/HeadlessApplication.h"
#include "app/stop/StopSelection.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "BenchFolder.h"
#include "BenchSupport.h"
#include "PageBench.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <QWidget>

namespace {

using namespace caldrix;
using caldrix::bench::childrenCpuMicroseconds;
using caldrix::bench::median;
using caldrix::bench::processCpuMicroseconds;
using caldrix::bench::withFigures;

constexpr int publishes = 20;

// Median CPU microseconds of one publish with its repaint.
double publishCost(CaldrixStore &store, QWidget &page, const MonitorSnapshot &base) {
    std::vector<MonitorSnapshot> snapshots;
    for (int index = 0; index < publishes; ++index)
        snapshots.push_back(withFigures(base, 1 + 0.01 * (index + 1)));
    std::vector<double> costs;
    for (MonitorSnapshot &next : snapshots) {
        double start = processCpuMicroseconds();
        store.setSnapshot(std::move(next));
        page.repaint();
        costs.push_back(processCpuMicroseconds() - start);
    }
    return median(costs);
}

double shownPublishCost(CaldrixStore &store, QWidget &page, const MonitorSnapshot &base) {
    page.resize(780, 600);
    page.show();
    QApplication::processEvents();
    return publishCost(store, page, base);
}

} // namespace

int main(int argc, char **argv) {
    const caldrix::bench::BenchFolder home("list_pages");
    caldrix::bench::IdleChildren children(1000); // before any thread
    AppLocalization::create({"--render-bench", "--preview-language", "en"});
    HeadlessApplication headless(argc, argv);

    std::vector<double> psCosts;
    for (int run = 0; run < 5; ++run) {
        double before = childrenCpuMicroseconds();
        caldrix::bench::runQuietly({"ps", "-e", "-o", "pid,ppid,pcpu,rss,comm"});
        psCosts.push_back(childrenCpuMicroseconds() - before);
    }
    double ps = median(psCosts);

    MonitorSnapshot base = caldrix::bench::thousandGroups();
    UserDefaults defaults(QString::fromStdString((home / "settings.conf").string()));
    StoreServices services;
    services.defaults = &defaults;
    CaldrixStore store(base, (home / "data").string(), services);

    // One page at a time: a page left alive would update with the other.
    double appsCost = 0;
    {
        store.setPage(Page::apps);
        StopSelection selection;
        GroupListView apps(store, selection);
        appsCost = shownPublishCost(store, apps, base);
    }
    store.setPage(Page::servers);
    ServersView servers(store);
    double serversCost = shownPublishCost(store, servers, base);

    auto line = [&](const char *name, double cost) {
        bool met = cost <= ps / 2;
        std::cout << "  " << name << caldrix::bench::fixed(cost) << "   " << caldrix::bench::fixed(cost / ps, 3)
                  << " x ps   goal <= 0.5   " << (met ? "met" : "MISSED") << "\n";
    };
    std::cout << "\nlist pages, " << base.groups.size() << " groups and " << base.services.size()
              << " servers, median CPU microseconds of one publish and repaint\n";
    line("Apps page     ", appsCost);
    line("Servers page  ", serversCost);
    std::cout << "  ps -e -o pid,ppid,pcpu,rss,comm" << caldrix::bench::fixed(ps) << "\n";
    return 0;
}
