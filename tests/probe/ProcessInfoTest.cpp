/*
 * Tests what the probe tells about a single pid: its arguments, working folder, executable path,
 * and whether it is exiting or gone. Live tests use this process or a helper that has printed its
 * ready line, and take the expected value from the system or from the arguments they passed. The
 * exit tests also write stat lines into a fixture tree, for states and names that are hard to
 * produce with a real process.
 */
#include "ChildProcess.h"
#include "FixtureTree.h"
#include "probe/cx_probe.h"
#include "ProbeFixture.h"

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The argument block as cx_arguments hands it over: its bytes and count.
std::string arguments(pid_t pid, uint32_t size, int *result) {
    // Bytes the probe counts but did not write come back as 'x', where a zeroed buffer would make
    // them look like real NULs.
    std::vector<char> buffer(size + 1, 'x');
    uint32_t length = 12345;
    *result = cx_arguments(pid, buffer.data(), size, &length);
    // The block holds NULs of its own, so its length has to end the string. Failure also gives an
    // empty string, which is why callers check result as well.
    return *result == 0 ? std::string(buffer.data(), length) : std::string();
}

TEST(ProcessArguments, TheKernelsBytesWithEveryArgumentEndedByItsNul) {
    // A tab inside an argument, empty arguments, bytes that are no UTF-8 and
    // a long argument.
    const std::string big(4096, 'k');
    // A process's environment strings follow its arguments in memory, so a read running past the
    // last argument would pick up the marker.
    ChildProcess child({probeChildPath(), "tab\there", "", "\xff", big, ""}, {"CALDRIX_SECRET_MARK=hunter2"});
    ASSERT_EQ(child.readLine(), "ready");
    const std::string zero = probeChildPath() + std::string(1, '\0');
    // The explicit 12 keeps the NULs inside the literal: 9 bytes for the tab argument with its
    // NUL, 1 for the empty one, 2 for the \xff one. The last two NULs end the long argument and
    // the final empty one.
    const std::string all = zero + std::string("tab\there\0\0\xff\0", 12) + big + std::string(2, '\0');

    int result = -1;
    EXPECT_EQ(arguments(child.pid(), CX_ARGUMENTS_SIZE, &result), all);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(all.find("hunter2"), std::string::npos);

    struct Case {
        uint32_t size;
        std::string expected;
    };
    // A short buffer is cut only between arguments. With 9 bytes after argument zero the tab
    // argument fits exactly, and a tenth admits the empty one. At all.size() - 2 the long argument
    // lacks just its NUL and is dropped whole.
    const Case cases[] = {
        {static_cast<uint32_t>(zero.size() - 1), ""},   // argument zero without room for its NUL
        {static_cast<uint32_t>(zero.size()), zero},     // just fits
        {static_cast<uint32_t>(zero.size() + 5), zero}, // no partial "tab\there"
        {static_cast<uint32_t>(zero.size() + 9), zero + std::string("tab\there\0", 9)},
        {static_cast<uint32_t>(zero.size() + 10), zero + std::string("tab\there\0\0", 10)},     // [""] is one byte
        {static_cast<uint32_t>(all.size() - 1), all.substr(0, all.size() - 1)},                 // all but the last [""]
        {static_cast<uint32_t>(all.size() - 2), zero + std::string("tab\there\0\0\xff\0", 12)}, // no partial big one
        {0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(arguments(child.pid(), c.size, &result), c.expected);
        // Leaving arguments out is no failure, even when none fits.
        EXPECT_EQ(result, 0);
    }
}

TEST(ProcessArguments, FailsForMissingProcessesAndKernelThreads) {
    char buffer[64];
    uint32_t length = 0;
    EXPECT_EQ(cx_arguments(0, buffer, sizeof buffer, &length), -1);
    CXProcess *records = nullptr;
    int count = cx_process_graph(&records);
    for (int index = 0; index < count; ++index) {
        // One kernel thread is enough. Where the graph lists none, this part checks nothing.
        if (records[index].flags & CX_FLAG_SYSTEM) {
            EXPECT_EQ(cx_arguments(records[index].pid, buffer, sizeof buffer, &length), -1) << records[index].name;
            break;
        }
    }
    cx_free(records);
}

TEST(ProbeWorkingFolder, LiveFolderDeletedFolderAndShortBuffer) {
    // Only gives the child a place for its folder; the probe's root is not set here, so live pids
    // are read.
    FixtureTree tree;
    char buffer[CX_PATH_SIZE];
    ASSERT_EQ(cx_cwd(getpid(), buffer, sizeof buffer), 0);
    char own[CX_PATH_SIZE];
    ASSERT_NE(getcwd(own, sizeof own), nullptr);
    EXPECT_STREQ(buffer, own);

    // Length without the NUL: a path of 10 characters is refused with 10 bytes and fits in 11.
    std::size_t length = std::string(own).size();
    EXPECT_EQ(cx_cwd(getpid(), buffer, static_cast<uint32_t>(length)), -1) << "no room for the NUL";
    EXPECT_EQ(cx_cwd(getpid(), buffer, static_cast<uint32_t>(length + 1)), 0);

    ChildProcess child({probeChildPath(), tree.path("gone").string()}, {"PROBE_CHILD_MODE=cwd-deleted"});
    ASSERT_EQ(child.readLine(), "ready");
    // Linux still answers for a removed folder, with " (deleted)" added to the old path. That is
    // no usable path, so the probe must fail.
    EXPECT_EQ(cx_cwd(child.pid(), buffer, sizeof buffer), -1);
}

TEST(ProbeExecutable, PathOfThisProcess) {
    char buffer[CX_PATH_SIZE];
    ASSERT_EQ(cx_path(getpid(), buffer, sizeof buffer), 0);
    char expected[CX_PATH_SIZE];
    // readlink writes no NUL, so one byte is held back for it and it is added by hand below.
    ssize_t length = readlink("/proc/self/exe", expected, sizeof expected - 1);
    ASSERT_GT(length, 0);
    expected[length] = '\0';
    EXPECT_STREQ(buffer, expected);
    EXPECT_EQ(cx_path(getpid(), buffer, static_cast<uint32_t>(length)), -1) << "a truncated path is a failure";
    EXPECT_EQ(cx_path(-5, buffer, sizeof buffer), -1);
}

TEST(ProcessArguments, AnEmptyArgumentZeroIsOneEmptyArgument) {
    ChildProcess child({probeChildPath()}, {"PROBE_CHILD_MODE=empty-argv"});
    ASSERT_EQ(child.readLine(), "ready");
    int result = -1;
    // A single NUL is one empty argument, which must stay distinct from a block with no arguments
    // at all.
    EXPECT_EQ(arguments(child.pid(), 64, &result), std::string(1, '\0'));
    EXPECT_EQ(result, 0);
    CommandResult printed = runCommand({CX_PROBE_PATH, "args", std::to_string(child.pid())});
    EXPECT_EQ(printed.output, "{\"args\":[\"\"],\"pid\":" + std::to_string(child.pid()) + "}\n");
}

} // namespace

