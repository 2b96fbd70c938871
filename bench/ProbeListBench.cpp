// Times one full process list (cx_processes) and one light list
// (cx_process_graph) against `ps -eo pid,ppid,uid,lstart,time,rss,args` and
// `top -b -n 1`, at this machine's process count and with 1,000 extra idle
// children. Goal: the full list costs at most half of ps, the light list at
// most a quarter.

#include "cx_probe.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double medianMicroseconds(const std::function<void()> &work, int runs) {
    std::vector<double> times;
    work(); // warm the caches the first run would pay for
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void runQuietly(std::vector<std::string> command) {
    std::vector<char *> argv;
    for (std::string &argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status;
        waitpid(pid, &status, 0);
    } else {
        std::cerr << "cannot run " << command[0] << '\n';
    }
    posix_spawn_file_actions_destroy(&actions);
}

int listOnce(bool full) {
    CXProcess *processes = nullptr;
    int count = full ? cx_processes(&processes) : cx_process_graph(&processes);
    cx_free(processes);
    return count;
}

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%10.1f", value);
    return text;
}

void measure(const char *label) {
    int count = listOnce(false);
    double full = medianMicroseconds([] { listOnce(true); }, 21);
    double light = medianMicroseconds([] { listOnce(false); }, 21);
    double ps = medianMicroseconds([] { runQuietly({"ps", "-eo", "pid,ppid,uid,lstart,time,rss,args"}); }, 11);
    double top = medianMicroseconds([] { runQuietly({"top", "-b", "-n", "1"}); }, 5);
    std::cout << "\n" << label << ": " << count << " processes (median microseconds)\n"
              << "  cx_processes      " << fixed(full) << "\n"
              << "  cx_process_graph  " << fixed(light) << "\n"
              << "  ps -eo ...        " << fixed(ps) << "\n"
              << "  top -b -n 1       " << fixed(top) << "\n"
              << "  full / ps  = " << fixed(full / ps) << "   goal <= 0.5   " << (full <= ps / 2 ? "met" : "MISSED")
              << "\n"
              << "  light / ps = " << fixed(light / ps) << "   goal <= 0.25  "
              << (light <= ps / 4 ? "met" : "MISSED") << "\n"
              << "  full / top = " << fixed(full / top) << "\n";
}

std::vector<pid_t> startIdleChildren(int count) {
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        pid_t pid = fork();
        if (pid == 0) {
            for (;;)
                pause();
        }
        if (pid > 0)
            children.push_back(pid);
    }
    return children;
}

void stopChildren(const std::vector<pid_t> &children) {
    for (pid_t pid : children)
        kill(pid, SIGKILL);
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
}

} // namespace

int main() {
    measure("this machine");
    std::vector<pid_t> children = startIdleChildren(1000);
    measure("with 1,000 idle children");
    stopChildren(children);
    return 0;
}
