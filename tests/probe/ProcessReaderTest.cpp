// The stateful reader against the stateless lists: the same records over live
// children (stopped while compared) and fixture trees, status carried over
// only while a process has not run, pid reuse, descriptor accounting, and
// every reader failure degrading without failing a list.
#include "ChildProcess.h"
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"
#include "ProbeFixture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct ReaderCloser {
    void operator()(CXReader *reader) const { cx_reader_close(reader); }
};
using Reader = std::unique_ptr<CXReader, ReaderCloser>;

// One record with its texts copied out, comparable field by field.
struct Record {
    int32_t pid, ppid;
    uint32_t uid, flags;
    uint64_t start, cpu, footprint, wakeups;
    int32_t hasUsage;
    std::string name, path;

    bool operator==(const Record &) const = default;
    bool sameIdentity(const Record &other) const {
        return pid == other.pid && ppid == other.ppid && uid == other.uid && flags == other.flags &&
               start == other.start && name == other.name && path == other.path;
    }
};

std::ostream &operator<<(std::ostream &out, const Record &r) {
    return out << "{pid " << r.pid << ", ppid " << r.ppid << ", uid " << r.uid << ", flags " << r.flags << ", start "
               << r.start << ", cpu " << r.cpu << ", footprint " << r.footprint << ", wakeups " << r.wakeups
               << ", usage " << r.hasUsage << ", name '" << r.name << "', path '" << r.path << "'}";
}

template <class Source> Record copy(const Source &s, const char *path) {
    return {s.pid,       s.ppid,         s.uid,       s.flags, s.start_us, s.cpu_ns,
            s.footprint, s.idle_wakeups, s.has_usage, s.name,  path};
}

// nullopt when the list fails.
std::optional<std::vector<Record>> readerList(CXReader *reader, bool full) {
    const CXProcessRecord *records = reinterpret_cast<const CXProcessRecord *>(0x1);
    int count = cx_reader_list(reader, full ? 1 : 0, &records);
    if (count < 0) {
        EXPECT_EQ(records, nullptr);
        return std::nullopt;
    }
    std::vector<Record> list;
    for (int index = 0; index < count; ++index)
        list.push_back(copy(records[index], records[index].path));
    return list;
}

std::optional<std::vector<Record>> statelessList(bool full) {
    CXProcess *records = nullptr;
    int count = full ? cx_processes(&records) : cx_process_graph(&records);
    std::unique_ptr<CXProcess, decltype(&cx_free)> owned(records, cx_free);
    if (count < 0)
        return std::nullopt;
    std::vector<Record> list;
    for (int index = 0; index < count; ++index)
        list.push_back(copy(records[index], records[index].path));
    return list;
}

const Record *find(const std::vector<Record> &list, int32_t pid) {
    for (const Record &record : list)
        if (record.pid == pid)
            return &record;
    return nullptr;
}

// Both lists in both kinds, compared in full over a fixture tree.
void expectSameLists(CXReader *reader, const std::string &step) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(step + (full ? ", full list" : ", light list"));
        std::optional<std::vector<Record>> kept = readerList(reader, full);
        std::optional<std::vector<Record>> stateless = statelessList(full);
        ASSERT_TRUE(kept.has_value());
        ASSERT_TRUE(stateless.has_value());
        EXPECT_EQ(*kept, *stateless);
    }
}

int openDescriptors() {
    int count = 0;
    DIR *folder = opendir("/proc/self/fd");
    while (dirent *entry = readdir(folder))
        count += entry->d_name[0] != '.';
    closedir(folder);
    return count - 1; // the listing's own
}

