/*
 * Starts a program in its own environment under a fixture tree, with its output going to a file
 * there, and follows it by process id. A positive m_pid means a child that has not been reaped;
 * reaping or a failed start sets it to -1, and the other methods go by that. Status and CPU time
 * are saved at the reaping, because /proc no longer has the process afterwards.
 */
#include "ProgramRun.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace std::chrono_literals;

ProgramRun::ProgramRun(const FixtureTree &tree, const std::string &program, const std::vector<std::string> &extra,
                       const std::vector<std::string> &arguments, const std::string &output)
    : m_outputFile(tree.path(output).string()) {
    std::filesystem::create_directories(tree.path("runtime"));
    // Set explicitly, because the umask shapes a new folder's mode and a runtime folder must be
    // open to its owner alone.
    std::filesystem::permissions(tree.path("runtime"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    for (const char *folder : {"config", "data", "cache", "home"})
        std::filesystem::create_directories(tree.path(folder));
    std::vector<std::string> given{
        "QT_QPA_PLATFORM=offscreen",
        "XDG_CONFIG_HOME=" + tree.path("config").string(),
        "XDG_DATA_HOME=" + tree.path("data").string(),
        "XDG_CACHE_HOME=" + tree.path("cache").string(),
        "XDG_RUNTIME_DIR=" + tree.path("runtime").string(),
        "HOME=" + tree.path("home").string(),
    };
    // "HOME=/x" gives "HOME"; an entry without "=" is its own name.
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    // An extra entry replaces the default of its name.
    for (const std::string &entry : extra) {
        std::erase_if(given, [&](const std::string &own) { return nameOf(own) == nameOf(entry); });
        given.push_back(entry);
    }
    std::vector<char *> envp;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string_view name = nameOf(*entry);
        // The inherited session bus is dropped, so the program gets a bus address only when extra
        // names one.
        bool replaced = name == "DBUS_SESSION_BUS_ADDRESS";
        for (const std::string &entryGiven : given)
            replaced = replaced || nameOf(entryGiven) == name;
        if (!replaced)
            envp.push_back(*entry);
    }
    // envp points into the strings of given, which must not change from here until the spawn.
    for (std::string &entry : given)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    // A child inherits blocked and ignored signals. The empty mask and default handling let
    // SIGTERM and SIGINT reach the program whatever the test process has set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &termination);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, m_outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added, so stdout is already the file when stderr is made a
    // copy of it. Both then share one offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Returns the error number itself instead of setting errno, and takes program as a path
    // without searching PATH.
    int error = posix_spawn(&m_pid, program.c_str(), &files, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        m_pid = -1;
        m_failure = std::string("cannot start the program: ") + std::strerror(error);
    }
}

ProgramRun::~ProgramRun() {
    if (m_pid > 0) {
        // SIGKILL cannot be caught, so the wait that follows ends and leaves no zombie.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

// Takes a second thread as the sign that the program is up. Gives false when the program ends
// first, never started or stays single-threaded for 20 s.
bool ProgramRun::waitUntilUp() {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Asked in each round, since an ended child stays in /proc as a zombie until it is reaped.
        if (reapedWithin(0ms))
            return false;
        std::ifstream stream("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(stream, line)) {
            // The number follows the eight characters of "Threads:"; stoi skips the tab before it.
            if (line.rfind("Threads:", 0) == 0 && std::stoi(line.substr(8)) > 1)
                return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Polls every 10 ms and checks at least once, so a time of 0 asks without waiting. True also when
// there is no child left to reap.
bool ProgramRun::reapedWithin(std::chrono::milliseconds time) {
    if (m_pid <= 0)
        return true;
    auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        int status = 0;
        rusage usage{};
        if (wait4(m_pid, &status, WNOHANG, &usage) == m_pid) {
            // The system may give a reaped id to another process, so it must not be signalled or
            // waited for again.
            m_pid = -1;
            m_status = status;
            auto seconds = [](const timeval &value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
            // User plus system time: 1 s 250000 µs and 0 s 500000 µs make 1.75.
            m_reapedCPU = seconds(usage.ru_utime) + seconds(usage.ru_stime);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

// Reads /proc while the child is unreaped, -1 if that fails, and the saved total afterwards.
double ProgramRun::cpuSeconds() const {
    if (m_pid <= 0)
        return m_reapedCPU;
    return caldrix::statCPUSeconds("/proc/" + std::to_string(m_pid) + "/stat").value_or(-1);
}

// Reads the file afresh, so a call during the run gives what has been written so far.
std::string ProgramRun::output() const {
    std::ifstream stream(m_outputFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Expects the raw status from a wait call, not an exit code: the exit code has to be unpacked from
// it first.
std::string describeStatus(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}
