/*
 * Checks the process lists, single-process lookups, boot time and model name that the cx_ calls
 * report. The first tests compare the live machine's lists with /proc itself, and each runs once
 * per list kind. The later ones write a small fixture tree of proc and sys files first and then
 * expect exact values from it, so the order of writes and calls matters. Most go through readList,
 * which owns the returned array, and look records up by pid with find.
 */
#include "ChildProcess.h"
#include "probe/cx_probe.h"
#include "ProbeFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct ListDeleter {
    void operator()(CXProcess *processes) const { cx_free(processes); }
};

// Owns one returned array together with its length. A count of -1 makes find run no loop and
// return nullptr, so a failed list can be searched like an empty one.
struct ProcessList {
    std::unique_ptr<CXProcess[], ListDeleter> records;
    int count = -1;

    // The result points into records, so it dies with this ProcessList. On a temporary list it can
    // only be compared with nullptr, as ReapedChildIsGone does.
    const CXProcess *find(int32_t pid) const {
        for (int index = 0; index < count; ++index)
            if (records[index].pid == pid)
                return &records[index];
        return nullptr;
    }
};

// Passes the array to the unique_ptr at once, so it is released through cx_free even when an
// assertion leaves the test early. A negative count is kept for the caller to check.
ProcessList readList(bool full) {
    CXProcess *records = nullptr;
    int count = full ? cx_processes(&records) : cx_process_graph(&records);
    return {std::unique_ptr<CXProcess[], ListDeleter>(records), count};
}

std::set<int32_t> procPids() {
    std::set<int32_t> pids;
    DIR *proc = opendir("/proc");
    while (dirent *entry = readdir(proc)) {
        const char *name = entry->d_name;
        // A name counts as a pid when its leading run of digits is the whole name: "12a" gives 2
        // against 3 and is skipped. The empty name needs its own test, since 0 would equal 0.
        if (*name != '\0' && std::strspn(name, "0123456789") == std::strlen(name))
            pids.insert(std::atoi(name));
    }
    closedir(proc);
    return pids;
}

// The parameter is passed to readList: true reads cx_processes, false reads cx_process_graph.
class ProbeLiveList : public ::testing::TestWithParam<bool> {};

TEST_P(ProbeLiveList, ListsThisProcessWithItsIdentity) {
    // Other work on the machine starts and ends processes meanwhile: what
    // lived throughout is listed, and what is listed lived at some point.
    std::set<int32_t> before = procPids();
    ProcessList list = readList(GetParam());
    std::set<int32_t> after = procPids();
    ASSERT_GT(list.count, 0);
    std::set<int32_t> listed;
    for (int index = 0; index < list.count; ++index)
        EXPECT_TRUE(listed.insert(list.records[index].pid).second) << "listed twice: " << list.records[index].pid;
    for (int32_t pid : before) {
        if (after.contains(pid)) {
            EXPECT_TRUE(listed.contains(pid)) << "not listed: " << pid;
        }
    }
    for (int32_t pid : listed) {
        // Such a pid can only have started after the first snapshot and ended before the second,
        // so its /proc folder must be gone by now.
        if (!before.contains(pid) && !after.contains(pid)) {
            EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0) << "no such process: " << pid;
        }
    }

    const CXProcess *self = list.find(getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->ppid, getppid());
    EXPECT_EQ(self->uid, geteuid());
    EXPECT_EQ(self->flags & CX_FLAG_SYSTEM, 0u);
    uint64_t start = 0;
    uint32_t uid = 0;
    ASSERT_EQ(cx_identity(getpid(), &start, &uid), 0);
    EXPECT_EQ(self->start_us, start);
    EXPECT_EQ(uid, geteuid());
    // Boot time is in seconds and start times in microseconds. The cast comes before the
    // multiplication, which keeps the product in 64 bits.
    EXPECT_GT(start, static_cast<uint64_t>(cx_boot_time()) * 1000000u);

    std::set<int32_t> pids;
    for (int index = 0; index < list.count; ++index)
        EXPECT_TRUE(pids.insert(list.records[index].pid).second) << "pid listed twice: " << list.records[index].pid;
}

TEST_P(ProbeLiveList, UsageOnlyInTheFullList) {
    bool full = GetParam();
    ProcessList list = readList(full);
    const CXProcess *self = list.find(getpid());
    ASSERT_NE(self, nullptr);
    // has_usage tells a figure that was not read from one that is really zero; the light list
    // leaves cpu_ns at 0 either way.
    EXPECT_EQ(self->has_usage, full ? 1 : 0);
    if (full) {
        EXPECT_GT(self->footprint, 0u);
        char path[CX_PATH_SIZE];
        ASSERT_EQ(cx_path(getpid(), path, sizeof path), 0);
        EXPECT_STREQ(self->path, path);
    } else {
        EXPECT_EQ(self->path[0], '\0');
        EXPECT_EQ(self->cpu_ns, 0u);
    }
}

