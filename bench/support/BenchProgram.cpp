/*
 * Starts a program with posix_spawn and follows it from outside through its process id. The
 * constructor sets the id, the /proc readers build their paths from it, and running() or stop()
 * puts it back to -1 once the child is reaped. That -1 is the shared sign that there is nothing
 * left to signal or wait for, and the readers then answer 0. commandCpuSeconds stands apart: it
 * runs one command to its end and takes the CPU time from wait4.
 */
#include "BenchProgram.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace caldrix::bench {

namespace {

// The result points into the strings themselves, so words must outlive it and stay unchanged while
// it is used. The closing null marks the end of the list for posix_spawn.
std::vector<char *> pointers(std::vector<std::string> &words) {
    std::vector<char *> list;
    for (std::string &word : words)
        list.push_back(word.data());
    list.push_back(nullptr);
    return list;
}

// This process's environment with the given entries replaced or added.
std::vector<std::string> environmentWith(const std::map<std::string, std::string> &changes) {
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        // Compares only the name before the equals sign, so HOME=/root is dropped when changes
        // holds HOME; the new value is added below and no name appears twice on its account.
        if (changes.count(text.substr(0, text.find('='))) == 0)
            entries.push_back(text);
    }
    for (const auto &[name, value] : changes)
        entries.push_back(name + "=" + value);
    return entries;
}

} // namespace

BenchProgram::BenchProgram(const std::string &program, const std::vector<std::string> &arguments,
                           const std::map<std::string, std::string> &environment, const std::string &output) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environmentWith(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: standard output is opened on the file first, then standard error is made
    // a copy of it. Both share one file position and do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char *> arguments0 = pointers(argv);
    std::vector<char *> environment0 = pointers(envp);
    // posix_spawn does not search PATH, so program must be a path. On failure the id is reset to
    // -1, which turns stop() and the destructor into no-ops.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, arguments0.data(), environment0.data()) != 0) {
        std::cerr << "cannot run " << program << '\n';
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

BenchProgram::~BenchProgram() {
    stop();
}

// waitpid gives 0 only while the child still runs. Any other answer clears the id, since the
// kernel may give a reaped id to another process, which stop() must not signal.
bool BenchProgram::running() {
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) != 0)
        m_pid = -1;
    return m_pid > 0;
}

double BenchProgram::cpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a closing one, so the
    // fields are counted from the last.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // utime and stime are the 12th and 13th fields after the command name.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 0; index < 13 && fields >> field; ++index) {
        if (index == 11 || index == 12)
            ticks += std::stod(field);
    }
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double BenchProgram::residentMegabytes() const {
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value is in kB and stod stops before the unit, so 20480 kB gives 20.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

void BenchProgram::stop() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            // Waits without a time limit, as SIGKILL cannot be caught or ignored; this reaps the
            // child so it does not stay a zombie.
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_pid = -1;
}

double commandCpuSeconds(std::vector<std::string> command) {
    std::vector<char *> argv = pointers(command);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    double seconds = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status;
        rusage usage{};
        // wait4 reports the usage of this one child, so other children reaped earlier do not
        // count.
        wait4(pid, &status, 0, &usage);
        seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    } else {
        std::cerr << "cannot run " << command[0] << '\n';
    }
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

} // namespace caldrix::bench
