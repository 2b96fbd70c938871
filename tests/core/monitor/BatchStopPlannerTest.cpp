/*
 * Checks that a batch of stop requests, judged against one process snapshot, gives either a
 * complete plan or a thrown StopPlanningError. Small builders supply an editor application and a
 * server with two descendants, and planningError turns the throw into a value for the refusal
 * tests. The remaining tests call BatchStopPlanner::make directly and read the applications, the
 * process plans and the two views drawn from them, targets() and processPlan(). Request order
 * matters throughout: it decides which error is reported, which duplicate survives and which plan
 * lends its fields to the merged one.
 */
#include "core/monitor/BatchStopPlanner.h"

#include "SampleBuilder.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace batch_stop_planner {
namespace {

using testing::currentUser;
using testing::fixtureBoot;
using testing::otherUser;
using testing::SampleBuilder;
using testing::snapshotOf;

// Handed to make as the pid of the running program, which the planner must refuse to stop. The
// standard fixtures use other pids, so they do not trip that rule by accident.
constexpr std::int32_t selfPID = 4242;

// Runs the planner for its refusal alone and drops a successful plan. An empty result means the
// batch was accepted, so comparing it with an error value fails the test. Exceptions of another
// type are not caught here and reach the test framework.
std::optional<StopPlanningError> planningError(const std::vector<BatchStopRequest> &requests,
                                               const MonitorSnapshot &snapshot) {
    try {
        BatchStopPlanner::make(requests, snapshot, currentUser, selfPID);
    } catch (StopPlanningError error) {
        return error;
    }
    return std::nullopt;
}

// Keeps the order of the targets, so comparisons built on this check the sequence as well as the
// membership.
std::vector<std::int32_t> pids(const std::vector<StopTarget> &targets) {
    std::vector<std::int32_t> result;
    for (const StopTarget &target : targets)
        result.push_back(target.identity.pid);
    return result;
}

// A running application's main process: pid 300, start 1300.
ApplicationDescriptor editorDescriptor() {
    return ApplicationDescriptor{"/opt/Editor", "dev.editor", "Editor", 300, 1300};
}

// The descriptor can be replaced to model a snapshot whose application has changed since the
// request was made, while the pid, and with it the identity, stays the same.
ProcessSample editorProcess(ApplicationDescriptor descriptor = editorDescriptor()) {
    ProcessSample process = SampleBuilder(300, "editor").executable("/opt/Editor/editor").parent(50);
    process.application = std::move(descriptor);
    return process;
}

// Has to equal the identity SampleBuilder gives pid 300, because the planner looks a request up by
// boot, pid and start together. If the builder's start rule changes, 1300 must change here and in
// editorDescriptor.
ProcessIdentity editorIdentity() {
    return {fixtureBoot, 300, 1300};
}

// Descriptor and identity agree on pid 300 and start 1300, so this request is accepted wherever
// editorProcess is in a healthy snapshot.
BatchStopRequest editorRequest() {
    return BatchStopRequest::application(editorDescriptor(), editorIdentity());
}

// A server on 5173 with a child on 5174 and a grandchild, in project shop.
ProcessSample server() {
    // Parent pid 50 is in none of the snapshots here, so the server is the top of its own tree.
    return SampleBuilder(100, "node").parent(50).ports({5173}).project("/work/shop", "Shop");
}
// Port and project name differ from the server's on purpose: they show which of the two plans a
// merged plan took its fields from.
ProcessSample serverChild() {
    return SampleBuilder(101, "node").parent(100).ports({5174}).project("/work/shop", "Shop child");
}
// Reached from the server only through pid 101, so finding it proves that descendants are followed
// further than one level.
ProcessSample serverGrandchild() {
    return SampleBuilder(102, "node").parent(101).project("/work/shop");
}

std::vector<ProcessSample> standardProcesses() {
    return {server(), serverChild(), serverGrandchild(), editorProcess()};
}

// ---- refusals -----------------------------------------------------------

TEST(BatchStopPlannerRefusal, NoRequestsOrFailedSnapshotIsUnavailable) {
    // The snapshot is healthy here, so the empty request list alone causes the refusal.
    EXPECT_EQ(planningError({}, snapshotOf(standardProcesses())), StopPlanningError::unavailable);

    MonitorSnapshot::Fields fields;
    // The processes are filled in although the snapshot failed. Without them the identity lookup
    // would miss and the refusal could be changed instead of unavailable.
    fields.processes = standardProcesses();
    fields.error = "process list failed";
    MonitorSnapshot failed{std::move(fields)};
    // Applications alone, so no process plan refuses on the planner's behalf.
    EXPECT_EQ(planningError({editorRequest()}, failed), StopPlanningError::unavailable);
    // With a process request in front the answer must stay the same, whichever kind of request is
    // looked at first.
    EXPECT_EQ(planningError({BatchStopRequest::process(server().id), editorRequest()}, failed),
              StopPlanningError::unavailable);
}

TEST(BatchStopPlannerRefusal, IdentityMissingFromTheSnapshotIsChanged) {
    // Same boot and pid as the server but another start, which is how a reused pid looks. Matching
    // on the pid alone would stop a stranger.
    ProcessIdentity restarted{fixtureBoot, 100, 9999};
    ProcessIdentity editorRestarted{fixtureBoot, 300, 9999};
    ApplicationDescriptor restartedDescriptor = editorDescriptor();
    // The descriptor's start moves along with the identity's, so the two agree with each other and
    // only the lookup in the snapshot can refuse the request.
    restartedDescriptor.processStart = 9999;
    struct Case {
        const char *label;
        std::vector<BatchStopRequest> requests;
        std::vector<ProcessSample> processes;
    };
    // Two rows ask for a start that no longer exists, and two ask for a process that is absent
    // altogether. Both situations must give the same error.
    const Case cases[] = {
        {"process restarted", {BatchStopRequest::process(restarted)}, standardProcesses()},
        {"process on an empty list", {BatchStopRequest::process(server().id)}, {}},
        {"application restarted",
         {BatchStopRequest::application(restartedDescriptor, editorRestarted)},
         standardProcesses()},
        {"application exited", {editorRequest()}, {server()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(planningError(c.requests, snapshotOf(c.processes)), StopPlanningError::changed);
    }
}

TEST(BatchStopPlannerRefusal, ApplicationNoLongerMatchingItsDescriptorIsChanged) {
    struct Case {
        const char *label;
        ApplicationDescriptor requested;
        // Empty means that the process is still there under the same identity but is no longer an
        // application.
        std::optional<ApplicationDescriptor> current; // on the snapshot's process
    };
    // Edits a fresh copy for each row, so a change made for one case cannot carry over into the
    // next.
    auto modified = [](const std::function<void(ApplicationDescriptor &)> &change) {
        ApplicationDescriptor descriptor = editorDescriptor();
        change(descriptor);
        return descriptor;
    };
    // Each row breaks one comparison. In the second, both descriptors say pid 301 and so agree
    // with each other; only the check against the identity's pid 300 is left to refuse it. In the
    // first, the requested start 1301 is set against the identity's 1300.
    const Case cases[] = {
        {"descriptor start differs from the identity's",
         modified([](ApplicationDescriptor &d) { d.processStart = 1301; }), editorDescriptor()},
        {"descriptor pid differs from the identity's", modified([](ApplicationDescriptor &d) { d.pid = 301; }),
         modified([](ApplicationDescriptor &d) { d.pid = 301; })},
        {"process now carries another bundle path", editorDescriptor(),
         modified([](ApplicationDescriptor &d) { d.bundlePath = "/opt/Other"; })},
        {"process now carries another application pid", editorDescriptor(),
         modified([](ApplicationDescriptor &d) { d.pid = 301; })},
        {"process no longer carries an application", editorDescriptor(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ProcessSample process = editorProcess();
        // Only the application is swapped. The identity still matches, so the lookup succeeds and
        // the descriptor comparison decides.
        process.application = c.current;
        EXPECT_EQ(planningError({BatchStopRequest::application(c.requested, editorIdentity())},
                                snapshotOf({server(), process})),
                  StopPlanningError::changed);
    }
}

TEST(BatchStopPlannerRefusal, ApplicationThatMustNotBeQuitIsProtected) {
    struct Case {
        const char *label;
        std::int32_t pid;
        std::uint32_t uid;
        bool system;
    };
    // Each row has one reason for protection: a foreign or root owner, the system flag, the
    // program's own pid, or pid 1. The other values are harmless, so a dropped rule shows up in
    // its own row.
    const Case cases[] = {
        {"another user's", 300, otherUser, false}, {"root's", 300, 0, false},
        {"system", 300, currentUser, true},        {"the program itself", selfPID, currentUser, false},
        {"pid 1", 1, currentUser, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ApplicationDescriptor descriptor = editorDescriptor();
        descriptor.pid = c.pid;
        // The pid varies by row, so a fixed start of 1300 would clash with the identity's start
        // and give changed before protection is considered. Without a start that comparison is
        // skipped.
        descriptor.processStart = std::nullopt;
        ProcessSample process =
            SampleBuilder(c.pid, "editor").executable("/opt/Editor/editor").uid(c.uid).system(c.system);
        // The snapshot carries the very descriptor that is requested, which rules out a mismatch
        // as the cause.
        process.application = descriptor;
        EXPECT_EQ(planningError({BatchStopRequest::application(descriptor, process.id)}, snapshotOf({process})),
                  StopPlanningError::protectedProcess);
    }
}

TEST(BatchStopPlannerRefusal, ProcessRefusedByItsPlanEndsTheBatch) {
    // Two processes that their own stop plans refuse for different reasons: the agent as
    // protected, the shell as unavailable. The batch must pass on the reason unchanged.
    ProcessSample agent = SampleBuilder(200, "claude").parent(50);
    ProcessSample shell = SampleBuilder(201, "zsh").executable("/bin/zsh").parent(50);
    MonitorSnapshot snapshot = snapshotOf({server(), serverChild(), editorProcess(), agent, shell});
    // Two acceptable requests come first, yet no plan for them is returned: one refusal ends the
    // whole batch.
    EXPECT_EQ(
        planningError({editorRequest(), BatchStopRequest::process(server().id), BatchStopRequest::process(agent.id)},
                      snapshot),
        StopPlanningError::protectedProcess);
    EXPECT_EQ(planningError({BatchStopRequest::process(server().id), BatchStopRequest::process(shell.id)}, snapshot),
              StopPlanningError::unavailable);
}

// The first failing request decides, whatever follows it.
TEST(BatchStopPlannerRefusal, FirstFailingRequestDecides) {
    ProcessSample agent = SampleBuilder(200, "claude").parent(50);
    MonitorSnapshot snapshot = snapshotOf({server(), agent});
    // The same two bad requests are tried in both orders. The stale identity gives changed and the
    // agent gives protectedProcess, so the result shows which one was examined first.
    EXPECT_EQ(planningError({BatchStopRequest::process({fixtureBoot, 100, 9999}), BatchStopRequest::process(agent.id)},
                            snapshot),
              StopPlanningError::changed);
    EXPECT_EQ(planningError({BatchStopRequest::process(agent.id), BatchStopRequest::process({fixtureBoot, 100, 9999})},
                            snapshot),
              StopPlanningError::protectedProcess);
}

// ---- accepted requests ----------------------------------------------------

TEST(BatchStopPlannerApplications, OnlyApplicationsGiveNoProcessPlan) {
    ApplicationDescriptor viewer{"/usr/bin/viewer", "viewer", "Image Viewer", 310, 1310};
    // The process name differs from the descriptor's name, so the target's name below reveals
    // which of them was used.
    ProcessSample viewerProcess = SampleBuilder(310, "viewer-bin").executable("/usr/bin/viewer").parent(50);
    viewerProcess.application = viewer;
    MonitorSnapshot snapshot = snapshotOf({editorProcess(), viewerProcess});

    // The viewer is requested first but stands second in the snapshot; the plan must follow the
    // requests.
    BatchStopPlan plan = BatchStopPlanner::make(
        {BatchStopRequest::application(viewer, viewerProcess.id), editorRequest()}, snapshot, currentUser, selfPID);

    // Without process requests there is no merged plan at all, rather than one with an empty
    // target list.
    EXPECT_FALSE(plan.processPlan().has_value());
    EXPECT_TRUE(plan.processes.empty());
    ASSERT_EQ(plan.applications.size(), 2u);
    EXPECT_EQ(plan.applications[0].application, viewer);
    EXPECT_EQ(plan.applications[1].application, editorDescriptor());
    EXPECT_EQ(plan.targets(), (std::vector<StopTarget>{{viewerProcess.id, currentUser, "Image Viewer"},
                                                       {editorIdentity(), currentUser, "Editor"}}));
    // A default Uuid would mean that the plan was never given an id of its own.
    EXPECT_NE(plan.id, Uuid());
}

// Only pid and bundle path are compared with the snapshot's descriptor.
TEST(BatchStopPlannerApplications, DescriptorWithoutStartMatchesOnPidAndBundlePath) {
    ApplicationDescriptor requested = editorDescriptor();
    requested.processStart = std::nullopt;
    // Differs from the request in identifier, name and start 777; pid and bundle path are what
    // still match.
    ApplicationDescriptor current{"/opt/Editor", "dev.editor.renamed", "Editor Renamed", 300, 777};

    BatchStopPlan plan = BatchStopPlanner::make({BatchStopRequest::application(requested, editorIdentity())},
                                                snapshotOf({editorProcess(current)}), currentUser, selfPID);

    ASSERT_EQ(plan.applications.size(), 1u);
    // The plan keeps the descriptor as requested, and the target is named Editor after it, not
    // Editor Renamed after the snapshot.
    EXPECT_EQ(plan.applications[0].application, requested);
    EXPECT_EQ(plan.applications[0].target, (StopTarget{editorIdentity(), currentUser, "Editor"}));
}

TEST(BatchStopPlannerApplications, RepeatedIdentityKeepsTheFirstRequest) {
    MonitorSnapshot snapshot = snapshotOf(standardProcesses());
    ApplicationDescriptor withoutStart = editorDescriptor();
    // Dropping the start makes the second request distinguishable from the first although both
    // have the same identity, so the surviving descriptor tells which one was kept.
    withoutStart.processStart = std::nullopt;

    BatchStopPlan twice =
        BatchStopPlanner::make({editorRequest(), BatchStopRequest::application(withoutStart, editorIdentity())},
                               snapshot, currentUser, selfPID);
    ASSERT_EQ(twice.applications.size(), 1u);
    EXPECT_EQ(twice.applications[0].application, editorDescriptor());

    // The process request for the application's main process is never planned.
    BatchStopPlan mixed = BatchStopPlanner::make({editorRequest(), BatchStopRequest::process(editorIdentity())},
                                                 snapshot, currentUser, selfPID);
    EXPECT_EQ(mixed.applications.size(), 1u);
    EXPECT_TRUE(mixed.processes.empty());
    // Pid 300 appears once, as an application target, and is not repeated as a process.
    EXPECT_EQ(pids(mixed.targets()), std::vector<std::int32_t>{300});
}

// ---- process plans ------------------------------------------------------

TEST(BatchStopPlannerProcesses, SameProcessTwiceIsPlannedOnce) {
    BatchStopPlan plan =
        BatchStopPlanner::make({BatchStopRequest::process(server().id), BatchStopRequest::process(server().id)},
                               snapshotOf(standardProcesses()), currentUser, selfPID);
    ASSERT_EQ(plan.processes.size(), 1u);
    // One request brings the child and the grandchild along, parents before children.
    EXPECT_EQ(pids(plan.targets()), (std::vector<std::int32_t>{100, 101, 102}));
}

TEST(BatchStopPlannerProcesses, ServerAndItsOwnChildMergeWithoutRepeats) {
    MonitorSnapshot snapshot = snapshotOf(standardProcesses());

    BatchStopPlan serverFirst =
        BatchStopPlanner::make({BatchStopRequest::process(server().id), BatchStopRequest::process(serverChild().id)},
                               snapshot, currentUser, selfPID);
    // Both plans are kept separately, {100, 101, 102} and {101, 102}; the repeats disappear only
    // when they are merged.
    ASSERT_EQ(serverFirst.processes.size(), 2u);
    std::optional<StopPlan> merged = serverFirst.processPlan();
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->name, "Selected processes");
    EXPECT_EQ(pids(merged->targets), (std::vector<std::int32_t>{100, 101, 102}));

    // The child's plan comes first: its fields stay, the server is appended.
    BatchStopPlan childFirst =
        BatchStopPlanner::make({BatchStopRequest::process(serverChild().id), BatchStopRequest::process(server().id)},
                               snapshot, currentUser, selfPID);
    ASSERT_EQ(childFirst.processes.size(), 2u);
    const StopPlan &first = childFirst.processes[0];
    merged = childFirst.processPlan();
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->name, "Selected processes");
    // The plans {101, 102} and {100, 101, 102} are joined in that order and a target already
    // present is skipped, so only 100 is added, at the end.
    EXPECT_EQ(pids(merged->targets), (std::vector<std::int32_t>{101, 102, 100}));
    // Ports are not united: the server's 5173 is left out because the first plan's fields are
    // taken whole.
    EXPECT_EQ(merged->ports, std::vector<int>{5174});
    EXPECT_EQ(merged->project, std::optional<std::string>("Shop child"));
    EXPECT_EQ(merged->root, serverChild().id);
    EXPECT_EQ(merged->serviceID, serverChild().id.id());
    EXPECT_EQ(merged->id, first.id);
    // Shows that the two plans have different ids, without which the comparison above could not
    // tell whose id was reused.
    EXPECT_NE(merged->id, childFirst.processes[1].id);
}

TEST(BatchStopPlannerProcesses, UnrelatedServersMergeInRequestOrder) {
    ProcessSample other = SampleBuilder(200, "ruby").parent(50).ports({3000}).project("/work/blog", "Blog");
    // Only this server has an attribution, so a merged origin equal to it must come from the first
    // plan.
    other.attribution = Attribution{"Codex", {fixtureBoot, 60, 1060}, Confidence::observed, "", std::nullopt};
    ProcessSample otherChild = SampleBuilder(201, "ruby").parent(200).project("/work/blog");
    std::vector<ProcessSample> processes = standardProcesses();
    // Added after the standard processes but requested before them, which separates request order
    // from snapshot order.
    processes.push_back(other);
    processes.push_back(otherChild);

    BatchStopPlan plan =
        BatchStopPlanner::make({BatchStopRequest::process(other.id), BatchStopRequest::process(server().id)},
                               snapshotOf(processes), currentUser, selfPID);

    std::optional<StopPlan> merged = plan.processPlan();
    ASSERT_TRUE(merged.has_value());
    // Each tree stays together: the first server with its child, then the second with its two
    // descendants.
    EXPECT_EQ(pids(merged->targets), (std::vector<std::int32_t>{200, 201, 100, 101, 102}));
    EXPECT_EQ(merged->ports, std::vector<int>{3000});
    EXPECT_EQ(merged->project, std::optional<std::string>("Blog"));
    EXPECT_EQ(merged->origin, other.attribution);
    EXPECT_EQ(merged->root, other.id);
}

TEST(BatchStopPlannerProcesses, TargetsListApplicationsBeforeProcesses) {
    BatchStopPlan plan = BatchStopPlanner::make(
        {BatchStopRequest::process(serverChild().id), editorRequest(), BatchStopRequest::process(server().id)},
        snapshotOf(standardProcesses()), currentUser, selfPID);
    std::vector<StopTarget> targets = plan.targets();
    // The editor is requested between the two processes but moves to the front. The processes keep
    // their request order, so the child's plan gives 101 and 102 and the server adds 100.
    EXPECT_EQ(pids(targets), (std::vector<std::int32_t>{300, 101, 102, 100}));
    // The check above does not stop the test when it fails, and front() on an empty vector is
    // undefined.
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.front(), (StopTarget{editorIdentity(), currentUser, "Editor"}));
}

} // namespace
} // namespace batch_stop_planner
} // namespace caldrix