namespace {

using ProbeExitedFixture = ProbeFixtureTest;

TEST_F(ProbeExitedFixture, StateAfterTheNameDecides) {
    struct Case {
        const char *name;
        std::string comm;
        char state;
        int expected;
    };
    // The last name gives "(a) Z (b) S": parsing from the first closing parenthesis would read Z
    // and report an exit, so the last one has to count.
    const Case cases[] = {
        {"sleeping", "worker", 'S', 0},
        {"running", "worker", 'R', 0},
        {"zombie", "worker", 'Z', 1},
        {"dead", "worker", 'X', 1},
        {"name holding ') Z'", "a) Z (b", 'S', 0},
    };
    int pid = 700;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("proc/" + std::to_string(pid) + "/stat", statLine({.pid = pid, .comm = c.comm, .state = c.state}));
        EXPECT_EQ(cx_exited(pid), c.expected);
        ++pid;
    }
    EXPECT_EQ(cx_exited(999), -1) << "no such process";
    tree.write("proc/998/stat", "998 (cut");
    EXPECT_EQ(cx_exited(998), -1) << "no closing parenthesis";
}

// An exiting process has released its folder and files while its state
// still reads running: only its flags tell.
TEST_F(ProbeExitedFixture, ExitingIsTheExitFlagOrAnExitState) {
    struct Case {
        const char *name;
        std::string comm;
        char state;
        std::uint64_t flags;
        int exiting;
        int exited;
    };
    // The flag that decides is 0x4, the only difference between 0x400104 and 0x400100. In the last
    // case, parsing from the first closing parenthesis would take the name's final 4 as the flags
    // and report an exit. The dead case has no flags left, so its state alone must be enough.
    const Case cases[] = {
        {"running", "worker", 'R', 0x400100, 0, 0},
        {"running, exit begun", "git", 'R', 0x40010c, 1, 0},
        {"sleeping, exit begun", "git", 'D', 0x400104, 1, 0},
        {"zombie", "worker", 'Z', 0x40010c, 1, 1},
        {"dead, flags cleared", "worker", 'X', 0, 1, 1},
        {"name holding ') R 1 2 3 4 5 4'", "a) R 1 2 3 4 5 4 (b", 'S', 0x400100, 0, 0},
    };
    int pid = 720;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("proc/" + std::to_string(pid) + "/stat",
                   statLine({.pid = pid, .comm = c.comm, .state = c.state, .flags = c.flags}));
        EXPECT_EQ(cx_exiting(pid), c.exiting);
        EXPECT_EQ(cx_exited(pid), c.exited);
        ++pid;
    }
    EXPECT_EQ(cx_exiting(999), -1) << "no such process";
    // The state is readable here but the line ends before the flags, so the answer is unknown
    // rather than "not exiting".
    tree.write("proc/997/stat", "997 (cut) R 1 2");
    EXPECT_EQ(cx_exiting(997), -1) << "no flags field";
}

TEST(ProbeExited, UnreapedChildIsExitedAndLiveOneIsNot) {
    ChildProcess child({probeChildPath()});
    ASSERT_EQ(child.readLine(), "ready");
    EXPECT_EQ(cx_exited(child.pid()), 0);
    EXPECT_EQ(cx_exited(getpid()), 0);
    EXPECT_EQ(cx_exiting(child.pid()), 0);
    EXPECT_EQ(cx_exiting(getpid()), 0);
    kill(child.pid(), SIGKILL);
    // Not reaped yet: the kernel keeps it as a zombie until wait.
    int state = 0;
    // kill returns before the child has necessarily died, so poll, for about two seconds at most.
    for (int attempt = 0; attempt < 2000 && state != 1; ++attempt) {
        state = cx_exited(child.pid());
        if (state != 1)
            usleep(1000);
    }
    EXPECT_EQ(state, 1);
    EXPECT_EQ(cx_exiting(child.pid()), 1);
    pid_t pid = child.pid();
    child.wait();
    // Once reaped, the pid has no stat file left: the answer changes from exited (1) to no such
    // process (-1).
    EXPECT_EQ(cx_exited(pid), -1);
    EXPECT_EQ(cx_exiting(pid), -1);
}

} // namespace
