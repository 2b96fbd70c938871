/*
 * Stops real processes through a real engine and checks three things against each other: the
 * result per target, the state of the process afterwards and the history record. Each test starts
 * by handing itself to an unprivileged run of the same binary when it is root, and otherwise goes
 * on in place. It then reads a process identity from the probe, wraps it in a plan and executes
 * that plan with or without force. The last test takes the longer way, letting the engine discover
 * a server and the planner build the plan.
 */
#include "ChildProcess.h"
#include "core/monitor/StopPlanner.h"
#include "engine/EngineState.h"
#include "engine/MonitorEngine.h"
#include "FixtureTree.h"
#include "probe/cx_probe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using caldrix::EngineState;
using caldrix::HistoryRecord;
using caldrix::MonitorEngine;
using caldrix::MonitorSnapshot;
using caldrix::ProcessIdentity;
using caldrix::Service;
using caldrix::SessionArchive;
using caldrix::StopOutcome;
using caldrix::StopPlan;
using caldrix::StopPlanner;
using caldrix::StopPlanningError;
using caldrix::StopResult;
using caldrix::StopTarget;
using caldrix::Thermal;
using caldrix::Uuid;

// Set in the environment of the run that does the work as the unprivileged user.
constexpr const char *innerMarker = "CALDRIX_STOP_LIVE_INNER";
// Kept as text because it goes straight into command arguments, for the user and the group alike.
constexpr const char *unprivilegedID = "65534";

// Default values mean that the test should run here. With done set, the test returns at once, and
// with skip set it is reported as skipped, whether or not another run took place.
struct Delegation {
    bool done = false; // the scenario ran elsewhere and its verdict is reported
    std::optional<std::string> skip;
};

