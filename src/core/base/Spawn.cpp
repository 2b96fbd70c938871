#include "core/base/Spawn.h"

#include "core/base/FileLimit.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace caldrix {

namespace {

constexpr const char *defaultPath = "/usr/local/bin:/usr/bin:/bin";

// The argument and environment arrays, built before fork: the child may only
// make system calls.
struct ExecVectors {
    std::vector<char *> arguments, environment;

    explicit ExecVectors(const SpawnOptions &options) {
        for (const std::string &argument : options.arguments)
            arguments.push_back(const_cast<char *>(argument.c_str()));
        arguments.push_back(nullptr);
        for (const std::string &entry : options.environment)
            environment.push_back(const_cast<char *>(entry.c_str()));
        environment.push_back(nullptr);
    }
};

bool executableFile(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path; ENOENT when no folder of the PATH holds it.
std::optional<std::string> resolveProgram(const SpawnOptions &options, int &error) {
    const std::string &program = options.arguments.front();
    if (program.find('/') != std::string::npos)
        return program;
    std::string path = defaultPath;
    for (const std::string &entry : options.environment)
        if (entry.starts_with("PATH="))
            path = entry.substr(5);
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (executableFile(candidate))
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    error = ENOENT;
    return std::nullopt;
}

[[noreturn]] void failChild(int report, int error) {
    while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// The standard streams: every source is copied above 2 before any is
// placed, so placing one cannot clobber the source of another.
bool redirect(const SpawnOptions &options) {
    const SpawnStream *streams[] = {&options.input, &options.output, &options.error};
    int sources[3] = {-1, -1, -1};
    for (int target = 0; target < 3; ++target) {
        const SpawnStream &stream = *streams[target];
        if (stream.kind == SpawnStream::Kind::null)
            sources[target] = open("/dev/null", O_RDWR | O_CLOEXEC);
        else if (stream.kind == SpawnStream::Kind::descriptor)
            sources[target] = fcntl(stream.descriptor, F_DUPFD_CLOEXEC, 3);
        else
            continue;
        if (sources[target] < 0)
            return false;
    }
    for (int target = 0; target < 3; ++target)
        if (sources[target] >= 0 && dup2(sources[target], target) != target) // clears close-on-exec
            return false;
    return true;
}

void closeOtherDescriptors() {
    // Everything from 3 closes at exec, the report pipe included.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    rlimit limit{};
    int last =
        getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < INT_MAX ? static_cast<int>(limit.rlim_cur) : 65536;
    for (int fd = 3; fd < last; ++fd)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In the child: only async-signal-safe calls from here to exec.
[[noreturn]] void becomeProgram(const SpawnOptions &options, const std::string &program, const ExecVectors &vectors,
                                int report) {
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    if (options.newProcessGroup && setpgid(0, 0) != 0)
        failChild(report, errno);
    if (!redirect(options))
        failChild(report, errno);
    closeOtherDescriptors();
    restoreFileLimit(); // after the sweep, which must reach descriptors above the old limit
    if (options.workingFolder && chdir(options.workingFolder->c_str()) != 0)
        failChild(report, errno);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program.c_str(), vectors.arguments.data(), vectors.environment.data());
    failChild(report, errno);
}

// Reads the child's report: an errno, or nothing once exec closed the pipe.
int readReport(int report) {
    int error = 0;
    ssize_t count;
    do
        count = read(report, &error, sizeof error);
    while (count < 0 && errno == EINTR);
    return count == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::vector<std::string> processEnvironment() {
    std::vector<std::string> entries;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

Spawned spawn(const SpawnOptions &options) {
    if (options.arguments.empty())
        return {-1, EINVAL};
    int error = 0;
    std::optional<std::string> program = resolveProgram(options, error);
    if (!program)
        return {-1, error};
    ExecVectors vectors(options);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return {-1, errno};
    // No handler of the program may run in the child before its reset.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    int pidReport[2] = {-1, -1};
    if (options.detached && pipe2(pidReport, O_CLOEXEC) != 0) {
        error = errno;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        close(report[0]);
        close(report[1]);
        return {-1, error};
    }
    // _Fork runs no fork handlers: the child makes system calls only.
    pid_t child = _Fork();
    if (child == 0) {
        close(report[0]);
        if (!options.detached)
            becomeProgram(options, *program, vectors, report[1]);
        // The middle child starts the program and leaves at once, so the
        // program is reparented and never the caller's to reap.
        close(pidReport[0]);
        setsid();
        pid_t grandchild = _Fork();
        if (grandchild == 0)
            becomeProgram(options, *program, vectors, report[1]);
        while (write(pidReport[1], &grandchild, sizeof grandchild) < 0 && errno == EINTR) {
        }
        _exit(grandchild < 0 ? 127 : 0);
    }
    error = child < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(report[1]);
    Spawned result{child, error};
    if (child > 0 && options.detached) {
        close(pidReport[1]);
        pidReport[1] = -1;
        pid_t grandchild = -1;
        ssize_t count;
        do
            count = read(pidReport[0], &grandchild, sizeof grandchild);
        while (count < 0 && errno == EINTR);
        reap(child);
        result.pid = count == static_cast<ssize_t>(sizeof grandchild) ? grandchild : -1;
        if (result.pid < 0)
            result.error = EAGAIN;
    }
    if (options.detached) {
        for (int fd : pidReport)
            if (fd >= 0)
                close(fd);
    }
    if (child > 0 && result.pid > 0) {
        if (int failed = readReport(report[0]); failed != 0) {
            if (!options.detached)
                reap(child);
            result = {-1, failed};
        }
    }
    close(report[0]);
    return result;
}

} // namespace caldrix
