// Costs of the sampling pass at 1,000 or more processes: one steady-state
// full pass against `ps -eo pid,ppid,uid,lstart,time,rss,args` and
// `top -b -n 1` (user + system CPU time, median of 20 interleaved rounds,
// wall times beside), then the idle cost of sampling once a second for 60 s
// hidden and 60 s visible, beside `top -b -d 2` over the same 60 s. Goals: a
// full pass at most half of top's cost; idle under 0.5 % of one core. Then
// the port refresh against per-process /proc/PID/net reads (goal at most
// 0.05 of them) and the heap allocations per pass, shared against copied.
// Then twenty development servers, first in the program's own network
// namespace, then in five containers' namespaces of four servers each: a
// pass that reads their ports costs at most 10 % more with the containers,
// and every server's port is found. --quick leaves out the two idle minutes.

#include "BenchFolder.h"
#include "BenchSupport.h"
#include "engine/MonitorEngine.h"
#include "engine/ProcessMeasurement.h"
#include "PassCosts.h"
#include "probe/cx_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace caldrix;
using namespace caldrix::bench;

// The real clocks, with a monotonic offset the benchmark moves so that every
// call is a full pass without waiting.
class SteppedClock : public EngineClock {
public:
    Date wallNow() const override { return m_system.wallNow(); }
    double monotonicNow() const override { return m_system.monotonicNow() + m_offset.load(); }
    void step(double seconds) { m_offset = m_offset.load() + seconds; }

private:
    SystemClock m_system;
    std::atomic<double> m_offset{0};
};

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval &value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Cost {
    std::vector<double> cpu, wall;
    void add(double c, double w) {
        cpu.push_back(c);
        wall.push_back(w);
    }
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
};

template <class Work> void measure(Cost &cost, int who, Work work) {
    double cpu = cpuSeconds(who), wall = wallSeconds();
    work();
    cost.add(cpuSeconds(who) - cpu, wallSeconds() - wall);
}

int processCount() {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ++count;
    }
    return count;
}

