// The spawn helper and the program's descriptor limit, against the helper
// binary spawn-child, which prints what it sees.
#include "core/base/Spawn.h"

#include "core/base/FileLimit.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

// Reads until all write ends are closed, which read reports as 0. An interrupted read is tried
// again; another error ends the loop and returns what has arrived so far.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// Owns both ends of a pipe. They are close-on-exec, so a spawned program gets an end only where
// spawn passes it on. An end is -1 once it is closed, or if pipe2 failed, so closing it again does
// nothing.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0)
            close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0)
            close(write);
        write = -1;
    }
};

// waitpid on any child fails with ECHILD only when this process has none, running or unreaped. A
// result of 0 would mean that one still runs.
bool noChildLeft() {
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Starts the helper with options, its output into a pipe, and returns what it
// printed; reaps it unless it was detached.
struct ChildRun {
    Spawned spawned;
    std::string output;
    // The raw status from waitpid, to be read with WIFEXITED and WEXITSTATUS. It stays -1 after a
    // failed or detached start.
    int status = -1;
};

ChildRun run(SpawnOptions options) {
    Pipe output;
    // Only an output left at inherit goes into the pipe. If a caller has chosen another stream,
    // that choice stays and the returned text is empty.
    if (options.output.kind == SpawnStream::Kind::inherit)
        options.output = SpawnStream::to(output.write);
    ChildRun result;
    result.spawned = spawn(options);
    // This process's own write end must be closed before reading, or readAll would wait forever
    // for the end of the data.
    output.closeWrite();
    if (result.spawned.pid <= 0)
        return result;
    // Reading comes before waiting: a child that fills the pipe blocks in its write, and would
    // never end if it were waited for first.
    result.output = readAll(output.read);
    if (!options.detached)
        waitpid(result.spawned.pid, &result.status, 0);
    return result;
}

// Builds the options for one start of the helper binary, with the facts as its arguments. The
// environment is fixed and small so that the whole of it can be compared; EMPTY= shows that an
// entry without a value is passed on.
SpawnOptions helper(std::vector<std::string> facts) {
    SpawnOptions options;
    options.arguments = {SPAWN_CHILD_PATH};
    options.arguments.insert(options.arguments.end(), facts.begin(), facts.end());
    options.environment = {"ONLY=this", "EMPTY="};
    return options;
}

TEST(SpawnHelper, ChildrenSeeExactlyWhatTheOptionsGive) {
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    Pipe input;
    // Five bytes fit into the pipe's buffer, so this write returns although nobody reads yet.
    // Closing the end afterwards leaves the child the text and then the end of input.
    ASSERT_EQ(write(input.write, "hello", 5), 5);
    input.closeWrite();
    // Left open without close-on-exec: a child must not inherit it.
    int stray = open("/dev/null", O_RDONLY);
    // If one of the descriptors 0 to 2 were free, stray would take its place, and the expected
    // "fds 0 1 2" could no longer show a leak.
    ASSERT_GE(stray, 3);

    struct Case {
        const char *name;
        SpawnOptions options;
        std::function<void(const ChildRun &)> check;
    };
    std::vector<Case> cases;
    cases.push_back({"the given environment and nothing else", helper({"env"}),
                     [](const ChildRun &r) { EXPECT_EQ(r.output, "env ONLY=this\nenv EMPTY=\n"); }});
    SpawnOptions inFolder = helper({"cwd"});
    inFolder.workingFolder = folder.string();
    cases.push_back({"the working folder", inFolder, [&](const ChildRun &r) {
                         // getcwd gives the path with links resolved, so the expected folder has
                         // to be resolved too.
                         EXPECT_EQ(r.output, "cwd " + std::filesystem::canonical(folder).string() + "\n");
                     }});
    SpawnOptions streams = helper({"stdin", "stderr", "fds"});
    // The options hold only the descriptor number, so input has to stay open until the loop below
    // has run this case.
    streams.input = SpawnStream::to(input.read);
    streams.error = SpawnStream::nullDevice();
    cases.push_back({"three redirects and no other descriptor", streams,
                     [](const ChildRun &r) { EXPECT_EQ(r.output, "stdin hello\nfds 0 1 2\n"); }});
    SpawnOptions nulls = helper({"stdin", "fds"});
    nulls.input = SpawnStream::nullDevice();
    cases.push_back(
        {"input from the null device", nulls, [](const ChildRun &r) { EXPECT_EQ(r.output, "stdin \nfds 0 1 2\n"); }});
    SpawnOptions grouped = helper({"group"});
    grouped.newProcessGroup = true;
    cases.push_back(
        {"its own process group when asked", grouped, [](const ChildRun &r) { EXPECT_EQ(r.output, "group yes\n"); }});
    cases.push_back({"the caller's process group otherwise", helper({"group"}),
                     [](const ChildRun &r) { EXPECT_EQ(r.output, "group no\n"); }});
    SpawnOptions detached = helper({"parent"});
    detached.detached = true;
    cases.push_back({"a detached child is not the caller's", detached, [](const ChildRun &r) {
                         EXPECT_NE(r.output, "parent " + std::to_string(getpid()) + "\n");
                         EXPECT_EQ(waitpid(r.spawned.pid, nullptr, WNOHANG), -1) << "never the caller's to reap";
                         EXPECT_EQ(errno, ECHILD);
                     }});
    // The environment from helper() has no PATH entry, so the bare name has to be found without
    // one.
    SpawnOptions byName = helper({});
    byName.arguments = {"true"};
    cases.push_back({"a name looked up in the given PATH", byName, [](const ChildRun &r) {
                         EXPECT_EQ(r.spawned.error, 0);
                         EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
                     }});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildRun result = run(c.options);
        ASSERT_GT(result.spawned.pid, 0) << std::strerror(result.spawned.error);
        EXPECT_EQ(result.spawned.error, 0);
        c.check(result);
    }
    close(stray);
    EXPECT_TRUE(noChildLeft());
}

