/*
 * Runs git as a child process in its own group and hands back its exit code and captured output.
 * run() finds the executable, opens a private output file, spawns git and waits; a child that ends
 * in time is reaped and its file read, while any other ending kills the whole group and yields
 * nothing. The executable may be replaced through state shared by the process under a mutex.
 * ignoredAndUntracked builds on run() and needs two clear answers from git before it says true.
 */
#include "core/storage/StorageGit.h"

#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/Spawn.h"
#include "core/base/UnicodeText.h"
#include "core/base/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace caldrix::StorageGit {

namespace {

constexpr std::size_t outputCap = 4'000'000;
// Time between SIGTERM and SIGKILL for a git that missed its deadline.
constexpr auto grace = std::chrono::milliseconds(200);

std::mutex overrideLock;
// Two levels: outer empty means no override, outer set with inner empty means there is no git, and
// both set gives the path to use.
std::optional<std::optional<std::string>> overridden; // guarded by overrideLock

bool isExecutableFile(const char *path) {
    struct stat status {};
    return stat(path, &status) == 0 && S_ISREG(status.st_mode) && access(path, X_OK) == 0;
}

// Looked up once: a git installed later is seen after a restart.
std::optional<std::string> installedGit() {
    static const std::optional<std::string> found = []() -> std::optional<std::string> {
        for (const char *path : {"/usr/bin/git", "/usr/local/bin/git"})
            if (isExecutableFile(path))
                return std::string(path);
        return std::nullopt;
    }();
    return found;
}

std::optional<std::string> executable() {
    {
        // The lock covers only the override; the lookup of the installed git relies on its static
        // being initialized once, even across threads.
        std::lock_guard guard(overrideLock);
        if (overridden)
            return *overridden;
    }
    return installedGit();
}

bool isAbsolute(const char *value) {
    return value != nullptr && value[0] == '/';
}

// Closes the output file and removes its name on every way out.
class OutputFile {
public:
    // O_EXCL makes an existing name, even a dangling link, fail the open instead of being reused.
    // Mode 0600 keeps the output readable by the owner only.
    explicit OutputFile(std::string path)
        : m_path(std::move(path)),
          m_descriptor(open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {}
    ~OutputFile() {
        // The name is removed only if this object created it; after a failed open it may belong to
        // something else.
        if (m_descriptor >= 0) {
            close(m_descriptor);
            unlink(m_path.c_str());
        }
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    int descriptor() const { return m_descriptor; }

    // Up to cap + 1 bytes from the start; nothing on a read error.
    std::optional<std::string> read(std::size_t cap) const {
        // Sized by what git wrote, not by the cap: most replies are a few
        // bytes, and zeroing megabytes per run cost more than the walk.
        struct stat status {};
        if (fstat(m_descriptor, &status) != 0)
            return std::nullopt;
        // One byte beyond the cap is enough for the caller to tell an oversized reply from one
        // that fits exactly.
        std::size_t limit = cap + 1;
        std::size_t expected = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
        // The spare byte lets end of file show without growing the buffer: for a 5-byte reply the
        // buffer is 6, the first pread returns 5, the second 0, and the string shrinks to 5.
        std::string bytes(std::min(limit, expected + 1), '\0');
        std::size_t filled = 0;
        while (filled < limit) {
            // Reached when the file grew after fstat. The buffer is never empty, so doubling makes
            // progress until the limit.
            if (filled == bytes.size())
                bytes.resize(std::min(limit, bytes.size() * 2));
            // pread names its own offset, so reading starts at byte 0 wherever the descriptor's
            // position was left.
            ssize_t count =
                pread(m_descriptor, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return std::nullopt;
            if (count == 0)
                break;
            filled += static_cast<std::size_t>(count);
        }
        bytes.resize(filled);
        return bytes;
    }

private:
    // Must stay declared before m_descriptor, whose initializer opens this path.
    std::string m_path;
    int m_descriptor;
};

std::vector<std::string> environment() {
    // HOME lets git find the user's own configuration, while the system-wide one is skipped. The
    // other settings stop credential prompts on a terminal, optional locks and the fetching of
    // missing objects during a read.
    return {"PATH=/usr/bin:/bin",    "HOME=" + homeFolder().value_or("/"),
            "GIT_TERMINAL_PROMPT=0", "GIT_OPTIONAL_LOCKS=0",
            "GIT_NO_LAZY_FETCH=1",   "GIT_CONFIG_NOSYSTEM=1"};
}

// Exit statuses and signal numbers share one range: a git ended by SIGKILL gives 9, as does one
// that exits with 9.
int waitStatusCode(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// Retries when a signal interrupts the wait. Once this returns the pid, the kernel may reuse the
// number, so no kill may follow.
pid_t reap(pid_t pid, int &status) {
    pid_t result;
    do
        result = waitpid(pid, &status, 0);
    while (result < 0 && errno == EINTR);
    return result;
}

constexpr auto unwantedPoll = std::chrono::milliseconds(15);

enum class Wait { exited, deadline, unwanted };

// Waits until the child ends, the deadline passes or its answer is no longer
// wanted, asking that every 15 ms. An ended child is left unreaped, so its
// group id cannot be reused before the group is killed.
Wait waitForExit(pid_t pid, std::chrono::steady_clock::time_point deadline, const Unwanted &unwanted) {
    int pidDescriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // The starting value also covers a failed poll, which the caller then treats like a missed
    // deadline and stops the group.
    Wait result = Wait::deadline;
    for (;;) {
        if (unwanted && unwanted()) {
            result = Wait::unwanted;
            break;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // Rounded up, since 0.4 ms left would otherwise become a poll of 0 ms and the loop would
        // spin until the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (unwanted)
            left = std::min(left, unwantedPoll);
        if (pidDescriptor < 0) {
            // No pidfd on this kernel: look again every 15 ms.
            siginfo_t info{};
            // With WNOHANG waitid also returns 0 when nothing has ended, so the zeroed si_pid
            // tells the two apart. WNOWAIT keeps the child unreaped.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
                result = Wait::exited;
                break;
            }
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(15)));
            continue;
        }
        pollfd watch{pidDescriptor, POLLIN, 0};
        // Capped at a minute so the count fits poll's int; a timeout returns 0 and the loop goes
        // round again.
        int ready = poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready > 0) {
            result = Wait::exited;
            break;
        }
        if (ready < 0 && errno != EINTR)
            break;
    }
    if (pidDescriptor >= 0)
        close(pidDescriptor);
    return result;
}

// git leads its own group; a script's children may outlive git in it. Past
// the deadline git gets the grace to end, cut short when it ends or when its
// answer is no longer wanted; an unwanted run is killed at once.
void stopGroup(pid_t pid, bool atOnce, const Unwanted &unwanted) {
    if (!atOnce) {
        // The negative pid addresses the whole group, not git alone.
        kill(-pid, SIGTERM);
        waitForExit(pid, std::chrono::steady_clock::now() + grace, unwanted);
    }
    // Sent even when git ended within the grace, for children that are still in its group.
    kill(-pid, SIGKILL);
    int status = 0;
    reap(pid, status);
}

} // namespace

std::string Result::text() const {
    return unicode::trimmedWhiteSpace(unicode::replacingInvalid(output));
}

std::string temporaryFolder() {
    if (std::optional<std::string> cache = cacheFolder()) {
        try {
            atomicFile::createFolders(*cache);
            return *cache;
        } catch (const std::system_error &) {
            // an unusable cache costs only where the output goes
        }
    }
    if (const char *temporary = std::getenv("TMPDIR"); isAbsolute(temporary))
        return temporary;
    return "/tmp";
}

std::optional<Result> run(const std::string &folder, const std::vector<std::string> &arguments, double timeout,
                          const Unwanted &unwanted) {
    std::optional<std::string> git = executable();
    // Asked before a file or process exists, so an answer already unwanted costs nothing.
    if (!git || git->empty() || (unwanted && unwanted()))
        return std::nullopt;
    std::string name;
    try {
        // A random name per run keeps concurrent runs out of each other's output.
        name = temporaryFolder() + "/caldrix-git-" + Uuid::random().text();
    } catch (const std::exception &) {
        return std::nullopt;
    }
    OutputFile file(name);
    if (file.descriptor() < 0)
        return std::nullopt;

    SpawnOptions options;
    // Git's own options have to come before the subcommand, which is the first of the caller's
    // arguments. Turning fsmonitor off keeps a repository's configuration from starting a monitor
    // hook or daemon.
    options.arguments = {*git, "--no-optional-locks",       "-c", "core.fsmonitor=false",
                         "-c", "core.untrackedCache=false", "-C", folder};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = environment();
    options.input = SpawnStream::nullDevice();
    options.output = SpawnStream::to(file.descriptor());
    options.error = SpawnStream::nullDevice();
    options.newProcessGroup = true;
    // The clock starts before spawn, so starting git counts against the timeout. Zero, a negative
    // value or NaN becomes 0, and waitForExit then reports the deadline on its first check.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(timeout > 0 ? timeout : 0));
    Spawned child = spawn(options);
    if (child.pid <= 0)
        return std::nullopt;

    Wait ending = waitForExit(child.pid, deadline, unwanted);
    if (ending != Wait::exited) {
        stopGroup(child.pid, ending == Wait::unwanted, unwanted);
        return std::nullopt;
    }
    int status = 0;
    reap(child.pid, status);
    std::optional<std::string> output = file.read(outputCap);
    // An oversized reply is dropped, not cut: 4,000,000 bytes pass, 4,000,001 give nothing.
    if (!output || output->size() > outputCap)
        return std::nullopt;
    return Result{waitStatusCode(status), std::move(*output)};
}

bool ignoredAndUntracked(const std::string &path, const std::string &root, const Unwanted &unwanted) {
    // With root /w/app, /w/app/dist passes and leaves dist; /w/apple fails at the slash test, and
    // /w/app or /w/app/ is too short.
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
        return false;
    std::string relative = path.substr(root.size() + 1);
    // check-ignore exits with 0 for an ignored path and 1 for one that is not, so an error or a
    // missed deadline also ends in false.
    std::optional<Result> ignored = run(root, {"check-ignore", "-q", "--", relative}, 3, unwanted);
    if (!ignored || ignored->code != 0)
        return false;
    // An ignored folder can still hold files that were added by force. The literal prefix makes a
    // name such as build[1] match itself instead of acting as a pattern.
    std::optional<Result> tracked = run(root, {"ls-files", "-z", "--", ":(literal)" + relative}, 3, unwanted);
    return tracked && tracked->code == 0 && tracked->output.empty();
}

ExecutableOverride::ExecutableOverride(std::string path) {
    std::lock_guard guard(overrideLock);
    // The former value is put back by the destructor, so nested overrides have to end in reverse
    // order of creation.
    m_previous = overridden;
    overridden = path.empty() ? std::optional<std::string>() : std::optional<std::string>(std::move(path));
}

ExecutableOverride::~ExecutableOverride() {
    std::lock_guard guard(overrideLock);
    overridden = m_previous;
}

} // namespace caldrix::StorageGit
