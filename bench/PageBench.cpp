/*
 * Supplies the page benchmarks with two CPU clocks, a median and a synthetic snapshot. The clocks
 * return running totals, so a cost is the difference of two readings taken around the work. The
 * samples for the snapshot are made up in memory and then go through the real assembler, which
 * derives the groups and services. Rescaled copies of that snapshot give each publish new figures
 * without assembling again.
 */
#include "PageBench.h"

#include "core/monitor/SnapshotAssembler.h"
#include "SampleBuilder.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace caldrix::bench {

using caldrix::testing::SampleBuilder;

// Adds up all threads of the process, so work handed to another thread counts too. 2 s and 500 ns
// give 2000000.5.
double processCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// A child enters these totals only once it has been waited for, so a command must be reaped before
// the second reading. Children still running add nothing.
double childrenCpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Takes the upper middle value of an even count: of 100 values, index 50, the 51st smallest. Needs
// at least one value.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

MonitorSnapshot thousandGroups() {
    std::uint32_t user = static_cast<std::uint32_t>(getuid());
    std::vector<ProcessSample> samples;
    std::vector<ApplicationDescriptor> applications;
    // One counter runs through all three loops, so no pid repeats: applications take 2 to 901,
    // projects 902 to 1201, loose processes 1202 to 1801.
    std::int32_t pid = 2;
    for (int app = 0; app < 300; ++app) {
        std::string root = "/opt/App" + std::to_string(app);
        std::int32_t main = pid++;
        samples.push_back(
            SampleBuilder(main, "app").uid(user).executable(root + "/bin/app").cpu(app % 7).memory((40 + app) << 20));
        // The descriptor's root is the folder above both bin/app and lib/helper, and it carries
        // the main process's pid.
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
    // Each server gets a port of its own: project 7 is pid 923 on port 3007, with workers 924 and
    // 925.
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
    // No parent, folder or project is set here, so nothing ties these samples to one another.
    // Their distinct names keep them apart as well.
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

// Scales from base and leaves it untouched, so repeated calls don't compound. The date moves with
// the scale too: scales 1.01 and 1.02 give different dates.
MonitorSnapshot withFigures(const MonitorSnapshot &base, double scale) {
    MonitorSnapshot next = base;
    next.date = base.date + scale;
    // A process without an average stays without one; 6 at scale 1.01 becomes 6.06.
    auto rescale = [&](ProcessSample &process) {
        if (process.averageCPU)
            process.averageCPU = *process.averageCPU * scale;
    };
    for (ApplicationGroup &group : next.groups)
        std::for_each(group.processes.begin(), group.processes.end(), rescale);
    // Services hold their root and members apart from the groups, so they need the same scaling to
    // agree with them.
    for (Service &service : next.services) {
        rescale(service.root);
        std::for_each(service.members.begin(), service.members.end(), rescale);
    }
    return next;
}

} // namespace caldrix::bench