TEST_P(ProbeLiveList, ReapedChildIsGone) {
    pid_t pid;
    {
        // The inner block ends the child's life before the second half. An exited but unreaped
        // child would still have its /proc folder, so the checks below depend on the destructor
        // having reaped it.
        ChildProcess child({probeChildPath()});
        ASSERT_EQ(child.readLine(), "ready");
        pid = child.pid();
        EXPECT_NE(readList(GetParam()).find(pid), nullptr);
    }
    EXPECT_EQ(readList(GetParam()).find(pid), nullptr);
    // Seeded with a value that a failing call must leave in place.
    uint64_t start = 7;
    uint32_t uid = 7;
    EXPECT_EQ(cx_identity(pid, &start, &uid), -1);
    EXPECT_EQ(start, 7u) << "outputs stay untouched on failure";
    EXPECT_EQ(uid, 7u);
}

INSTANTIATE_TEST_SUITE_P(Lists, ProbeLiveList, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "full" : "light"; });

TEST(ProbeLive, BootTimeIsStableAndInThePast) {
    int64_t boot = cx_boot_time();
    EXPECT_GT(boot, 1000000000);
    EXPECT_LE(boot, static_cast<int64_t>(time(nullptr)));
    // Start times are built on the boot time, so a value that drifted between calls would shift
    // them and make one process look like two.
    EXPECT_EQ(cx_boot_time(), boot);
}

using ProbeProcessFixture = ProbeFixtureTest;

TEST_F(ProbeProcessFixture, ParsesNamesVanishedPidsAndKernelThreads) {
    tree.write("proc/stat", "cpu  1 2 3 4\nbtime 1700000000\n");
    // The name itself holds ") (", so the parser has to end it at the last closing parenthesis;
    // stopping at the first would give "a b".
    tree.write("proc/200/stat", statLine({.pid = 200, .comm = "a b) (c", .ppid = 1}));
    tree.write("proc/200/status", statusText(1000, 1001, true, 10, 20, 30, 7));
    tree.makeFolder("proc/201"); // vanished: no files left
    tree.write("proc/2/stat", statLine({.pid = 2, .comm = "kthreadd", .ppid = 0, .flags = 0x00208040}));
    tree.write("proc/2/status", statusText(0, 0, false));
    // A readable stat file under a folder name that is not a number. Taking it would raise the
    // count to 3.
    tree.write("proc/self-not-a-pid/stat", statLine({.pid = 9}));

    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "light");
        ProcessList list = readList(full);
        ASSERT_EQ(list.count, 2);
        const CXProcess *user = list.find(200);
        const CXProcess *kernel = list.find(2);
        ASSERT_NE(user, nullptr);
        ASSERT_NE(kernel, nullptr);
        CXProcess zero{};
        // Index 2 is one past the two listed records. Anything but zeros there would mean a
        // skipped folder, such as 201, left a partly filled record behind.
        EXPECT_EQ(std::memcmp(&list.records[2], &zero, sizeof zero), 0) << "records stay packed";

        EXPECT_STREQ(user->name, "a b) (c");
        EXPECT_EQ(user->ppid, 1);
        EXPECT_EQ(user->uid, 1001u) << "the effective uid";
        EXPECT_EQ(user->flags, 0u);
        EXPECT_EQ(kernel->flags, static_cast<uint32_t>(CX_FLAG_SYSTEM));
        // Kernel threads own no user memory: their status has no memory
        // lines, and their footprint is zero, not unread.
        EXPECT_EQ(kernel->has_usage, full ? 1 : 0);
        EXPECT_EQ(user->has_usage, full ? 1 : 0);
        if (full) {
            EXPECT_EQ(kernel->footprint, 0u);
            // The status figures are in kB and the footprint in bytes: 60 * 1024 = 61440.
            EXPECT_EQ(user->footprint, (10u + 20u + 30u) * 1024u);
            EXPECT_EQ(user->idle_wakeups, 7u);
        }
    }
}

TEST_F(ProbeProcessFixture, OnlyRegularFilesAreRead) {
    tree.write("proc/stat", "btime 1700000000\n");
    tree.write("proc/400/stat", statLine({.pid = 400}));
    tree.write("proc/400/status", statusText(0, 0, true));
    // A FIFO would block a plain open; a link could lead anywhere.
    tree.makeFolder("proc/401");
    ASSERT_EQ(mkfifo(tree.path("proc/401/stat").c_str(), 0600), 0);
    tree.write("proc/401/status", statusText(0, 0, true));
    // The link's target is a valid stat line, so 402 can be missing from the list only because the
    // link was not followed.
    tree.write("elsewhere/stat", statLine({.pid = 402}));
    tree.makeLink("proc/402/stat", tree.path("elsewhere/stat").string());
    tree.write("proc/402/status", statusText(0, 0, true));

    ProcessList list = readList(true);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.records[0].pid, 400);
}