// Gives the Suite.Name form that gtest takes as a filter and prints in its result lines. It needs
// a running test, since outside one there is no current test info.
std::string currentTestName() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Puts setpriv in front of the command. Supplementary groups are cleared too, as changing the user
// and group alone would leave root's other groups in effect.
std::vector<std::string> asUnprivileged(std::vector<std::string> command) {
    std::vector<std::string> full{"setpriv", std::string("--reuid=") + unprivilegedID,
                                  std::string("--regid=") + unprivilegedID, "--clear-groups"};
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

// As root, signals to our own children would pass every permission check, so
// the scenario runs again in this binary as uid 65534 and its verdict counts.
Delegation delegate() {
    // The marker shows that this is already the inner run, so it must not delegate again.
    if (std::getenv(innerMarker) != nullptr) {
        EXPECT_NE(geteuid(), 0u) << "the delegated run must not be privileged";
        return {};
    }
    if (geteuid() != 0)
        return {};
    // Resolved here because the link names whichever process reads it; passed on unresolved, it
    // would point at the tool that opens it.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    // Tries the binary as the target user, so one check covers both a missing setpriv and a build
    // folder that user cannot enter.
    int reachable = runCommand(asUnprivileged({"test", "-x", exe})).status;
    if (!WIFEXITED(reachable) || WEXITSTATUS(reachable) != 0)
        return {false, "setpriv is missing or this binary is not reachable as uid 65534"};

    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/caldrix-stop-live-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return {false, "cannot create a temporary folder"};
    std::string home = pattern;
    // mkdtemp creates the folder for its owner alone, which is root here, while the inner run has
    // to write into it as another user.
    chmod(home.c_str(), 0777);

    // Points HOME and TMPDIR at the new folder and drops XDG_CONFIG_HOME, so the inner run does
    // not inherit root's locations. The full command is env, then setpriv, then this binary
    // filtered to the one test.
    std::vector<std::string> command{
        "env", "-u", "XDG_CONFIG_HOME", "HOME=" + home, "TMPDIR=" + home, std::string(innerMarker) + "=1"};
    // Colour is turned off so that the result markers searched for below appear as plain text.
    for (const std::string &part : asUnprivileged({exe, "--gtest_filter=" + currentTestName(), "--gtest_color=no"}))
        command.push_back(part);
    std::string output;
    int status = -1;
    {
        ChildProcess child(command);
        try {
            // A run that exceeds the limit throws; the message goes into the output so that the
            // failure report shows why it ended.
            output = child.readAll(110s);
        } catch (const std::exception &error) {
            output += std::string("\n(") + error.what() + ")";
        }
        status = child.wait();
    }
    std::error_code ignored;
    // The error_code overload does not throw, so a failed clean-up cannot hide the verdict.
    fs::remove_all(home, ignored);

    Delegation delegation{true, std::nullopt};
    // A skipped gtest run also ends with status 0, so the marker in the output is what tells a
    // skip from a pass.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find("[  SKIPPED ]") != std::string::npos) {
        delegation.skip = "skipped as uid 65534:\n" + output;
        return delegation;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run as uid 65534 failed (status " << status << "):\n"
        << output;
    // A filter that matched nothing would also end with status 0.
    EXPECT_NE(output.find("[       OK ] " + currentTestName()), std::string::npos) << output;
    return delegation;
}

// A macro because both the skip and the return have to leave the test body itself, which a
// function could not do. It goes first in a test, before an engine or child exists. skip is looked
// at before done, since a delegated run that skipped has both set.
#define RUN_AS_UNPRIVILEGED_USER()                                                                                     \
    do {                                                                                                               \
        Delegation delegation = delegate();                                                                            \
        if (delegation.skip)                                                                                           \
            GTEST_SKIP() << *delegation.skip;                                                                          \
        if (delegation.done)                                                                                           \
            return;                                                                                                    \
    } while (false)

// A file that cannot be opened gives an empty string rather than an error.
std::string readBytes(const fs::path &path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Signal 0 tests whether the process exists and may be signalled. It succeeds for a zombie as
// well, so the probe has to rule out one that has already exited.
bool runningProcess(pid_t pid) {
    return kill(pid, 0) == 0 && cx_exited(pid) == 0;
}

// Waits for a condition with a generous guard; true when it came.
template <class Condition> bool eventually(Condition condition, std::chrono::seconds limit = 20s) {
    // The steady clock keeps the limit independent of changes to the system time. The condition is
    // tested before the deadline, so it is evaluated at least once.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A real engine on real probes, with its data in a fixture folder.
struct LiveEngine {
    // Must stay above the engine, whose initializer uses the path; it also means the folder
    // outlives the engine on destruction.
    FixtureTree tree;
    MonitorEngine engine{tree.path("data").string()};

    std::uint64_t boot() {
        return engine.blocking([](EngineState &state) { return state.boot; });
    }

    // Reads the start time and owner from the live process, so call it while the process exists.
    // The start time is part of the identity because a pid can be reused. A failed read is
    // reported and leaves zeros in the target.
    StopTarget targetFor(pid_t pid, const std::string &name) {
        std::uint64_t start = 0;
        std::uint32_t uid = 0;
        EXPECT_EQ(cx_identity(pid, &start, &uid), 0) << "pid " << pid;
        return StopTarget{ProcessIdentity{boot(), pid, start}, uid, name};
    }

    std::vector<StopResult> execute(StopPlan plan, bool force) {
        // Shared with the callback, which may still arrive after this function has given up
        // waiting and returned.
        auto promise = std::make_shared<std::promise<std::vector<StopResult>>>();
        std::future<std::vector<StopResult>> future = promise->get_future();
        engine.execute(std::move(plan), force,
                       [promise](std::vector<StopResult> results) { promise->set_value(std::move(results)); });
        // Turns a stop that does not complete into a test failure with an empty result, which the
        // callers' size checks then catch.
        if (future.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "the stop did not complete";
            return {};
        }
        return future.get();
    }

    std::vector<HistoryRecord> actions() {
        return engine.blocking([](EngineState &state) { return state.actions(); });
    }

    // Decodes the history from disk, so a test can compare what was saved with what the engine
    // holds in memory.
    SessionArchive saved() const { return SessionArchive::decode(readBytes(tree.path("data/history.json"))); }
};

// Builds a plan by hand, without the planner, so tests can include targets of their own making.
StopPlan planOf(std::vector<StopTarget> targets, const std::string &name) {
    StopPlan plan{Uuid::random(), name, std::nullopt, {}, std::move(targets), {}, {}, std::nullopt};
    // The first target also serves as service and root. It is read from the plan because the
    // parameter has been moved from, and front on an empty list would be undefined.
    if (!plan.targets.empty()) {
        plan.serviceID = plan.targets.front().id();
        plan.root = plan.targets.front().identity;
    }
    return plan;
}

void expectRecord(const HistoryRecord &record, const std::string &title, const std::string &detail) {
    EXPECT_EQ(record.title, title);
    EXPECT_EQ(record.detail, detail);
}

// The interpreter by its own name, so the process is called python3.
std::optional<std::string> findPython() {
    // The fixed path wins; otherwise the PATH folders are tried in order. Empty entries are passed
    // over, and an unset PATH gives no result.
    if (access("/usr/bin/python3", X_OK) == 0)
        return "/usr/bin/python3";
    const char *path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/python3";
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// Single processes

TEST(StopExecutionLive, TerminatedChildLeftUnreapedIsStopped) {
    RUN_AS_UNPRIVILEGED_USER();
    LiveEngine live;
    ChildProcess child({"sleep", "60"});
    StopTarget target = live.targetFor(child.pid(), "sleep");

    // Nobody reaps the child while the stop waits: it must count as gone.
    std::vector<StopResult> results = live.execute(planOf({target}, "sleep"), false);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (StopResult{target, StopOutcome::stopped, ""}));
    // The first time the child is reaped, so it was a zombie when the stop reported success.
    // SIGTERM as the cause confirms that the unforced way was taken.
    int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    std::vector<HistoryRecord> actions = live.actions();
    ASSERT_EQ(actions.size(), 1u);
    expectRecord(actions[0], "sleep stopped", "1 of 1 reviewed process exited.");
    EXPECT_EQ(live.saved().actions, actions);
}

TEST(StopExecutionLive, ZombieAtSignalTimeIsAlreadyStopped) {
    RUN_AS_UNPRIVILEGED_USER();
    LiveEngine live;
    ChildProcess child({"sleep", "60"});
    StopTarget target = live.targetFor(child.pid(), "sleep");
    // Kills the child without reaping it, which leaves a zombie for the engine to find.
    ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
    // kill returns before the process has ended, so wait until the probe reports the exit;
    // otherwise the stop might still meet a live process.
    ASSERT_TRUE(eventually([&] { return cx_exited(child.pid()) == 1; }));

    std::vector<StopResult> results = live.execute(planOf({target}, "sleep"), false);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (StopResult{target, StopOutcome::alreadyStopped, ""}));
    std::vector<HistoryRecord> actions = live.actions();
    ASSERT_EQ(actions.size(), 1u);
    // A process that was already gone counts as exited in the history, hence 1 of 1 and not a
    // partial result.
    expectRecord(actions[0], "sleep stopped", "1 of 1 reviewed process exited.");
}

TEST(StopExecutionLive, ChildIgnoringTerminateOutlastsTheWaitUntilForced) {
    RUN_AS_UNPRIVILEGED_USER();
    LiveEngine live;
    // The trap is set before "ready" is printed, so reading that line means SIGTERM is already
    // ignored. The loop keeps the shell alive however long the engine waits.
    ChildProcess child({"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"});
    ASSERT_EQ(child.readLine(), "ready");
    StopTarget target = live.targetFor(child.pid(), "sh");

    std::vector<StopResult> patient = live.execute(planOf({target}, "sh"), false);

    ASSERT_EQ(patient.size(), 1u);
    EXPECT_EQ(patient[0], (StopResult{target, StopOutcome::stillRunning, ""}));
    EXPECT_TRUE(runningProcess(child.pid()));

    std::vector<StopResult> forced = live.execute(planOf({target}, "sh"), true);

    ASSERT_EQ(forced.size(), 1u);
    EXPECT_EQ(forced[0], (StopResult{target, StopOutcome::stopped, ""}));
    int status = child.wait();
    // SIGKILL cannot be ignored, and finding it here shows what force changes.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    std::vector<HistoryRecord> actions = live.actions();
    ASSERT_EQ(actions.size(), 2u);
    // The newest action comes first, so the forced stop is at index 0 and the earlier partial one
    // at index 1.
    expectRecord(actions[0], "sh stopped", "1 of 1 reviewed process exited.");
    expectRecord(actions[1], "sh: partial result", "0 of 1 reviewed process exited.");
}

TEST(StopExecutionLive, OwnProcessIsDenied) {
    RUN_AS_UNPRIVILEGED_USER();
    LiveEngine live;
    StopTarget self = live.targetFor(getpid(), "engine_stop_live_tests");

    // Forced on purpose: if the request were carried out, the test run itself would be killed.
    std::vector<StopResult> results = live.execute(planOf({self}, "self"), true);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (StopResult{self, StopOutcome::denied, "Operation not permitted"}));
    std::vector<HistoryRecord> actions = live.actions();
    ASSERT_EQ(actions.size(), 1u);
    expectRecord(actions[0], "self: partial result", "0 of 1 reviewed process exited.");
}

TEST(StopExecutionLive, AnotherUsersProcessIsDenied) {
    RUN_AS_UNPRIVILEGED_USER();
    LiveEngine live;
    ChildProcess child({"sleep", "60"});
    StopTarget own = live.targetFor(child.pid(), "sleep");
    StopTarget claimed = own;
    // The child is really ours and the system would let us signal it, so a denial must come from
    // comparing the planned owner. Under uid 65534 the claimed owner is 0.
    claimed.uid = getuid() == 0 ? 1 : 0; // planned as another user's
    std::vector<StopTarget> targets{claimed};

    // A real process of another user, when one is visible: the oldest, which
    // is not about to exit as a busy machine's short-lived ones are.
    CXProcess *list = nullptr;
    int count = cx_process_graph(&list);
    const CXProcess *oldest = nullptr;
    // Passes over our own processes, pids below 2 and those flagged as system. The smallest start
    // time wins, and a count of zero or less leaves oldest null.
    for (int index = 0; index < count; ++index)
        if (list[index].uid != getuid() && list[index].pid >= 2 && (list[index].flags & CX_FLAG_SYSTEM) == 0 &&
            (oldest == nullptr || list[index].start_us < oldest->start_us))
            oldest = &list[index];
    if (oldest != nullptr)
        targets.push_back(
            StopTarget{ProcessIdentity{live.boot(), oldest->pid, oldest->start_us}, oldest->uid, oldest->name});
    // Freed after the target is built, because oldest points into this list.
    cx_free(list);

    std::vector<StopResult> results = live.execute(planOf(targets, "foreign"), true);

    ASSERT_EQ(results.size(), targets.size());
    for (std::size_t index = 0; index < targets.size(); ++index)
        EXPECT_EQ(results[index], (StopResult{targets[index], StopOutcome::denied, "Operation not permitted"}))
            << "pid " << targets[index].identity.pid;
    EXPECT_TRUE(runningProcess(child.pid()));
    // An unchanged start time shows that the foreign process neither ended nor gave up its pid to
    // a new one.
    if (targets.size() > 1) {
        std::uint64_t start = 0;
        std::uint32_t uid = 0;
        EXPECT_EQ(cx_identity(targets[1].identity.pid, &start, &uid), 0);
        EXPECT_EQ(start, targets[1].identity.start);
    }
}

TEST(StopExecutionLive, PidWithAnotherStartIsLeftAlone) {
    RUN_AS_UNPRIVILEGED_USER();
    LiveEngine live;
    ChildProcess child({"sleep", "60"});
    StopTarget target = live.targetFor(child.pid(), "sleep");
    // Imitates a reused pid: the number matches a live process, but the start time says it is a
    // different one.
    target.identity.start += 1;

    std::vector<StopResult> results = live.execute(planOf({target}, "sleep"), true);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (StopResult{target, StopOutcome::identityChanged, ""}));
    EXPECT_TRUE(runningProcess(child.pid()));
    int status = 0;
    // With WNOHANG, 0 means the child exists and has not changed state; a child that had been
    // killed would be returned by its pid.
    EXPECT_EQ(waitpid(child.pid(), &status, WNOHANG), 0) << "the child was signalled";
    std::vector<HistoryRecord> actions = live.actions();
    ASSERT_EQ(actions.size(), 1u);
    expectRecord(actions[0], "sleep: partial result", "0 of 1 reviewed process exited.");
}

