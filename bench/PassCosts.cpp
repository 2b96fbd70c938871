/*
 * Measures the port refresh and the heap allocations of sampling passes, and returns each as a
 * JSON report. The port report forks children that listen on loopback, then times two ways of
 * finding their ports in alternation, on the calling thread's CPU clock. The allocation report
 * runs full and cached passes through the engine and reads the allocation counter around each. Its
 * "before" figures are computed from the measured counts and the cost of one snapshot copy, not
 * run.
 */
#include "PassCosts.h"

#include "AllocationCount.h"
#include "probe/cx_probe.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace caldrix::bench {

namespace {

// Counts the calling thread alone, so the listening children and the engine's other threads don't
// weigh on a figure.
double threadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The port stays 0 from the zeroed address, so the kernel picks a free one and children never
// compete for a number. The descriptor is left open on purpose: the socket listens only as long as
// the child holds it.
bool listenOn(int family) {
    int fd = socket(family, SOCK_STREAM, 0);
    sockaddr_storage address{};
    socklen_t length;
    if (family == AF_INET6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        length = sizeof *in6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&address);
        in4->sin_family = AF_INET;
        in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *in4;
    }
    return fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && listen(fd, 4) == 0;
}

// Children that listen on a port of their own over IPv4 and IPv6, as a
// development server does; they end with the object.
class Listeners {
public:
    // Returns once every child has reported, so all pids kept are already listening. A child that
    // can't listen on both families is dropped, which leaves fewer than count.
    explicit Listeners(int count) {
        for (int index = 0; index < count; ++index) {
            int ready[2];
            if (pipe(ready) != 0)
                break;
            pid_t pid = fork();
            if (pid == 0) {
                // Without the parent's descriptors (the engine keeps thousands),
                // so that the child's descriptor table is a server's.
                close_range(3, static_cast<unsigned>(ready[1]) - 1, 0);
                // Together the two calls keep descriptors 0 to 2 and the pipe's write end. With a
                // pipe of 3 and 4, the first closes 3 and the second everything from 5 up.
                close_range(static_cast<unsigned>(ready[1]) + 1, ~0u, 0);
                char state = listenOn(AF_INET) && listenOn(AF_INET6) ? 'y' : 'n';
                if (write(ready[1], &state, 1) != 1)
                    _exit(1);
                // The child must never leave this loop, or it would go on with the parent's for
                // loop and fork children of its own.
                for (;;)
                    pause();
            }
            char state = 'n';
            // The read blocks until the child's one byte arrives. A failed fork gives -1, which
            // must not reach reap, since kill with -1 signals every process the user may signal.
            if (pid > 0 && read(ready[0], &state, 1) == 1 && state == 'y')
                m_pids.push_back(pid);
            else if (pid > 0)
                reap(pid);
            close(ready[0]);
            close(ready[1]);
        }
    }
    ~Listeners() {
        for (pid_t pid : m_pids)
            reap(pid);
    }
    Listeners(const Listeners &) = delete;
    Listeners &operator=(const Listeners &) = delete;

    const std::vector<pid_t> &pids() const { return m_pids; }

private:
    // SIGKILL can't be caught, so the wait ends; the wait also removes the zombie.
    static void reap(pid_t pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::vector<pid_t> m_pids;
};

// Lets a unique_ptr own the C handle.
struct ListeningCloser {
    void operator()(CXListening *listening) const { cx_listening_close(listening); }
};

// Only allocations made while work runs count; creating the lambda falls before the first reading.
template <class Work> long counted(Work work) {
    long before = allocationCount();
    work();
    return allocationCount() - before;
}

} // namespace

nlohmann::json portRefreshReport(int listeners, int rounds) {
    Listeners children(listeners);
    std::vector<std::uint16_t> ports(64);
    std::vector<double> refresh, perProcess;
    int source = -1, found = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = threadCpuMicroseconds();
        {
            // The handle closes at the end of this block, before the clock is read, so a refresh
            // pays for opening, mapping and closing.
            std::unique_ptr<CXListening, ListeningCloser> reading(cx_listening_open());
            source = cx_listening_source(reading.get());
            // Reset each round, so the report gives the last round's count and not a sum.
            found = 0;
            for (pid_t pid : children.pids())
                found += cx_listening_ports(reading.get(), pid, ports.data(), 64) > 0;
        }
        refresh.push_back(threadCpuMicroseconds() - start);
        start = threadCpuMicroseconds();
        // Same children, same round: a change in the machine's load touches both figures alike.
        for (pid_t pid : children.pids())
            cx_ports(pid, ports.data(), 64);
        perProcess.push_back(threadCpuMicroseconds() - start);
    }
    // A refresh of 40 against 1000 microseconds gives 0.04, which meets the goal.
    double ratio = median(refresh) / median(perProcess);
    return {{"processes", children.pids().size()},
            {"processesWithPorts", found},
            {"source", source == CX_LISTENING_NETLINK ? "netlink"
                       : source == CX_LISTENING_PROC  ? "/proc/net"
                                                      : "none"},
            {"refreshCpuMicros", median(refresh)},
            {"procPidNetTcpCpuMicros", median(perProcess)},
            {"ratio", ratio},
            {"goal", "<= 0.05"},
            {"result", ratio <= 0.05 ? "met" : "missed"}};
}

nlohmann::json allocationReport(MonitorEngine &engine, const std::function<void()> &nextPassIsFull) {
    auto pass = [&engine] {
        return engine.blocking([](EngineState &state) { return state.sample({}, Thermal::nominal, true); });
    };
    SharedSnapshot held;
    std::vector<double> full, cached;
    for (int round = 0; round < 5; ++round) {
        // Moves the clock outside the counted work, so its own allocations stay out. The second
        // pass follows without a step and so finds the first one's result still fresh.
        nextPassIsFull();
        full.push_back(static_cast<double>(counted([&] { held = pass(); })));
        cached.push_back(static_cast<double>(counted([&] { held = pass(); })));
    }
    // The loop keeps the pass's snapshot as the latest and shows it.
    long shared = counted([&] {
        SharedSnapshot latest = held;
        SharedSnapshot shown = latest;
    });
    long copy = counted([&] { MonitorSnapshot copied = *held; });
    double fullPass = median(full), cachedPass = median(cached);
    // Before, the snapshot was built in place (no shared record) and copied.
    double fullBefore = fullPass - 1 + static_cast<double>(copy);
    // With a full pass of 5000, a copy of 3000 and nothing for sharing, the hidden figures are
    // 7999 before and 5000 after, and the shown ones 10999 and 5000.
    return {{"processes", held->processes.size()},
            {"copyOfOneSnapshot", copy},
            {"fullPassShown",
             {{"before", fullBefore + static_cast<double>(copy)}, {"after", fullPass + static_cast<double>(shared)}}},
            {"fullPassHidden", {{"before", fullBefore}, {"after", fullPass}}},
            {"cachedPass", {{"before", cachedPass + static_cast<double>(copy)}, {"after", cachedPass}}}};
}

} // namespace caldrix::bench