TEST_F(ProbeProcessFixture, TimesAreExactForLargeTickCounts) {
    const uint64_t half = uint64_t{1} << 39;
    const uint64_t startTicks = 123456789;
    tree.write("proc/stat", "btime 1700000000\n");
    tree.write("proc/300/stat", statLine({.pid = 300, .utime = half, .stime = half, .startTicks = startTicks}));
    tree.write("proc/300/status", statusText(0, 0, true));

    ProcessList list = readList(true);
    ASSERT_EQ(list.count, 1);
    __extension__ typedef unsigned __int128 Wide;
    // 2^40 ticks times 10^9 is about 1.1e21, beyond 64 bits, so the product needs the wide type.
    // At 100 ticks a second the quotient, 10995116277760000000, fits in 64 bits again.
    auto expectedCpu = static_cast<uint64_t>(static_cast<Wide>(2 * half) * 1000000000u / clockTicks());
    EXPECT_EQ(list.records[0].cpu_ns, expectedCpu);
    // At 100 ticks a second, 123456789 ticks are 1234567890000 microseconds, giving
    // 1701234567890000 in all.
    uint64_t expectedStart = 1700000000ull * 1000000u + startTicks * 1000000u / clockTicks();
    EXPECT_EQ(list.records[0].start_us, expectedStart);
    uint64_t start = 0;
    uint32_t uid = 1;
    ASSERT_EQ(cx_identity(300, &start, &uid), 0);
    EXPECT_EQ(start, expectedStart);
    EXPECT_EQ(uid, 0u);
    EXPECT_EQ(cx_boot_time(), 1700000000);
}

TEST_F(ProbeProcessFixture, TruncatedCommTakesTheNameFromArgumentZero) {
    struct Case {
        const char *comm;
        std::string cmdline;
        const char *expected;
    };
    // The kernel keeps at most 15 characters of a name, the length of "language_server". The first
    // case is that long and begins argument zero's file name, so the longer name wins. In the
    // second, argument zero does not match; in the third, "short" was never cut. The explicit
    // lengths keep the embedded NULs.
    const Case cases[] = {
        {"language_server", std::string("/opt/x/language_server_linux_x64\0--stdio\0", 42),
         "language_server_linux_x64"},
        {"language_server", std::string("other-name\0", 11), "language_server"},
        {"short", std::string("/usr/bin/short-but-longer\0", 26), "short"},
    };
    tree.write("proc/stat", "btime 1700000000\n");
    int pid = 400;
    for (const Case &c : cases) {
        std::string dir = "proc/" + std::to_string(pid) + "/";
        tree.write(dir + "stat", statLine({.pid = pid, .comm = c.comm}));
        tree.write(dir + "status", statusText(0, 0, true));
        tree.write(dir + "cmdline", c.cmdline);
        ++pid;
    }
    ProcessList list = readList(false);
    for (int index = 0; index < 3; ++index) {
        const CXProcess *process = list.find(400 + index);
        ASSERT_NE(process, nullptr);
        EXPECT_STREQ(process->name, cases[index].expected);
    }
}

TEST_F(ProbeProcessFixture, EmptyProcFailsWithANullArray) {
    tree.makeFolder("proc");
    // A non-null start value proves that the failing call itself writes the null.
    CXProcess *records = reinterpret_cast<CXProcess *>(0x1);
    EXPECT_EQ(cx_processes(&records), -1);
    EXPECT_EQ(records, nullptr);
}

TEST_F(ProbeProcessFixture, ModelFromDmiThenDeviceTree) {
    char model[64];
    EXPECT_EQ(cx_model(model, sizeof model), -1);
    tree.write("proc/device-tree/model", std::string("Raspberry Pi 5\0", 15));
    ASSERT_EQ(cx_model(model, sizeof model), 0);
    EXPECT_STREQ(model, "Raspberry Pi 5");
    // Both sources exist from here on, and this one wins. Its trailing newline is dropped, as the
    // NUL of the other was.
    tree.write("sys/class/dmi/id/product_name", "ThinkPad X1\n");
    ASSERT_EQ(cx_model(model, sizeof model), 0);
    EXPECT_STREQ(model, "ThinkPad X1");
    // The 11-character model needs 12 bytes with its terminator; a buffer too small is a failure,
    // not a shortened name.
    char small[5];
    EXPECT_EQ(cx_model(small, sizeof small), -1);
}

} // namespace