// End to end: discovered by real passes, planned, stopped.

TEST(StopExecutionLive, DiscoveredDevelopmentServerIsPlannedAndStopped) {
    RUN_AS_UNPRIVILEGED_USER();
    std::optional<std::string> python = findPython();
    if (!python)
        GTEST_SKIP() << "python3 is not installed";
    LiveEngine live;
    live.tree.makeFolder("site");
    std::string site = live.tree.path("site").string();
    CommandResult git = runCommand({"git", "-c", "safe.directory=*", "init", "-q", site});
    ASSERT_TRUE(WIFEXITED(git.status) && WEXITSTATUS(git.status) == 0) << git.output;

    // exec replaces the shell, so the child's pid is the server's own. The word after the script
    // becomes $0, which makes the site $1 and the interpreter $2. Port 0 lets the system pick a
    // free one.
    ChildProcess server(
        {"sh", "-c", "cd \"$1\" && exec \"$2\" -m http.server 0 --bind 127.0.0.1", "sh", site, *python});
    // Also ends when the server dies, so an early crash is noticed without waiting out the limit;
    // the assertion below tells the two apart.
    ASSERT_TRUE(eventually([&] {
        std::uint16_t ports[8];
        return cx_ports(server.pid(), ports, 8) > 0 || !runningProcess(server.pid());
    }));
    ASSERT_TRUE(runningProcess(server.pid())) << "the server ended early";

    // The first pass is full; later full passes come after a little real time.
    std::optional<MonitorSnapshot> snapshot;
    std::optional<Service> service;
    auto deadline = std::chrono::steady_clock::now() + 40s;
    while (!service && std::chrono::steady_clock::now() < deadline) {
        // Repeats the pass until one reports a service whose root is the server's pid, as a single
        // pass may come too early to show it.
        snapshot = live.engine.blocking([](EngineState &state) { return state.sample({}, Thermal::nominal, true); });
        for (const Service &candidate : snapshot->services)
            if (candidate.root.id.pid == server.pid()) {
                service = candidate;
                break;
            }
        if (!service)
            std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(service.has_value()) << "the server never appeared as a service";

    std::optional<StopPlan> plan;
    try {
        plan = StopPlanner::make(*service, *snapshot, getuid(), getpid());
    } catch (StopPlanningError error) {
        FAIL() << "planning refused the server: " << static_cast<int>(error);
    }
    EXPECT_EQ(plan->name, "python3 server");
    ASSERT_EQ(plan->targets.size(), 1u);
    EXPECT_EQ(plan->targets[0].identity.pid, server.pid());

    // Passes a copy of the plan, so its targets are still there to compare with the results.
    std::vector<StopResult> results = live.execute(*plan, false);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (StopResult{plan->targets[0], StopOutcome::stopped, ""}));
    int status = server.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    std::vector<HistoryRecord> actions = live.actions();
    ASSERT_FALSE(actions.empty());
    expectRecord(actions[0], "python3 server stopped", "1 of 1 reviewed process exited.");
    EXPECT_EQ(live.saved().actions, actions);
}

} // namespace

#undef RUN_AS_UNPRIVILEGED_USER