// CPU share of one core while sampling once a second for seconds.
double idleCost(MonitorEngine &engine, bool visible, int seconds) {
    double cpu = cpuSeconds(RUSAGE_SELF), wall = wallSeconds();
    for (int pass = 0; pass < seconds; ++pass) {
        engine.blocking([visible](EngineState &state) { return state.sample({}, Thermal::nominal, visible); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return (cpuSeconds(RUSAGE_SELF) - cpu) / (wallSeconds() - wall) * 100;
}

// Python servers listening on a port of their own, in groups of four: in the
// program's network namespace, or each group in a user and network namespace
// of its own, as a rootless container makes them.
class ServerGroups {
public:
    ServerGroups(int groups, bool containers) {
        const std::string server = "import socket,time\n"
                                   "s=socket.socket()\ns.bind(('0.0.0.0',0))\ns.listen()\n"
                                   "time.sleep(1e9)\n";
        for (int group = 0; group < groups; ++group) {
            pid_t leader = -1;
            for (int member = 0; member < 4; ++member) {
                std::vector<std::string> command;
                if (containers && member == 0)
                    command = {"unshare", "--map-root-user", "--net"};
                else if (containers)
                    command = {"nsenter", "--preserve-credentials", "-U", "-n", "-t", std::to_string(leader)};
                command.insert(command.end(), {"python3", "-c", server});
                pid_t pid = start(command);
                if (pid < 0)
                    return;
                if (member == 0)
                    leader = pid;
            }
        }
    }
    ~ServerGroups() {
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ServerGroups(const ServerGroups &) = delete;
    ServerGroups &operator=(const ServerGroups &) = delete;
    const std::vector<pid_t> &pids() const { return m_pids; }

private:
    // The server once it listens; -1 when it never does.
    pid_t start(const std::vector<std::string> &command) {
        pid_t pid = fork();
        if (pid == 0) {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            std::vector<char *> arguments;
            for (const std::string &argument : command)
                arguments.push_back(const_cast<char *>(argument.c_str()));
            arguments.push_back(nullptr);
            execvp(arguments[0], arguments.data());
            _exit(127);
        }
        if (pid < 0)
            return -1;
        for (int wait = 0; wait < 200; ++wait) {
            std::uint16_t port = 0;
            if (cx_ports(pid, &port, 1) > 0) {
                m_pids.push_back(pid);
                return pid;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    std::vector<pid_t> m_pids;
};

// Median CPU of a full pass that reads every development server's ports,
// with the servers whose ports it found.
struct PortPasses {
    double cpuMs = 0;
    int found = 0;
};

PortPasses portPasses(MonitorEngine &engine, SteppedClock &clock, const std::vector<pid_t> &servers) {
    SharedSnapshot last;
    auto pass = [&] {
        clock.step(ProcessMeasurement::refreshInterval + 1);
        last = engine.blocking([](EngineState &state) { return state.sample({}, Thermal::nominal, false); });
    };
    for (int warm = 0; warm < 3; ++warm)
        pass();
    Cost cost;
    for (int round = 0; round < 15; ++round)
        measure(cost, RUSAGE_SELF, pass);
    PortPasses result{Cost::median(cost.cpu) * 1000, 0};
    for (const ProcessSample &process : last->processes)
        if (std::find(servers.begin(), servers.end(), process.id.pid) != servers.end() && !process.ports.empty())
            ++result.found;
    return result;
}

nlohmann::json containerReport(MonitorEngine &engine, SteppedClock &clock) {
    PortPasses own, containers;
    std::size_t ownServers = 0, containerServers = 0;
    {
        ServerGroups servers(5, false);
        ownServers = servers.pids().size();
        own = portPasses(engine, clock, servers.pids());
    }
    {
        ServerGroups servers(5, true);
        containerServers = servers.pids().size();
        containers = portPasses(engine, clock, servers.pids());
    }
    double ratio = own.cpuMs > 0 ? containers.cpuMs / own.cpuMs : 0;
    return {{"ownNamespace", {{"servers", ownServers}, {"found", own.found}, {"passCpuMs", own.cpuMs}}},
            {"fiveContainers",
             {{"servers", containerServers}, {"found", containers.found}, {"passCpuMs", containers.cpuMs}}},
            {"ratio", ratio},
            {"goal", "<= 1.10, every port found"},
            {"result",
             ownServers == 20 && containerServers == 20 && own.found == 20 && containers.found == 20 && ratio <= 1.10
                 ? "met"
                 : "missed"}};
}

} // namespace

int main(int argc, char **argv) {
    bool quick = argc == 2 && std::string(argv[1]) == "--quick";
    const BenchFolder home("sampling_pass");
    setenv("HOME", home.path().c_str(), 1); // no rc file for top

    int before = processCount();
    IdleChildren children(std::max(0, 1000 - before + 10));
    int processes = processCount();

    std::filesystem::path data = home / "data";
    auto clock = std::make_shared<SteppedClock>();
    EngineSeams seams;
    seams.clock = clock;
    MonitorEngine engine(data.string(), seams);
    auto fullPass = [&] {
        clock->step(5);
        engine.blocking([](EngineState &state) { return state.sample({}, Thermal::nominal, false); });
    };
    for (int warm = 0; warm < 3; ++warm)
        fullPass();

    Cost pass, ps, top;
    for (int round = 0; round < 20; ++round) {
        measure(pass, RUSAGE_SELF, fullPass);
        measure(ps, RUSAGE_CHILDREN, [] { runQuietly({"ps", "-eo", "pid,ppid,uid,lstart,time,rss,args"}); });
        measure(top, RUSAGE_CHILDREN, [] { runQuietly({"top", "-b", "-n", "1"}); });
    }

    nlohmann::json allocations = allocationReport(engine, [&] { clock->step(5); });
    nlohmann::json ports = portRefreshReport(8, 50);
    nlohmann::json containers = containerReport(engine, *clock);

    double hidden = 0, visible = 0, topIdle = 0;
    if (!quick) {
        MonitorEngine idleEngine((home / "idle").string());
        hidden = idleCost(idleEngine, false, 60);
        visible = idleCost(idleEngine, true, 60);
        double topCpu = cpuSeconds(RUSAGE_CHILDREN), topWall = wallSeconds();
        runQuietly({"top", "-b", "-d", "2", "-n", "30"});
        topIdle = (cpuSeconds(RUSAGE_CHILDREN) - topCpu) / (wallSeconds() - topWall) * 100;
    }

    double passCpu = Cost::median(pass.cpu), topMedian = Cost::median(top.cpu);
    nlohmann::json report = {
        {"processes", processes},
        {"fullPass", {{"cpuMs", passCpu * 1000}, {"wallMs", Cost::median(pass.wall) * 1000}}},
        {"ps", {{"cpuMs", Cost::median(ps.cpu) * 1000}, {"wallMs", Cost::median(ps.wall) * 1000}}},
        {"top", {{"cpuMs", topMedian * 1000}, {"wallMs", Cost::median(top.wall) * 1000}}},
        {"passOverTop", passCpu / topMedian},
        {"passOverPs", passCpu / Cost::median(ps.cpu)},
        {"idlePercentHidden", hidden},
        {"idlePercentVisible", visible},
        {"topIdlePercent", topIdle},
        {"portRefresh", ports},
        {"containers", containers},
        {"allocationsPerPass", allocations},
        {"goals",
         {{"passAtMostHalfOfTop", passCpu <= topMedian / 2},
          {"idleHiddenBelowHalfPercent", quick ? nlohmann::json(nullptr) : nlohmann::json(hidden < 0.5)},
          {"idleVisibleBelowHalfPercent", quick ? nlohmann::json(nullptr) : nlohmann::json(visible < 0.5)}}}};
    std::cout << report.dump(2) << '\n';
    return 0;
}
