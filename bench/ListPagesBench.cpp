// The list pages under publishes: a snapshot of 1,000 groups and 100
// servers, made with SampleBuilder and SnapshotAssembler, published 20 times
// with new figures to a shown Apps page and a shown Servers page, each
// repainted, timed in CPU time of this process, against the CPU time of one
// `ps -e -o pid,ppid,pcpu,rss,comm` while 1,000 idle children keep the
// process table as large. Goal: a page update costs at most half of one ps.

#include "BenchSupport.h"
#include "lists/GroupListView.h"
#include "lists/ServersView.h"
#include "monitor/SnapshotAssembler.h"
#include "render/HeadlessApplication.h"
#include "SampleBuilder.h"
#include "stop/StopSelection.h"
#include "text/AppLocalization.h"
#include "UserDefaults.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <QWidget>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace caldrix;
using caldrix::testing::SampleBuilder;

constexpr int publishes = 20;

double processCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

double childrenCpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 300 applications of three processes, 100 projects each running a server
// with two workers, and 600 processes of nobody's: 1,000 rows, 100 servers.
MonitorSnapshot assembled() {
    std::uint32_t user = static_cast<std::uint32_t>(getuid());
    std::vector<ProcessSample> samples;
    std::vector<ApplicationDescriptor> applications;
    std::int32_t pid = 2;
    for (int app = 0; app < 300; ++app) {
        std::string root = "/opt/App" + std::to_string(app);
        std::int32_t main = pid++;
        samples.push_back(
            SampleBuilder(main, "app").uid(user).executable(root + "/bin/app").cpu(app % 7).memory((40 + app) << 20));
        applications.push_back({root, "app" + std::to_string(app), "App " + std::to_string(app), main,
                                1000 + static_cast<std::uint64_t>(main)});
        for (int helper = 0; helper < 2; ++helper)
            samples.push_back(SampleBuilder(pid++, "helper")
                                  .uid(user)
                                  .parent(main)
                                  .executable(root + "/lib/helper")
                                  .cpu(0.5)
                                  .memory(8 << 20));
    }
    for (int project = 0; project < 100; ++project) {
        std::string root = "/home/user/src/p" + std::to_string(project);
        std::int32_t node = pid++;
        samples.push_back(SampleBuilder(node, "node")
                              .uid(user)
                              .arguments({"node", "server.js"})
                              .cwd(root)
                              .project(root, "p" + std::to_string(project))
                              .ports({3000 + project})
                              .cpu(project % 11)
                              .memory(90 << 20));
        for (int worker = 0; worker < 2; ++worker)
            samples.push_back(SampleBuilder(pid++, "node")
                                  .uid(user)
                                  .parent(node)
                                  .arguments({"node", "worker.js"})
                                  .cwd(root)
                                  .project(root, "p" + std::to_string(project))
                                  .cpu(1)
                                  .memory(30 << 20));
    }
    for (int loose = 0; loose < 600; ++loose)
        samples.push_back(
            SampleBuilder(pid++, "proc" + std::to_string(loose)).uid(user).cpu(loose % 3 * 0.1).memory(4 << 20));
    SnapshotAssembler assembler;
    SnapshotAssembler::Result result = assembler.assemble(std::move(samples), applications, Date::now(), user);
    MonitorSnapshot::Fields fields;
    fields.date = Date::now();
    fields.logicalCores = 8;
    fields.processes = std::move(result.processes);
    fields.groups = std::move(result.groups);
    fields.services = std::move(result.services);
    return MonitorSnapshot(std::move(fields));
}

// The same rows with every CPU figure scaled: same order, new figures.
MonitorSnapshot withFigures(const MonitorSnapshot &base, double scale) {
    MonitorSnapshot next = base;
    next.date = base.date + scale;
    auto rescale = [&](ProcessSample &process) {
        if (process.averageCPU)
            process.averageCPU = *process.averageCPU * scale;
    };
    for (ApplicationGroup &group : next.groups)
        std::for_each(group.processes.begin(), group.processes.end(), rescale);
    for (Service &service : next.services) {
        rescale(service.root);
        std::for_each(service.members.begin(), service.members.end(), rescale);
    }
    return next;
}

// Median CPU microseconds of one publish with its repaint.
double publishCost(CaldrixStore &store, QWidget &page, const MonitorSnapshot &base) {
    std::vector<MonitorSnapshot> snapshots;
    for (int index = 0; index < publishes; ++index)
        snapshots.push_back(withFigures(base, 1 + 0.01 * (index + 1)));
    std::vector<double> costs;
    for (MonitorSnapshot &next : snapshots) {
        double start = processCpuMicroseconds();
        store.snapshot = std::move(next);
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
    std::filesystem::path home = std::filesystem::temp_directory_path() / "list-pages-bench";
    std::filesystem::create_directories(home);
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

    MonitorSnapshot base = assembled();
    UserDefaults defaults(QString::fromStdString((home / "settings.conf").string()));
    StoreServices services;
    services.defaults = &defaults;
    CaldrixStore store(base, (home / "data").string(), services);

    // One page at a time: a page left alive would update with the other.
    double appsCost = 0;
    {
        store.page = Page::apps;
        StopSelection selection;
        GroupListView apps(store, selection);
        appsCost = shownPublishCost(store, apps, base);
    }
    store.page = Page::servers;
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
    std::filesystem::remove_all(home);
    return 0;
}