char stateOf(pid_t pid) {
    std::ifstream stream("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Stops the children and waits (bounded) until each shows as stopped, so
// their CPU time, footprint and wakeups hold still.
void stopAll(const std::vector<pid_t> &pids) {
    for (pid_t pid : pids)
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (pid_t pid : pids)
        while (stateOf(pid) != 'T' && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
}

void continueAll(const std::vector<pid_t> &pids) {
    for (pid_t pid : pids)
        kill(pid, SIGCONT);
}

std::string helperCopy(const FixtureTree &tree, const std::string &name) {
    std::filesystem::path copy = tree.path(name);
    std::filesystem::copy_file(probeChildPath(), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy.string();
}

TEST(ProcessReader, LiveChildrenReadAsTheStatelessListDoes) {
    FixtureTree tree;
    bool root = geteuid() == 0;
    std::string renamed = helperCopy(tree, "renamed-helper");
    std::string longName = helperCopy(tree, "a-very-long-helper-name");
    auto staying = std::make_unique<ChildProcess>(std::vector<std::string>{probeChildPath()});
    auto leaving = std::make_unique<ChildProcess>(std::vector<std::string>{probeChildPath()});
    ChildProcess execing({probeChildPath(), renamed}, {"PROBE_CHILD_MODE=exec"});
    ChildProcess named({longName});
    std::optional<ChildProcess> switching;
    if (root)
        switching.emplace(std::vector<std::string>{probeChildPath(), "65534"},
                          std::vector<std::string>{"PROBE_CHILD_MODE=seteuid"});
    std::vector<ChildProcess *> children{staying.get(), leaving.get(), &execing, &named};
    if (switching)
        children.push_back(&*switching);
    std::vector<pid_t> pids;
    for (ChildProcess *child : children) {
        ASSERT_EQ(child->readLine(), "ready");
        pids.push_back(child->pid());
    }

    Reader reader(cx_reader_open());
    ASSERT_NE(reader, nullptr);
    // Pass 1 and 2: the reader sees every child first, then keeps them.
    auto compare = [&](const std::string &pass) {
        stopAll(pids);
        for (bool full : {false, true}) {
            SCOPED_TRACE(pass + (full ? ", full list" : ", light list"));
            std::optional<std::vector<Record>> kept = readerList(reader.get(), full);
            std::optional<std::vector<Record>> stateless = statelessList(full);
            ASSERT_TRUE(kept && stateless);
            for (pid_t pid : pids) {
                const Record *mine = find(*kept, pid);
                const Record *theirs = find(*stateless, pid);
                ASSERT_TRUE(mine != nullptr && theirs != nullptr) << "pid " << pid;
                EXPECT_EQ(*mine, *theirs);
            }
            const Record *self = find(*kept, getpid());
            ASSERT_NE(self, nullptr);
            EXPECT_TRUE(self->sameIdentity(*find(*stateless, getpid()))) << *self;
        }
        continueAll(pids);
    };
    compare("first pass");
    compare("second pass");
    EXPECT_EQ(find(*readerList(reader.get(), false), named.pid())->name, "a-very-long-helper-name");

    // Between passes one child exits, one execs another program under its
    // identity, one changes its effective uid.
    pid_t gone = leaving->pid();
    leaving.reset();
    std::erase(pids, gone);
    ASSERT_EQ(kill(execing.pid(), SIGUSR1), 0);
    ASSERT_EQ(execing.readLine(), "ready");
    if (switching) {
        ASSERT_EQ(kill(switching->pid(), SIGUSR1), 0);
        ASSERT_EQ(switching->readLine(), "done");
    }
    std::optional<std::vector<Record>> light = readerList(reader.get(), false);
    ASSERT_TRUE(light);
    EXPECT_EQ(find(*light, gone), nullptr);
    EXPECT_EQ(find(*light, execing.pid())->name, "renamed-helper");
    if (switching) {
        EXPECT_EQ(find(*light, switching->pid())->uid, 65534u) << "no stale uid between full passes";
    }
    compare("after the changes");
    std::optional<std::vector<Record>> full = readerList(reader.get(), true);
    EXPECT_EQ(find(*full, execing.pid())->path, renamed);
    if (!root)
        GTEST_LOG_(INFO) << "the seteuid child needs root and was left out";
}

// A kept kernel thread is not read again by a light list, nor by a full one
// while it has not run: its user, parent and flags must stay what a fresh
// read gives, pass after pass, and its usage lie between the last full list's
// and a fresh read's.
TEST(ProcessReader, KernelThreadsKeepTheirUserAcrossPasses) {
    Reader reader(cx_reader_open());
    ASSERT_NE(reader, nullptr);
    std::size_t seen = 0;
    std::map<int32_t, Record> lastFull;
    for (bool full : {false, true, false, true, true}) {
        SCOPED_TRACE(full ? "full list" : "light list");
        std::optional<std::vector<Record>> kept = readerList(reader.get(), full);
        std::optional<std::vector<Record>> stateless = statelessList(full);
        ASSERT_TRUE(kept && stateless);
        for (const Record &record : *kept) {
            if ((record.flags & CX_FLAG_SYSTEM) == 0)
                continue;
            const Record *fresh = find(*stateless, record.pid);
            if (fresh == nullptr || fresh->start != record.start)
                continue; // gone or replaced between the two lists
            ++seen;
            // Not the name: a worker's follows the work it does.
            EXPECT_EQ(record.uid, fresh->uid) << record << " against " << *fresh;
            EXPECT_EQ(record.ppid, fresh->ppid) << record << " against " << *fresh;
            EXPECT_EQ(record.flags, fresh->flags) << record << " against " << *fresh;
            EXPECT_FALSE(record.name.empty()) << record;
            EXPECT_EQ(record.hasUsage, fresh->hasUsage) << record << " against " << *fresh;
            if (!full)
                continue;
            EXPECT_LE(record.cpu, fresh->cpu) << record << " against " << *fresh;
            EXPECT_LE(record.wakeups, fresh->wakeups) << record << " against " << *fresh;
            auto before = lastFull.find(record.pid);
            if (before != lastFull.end() && before->second.start == record.start) {
                EXPECT_GE(record.cpu, before->second.cpu) << record << " after " << before->second;
                EXPECT_GE(record.wakeups, before->second.wakeups) << record << " after " << before->second;
            }
            lastFull.insert_or_assign(record.pid, record);
        }
    }
    if (seen == 0)
        GTEST_SKIP() << "no kernel thread is visible here";
}

// A light list reads only the schedstat line of a sleeping process it read
// before; the process's own run (a new name) and its parent's exit (a new
// parent, without the process running) make it read the stat line again.
TEST(ProcessReader, ALightListRereadsASleepingProcessOnlyAfterItRunsOrLosesItsParent) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); // the orphan comes to this process
    int toMiddle[2], fromMiddle[2];
    ASSERT_EQ(pipe(toMiddle), 0);
    ASSERT_EQ(pipe(fromMiddle), 0);
    pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        pid_t sleeper = fork();
        if (sleeper == 0) {
            signal(SIGUSR1, [](int) { prctl(PR_SET_NAME, "renamed-sleeper"); });
            for (;;)
                pause();
        }
        char byte;
        if (write(fromMiddle[1], &sleeper, sizeof sleeper) != sizeof sleeper || read(toMiddle[0], &byte, 1) != 1)
            _exit(1);
        _exit(0);
    }
    pid_t sleeper = 0;
    ASSERT_EQ(read(fromMiddle[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));

    std::string ownName;
    std::getline(std::ifstream("/proc/self/comm"), ownName);
    Reader reader(cx_reader_open());
    // Each pass must read the sleeper as it is; the reader's own way of reading
    // it is what the steps tell apart.
    auto lightPass = [&](pid_t parent, const std::string &name) {
        std::optional<std::vector<Record>> light = readerList(reader.get(), false);
        const Record *record = light ? find(*light, sleeper) : nullptr;
        EXPECT_NE(record, nullptr);
        if (record != nullptr) {
            EXPECT_EQ(record->ppid, parent);
            EXPECT_EQ(record->name, name);
            EXPECT_EQ(record->uid, geteuid());
        }
        return probe_reader_took_record(reader.get(), sleeper);
    };
    // Going back to sleep after a run may still move its figures for a pass.
    auto settled = [&](pid_t parent, const std::string &name) {
        for (int pass = 0; pass < 50; ++pass) {
            if (lightPass(parent, name) == 1)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    EXPECT_EQ(lightPass(middle, ownName), 0) << "first pass";
    EXPECT_TRUE(settled(middle, ownName)) << "asleep";

    ASSERT_EQ(kill(sleeper, SIGUSR1), 0);
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream comm("/proc/" + std::to_string(sleeper) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "renamed-sleeper")
            break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(lightPass(middle, "renamed-sleeper"), 0) << "after it ran";
    EXPECT_TRUE(settled(middle, "renamed-sleeper")) << "asleep again";

    ASSERT_EQ(write(toMiddle[1], "x", 1), 1);
    ASSERT_EQ(waitpid(middle, nullptr, 0), middle);
    EXPECT_EQ(lightPass(getpid(), "renamed-sleeper"), 0) << "after its parent exited";
    EXPECT_TRUE(settled(getpid(), "renamed-sleeper")) << "asleep under its new parent";

    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    for (int fd : {toMiddle[0], toMiddle[1], fromMiddle[0], fromMiddle[1]})
        close(fd);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A process that has not run keeps the executable path read before; a
// folder renamed on that path needs no run, and still shows within a few
// full lists.
TEST(ProcessReader, ARenamedProgramFolderShowsWithinAFewFullLists) {
    FixtureTree tree;
    std::filesystem::create_directory(tree.path("before"));
    std::string program = helperCopy(tree, "before/helper");
    ChildProcess child({program});
    ASSERT_EQ(child.readLine(), "ready");
    Reader reader(cx_reader_open());
    auto pathOf = [&] {
        std::optional<std::vector<Record>> list = readerList(reader.get(), true);
        const Record *record = list ? find(*list, child.pid()) : nullptr;
        return record != nullptr ? record->path : std::string("(not listed)");
    };
    EXPECT_EQ(pathOf(), std::filesystem::canonical(program).string());
    std::filesystem::rename(tree.path("before"), tree.path("after"));
    std::string moved = std::filesystem::canonical(tree.path("after/helper")).string();
    std::string shown;
    for (int pass = 0; pass < 6 && shown != moved; ++pass)
        shown = pathOf();
    EXPECT_EQ(shown, moved);
}

TEST(ProcessReader, APidReusedInAPidNamespaceReadsTheNewProcess) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a pid namespace and ns_last_pid need root";
    CommandResult result =
        runCommand({"unshare", "-fp", "--mount-proc", probeChildPath()}, {"PROBE_CHILD_MODE=pid-reuse"});
    if (result.output.rfind("skip: ", 0) == 0 || !WIFEXITED(result.status) ||
        (WEXITSTATUS(result.status) != 0 && result.output.empty()))
        GTEST_SKIP() << "no pid namespace here: " << result.output;
    EXPECT_EQ(result.output, "ok\n");
    EXPECT_EQ(WEXITSTATUS(result.status), 0);
}

// Raises the soft descriptor limit for one test, so the reader keeps every child.
class RaisedFileLimit {
public:
    RaisedFileLimit() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit raised{std::min<rlim_t>(m_saved.rlim_max, 65536), m_saved.rlim_max};
        if (raised.rlim_cur > m_saved.rlim_cur)
            setrlimit(RLIMIT_NOFILE, &raised);
    }
    ~RaisedFileLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

// This process's descriptors that name a /proc folder of one of pids (the
// folder itself or a file in it).
int descriptorsInto(const std::set<pid_t> &pids) {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || !target.starts_with("/proc/"))
            continue;
        char *end = nullptr;
        long pid = std::strtol(target.c_str() + 6, &end, 10);
        // A folder of a process that has gone reads "/proc/PID (deleted)".
        count += end != target.c_str() + 6 && (*end == '\0' || *end == '/' || *end == ' ') && pids.contains(pid);
    }
    return count;
}

// Counted by what each descriptor names, not by this process's total: the
// host's own processes come and go meanwhile, and their entries with them.
TEST(ProcessReader, DescriptorsOfExitedProcessesAreClosedAtTheNextPass) {
    RaisedFileLimit limit;
    int beforeReader = openDescriptors();
    Reader reader(cx_reader_open());
    ASSERT_TRUE(readerList(reader.get(), true));
    EXPECT_EQ(openDescriptors() - beforeReader, cx_reader_descriptors(reader.get()));

    std::set<pid_t> children;
    for (int index = 0; index < 1000; ++index) {
        pid_t pid = fork();
        if (pid == 0) {
            pause();
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        children.insert(pid);
    }
    ASSERT_TRUE(readerList(reader.get(), false));
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // The reader keeps 256 descriptors spare; a host with more processes
    // than the limit allows leaves it none to keep the children with.
    if (rlim_t(cx_reader_descriptors(reader.get())) + 256 + 2 * children.size() <= files.rlim_cur) {
        EXPECT_GT(descriptorsInto(children), 0) << "the children are kept, as many as the limit allows";
    }
    for (pid_t pid : children)
        kill(pid, SIGKILL);
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);

    std::optional<std::vector<Record>> after = readerList(reader.get(), false);
    ASSERT_TRUE(after);
    // A pid the host reused meanwhile is another process's to keep.
    for (const Record &record : *after)
        children.erase(record.pid);
    EXPECT_EQ(descriptorsInto(children), 0) << "only processes still listed keep descriptors";
    EXPECT_EQ(openDescriptors() - beforeReader, cx_reader_descriptors(reader.get()));
    reader.reset();
    EXPECT_EQ(openDescriptors(), beforeReader);
}

// A list may take the pids of the one before when no task came or went; each
// change of the process table still shows at the very next list of either
// kind: a started process, one that exited but is not reaped (still listed)
// and the same once reaped.
TEST(ProcessReader, EachChangeOfTheProcessTableShowsAtTheNextList) {
    Reader reader(cx_reader_open());
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full lists" : "light lists");
        ASSERT_TRUE(readerList(reader.get(), full));
        ASSERT_TRUE(readerList(reader.get(), full));
        pid_t child = fork();
        if (child == 0) {
            pause();
            _exit(0);
        }
        ASSERT_GT(child, 0);
        auto listed = [&] {
            std::optional<std::vector<Record>> list = readerList(reader.get(), full);
            return list && find(*list, child) != nullptr;
        };
        EXPECT_TRUE(listed()) << "started";
        kill(child, SIGKILL);
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (stateOf(child) != 'Z' && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(listed()) << "exited, not reaped";
        EXPECT_TRUE(listed());
        waitpid(child, nullptr, 0);
        EXPECT_FALSE(listed()) << "reaped";
    }
}

TEST(ProcessReader, ExecutablesOfListedProcessesReadThroughTheKeptEntry) {
    Reader reader(cx_reader_open());
    auto child = std::make_unique<ChildProcess>(std::vector<std::string>{probeChildPath()});
    ASSERT_EQ(child->readLine(), "ready");
    ASSERT_TRUE(readerList(reader.get(), false));
    char expected[CX_PATH_SIZE], path[CX_PATH_SIZE];
    ASSERT_EQ(cx_path(getpid(), expected, sizeof expected), 0);
    ASSERT_EQ(cx_reader_executable(reader.get(), getpid(), path, sizeof path), 0);
    EXPECT_STREQ(path, expected);
    int kept = cx_reader_descriptors(reader.get());
    ASSERT_EQ(cx_reader_executable(reader.get(), child->pid(), path, sizeof path), 0);
    EXPECT_EQ(std::string(path), std::filesystem::canonical(probeChildPath()).string());
    EXPECT_EQ(cx_reader_descriptors(reader.get()), kept + 1) << "the link stays open for the next read";

    pid_t gone = child->pid();
    child.reset();
    EXPECT_EQ(cx_reader_executable(reader.get(), gone, path, sizeof path), -1) << "its entry reads no later owner";
    char small[4];
    EXPECT_EQ(cx_reader_executable(reader.get(), getpid(), small, sizeof small), -1);
    EXPECT_EQ(cx_reader_executable(nullptr, getpid(), path, sizeof path), -1);
}

class ProcessReaderFixture : public ProbeFixtureTest {
protected:
    void writeProcess(int pid, const std::string &comm, uint64_t startTicks, uint32_t uid = 1000,
                      const std::string &exe = "/usr/bin/worker") {
        std::string dir = "proc/" + std::to_string(pid) + "/";
        tree.write(dir + "stat",
                   statLine({.pid = pid, .comm = comm, .utime = 7, .stime = 3, .startTicks = startTicks}));
        tree.write(dir + "status", statusText(uid, uid, true, 10, 20, 30, 4));
        tree.makeLink(dir + "exe", exe);
    }

    void SetUp() override {
        ProbeFixtureTest::SetUp();
        tree.write("proc/stat", "btime 1700000000\n");
    }
};

TEST_F(ProcessReaderFixture, FixtureTreesReadAsTheStatelessListDoes) {
    writeProcess(100, "worker", 500);
    tree.write("proc/2/stat", statLine({.pid = 2, .comm = "kthreadd", .ppid = 0, .flags = 0x00208040}));
    tree.write("proc/2/status", statusText(0, 0, false));
    writeProcess(101, "language_server", 600, 1000, "/opt/ls/language_server_linux_x64");
    tree.write("proc/101/cmdline", std::string("/opt/ls/language_server_linux_x64\0--stdio\0", 43));
    writeProcess(102, "node", 700);
    writeProcess(103, "python3", 800);
    Reader reader(cx_reader_open());
    expectSameLists(reader.get(), "first pass");
    expectSameLists(reader.get(), "kept entries");
    int kept = cx_reader_descriptors(reader.get());
    EXPECT_EQ(kept, 5 * 3 + 4 + 1) << "directory, stat and status of each process, the executable of each user "
                                      "process and the cut name's cmdline";

    std::filesystem::remove_all(tree.path("proc/100"));
    expectSameLists(reader.get(), "a process exited");
    EXPECT_EQ(cx_reader_descriptors(reader.get()), kept - 4);

    // Written in place: the kept descriptor reads the new start time.
    tree.write("proc/101/stat", statLine({.pid = 101, .comm = "reused", .startTicks = 650}));
    expectSameLists(reader.get(), "the pid reused in place");

    // A new folder under the old name: its inode tells it apart.
    writeProcess(1102, "deno", 700);
    std::filesystem::rename(tree.path("proc/102"), tree.path("old-102"));
    std::filesystem::rename(tree.path("proc/1102"), tree.path("proc/102"));
    expectSameLists(reader.get(), "the folder replaced");
    EXPECT_EQ(find(*readerList(reader.get(), false), 102)->name, "deno");

    tree.write("proc/103/status", statusText(1000, 65534, true, 10, 20, 30, 4));
    expectSameLists(reader.get(), "the effective uid changed");
    writeProcess(104, "cargo", 900);
    expectSameLists(reader.get(), "a new process");
}

TEST_F(ProcessReaderFixture, UnreadableProcFailsBothListsAndRecovers) {
    Reader reader(cx_reader_open());
    EXPECT_FALSE(readerList(reader.get(), false));
    EXPECT_FALSE(statelessList(false));
    writeProcess(100, "worker", 500);
    expectSameLists(reader.get(), "after /proc appeared");
}

TEST_F(ProcessReaderFixture, FailedAllocationsFailTheListAndLeaveNothingOpen) {
    writeProcess(100, "worker", 500);
    auto failing = +[](void *, size_t) -> void * { return nullptr; };
    probe_reader_reallocate = failing;
    Reader reader(cx_reader_open());
    EXPECT_FALSE(readerList(reader.get(), true));
    EXPECT_EQ(cx_reader_descriptors(reader.get()), 0);
    probe_reader_reallocate = realloc;
    expectSameLists(reader.get(), "allocations work again");
}

// A full list carries status over only while the process has not run. Over
// three passes an idle child, a busy one, one that grows its memory and one
// woken without using a clock tick between passes read as the stateless list
// reads them, which rereads status every time; only the idle one is carried.
TEST(StatusReuse, RecordsEqualThoseOfAListThatRereadsStatus) {
    ChildProcess idle({probeChildPath()});
    ChildProcess busy({probeChildPath()}, {"PROBE_CHILD_MODE=busy"});
    ChildProcess growing({probeChildPath()}, {"PROBE_CHILD_MODE=grow"});
    ChildProcess woken({probeChildPath()}, {"PROBE_CHILD_MODE=woken"});
    for (ChildProcess *child : {&idle, &busy, &growing, &woken})
        ASSERT_EQ(child->readLine(), "ready");
    struct Expected {
        const char *name;
        pid_t pid;
        bool carried; // from the second pass on
    };
    const Expected children[] = {{"idle", idle.pid(), true},
                                 {"busy", busy.pid(), false},
                                 {"growing", growing.pid(), false},
                                 {"woken", woken.pid(), false}};

    Reader reader(cx_reader_open());
    std::optional<uint64_t> grownFrom;
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        if (pass > 1) {
            ASSERT_EQ(kill(growing.pid(), SIGUSR1), 0);
            ASSERT_EQ(growing.readLine(), "grown");
            ASSERT_EQ(kill(woken.pid(), SIGUSR1), 0);
            ASSERT_EQ(woken.readLine(), "woken");
        }
        // Their figures hold still while both lists read them: the busy one
        // runs, and the other two may still be going back to sleep after
        // answering, which counts as a wakeup.
        const std::vector<pid_t> moving{busy.pid(), growing.pid(), woken.pid()};
        stopAll(moving);
        std::optional<std::vector<Record>> kept = readerList(reader.get(), true);
        std::optional<std::vector<Record>> rereading = statelessList(true);
        continueAll(moving);
        ASSERT_TRUE(kept && rereading);
        for (const Expected &child : children) {
            SCOPED_TRACE(child.name);
            const Record *mine = find(*kept, child.pid);
            const Record *theirs = find(*rereading, child.pid);
            ASSERT_TRUE(mine != nullptr && theirs != nullptr);
            EXPECT_EQ(*mine, *theirs);
            EXPECT_EQ(probe_reader_carried_status(reader.get(), child.pid), pass > 1 && child.carried ? 1 : 0);
        }
        uint64_t footprint = find(*kept, growing.pid())->footprint;
        if (grownFrom) {
            EXPECT_GE(footprint, *grownFrom + (4u << 20)) << "the grown memory shows";
        }
        grownFrom = footprint;
    }
}

// Runs body in a child process and expects it to exit with status 0: for
// cases that change the process's descriptor limit or fill its table.
template <class Body> void inChild(Body body) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's report is above";
}

