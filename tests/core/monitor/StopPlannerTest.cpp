/*
 * Runs the stop planner against hand-built process lists and checks whom it protects, whom it
 * agrees to stop, and what the resulting plan holds. Helpers build one sample at a time, wrap
 * samples in a snapshot, and turn a thrown planning error into an optional so that refusals fit in
 * tables. The sections follow a request's path: protection, eligibility, refusal of the root, the
 * walk down to its descendants, the plan's fields, planning for a whole server, and the JSON
 * records for targets and results. No real process is read or signalled, since pids, start times
 * and boots are made-up values.
 */
#include "core/monitor/StopPlanner.h"

#include "core/base/Json.h"
#include "SampleBuilder.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace stop_planner {
namespace {

using testing::currentUser;
using testing::fixtureBoot;
using testing::otherUser;
using testing::SampleBuilder;
using testing::snapshotOf;

// Stands for the running program's own pid. Only the row for the program itself uses it as a
// process's pid, so elsewhere the rule against stopping oneself cannot be the cause of a result.
constexpr std::int32_t selfPID = 4242;

// Keeps the process list next to the error, so a refusal can be traced to the error and not to a
// process that was absent.
MonitorSnapshot failedSnapshotOf(std::vector<ProcessSample> processes) {
    MonitorSnapshot::Fields fields;
    fields.processes = std::move(processes);
    fields.error = "process list failed";
    return MonitorSnapshot(std::move(fields));
}

// Confidence is the only part that varies, so rows differing in it test nothing else. The credited
// pid 50 is also the parent that root() gives its process.
Attribution attribution(Confidence confidence) {
    return Attribution{"Claude Code", ProcessIdentity{fixtureBoot, 50, 1050}, confidence, "started by pid 50",
                       std::nullopt};
}

// The path fills the first two fields alike. The pid is that of the application's main process, so
// a test can make it equal to the sample's own pid or keep it apart, which tells the main process
// from one merely credited to the application.
ApplicationDescriptor application(std::string bundlePath, std::int32_t pid) {
    return ApplicationDescriptor{bundlePath, bundlePath, "Editor", pid, std::nullopt};
}

// Takes the sample by value and returns the changed copy, so the caller's original stays as it
// was.
ProcessSample withApplication(ProcessSample process, ApplicationDescriptor descriptor) {
    process.application = std::move(descriptor);
    return process;
}

// Works on a copy as well, which lets one shell sample serve several rows with different
// confidence.
ProcessSample withAttribution(ProcessSample process, Confidence confidence) {
    process.attribution = attribution(confidence);
    return process;
}

// The error the call throws, or nothing when it returns a plan.
std::optional<StopPlanningError> planningError(const std::function<void()> &call) {
    // Catches this one error type. Anything else leaves the helper and fails the test, so an
    // unexpected exception cannot pass for a refusal.
    try {
        call();
    } catch (StopPlanningError error) {
        return error;
    }
    // Reached only when the call returned normally, so an empty result means that planning
    // succeeded.
    return std::nullopt;
}

// Plans as currentUser and drops the plan, as only the refusal matters here. The single lambda
// argument selects the overload above, so this does not call itself.
std::optional<StopPlanningError> planningError(const ProcessSample &process, const MonitorSnapshot &snapshot) {
    return planningError([&] { StopPlanner::make(process, snapshot, currentUser, selfPID); });
}

// Keeps the plan's order, so comparing the result with a list checks the order of the targets as
// well as their membership.
std::vector<std::int32_t> targetPIDs(const StopPlan &plan) {
    std::vector<std::int32_t> pids;
    for (const StopTarget &target : plan.targets)
        pids.push_back(target.identity.pid);
    return pids;
}

// A development server root; its default parent (pid 1) is kept out of the
// snapshots so it never gains children by accident.
SampleBuilder root() {
    // Builds a fresh sample on each call, so a test can chain more settings onto one without
    // touching another. Its identity is pid 100 with start 1100, the number that the start times
    // in the walk tests are measured against.
    return SampleBuilder(100, "node").parent(50);
}

// ---- protection ---------------------------------------------------------

struct ProtectionCase {
    const char *label;
    ProcessSample process;
};

// Each would be plannable but for one reason to protect it.
std::vector<ProtectionCase> protectedCases() {
    // Shared by three tests: the direct check, the refusal as a root, and the walk, where each row
    // becomes a child of pid 100. New rows therefore need a pid other than 100, 900 and 901, which
    // that walk already uses. The application rows differ in what ties them: pid 204 equals the
    // application's pid, while pid 205 belongs to application 300 and is caught by its path,
    // /opt/Editor/resources/node lying under /opt/Editor.
    return {
        {"another user", SampleBuilder(201, "node").uid(otherUser)},
        {"root user", SampleBuilder(202, "node").uid(0)},
        {"system process", SampleBuilder(203, "node").system()},
        {"pid 0", SampleBuilder(0, "node")},
        {"pid 1", SampleBuilder(1, "node")},
        {"the program itself", SampleBuilder(selfPID, "node")},
        {"application main process", withApplication(SampleBuilder(204, "node"), application("/opt/Editor", 204))},
        {"inside its application root",
         withApplication(SampleBuilder(205, "node").executable("/opt/Editor/resources/node"),
                         application("/opt/Editor", 300))},
        {"application in a shared bin folder",
         withApplication(SampleBuilder(206, "editor"), application("/usr/bin/editor", 300))},
        {"inside an .app bundle",
         SampleBuilder(207, "node").executable("/home/dev/Tools/Editor.app/Contents/MacOS/node")},
        {"agent by executable", SampleBuilder(208, "claude")},
        {"agent by package argument",
         SampleBuilder(209, "node").arguments({"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"})},
    };
}

TEST(StopPlannerProtection, ProtectsEveryListedKind) {
    for (const ProtectionCase &c : protectedCases()) {
        // Adds the row's label to a failure's message; without it a failed row in the loop could
        // not be told from the others.
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(StopPlanner::isProtected(c.process, currentUser, selfPID));
    }
}

TEST(StopPlannerProtection, LeavesOrdinaryProcessesUnprotected) {
    // Near misses of the protected rows. /opt/Editor2/node begins with the text /opt/Editor but
    // lies in another folder, so comparing plain prefixes would wrongly protect it. The
    // interpreter in Python.app shows that an .app path alone does not settle the matter.
    const ProtectionCase cases[] = {
        {"plain runtime", SampleBuilder(301, "node")},
        {"interpreter inside Python.app",
         SampleBuilder(302, "python").executable("/opt/Python.app/Contents/MacOS/python")},
        // Credited to a terminal through its ancestors; its executable lies elsewhere.
        {"application from the ancestor chain",
         withApplication(SampleBuilder(303, "node"), application("/opt/Term", 400))},
        {"folder sharing the root's prefix",
         withApplication(SampleBuilder(304, "node").executable("/opt/Editor2/node"), application("/opt/Editor", 400))},
    };
    for (const ProtectionCase &c : cases) {
        SCOPED_TRACE(c.label);
        // No row has pid -1, so the rule for the program itself stays out of these results.
        EXPECT_FALSE(StopPlanner::isProtected(c.process, currentUser, -1));
    }
}

TEST(StopPlannerProtection, PlanningUserDecidesWhoIsAnotherUser) {
    // One sample is judged twice and only the planning user changes. Ownership is relative to that
    // user, not a property stored in the sample.
    ProcessSample process = SampleBuilder(201, "node").uid(otherUser);
    EXPECT_FALSE(StopPlanner::isProtected(process, otherUser, selfPID));
    EXPECT_TRUE(StopPlanner::isProtected(process, currentUser, selfPID));
}

// ---- canStopProcess -----------------------------------------------------

TEST(StopPlannerCanStop, TruthTable) {
    // The base for four rows. It has neither a project nor an attribution, so whatever a row adds
    // is the sole reason for a changed answer.
    ProcessSample shell = SampleBuilder(400, "zsh").executable("/bin/zsh");
    struct Case {
        const char *label;
        ProcessSample process;
        bool expected;
    };
    // Protection is decided before eligibility: pid 402 has both a project and an observed
    // attribution, either of which would qualify a shell, and is still refused for its owner.
    // Among the unprotected rows, a development process passes by itself, and sh passes because
    // its argument names vite. A plain shell needs a project or an observed attribution; likely is
    // not enough.
    const Case cases[] = {
        {"protected agent", SampleBuilder(401, "claude"), false},
        {"protected despite project and observed attribution",
         withAttribution(SampleBuilder(402, "node").uid(otherUser).project("/work/shop"), Confidence::observed), false},
        {"development process", SampleBuilder(403, "node"), true},
        {"framework by argument", SampleBuilder(404, "sh").arguments({"sh", "node_modules/.bin/vite"}), true},
        {"shell with a project", SampleBuilder(405, "zsh").executable("/bin/zsh").project("/work/shop"), true},
        {"shell with observed attribution", withAttribution(shell, Confidence::observed), true},
        {"shell with likely attribution", withAttribution(shell, Confidence::likely), false},
        {"shell with unknown attribution", withAttribution(shell, Confidence::unknown), false},
        {"bare shell", shell, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(StopPlanner::canStopProcess(c.process, currentUser, selfPID), c.expected);
    }
}

// ---- refusals -----------------------------------------------------------

TEST(StopPlannerRefusal, SnapshotWithErrorIsUnavailableEvenWhenItListsTheProcess) {
    // The same root can be planned from a snapshot without an error, so the refusal here comes
    // from the error alone.
    ProcessSample server = root();
    EXPECT_EQ(planningError(server, failedSnapshotOf({server})), StopPlanningError::unavailable);
}

TEST(StopPlannerRefusal, ProcessNoLongerInTheSnapshotIsUnavailable) {
    struct Case {
        const char *label;
        ProcessSample requested;
    };
    // An identity consists of boot, pid and start, and all three must match. The last two rows
    // keep pid 100 and change just one other part, so a lookup by pid alone would find the wrong
    // process and plan to stop it.
    const Case cases[] = {
        {"exited", SampleBuilder(101, "node").parent(50)},
        {"pid reused with another start", root().start(9999)},
        {"pid reused after another boot", root().boot(fixtureBoot + 1)},
    };
    // Holds only the process with pid 100 and start 1100, which none of the rows matches in full.
    MonitorSnapshot snapshot = snapshotOf({root()});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(planningError(c.requested, snapshot), StopPlanningError::unavailable);
    }
}

TEST(StopPlannerRefusal, EmptySnapshotIsUnavailable) {
    // There is no error here, just nothing to find. The caller gets the same answer as for a
    // process that has exited.
    EXPECT_EQ(planningError(root(), snapshotOf({})), StopPlanningError::unavailable);
}

TEST(StopPlannerRefusal, ProtectedRootIsProtectedProcess) {
    for (const ProtectionCase &c : protectedCases()) {
        SCOPED_TRACE(c.label);
        // Each sample is put in its own snapshot so that the lookup succeeds. Otherwise the answer
        // would be unavailable and the protection rule would never be reached.
        EXPECT_EQ(planningError(c.process, snapshotOf({c.process})), StopPlanningError::protectedProcess);
    }
}

TEST(StopPlannerRefusal, ShellNeedsProjectOrObservedAttribution) {
    // Set apart from protected processes on purpose: a shell that does not qualify is reported as
    // unavailable, not as protectedProcess.
    ProcessSample shell = SampleBuilder(400, "zsh").executable("/bin/zsh").parent(50);
    struct Case {
        const char *label;
        ProcessSample process;
        std::optional<StopPlanningError> expected;
    };
    // An empty expectation means that a plan is returned. The project and the observed attribution
    // each suffice without the other.
    const Case cases[] = {
        {"bare", shell, StopPlanningError::unavailable},
        {"likely attribution only", withAttribution(shell, Confidence::likely), StopPlanningError::unavailable},
        {"with a project", SampleBuilder(400, "zsh").executable("/bin/zsh").parent(50).project("/work/shop"),
         std::nullopt},
        {"with observed attribution", withAttribution(shell, Confidence::observed), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(planningError(c.process, snapshotOf({c.process})), c.expected);
    }
}

// The caller's copy only names the identity; the snapshot's copy decides.
TEST(StopPlannerRefusal, JudgesTheSnapshotCopyNotTheCallers) {
    // Both samples share one identity, pid 400, so the lookup succeeds while their contents
    // disagree. Judged by the caller's copy, the bare shell would give unavailable; the agent in
    // the snapshot gives protectedProcess.
    ProcessSample stale = SampleBuilder(400, "zsh").executable("/bin/zsh").parent(50);
    ProcessSample current = SampleBuilder(400, "claude").parent(50);
    EXPECT_EQ(planningError(stale, snapshotOf({current})), StopPlanningError::protectedProcess);

    // The reverse case: the caller's copy is an agent and would be refused, but the snapshot now
    // shows an ordinary server. The name and port 8080 in the plan can only come from the
    // snapshot's copy.
    ProcessSample staleAgent = SampleBuilder(400, "claude").parent(50);
    ProcessSample currentApi = SampleBuilder(400, "api").executable("/usr/bin/node").parent(50).ports({8080});
    StopPlan plan = StopPlanner::make(staleAgent, snapshotOf({currentApi}), currentUser, selfPID);
    EXPECT_EQ(plan.name, "api server");
    EXPECT_EQ(plan.ports, std::vector<int>{8080});
}

// ---- the walk -----------------------------------------------------------

TEST(StopPlannerWalk, ProtectedDescendantGoesWithItsSubtree) {
    // Taken by value because the parent and start are rewritten below.
    for (ProtectionCase c : protectedCases()) {
        SCOPED_TRACE(c.label);
        c.process.parentPID = 100;
        // Must be later than the root's 1100. A child that started before its parent is left out
        // for that reason alone, which would hide whether protection did the work.
        c.process.id.start = 2000;
        // Plannable in itself, with a start after its parent's 2000. It is missing from the plan
        // only because the walk does not go on below a protected process.
        ProcessSample grandchild = SampleBuilder(900, "node").parent(c.process.id.pid).start(3000);
        // Shows that leaving out one child does not end the walk for its siblings.
        ProcessSample sibling = SampleBuilder(901, "node").parent(100).start(2000);
        MonitorSnapshot snapshot = snapshotOf({root(), c.process, grandchild, sibling});
        StopPlan plan = StopPlanner::make(root().build(), snapshot, currentUser, selfPID);
        EXPECT_EQ(targetPIDs(plan), (std::vector<std::int32_t>{100, 901}));
    }
}

TEST(StopPlannerWalk, ApplicationFromTheAncestorChainIsStillStopped) {
    // The application's pid 60 and its folder /opt/Term both differ from the child's own, so the
    // credit to a terminal protects neither the child nor what runs below it.
    ProcessSample child = withApplication(SampleBuilder(101, "node").parent(100), application("/opt/Term", 60));
    ProcessSample grandchild = SampleBuilder(102, "node").parent(101);
    StopPlan plan = StopPlanner::make(root().build(), snapshotOf({root(), child, grandchild}), currentUser, selfPID);
    EXPECT_EQ(targetPIDs(plan), (std::vector<std::int32_t>{100, 101, 102}));
}

TEST(StopPlannerWalk, ChildFailingTheLineageTestsGoesWithItsSubtree) {
    // The root has a project, so the project rule applies to its children. The rows that break
    // another rule give the child the same project to keep the causes apart.
    ProcessSample server = root().project("/work/shop");
    struct Case {
        const char *label;
        ProcessSample child;
        bool kept;
    };
    // A child must share its parent's project and boot and must not have started earlier. With the
    // root's start at 1100, a child from 1099 is out, as its recorded parent pid must once have
    // belonged to another process, while one from 1100 is kept: equal times are allowed.
    const Case cases[] = {
        {"another project", SampleBuilder(101, "node").parent(100).project("/work/other"), false},
        {"no project under a project root", SampleBuilder(101, "node").parent(100), false},
        {"earlier start (reused pid)", SampleBuilder(101, "node").parent(100).project("/work/shop").start(1099), false},
        {"another boot", SampleBuilder(101, "node").parent(100).project("/work/shop").boot(fixtureBoot - 5), false},
        {"equal start", SampleBuilder(101, "node").parent(100).project("/work/shop").start(1100), true},
        // Projects are the same when their roots are.
        {"same root, other project fields", SampleBuilder(101, "node").parent(100).project("/work/shop", "renamed"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Has the root's project and a late start, so in most rows it breaks no rule itself and
        // shares the fate of the child above it.
        ProcessSample grandchild = SampleBuilder(102, "node").parent(101).project("/work/shop").start(5000);
        // Follows the child's boot, so that the two agree with each other in the row from another
        // boot as well.
        grandchild.id.boot = c.child.id.boot;
        StopPlan plan = StopPlanner::make(server, snapshotOf({server, c.child, grandchild}), currentUser, selfPID);
        EXPECT_EQ(targetPIDs(plan),
                  c.kept ? (std::vector<std::int32_t>{100, 101, 102}) : (std::vector<std::int32_t>{100}));
    }
}

TEST(StopPlannerWalk, ChildrenOfAProjectlessRootNeedNoProject) {
    // The project comparison works in both directions: under a root without a project, a child
    // that has one is left out and a child without one is kept.
    ProcessSample inProject = SampleBuilder(101, "node").parent(100).project("/work/shop");
    ProcessSample without = SampleBuilder(102, "node").parent(100);
    StopPlan plan = StopPlanner::make(root().build(), snapshotOf({root(), inProject, without}), currentUser, selfPID);
    EXPECT_EQ(targetPIDs(plan), (std::vector<std::int32_t>{100, 102}));
}

TEST(StopPlannerWalk, StopsFortyGenerationsBelowTheRoot) {
    std::vector<ProcessSample> chain{root()};
    // Makes pids 101 to 144, each the child of the one before, so the chain runs 44 generations
    // below the root and passes the limit by four.
    for (std::int32_t pid = 101; pid < 100 + 45; ++pid)
        chain.push_back(SampleBuilder(pid, "node").parent(pid - 1));
    StopPlan plan = StopPlanner::make(root().build(), snapshotOf(chain), currentUser, selfPID);

    // The root is generation 0 and pid 140 is generation 40, which gives 41 targets. Pids 141 to
    // 144 break no other rule and are cut off by depth alone.
    std::vector<std::int32_t> expected;
    for (std::int32_t pid = 100; pid <= 140; ++pid)
        expected.push_back(pid);
    EXPECT_EQ(targetPIDs(plan), expected);
}

TEST(StopPlannerWalk, BreadthFirstInSnapshotOrder) {
    // The snapshot lists 102 before 101; depth-first would give 100, 102, 112, 101, 111, 121.
    std::vector<ProcessSample> processes{
        SampleBuilder(111, "node").parent(101), root(),
        SampleBuilder(102, "node").parent(100), SampleBuilder(101, "node").parent(100),
        SampleBuilder(112, "node").parent(102), SampleBuilder(121, "node").parent(111),
    };
    StopPlan plan = StopPlanner::make(root().build(), snapshotOf(processes), currentUser, selfPID);
    // Siblings keep the snapshot's order, so 102 precedes 101. The next level follows the order of
    // the parents: 112, the child of 102, comes before 111 even though 111 heads the snapshot.
    // That 111 is listed ahead of its own parent also shows that one forward pass over the list
    // would not find the tree.
    EXPECT_EQ(targetPIDs(plan), (std::vector<std::int32_t>{100, 102, 101, 112, 111, 121}));
}

TEST(StopPlannerWalk, ProcessListedTwiceIsPlannedOnce) {
    // The same identity appears twice in the snapshot. Without a check for processes already
    // taken, pid 101 would be a target twice.
    ProcessSample child = SampleBuilder(101, "node").parent(100);
    StopPlan plan = StopPlanner::make(root().build(), snapshotOf({root(), child, child}), currentUser, selfPID);
    EXPECT_EQ(targetPIDs(plan), (std::vector<std::int32_t>{100, 101}));
}

// ---- the plan's fields ----------------------------------------------------

TEST(StopPlannerPlan, NameFollowsTheRootsFrameworkThenPorts) {
    struct Case {
        const char *label;
        ProcessSample root;
        const char *expected;
    };
    // The framework is read from the root's arguments and wins even when port 5173 is open.
    // Failing that, a root with ports gets its process name plus "server", and one without ports
    // gets the bare name.
    const Case cases[] = {
        {"framework wins over ports", root().arguments({"node", "/work/shop/node_modules/.bin/vite"}).ports({5173}),
         "Vite"},
        {"ports without framework", SampleBuilder(100, "api").executable("/usr/bin/node").parent(50).ports({8080}),
         "api server"},
        {"neither", SampleBuilder(100, "api").executable("/usr/bin/node").parent(50), "api"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A child's framework and ports never rename the plan.
        ProcessSample child = SampleBuilder(101, "node").parent(100).arguments({"node", "next"}).ports({3000});
        StopPlan plan = StopPlanner::make(c.root, snapshotOf({c.root, child}), currentUser, selfPID);
        EXPECT_EQ(plan.name, c.expected);
    }
}

TEST(StopPlannerPlan, PortsAreDistinctAndAscendingOverMembersOnly) {
    // Port 3000 is also open in the child, so it must be merged into one entry.
    ProcessSample server = root().ports({5173, 3000});
    ProcessSample child = SampleBuilder(101, "node").parent(100).ports({24678, 3000});
    ProcessSample grandchild = SampleBuilder(102, "node").parent(101).ports({80});
    // Dropped because it has a project and the root has none, so its port 9999 must not show up in
    // the plan.
    ProcessSample leftOut = SampleBuilder(103, "node").parent(100).project("/work/other").ports({9999});
    // Has the same parent, pid 50, as the root. The walk goes only downwards, so a sibling of the
    // root adds nothing.
    ProcessSample unrelated = SampleBuilder(104, "node").parent(50).ports({7000});
    StopPlan plan =
        StopPlanner::make(server, snapshotOf({server, child, grandchild, leftOut, unrelated}), currentUser, selfPID);
    // Sorted as numbers: as text, 24678 would come first and 80 last.
    EXPECT_EQ(plan.ports, (std::vector<int>{80, 3000, 5173, 24678}));
}

TEST(StopPlannerPlan, CarriesTheRootsProjectOriginAndIdentity) {
    // Root and child share the folder /work/shop but differ in project name and confidence. The
    // child therefore stays in the plan, and each field below shows whose value was used.
    ProcessSample server = withAttribution(root().project("/work/shop", "Shop"), Confidence::observed);
    ProcessSample child =
        withAttribution(SampleBuilder(101, "vite").parent(100).project("/work/shop", "Other name"), Confidence::likely);
    MonitorSnapshot snapshot = snapshotOf({server, child});
    StopPlan plan = StopPlanner::make(server, snapshot, currentUser, selfPID);

    // The plan carries the project's display name, not its path.
    EXPECT_EQ(plan.project, std::optional<std::string>("Shop"));
    EXPECT_EQ(plan.origin, server.attribution);
    EXPECT_EQ(plan.root, server.id);
    // The identity written as boot, pid and start, joined by colons.
    EXPECT_EQ(plan.serviceID, "1700000000:100:1100");
    // Ends the test if the count is wrong, as the next lines index into the list.
    ASSERT_EQ(plan.targets.size(), 2u);
    EXPECT_EQ(plan.targets[0], (StopTarget{server.id, currentUser, "node"}));
    EXPECT_EQ(plan.targets[1], (StopTarget{child.id, currentUser, "vite"}));

    // Planning the same input again gives a new id, so an id marks one plan and cannot be used to
    // recognise the same server later.
    StopPlan again = StopPlanner::make(server, snapshot, currentUser, selfPID);
    EXPECT_NE(plan.id, Uuid());
    EXPECT_NE(plan.id, again.id);
}

TEST(StopPlannerPlan, RootWithoutProjectOrAttributionLeavesThemAbsent) {
    // Missing values stay empty optionals rather than empty strings, so a caller can tell that
    // there is no project from a project with an empty name.
    StopPlan plan = StopPlanner::make(root().build(), snapshotOf({root()}), currentUser, selfPID);
    EXPECT_EQ(plan.project, std::nullopt);
    EXPECT_EQ(plan.origin, std::nullopt);
    EXPECT_TRUE(plan.ports.empty());
}

// ---- servers ------------------------------------------------------------

TEST(StopPlannerService, ServerWithoutPortsIsUnavailableThoughItsRootIsPlannable) {
    ProcessSample server = root();
    MonitorSnapshot snapshot = snapshotOf({server});
    // A server is its root process followed by the list of its members.
    Service service{server, {server}};
    // The need for a port belongs to the overload for servers. The same root in the same snapshot
    // is accepted below when it is passed as a process.
    EXPECT_EQ(planningError([&] { StopPlanner::make(service, snapshot, currentUser, selfPID); }),
              StopPlanningError::unavailable);
    EXPECT_EQ(planningError(server, snapshot), std::nullopt);
}

TEST(StopPlannerService, ServerPlanCoversTheRootsWholeEligibleTree) {
    ProcessSample server = root().arguments({"node", "node_modules/.bin/vite"}).ports({5173});
    ProcessSample child = SampleBuilder(101, "esbuild").parent(100);
    ProcessSample grandchild = SampleBuilder(102, "node").parent(101);
    ProcessSample agent = SampleBuilder(103, "claude").parent(100);
    // Lists only the root as a member, yet the plan also holds 101 and 102. Targets come from
    // walking the snapshot, not from this list, and the agent 103 is left out as in any other
    // walk.
    Service service{server, {server}};
    StopPlan plan = StopPlanner::make(service, snapshotOf({server, child, grandchild, agent}), currentUser, selfPID);
    EXPECT_EQ(targetPIDs(plan), (std::vector<std::int32_t>{100, 101, 102}));
    EXPECT_EQ(plan.name, "Vite");
    EXPECT_EQ(plan.ports, std::vector<int>{5173});
}

TEST(StopPlannerService, PortsOfAnyMemberMakeTheServerPlannable) {
    ProcessSample server = root();
    // Only the child listens. The server still counts as having a port, and the plan is still
    // rooted at the parent, pid 100.
    ProcessSample listener = SampleBuilder(101, "node").parent(100).ports({4000});
    Service service{server, {server, listener}};
    StopPlan plan = StopPlanner::make(service, snapshotOf({server, listener}), currentUser, selfPID);
    EXPECT_EQ(plan.root, server.id);
    EXPECT_EQ(plan.ports, std::vector<int>{4000});
}

TEST(StopPlannerService, ServerWhoseRootIsGoneIsUnavailable) {
    ProcessSample server = root().ports({5173});
    // Has a port, so the refusal cannot come from the rule about ports; what is missing is pid 100
    // in the snapshot.
    Service service{server, {server}};
    MonitorSnapshot snapshot = snapshotOf({SampleBuilder(101, "node").parent(50)});
    EXPECT_EQ(planningError([&] { StopPlanner::make(service, snapshot, currentUser, selfPID); }),
              StopPlanningError::unavailable);
}

// ---- records ------------------------------------------------------------

StopTarget sampleTarget() {
    // Values past the signed 32-bit range catch narrowing in the coding.
    return StopTarget{ProcessIdentity{1'700'000'000, 2'000'000'000, 1'700'000'000'123'456}, 4'000'000'000u,
                      "node — dev"};
}

TEST(StopPlannerRecords, StopTargetRoundTripsThroughJson) {
    // The name holds a dash outside ASCII, so the round trip covers UTF-8 text along with the
    // large numbers.
    StopTarget target = sampleTarget();
    nlohmann::json json = target.toJson();
    EXPECT_EQ(StopTarget::fromJson(JsonReader(json)), target);
    // Built from the identity alone; the uid and the name have no part in it.
    EXPECT_EQ(target.id(), "1700000000:2000000000:1700000000123456");
}

TEST(StopPlannerRecords, StopResultRoundTripsThroughJsonForEveryOutcome) {
    // Written out by hand, so a new outcome goes untested until it is added here.
    for (StopOutcome outcome : {StopOutcome::stopped, StopOutcome::alreadyStopped, StopOutcome::stillRunning,
                                StopOutcome::identityChanged, StopOutcome::denied, StopOutcome::failed}) {
        SCOPED_TRACE(std::string(rawValue(outcome)));
        StopResult result{sampleTarget(), outcome, "Operation not permitted"};
        nlohmann::json json = result.toJson();
        // Checks the stored text itself. A round trip alone would still pass if writer and reader
        // agreed on some other spelling.
        EXPECT_EQ(json["outcome"], std::string(rawValue(outcome)));
        EXPECT_EQ(StopResult::fromJson(JsonReader(json)), result);
    }
}

TEST(StopPlannerRecords, OutcomeRawValuesAreTheCaseNames) {
    const std::pair<StopOutcome, const char *> cases[] = {
        {StopOutcome::stopped, "stopped"},
        {StopOutcome::alreadyStopped, "alreadyStopped"},
        {StopOutcome::stillRunning, "stillRunning"},
        {StopOutcome::identityChanged, "identityChanged"},
        {StopOutcome::denied, "denied"},
        {StopOutcome::failed, "failed"},
    };
    // Tests both directions, as the text written by one version of the mapping must be read back
    // by the other function.
    for (const auto &[outcome, raw] : cases) {
        EXPECT_EQ(rawValue(outcome), raw);
        EXPECT_EQ(parseStopOutcome(raw), outcome);
    }
    // Matching is exact, including case, and unknown text gives an empty result rather than a
    // default outcome.
    EXPECT_EQ(parseStopOutcome("Stopped"), std::nullopt);
    EXPECT_EQ(parseStopOutcome(""), std::nullopt);
}

TEST(StopPlannerRecords, UnknownOutcomeFailsNamingTheKey) {
    nlohmann::json json = StopResult{sampleTarget(), StopOutcome::stopped, ""}.toJson();
    // First a valid change, which proves that the decoder reads this key. The failure further down
    // is then due to the value alone.
    json["outcome"] = "failed";
    EXPECT_EQ(StopResult::fromJson(JsonReader(json)).outcome, StopOutcome::failed);

    json["outcome"] = "Stopped";
    try {
        StopResult::fromJson(JsonReader(json));
        FAIL() << "decoded an unknown outcome";
    } catch (const JsonError &error) {
        // The path names the offending key, so whoever reads the error can find the bad field.
        EXPECT_EQ(error.path(), "outcome");
    }
}

TEST(StopPlannerRecords, MissingKeyFailsNamingIt) {
    struct Case {
        const char *key;
        std::function<void(const nlohmann::json &)> decode;
        nlohmann::json json;
    };
    // These wrappers drop the decoded value, which gives both decoders one signature and lets them
    // share a table.
    auto decodeTarget = [](const nlohmann::json &json) { StopTarget::fromJson(JsonReader(json)); };
    auto decodeResult = [](const nlohmann::json &json) { StopResult::fromJson(JsonReader(json)); };
    nlohmann::json target = sampleTarget().toJson();
    nlohmann::json result = StopResult{sampleTarget(), StopOutcome::denied, "x"}.toJson();
    const Case cases[] = {
        {"identity", decodeTarget, target}, {"uid", decodeTarget, target},     {"name", decodeTarget, target},
        {"target", decodeResult, result},   {"outcome", decodeResult, result}, {"detail", decodeResult, result},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Erasing changes the object, so each row works on its own copy.
        nlohmann::json json = c.json;
        json.erase(c.key);
        try {
            c.decode(json);
            // Records the failure and goes on to the next key, whereas FAIL would leave the test
            // at the first one.
            ADD_FAILURE() << "decoded without the key";
        } catch (const JsonError &error) {
            EXPECT_EQ(error.path(), c.key);
        }
    }
}

} // namespace
} // namespace stop_planner
} // namespace caldrix
