// Times SnapshotAssembler::assemble on a warm assembler over a synthetic pass
// of 2,000 samples (20 application roots, chains up to 45 deep, 50 servers)
// against one `ps -e -o pid=,ppid=,uid=,args=` while 2,000 idle children keep
// the process table as large. Goal: assemble costs at most a tenth of ps.

#include "BenchSupport.h"
#include "core/monitor/SnapshotAssembler.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace caldrix;
using namespace caldrix::bench;

// Builds one fixed process list, feeds it to the same assembler again and again, and sets the
// median cost beside that of running ps. syntheticPass makes the samples and application
// descriptors through sample, which fills in one process from its pid, parent and path. main
// assembles once before timing, so the timed runs meet an assembler that has already seen this
// pass, and it starts the idle children only after those runs.
constexpr std::uint32_t user = 1000;
constexpr std::uint64_t boot = 1700000000;

ProcessSample sample(std::int32_t pid, std::int32_t parent, std::string executable, std::vector<int> ports = {},
                     std::optional<Project> project = std::nullopt) {
    ProcessSample::Fields fields;
    // The third part follows the pid, so pid 2 gets 1002. syntheticPass repeats this formula for
    // each application's main process, so descriptor and sample must change together.
    fields.id = {boot, pid, 1000 + static_cast<std::uint64_t>(pid)};
    fields.parentPID = parent;
    fields.uid = user;
    // "/usr/bin/zsh" gives "zsh". Without a slash rfind returns npos, adding 1 wraps it to 0, and
    // the whole text becomes the name.
    fields.name = executable.substr(executable.rfind('/') + 1);
    fields.arguments = {executable, "--flag", "value"};
    // Moved only after the name and arguments have been copied from it; any earlier and they would
    // read a moved-from string.
    fields.executable = std::move(executable);
    fields.cpu = 0.5;
    fields.memory = 1 << 20;
    fields.ports = std::move(ports);
    fields.project = std::move(project);
    // Reads fields.project, since the parameter itself has just been moved from.
    fields.cwd = fields.project ? fields.project->root : "/home/user";
    return ProcessSample(std::move(fields));
}

struct Pass {
    std::vector<ProcessSample> samples;
    std::vector<ApplicationDescriptor> applications;
};

Pass syntheticPass() {
    Pass pass;
    std::int32_t pid = 2;
    // 20 applications with 20 helper processes each: 420 samples.
    for (int app = 0; app < 20; ++app) {
        std::string root = "/opt/App" + std::to_string(app);
        std::int32_t main = pid++;
        pass.samples.push_back(sample(main, 1, root + "/bin/app"));
        pass.applications.push_back({root, "app" + std::to_string(app), "App " + std::to_string(app), main,
                                     1000 + static_cast<std::uint64_t>(main)});
        for (int helper = 0; helper < 20; ++helper)
            pass.samples.push_back(sample(pid++, main, root + "/lib/helper"));
    }
    // 50 servers in 50 projects: an agent, a shell, node listening, 3 workers.
    for (int server = 0; server < 50; ++server) {
        Project project("/home/user/src/p" + std::to_string(server), std::nullopt, "p" + std::to_string(server),
                        "main");
        std::int32_t agent = pid++;
        pass.samples.push_back(sample(agent, 1, "/usr/local/bin/claude"));
        std::int32_t shell = pid++;
        pass.samples.push_back(sample(shell, agent, "/usr/bin/zsh"));
        std::int32_t node = pid++;
        pass.samples.push_back(sample(node, shell, "/usr/bin/node", {3000 + server}, project));
        for (int worker = 0; worker < 3; ++worker)
            pass.samples.push_back(sample(pid++, node, "/usr/bin/node", {}, project));
    }
    // Deep chains of shells, 45 long, up to 2,000 samples in all.
    while (pass.samples.size() < 2000) {
        // Pid 1 has no sample of its own, so each chain hangs from a parent outside the pass. The
        // loops above leave 420 + 300 = 720 samples, and the other 1,280 become 28 chains of 45
        // and a last one of 20.
        std::int32_t parent = 1;
        for (int depth = 0; depth < 45 && pass.samples.size() < 2000; ++depth) {
            std::int32_t child = pid++;
            pass.samples.push_back(sample(child, parent, "/usr/bin/bash"));
            parent = child;
        }
    }
    return pass;
}

} // namespace

int main() {
    Pass pass = syntheticPass();
    SnapshotAssembler assembler;
    SnapshotAssembler::Result warm = assembler.assemble(pass.samples, pass.applications, Date{}, user);
    double assemble =
        medianMicroseconds([&] { assembler.assemble(pass.samples, pass.applications, Date{}, user); }, 21);

    // Stays in scope until main returns, so the children outlast the ps runs.
    IdleChildren children(2000);
    double ps = medianMicroseconds([] { runQuietly({"ps", "-e", "-o", "pid=,ppid=,uid=,args="}); }, 11);
    std::cout << "\nassemble of " << pass.samples.size() << " samples: " << warm.groups.size() << " rows, "
              << warm.services.size() << " servers (median microseconds)\n"
              << "  assemble (warm)   " << fixed(assemble) << "\n"
              << "  ps -e -o ...      " << fixed(ps) << "  with 2,000 idle children\n"
              << "  assemble / ps = " << fixed(assemble / ps, 3) << "   goal <= 0.1   "
              << (assemble <= ps / 10 ? "met" : "MISSED") << "\n";
    return 0;
}
