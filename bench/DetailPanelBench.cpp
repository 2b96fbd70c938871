// The detail panel under publishes: a project group of 2,000 processes in 200
// trees of ten, its processes disclosure open with one tree expanded, given
// 20 snapshots with the same processes and new figures, each applied and
// repainted, timed in CPU time of this process, against the CPU time of one
// `ps -e --forest` while 2,000 idle children keep the process table as large.
// Goal: applying a snapshot costs at most one ps run.

#include "app/detail/views/DetailInspector.h"
#include "app/render/HeadlessApplication.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "BenchFolder.h"
#include "BenchSupport.h"
#include "PageBench.h"
#include "platform/UserDefaults.h"

#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

using namespace caldrix;
using caldrix::bench::median;
using caldrix::bench::processCpuMicroseconds;

constexpr int roots = 200;
constexpr int perRoot = 10; // the root and nine children
constexpr int publishes = 20;

// Node processes of this user in one project: every one of them stoppable,
// so each publish plans the whole list's ticks.
MonitorSnapshot projectOfTrees() {
    const double now = 1'700'000'000;
    Project web("/work/web", std::nullopt, "web", "main");
    ApplicationGroup group;
    group.id = "project:" + web.root;
    group.name = "web";
    group.subtitle = "main";
    group.kind = GroupKind::project;
    group.project = web;
    for (int tree = 0; tree < roots; ++tree) {
        std::int32_t rootPID = 10'000 + tree * perRoot;
        for (int member = 0; member < perRoot; ++member) {
            ProcessSample::Fields fields;
            std::int32_t pid = rootPID + member;
            fields.id = ProcessIdentity{1'699'990'000, pid, static_cast<std::uint64_t>((now - 3600) * 1e6) + pid};
            fields.parentPID = member == 0 ? 1 : rootPID;
            fields.uid = static_cast<std::uint32_t>(getuid());
            fields.name = member == 0 ? "node" : "node-worker";
            fields.executable = "/usr/bin/node";
            fields.arguments = {"node", member == 0 ? "server.js" : "worker.js"};
            fields.cwd = web.root;
            fields.averageCPU = fields.cpu = 0.5 + member;
            fields.memory = 40ull << 20;
            fields.ports = member == 0 ? std::vector<int>{3000 + tree} : std::vector<int>{};
            fields.portsAvailable = true;
            fields.project = web;
            group.processes.emplace_back(fields);
        }
    }
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(now);
    fields.logicalCores = 8;
    fields.processes = group.processes;
    fields.groups = {group};
    return MonitorSnapshot(std::move(fields));
}

} // namespace

int main(int argc, char **argv) {
    const caldrix::bench::BenchFolder home("detail_panel");
    caldrix::bench::IdleChildren children(roots * perRoot); // before any thread
    AppLocalization::create({"--render-bench", "--preview-language", "en"});
    HeadlessApplication headless(argc, argv);

    std::vector<double> psCosts;
    for (int run = 0; run < 5; ++run) {
        double before = caldrix::bench::childrenCpuMicroseconds();
        caldrix::bench::runQuietly({"ps", "-e", "--forest"});
        psCosts.push_back(caldrix::bench::childrenCpuMicroseconds() - before);
    }
    double ps = median(psCosts);

    MonitorSnapshot base = projectOfTrees();
    UserDefaults defaults(QString::fromStdString((home / "settings.conf").string()));
    StoreServices services;
    services.defaults = &defaults;
    CaldrixStore store(base, (home / "data").string(), services);
    store.setSelectedGroup(base.groups.front().id);

    DetailInspector panel(store);
    panel.resize(320, 900);
    panel.show();
    panel.setShowProcesses(true);
    panel.setExpanded(base.groups.front().processes.front().id.id(), true);
    QApplication::processEvents();

    std::vector<MonitorSnapshot> snapshots;
    for (int index = 0; index < publishes; ++index)
        snapshots.push_back(caldrix::bench::withFigures(base, 1 + 0.01 * (index + 1)));
    std::vector<double> costs;
    for (MonitorSnapshot &next : snapshots) {
        double start = processCpuMicroseconds();
        store.setSnapshot(std::move(next));
        panel.repaint();
        costs.push_back(processCpuMicroseconds() - start);
    }
    double cost = median(costs);

    bool met = cost <= ps;
    std::cout << "\ndetail panel, " << roots * perRoot << " processes in " << roots
              << " trees, one expanded, median CPU microseconds of one publish and repaint\n";
    std::cout << "  open panel    " << caldrix::bench::fixed(cost) << "   " << caldrix::bench::fixed(cost / ps, 3)
              << " x ps   goal <= 1     " << (met ? "met" : "MISSED") << "\n";
    std::cout << "  ps -e --forest" << caldrix::bench::fixed(ps) << "\n";
    return 0;
}