TEST(SpawnHelper, AFailedStartReportsItsErrorAndLeavesNoChild) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        std::optional<std::string> folder;
        int error;
    };
    const Case cases[] = {
        {"a missing path", {"/nonexistent/program"}, std::nullopt, ENOENT},
        {"a name on no PATH folder", {"caldrix-no-such-program"}, std::nullopt, ENOENT},
        {"a missing working folder", {SPAWN_CHILD_PATH}, "/nonexistent/folder", ENOENT},
        {"no arguments", {}, std::nullopt, EINVAL},
    };
    // A detached program is not the caller's child, yet its failed start must report the same
    // error and pid -1, and must leave nothing to reap.
    for (bool detached : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (detached ? ", detached" : ""));
            SpawnOptions options;
            options.arguments = c.arguments;
            // The only PATH folder does not exist, so the bare name is found nowhere.
            // "/nonexistent/program" contains a slash and is not looked up in PATH at all.
            options.environment = {"PATH=/nonexistent"};
            options.workingFolder = c.folder;
            options.detached = detached;
            Spawned spawned = spawn(options);
            EXPECT_EQ(spawned.pid, -1);
            EXPECT_EQ(spawned.error, c.error) << std::strerror(spawned.error);
            EXPECT_TRUE(noChildLeft());
        }
    }
}

// What body returns, computed in a child process, so that limits and the
// once-only raise start fresh for each case.
std::string inChild(const std::function<std::string()> &body) {
    Pipe report;
    pid_t pid = fork();
    if (pid == 0) {
        report.closeRead();
        std::string text = body();
        ssize_t written = write(report.write, text.data(), text.size());
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test program, which would otherwise print its pending output twice.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // As in run, the parent's write end has to go first, so that reading ends when the child does.
    report.closeWrite();
    std::string text = readAll(report.read);
    waitpid(pid, nullptr, 0);
    return text;
}

rlim_t softLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

TEST(FileLimit, RaisesTheSoftLimitOnceAndNeverLowersIt) {
    struct Case {
        const char *name;
        rlim_t soft, hard, expected;
    };
    // The expected value is the hard limit, at most 65,536, but never less than the soft limit at
    // the start: 512 of 4096 becomes 4096, 1024 of 200,000 becomes 65,536, and 100,000 stays.
    const Case cases[] = {
        {"up to a low hard limit", 512, 4096, 4096},
        {"already at the hard limit", 2048, 2048, 2048},
        {"capped at 65,536", 1024, 200000, 65536},
        {"a higher soft limit stays", 100000, 200000, 100000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string result = inChild([&] {
            // A process without privileges can lower its hard limit but not raise it again, so
            // each case sets its limits in a child of its own.
            rlimit start{c.soft, c.hard};
            if (setrlimit(RLIMIT_NOFILE, &start) != 0)
                return std::string("unsupported");
            raiseFileLimit();
            rlim_t raised = softLimit();
            // A second call changes nothing, even below the first result.
            rlimit lowered{c.soft, c.hard};
            // The soft limit goes back to its start value, so a second raise would show as a
            // different number.
            setrlimit(RLIMIT_NOFILE, &lowered);
            raiseFileLimit();
            bool once = softLimit() == c.soft;
            bool original = originalFileLimit().rlim_cur == c.soft;
            // The plain number means that every check held. A failed one adds words to it, so the
            // comparison in the parent fails and says which.
            return std::to_string(raised) + (once ? "" : " raised twice") + (original ? "" : " lost the original");
        });
        // Raising the hard limit to 200,000 may be refused; the case is then logged and left out
        // instead of failing.
        if (result == "unsupported") {
            GTEST_LOG_(INFO) << c.name << ": this process may not raise its hard limit to " << c.hard;
            continue;
        }
        EXPECT_EQ(result, std::to_string(c.expected));
    }
}

TEST(FileLimit, ChildrenGetTheLimitTheProgramStartedWith) {
    std::string result = inChild([] {
        rlimit start{1000, 4096};
        if (setrlimit(RLIMIT_NOFILE, &start) != 0)
            return std::string("cannot set the start limit");
        raiseFileLimit();
        ChildRun child = run(helper({"limit"}));
        // The program's own limit is read after the child has run, so the 4096 also shows that
        // starting a child with 1000 does not lower it here. The line break in the expected text
        // is the helper's.
        return std::to_string(softLimit()) + ", child: " + child.output;
    });
    EXPECT_EQ(result, "4096, child: limit 1000\n");
}

} // namespace
} // namespace caldrix
