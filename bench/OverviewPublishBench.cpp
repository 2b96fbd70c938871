// The overview page under publishes: a snapshot of 1,000 groups (made with
// SampleBuilder and SnapshotAssembler), 20 findings and 900 history points,
// published 100 times with new figures to a shown offscreen page, each
// followed by its layout and a repaint, timed in CPU time of this process,
// against 100 runs of `ps -e -o pid,ppid,pcpu,rss,comm` in the same run
// while 1,000 idle children keep the process table as large.
// Goal: one update and repaint costs at most one ps run.

#include "app/overview/views/OverviewView.h"
#include "app/render/HeadlessApplication.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "BenchFolder.h"
#include "BenchSupport.h"
#include "PageBench.h"
#include "platform/UserDefaults.h"

#include <filesystem>
#include <iostream>
#include <QCoreApplication>
#include <QEvent>
#include <string>

namespace {

using namespace caldrix;
using caldrix::bench::childrenCpuMicroseconds;
using caldrix::bench::median;
using caldrix::bench::processCpuMicroseconds;

constexpr int runs = 100;

// The big snapshot with what the attention column and the chart read.
MonitorSnapshot overviewSnapshot() {
    MonitorSnapshot snapshot = caldrix::bench::thousandGroups();
    snapshot.systemCPU = 42;
    for (int index = 0; index < 20; ++index) {
        const ApplicationGroup &group = snapshot.groups[static_cast<std::size_t>(index)];
        snapshot.findings.push_back(Finding{"finding-" + std::to_string(index),
                                            FindingKind::highCPU,
                                            group.name + " is using a lot of CPU",
                                            "Above 80% of one core for a minute.",
                                            group.id,
                                            {},
                                            snapshot.date - 120});
    }
    for (int index = 0; index < 900; ++index)
        snapshot.history.push_back({snapshot.date - (899 - index), 20.0 + index % 37});
    return snapshot;
}

double psCost() {
    std::vector<double> costs;
    for (int run = 0; run < runs; ++run) {
        double before = childrenCpuMicroseconds();
        caldrix::bench::runQuietly({"ps", "-e", "-o", "pid,ppid,pcpu,rss,comm"});
        costs.push_back(childrenCpuMicroseconds() - before);
    }
    return median(costs);
}

double publishCost(CaldrixStore &store, QWidget &page, const MonitorSnapshot &base) {
    std::vector<double> costs;
    for (int run = 0; run < runs; ++run) {
        MonitorSnapshot next = caldrix::bench::withFigures(base, 1 + 0.01 * (run + 1));
        next.systemCPU = 30.0 + run % 40;
        double start = processCpuMicroseconds();
        store.setSnapshot(std::move(next));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.repaint();
        costs.push_back(processCpuMicroseconds() - start);
    }
    return median(costs);
}

} // namespace

int main(int argc, char **argv) {
    const caldrix::bench::BenchFolder home("overview_publish");
    caldrix::bench::IdleChildren children(1000); // before any thread
    AppLocalization::create({"--render-bench", "--preview-language", "en"});
    HeadlessApplication headless(argc, argv);

    MonitorSnapshot base = overviewSnapshot();
    UserDefaults defaults(QString::fromStdString((home / "settings.conf").string()));
    StoreServices services;
    services.defaults = &defaults;
    CaldrixStore store(base, (home / "data").string(), services);

    OverviewView page(store);
    page.resize(1000, 900);
    page.show();
    QCoreApplication::processEvents();

    double ps = psCost();
    double update = publishCost(store, page, base);
    bool met = update <= ps;
    std::cout << "\noverview page, " << base.groups.size() << " groups, " << base.findings.size() << " findings, "
              << base.history.size() << " history points, median CPU microseconds over " << runs << " runs\n"
              << "  publish and repaint" << caldrix::bench::fixed(update) << "   "
              << caldrix::bench::fixed(update / ps, 3) << " x ps   goal <= 1   " << (met ? "met" : "MISSED") << "\n"
              << "  ps -e -o pid,ppid,pcpu,rss,comm" << caldrix::bench::fixed(ps) << "\n";
    return 0;
}