bool sameInChild(CXReader *reader, bool full) {
    std::optional<std::vector<Record>> kept = readerList(reader, full);
    std::optional<std::vector<Record>> stateless = statelessList(full);
    if (kept && stateless && *kept == *stateless)
        return true;
    std::fprintf(stderr, "%s lists differ: %zu and %zu records\n", full ? "full" : "light", kept ? kept->size() : 0,
                 stateless ? stateless->size() : 0);
    return false;
}

TEST_F(ProcessReaderFixture, ALowSoftLimitReadsTheRestWithoutKeepingThem) {
    for (int pid = 1000; pid < 1400; ++pid)
        writeProcess(pid, "worker", static_cast<uint64_t>(pid) * 10);
    inChild([] {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 300;
        Reader reader(cx_reader_open());
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || !sameInChild(reader.get(), false) ||
            !sameInChild(reader.get(), true))
            return false;
        std::fprintf(stderr, "kept %d descriptors\n", cx_reader_descriptors(reader.get()));
        return cx_reader_descriptors(reader.get()) > 0 && cx_reader_descriptors(reader.get()) <= 300 - 256;
    });
}

TEST_F(ProcessReaderFixture, AFullDescriptorTableReadsTheRestWithoutKeepingThem) {
    for (int pid = 100; pid < 120; ++pid)
        writeProcess(pid, "worker", static_cast<uint64_t>(pid) * 10);
    inChild([] {
        Reader reader(cx_reader_open());
        std::vector<int> filler;
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;)
            filler.push_back(fd);
        if (errno != EMFILE || filler.size() < 2)
            return false;
        // Two free slots: /proc and one file, never the three of an entry.
        close(filler.back());
        close(filler[filler.size() - 2]);
        return sameInChild(reader.get(), true) && cx_reader_descriptors(reader.get()) == 0;
    });
}

} // namespace
