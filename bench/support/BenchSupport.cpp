/*
 * Gives the benches their common tools: timing work by the clock, reading CPU time, running
 * commands and lining up figures. runQuietly waits for its command, and that wait is what adds the
 * command's CPU time to childrenCpuSeconds, so a caller reads that total before and after a run
 * and takes the difference. IdleChildren keeps a crowd of sleeping processes for as long as the
 * object lives.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace caldrix::bench {

double oneMinuteLoad() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

// Calls work once more than runs, which must be at least 1. With 5 runs it returns the third
// smallest time; an even count gives the upper of the two middle ones.
double medianMicroseconds(const std::function<void()> &work, int runs) {
    using Clock = std::chrono::steady_clock;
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

double ownCpuSeconds() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may itself hold spaces and ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int index = 0; index < 13 && fields >> field; ++index) {
        if (index == 11)
            utime = std::stod(field);
        if (index == 12)
            stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts only children that have ended and been waited for; one still running adds nothing yet.
double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

// Pads on the left to 10 characters, so 1.5 with precision 2 becomes six spaces and 1.50; longer
// numbers stay whole. to_chars ignores the locale, so the decimal point stays a point even under a
// Czech one.
std::string fixed(double value, int precision) {
    char digits[32];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    std::string text(digits, end);
    return text.size() < 10 ? std::string(10 - text.size(), ' ') + text : text;
}

// Each child sleeps in the endless loop and never leaves the constructor, so it cannot run the
// caller's code. A failed fork is skipped, which leaves fewer children than asked.
IdleChildren::IdleChildren(int count) {
    for (int index = 0; index < count; ++index) {
        pid_t pid = fork();
        if (pid == 0) {
            for (;;)
                pause();
        }
        if (pid > 0)
            m_children.push_back(pid);
    }
}

// Signals all of them before waiting for the first, so they end side by side rather than one after
// another.
IdleChildren::~IdleChildren() {
    for (pid_t pid : m_children)
        kill(pid, SIGKILL);
    for (pid_t pid : m_children)
        waitpid(pid, nullptr, 0);
}

} // namespace caldrix::bench
