/*
 * Checks how the store stops servers, from planning to remembering them. prepareStop() looks at
 * the shown snapshot and puts a plan into stopPlan; executeStop() hands it to the engine, which
 * holds the callback until finish() delivers results; these are merged into stopResults, and once
 * the whole plan is gone the server is added to stoppedServices and credited in the flame
 * collection. Stops made as a batch enter through creditBatchServices() instead. The processes are
 * made up and the wall clock is moved by hand, so a test decides both the outcomes and the times
 * at which a stop starts and ends.
 */
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "CaseNamePrint.h"
#include "core/base/WallClock.h"
#include "core/monitor/StopPlanner.h"
#include "FixtureTree.h"
#include "platform/UserDefaults.h"
#include "SampleBuilder.h"
#include "StoreFakes.h"

#include <concepts>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace caldrix {
namespace {

using testing::DevServerBuilder;

// Ten thousand seconds before callUnix. The sample processes start one hour before callUnix, so
// they come after this boot time.
constexpr std::uint64_t boot = 1'699'990'000;
constexpr double callUnix = 1'700'000'000; // when a test calls executeStop

// Fake pids kept clear of this program's own, which the planner refuses.
std::int32_t pidAt(int offset) {
    // With 4000 as this program's pid, the vite server gets 4100 to 4102 and the node server 4110,
    // so the two can share a snapshot without a clash.
    return static_cast<std::int32_t>(getpid()) + 100 + offset;
}

ProcessSample::Fields processFields(std::int32_t pid, std::int32_t parent, std::string name,
                                    std::vector<std::string> arguments) {
    ProcessSample::Fields fields;
    // A process is identified by boot, pid and start. The start is in microseconds, one hour
    // before callUnix, with the pid added so that processes with different pids also differ in
    // start: pid 4100 starts at 1'699'996'400'004'100.
    fields.id = ProcessIdentity{
        boot, pid, static_cast<std::uint64_t>(callUnix - 3600) * 1'000'000 + static_cast<std::uint64_t>(pid)};
    fields.parentPID = parent;
    // The user running the test, because the planner refuses processes of another user.
    fields.uid = getuid();
    fields.name = name;
    fields.executable = "/usr/bin/" + name;
    fields.arguments = std::move(arguments);
    fields.cwd = "/work/app/web";
    fields.project = Project("/work/app", std::nullopt, "app", "Local project");
    return fields;
}

// A Vite server of three processes: the root listening on 5173, then an
// esbuild child and a worker child. The working folder differs from the
// project root so the two cannot be confused.
Service viteServer(void (*adjustRoot)(ProcessSample::Fields &) = nullptr) {
    DevServerBuilder server(processFields(pidAt(0), 1, "node", {"node", "node_modules/.bin/vite"}));
    server.listening({5173});
    // Runs after the ports are set and before the children are added. NoPorts has to undo the
    // ports, and a root given another pid by ThisProgram must pass that pid on to its children,
    // which is why the parent pid is read afterwards.
    if (adjustRoot)
        adjustRoot(server.root());
    std::int32_t root = server.root().id.pid;
    return server.child(processFields(pidAt(1), root, "esbuild", {"esbuild", "--service"}))
        .child(processFields(pidAt(2), root, "node", {"node", "worker.js"}));
}

// A plain node server of one process in another project.
Service nodeServer(int offset = 10) {
    ProcessSample::Fields root = processFields(pidAt(offset), 1, "node", {"node", "server.js"});
    root.cwd = "/work/site";
    root.project = Project("/work/site", std::nullopt, "site", "Local project");
    return DevServerBuilder(root).listening({3000});
}

// The planner checks a service against the flat process list, so the members are listed there as
// well as in the service; one refusal case empties that list alone.
MonitorSnapshot snapshotWith(const std::vector<Service> &services, std::vector<Finding> findings = {}) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(callUnix - 1);
    fields.logicalCores = 8;
    for (const Service &service : services)
        fields.processes.insert(fields.processes.end(), service.members.begin(), service.members.end());
    fields.services = services;
    fields.findings = std::move(findings);
    return MonitorSnapshot(std::move(fields));
}

Finding findingOf(FindingKind kind, std::vector<ProcessIdentity> targets) {
    Finding finding;
    finding.id = "finding";
    finding.kind = kind;
    finding.title = "Vite";
    finding.targets = std::move(targets);
    return finding;
}

StopResult resultOf(const StopTarget &target, StopOutcome outcome) {
    return StopResult{target, outcome, {}};
}

// Pairs outcome i with target i. Fewer outcomes than targets leave the rest unreported, which the
// batch tests use; more would make at() throw.
std::vector<StopResult> resultsOf(const StopPlan &plan, const std::vector<StopOutcome> &outcomes) {
    std::vector<StopResult> results;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        results.push_back(resultOf(plan.targets.at(i), outcomes[i]));
    return results;
}

// Keeps the targets' order, so comparing two of these lists checks the order too.
std::vector<std::string> targetIds(const std::vector<StopTarget> &targets) {
    std::vector<std::string> ids;
    for (const StopTarget &target : targets)
        ids.push_back(target.id());
    return ids;
}

std::vector<StopOutcome> outcomesOf(const std::vector<StopResult> &results) {
    std::vector<StopOutcome> outcomes;
    for (const StopResult &result : results)
        outcomes.push_back(result.outcome);
    return outcomes;
}

// A live store over the action engine and a wall clock the test moves.
class StopActions : public ::testing::Test, protected ActionStoreHarness {
protected:
    // The harness base is told to build no store, and the body makes one after clock has been set
    // up, so the store runs on wallNow from the start.
    StopActions() : ActionStoreHarness(noStore), clock([this] { return wallNow; }) { store = makeStore(std::nullopt); }

    std::unique_ptr<CaldrixStore> makeStore(std::optional<MonitorSnapshot> preview) {
        return ActionStoreHarness::makeStore(std::move(preview), services());
    }

    // Shows the server and plans its stop.
    StopPlan prepare(const Service &server, std::vector<Finding> findings = {}) {
        // The snapshot goes first because the planner looks for the server's processes in it.
        store->setSnapshot(snapshotWith({server}, std::move(findings)));
        store->prepareStop(server);
        // Not an ASSERT, which needs a function returning void. After a refusal an empty plan is
        // returned, so the test goes on without reading an empty optional.
        EXPECT_TRUE(store->stopPlan.get().has_value()) << "the planner refused the fixture server";
        return store->stopPlan.get().value_or(StopPlan{});
    }

    // Completes a held execution, as the engine would on the main thread.
    void finish(std::size_t index, std::vector<StopResult> results) {
        ASSERT_LT(index, engine->executions.size());
        // The callback is taken out and the slot emptied before the call, so finishing the same
        // run twice is caught by the check below. A failed ASSERT leaves only this helper, not the
        // test that called it.
        auto done = std::move(engine->executions[index].done);
        ASSERT_TRUE(done) << "execution " << index << " was already finished";
        engine->executions[index].done = nullptr;
        done(std::move(results));
    }

    // Declared before clock, whose callback reads it. The callback reads it afresh on each call,
    // so assigning here is enough to move the time.
    Date wallNow = Date::fromUnix(callUnix);
    WallClock::Override clock;
};

// Planning ------------------------------------------------------------------------

TEST_F(StopActions, PreviewStorePlansNothing) {
    Service server = viteServer();
    store = makeStore(snapshotWith({server}));
    std::vector<StopResult> earlier{resultOf(StopTarget{server.root.id, getuid(), "node"}, StopOutcome::denied)};
    store->setStopResults(earlier);

    store->prepareStop(server);

    EXPECT_EQ(store->actionMessage.get(), "Preview data \u2014 no processes can be stopped.");
    EXPECT_FALSE(store->stopPlan.get().has_value());
    EXPECT_FALSE(store->stopIsService);
    // The refusal comes before anything is reset.
    EXPECT_EQ(store->stopResults.get(), std::optional(earlier));
    store->executeStop(false);
    EXPECT_TRUE(engine->executions.empty());
}

TEST_F(StopActions, PlansTheServerRootFirstAndResetsTheSheet) {
    Service server = viteServer();
    store->setSnapshot(snapshotWith({server}));
    // Left over from an earlier stop; planning must drop them, or the sheet would open with old
    // outcomes.
    store->setStopResults(
        std::vector<StopResult>{resultOf(StopTarget{server.root.id, getuid(), "node"}, StopOutcome::stillRunning)});
    store->prepareStop(server);

    ASSERT_TRUE(store->stopPlan.get().has_value());
    const StopPlan &plan = *store->stopPlan.get();
    EXPECT_EQ(plan.name, "Vite");
    EXPECT_EQ(plan.serviceID, server.id());
    // The order is root, esbuild, worker. The later tests rely on it when they name targets by
    // index: 0 is the root, 1 esbuild and 2 the worker.
    EXPECT_EQ(targetIds(plan.targets), (std::vector<std::string>{server.members[0].id.id(), server.members[1].id.id(),
                                                                 server.members[2].id.id()}));
    EXPECT_EQ(plan.ports, std::vector<int>{5173});
    EXPECT_TRUE(store->stopIsService);
    EXPECT_FALSE(store->stopResults.get().has_value());
    EXPECT_FALSE(store->actionMessage.get().has_value());
    EXPECT_TRUE(engine->executions.empty()); // planning signals nothing
}

struct RefusalCase {
    const char *name;
    // Spoils one property of the root; null leaves the server as it is.
    void (*adjustRoot)(ProcessSample::Fields &);
    bool listed; // whether the snapshot still lists the server's processes
};

class StopActionsRefusal : public StopActions, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StopActionsRefusal, KeepsThePreviousPlanAndExplains) {
    const RefusalCase &refusal = GetParam();
    Service refused = viteServer(refusal.adjustRoot);
    MonitorSnapshot refusedSnapshot = snapshotWith({refused});
    // The service itself stays in the snapshot; only the list of processes is emptied.
    if (!refusal.listed)
        refusedSnapshot.processes.clear();
    const std::string message = "This service changed or cannot be stopped by this user. Refresh and inspect it again.";

    // Without an earlier plan.
    store->setSnapshot(refusedSnapshot);
    store->prepareStop(refused);
    EXPECT_EQ(store->actionMessage.get(), message);
    EXPECT_FALSE(store->stopPlan.get().has_value());
    EXPECT_FALSE(store->stopIsService);

    // With one: it stays for the open sheet.
    store->setActionMessage(std::nullopt);
    // The message was emptied first, so the text checked below has to come from the second
    // refusal. The unchanged plan id then shows that the open sheet's plan was neither replaced
    // nor rebuilt.
    StopPlan earlier = prepare(viteServer());
    store->setSnapshot(refusedSnapshot);
    store->prepareStop(refused);
    EXPECT_EQ(store->actionMessage.get(), message);
    ASSERT_TRUE(store->stopPlan.get().has_value());
    EXPECT_EQ(store->stopPlan.get()->id, earlier.id);
    EXPECT_TRUE(engine->executions.empty());
}

// Each row breaks one condition for a stop: the server must listen on a port, belong to this user,
// not be this program, not be a system process, and have its processes in the snapshot.
INSTANTIATE_TEST_SUITE_P(
    Planner, StopActionsRefusal,
    ::testing::Values(RefusalCase{"NoPorts", [](ProcessSample::Fields &root) { root.ports.clear(); }, true},
                      RefusalCase{"AnotherUser", [](ProcessSample::Fields &root) { root.uid = getuid() + 1; }, true},
                      RefusalCase{"ThisProgram", [](ProcessSample::Fields &root) { root.id.pid = getpid(); }, true},
                      RefusalCase{"SystemProcess", [](ProcessSample::Fields &root) { root.isSystem = true; }, true},
                      RefusalCase{"GoneFromTheSnapshot", nullptr, false}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

struct ForgottenCase {
    const char *name;
    // A function instead of a list, because the findings need the identities of the server the
    // test builds.
    std::vector<Finding> (*findings)(const Service &);
    bool forgotten;
};

class StopActionsForgotten : public StopActions, public ::testing::WithParamInterface<ForgottenCase> {};

TEST_P(StopActionsForgotten, FollowsTheFindingsOfTheSnapshot) {
    const ForgottenCase &forgotten = GetParam();
    Service server = viteServer();
    // Start from the opposite so a value left over from before shows.
    store->setStopWasForgotten(!forgotten.forgotten);
    prepare(server, forgotten.findings(server));
    EXPECT_EQ(store->stopWasForgotten, forgotten.forgotten);
}

// A server counts as forgotten when a finding of that kind has its root among the targets. A
// finding about the children alone does not count, nor does another kind of finding on the root.
INSTANTIATE_TEST_SUITE_P(
    Planner, StopActionsForgotten,
    ::testing::Values(ForgottenCase{"NoFindings", [](const Service &) { return std::vector<Finding>{}; }, false},
                      ForgottenCase{"ForgottenRoot",
                                    [](const Service &server) {
                                        return std::vector<Finding>{
                                            findingOf(FindingKind::forgotten, {server.root.id})};
                                    },
                                    true},
                      ForgottenCase{"RootAmongOtherTargets",
                                    [](const Service &server) {
                                        // The match is second in both places, behind a finding of
                                        // another kind and behind another server's root, so
                                        // looking at the first entry alone would miss it.
                                        return std::vector<Finding>{
                                            findingOf(FindingKind::highCPU, {server.root.id}),
                                            findingOf(FindingKind::forgotten, {nodeServer().root.id, server.root.id})};
                                    },
                                    true},
                      ForgottenCase{"ForgottenChildOnly",
                                    [](const Service &server) {
                                        return std::vector<Finding>{findingOf(
                                            FindingKind::forgotten, {server.members[1].id, server.members[2].id})};
                                    },
                                    false},
                      ForgottenCase{"OtherKindsOnRoot",
                                    [](const Service &server) {
                                        return std::vector<Finding>{
                                            findingOf(FindingKind::highCPU, {server.root.id}),
                                            findingOf(FindingKind::duplicate, {server.root.id}),
                                            findingOf(FindingKind::restarted, {server.root.id})};
                                    },
                                    false},
                      ForgottenCase{"SamePidAnotherStart",
                                    [](const Service &server) {
                                        ProcessIdentity earlier = server.root.id;
                                        // One second earlier, in microseconds. The pid is the same
                                        // but the identity is not, so the finding is about a
                                        // process that held the pid before.
                                        earlier.start -= 1'000'000;
                                        return std::vector<Finding>{findingOf(FindingKind::forgotten, {earlier})};
                                    },
                                    false}),
    [](const ::testing::TestParamInfo<ForgottenCase> &info) { return std::string(info.param.name); });

// Executing -------------------------------------------------------------------------

TEST_F(StopActions, ExecuteWithoutAPlanDoesNothing) {
    store->executeStop(false);
    store->executeStop(true);
    EXPECT_TRUE(engine->executions.empty());
    EXPECT_FALSE(store->isStopping.get());
}

TEST_F(StopActions, OneRunAtATime) {
    StopPlan plan = prepare(viteServer());
    store->executeStop(false);
    ASSERT_EQ(engine->executions.size(), 1u);
    EXPECT_FALSE(engine->executions[0].force);
    EXPECT_EQ(engine->executions[0].plan.id, plan.id);
    EXPECT_EQ(targetIds(engine->executions[0].plan.targets), targetIds(plan.targets));
    EXPECT_TRUE(store->isStopping.get());

    // While a run is held, further calls are ignored rather than queued, forced ones too; the
    // count is checked again after the run ends.
    store->executeStop(false);
    store->executeStop(true);
    EXPECT_EQ(engine->executions.size(), 1u);
    EXPECT_TRUE(store->isStopping.get());

    finish(0, resultsOf(plan, {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stopped}));
    EXPECT_FALSE(store->isStopping.get());
    EXPECT_EQ(engine->executions.size(), 1u);
}

TEST_F(StopActions, AllGoneRemembersTheServerFromWhenTheStopStarted) {
    Service server = viteServer();
    StopPlan plan = prepare(server);
    store->executeStop(false);
    wallNow = Date::fromUnix(callUnix + 7); // the wait for the exits
    // Results in another order than the plan's: the sheet lists them in plan order.
    std::vector<StopResult> results =
        resultsOf(plan, {StopOutcome::alreadyStopped, StopOutcome::stopped, StopOutcome::stopped});
    // Delivered as worker, root, esbuild; the store puts them back into root, esbuild, worker.
    finish(0, {results[2], results[0], results[1]});

    EXPECT_EQ(store->stopResults.get(), std::optional(results));
    // U+2068 and U+2069 isolate the name's text direction, so a right-to-left name cannot reorder
    // the sentence around it. They are part of the message and must be in the expected text.
    EXPECT_EQ(store->actionMessage.get(), "\u2068Vite\u2069 has left the building.");
    ASSERT_EQ(store->stoppedServices.size(), 1u);
    const StoppedService &stopped = store->stoppedServices[0];
    EXPECT_EQ(stopped.name, "Vite");
    EXPECT_EQ(stopped.project, std::optional<std::string>("/work/app"));
    EXPECT_EQ(stopped.cwd, std::optional<std::string>("/work/app/web"));
    EXPECT_EQ(stopped.identity, server.root.id);
    // The time of executeStop(), not that of the results seven seconds later.
    EXPECT_EQ(stopped.date, Date::fromUnix(callUnix));
}

// The flame collection's credited stops and today's count of stops.
std::pair<std::vector<std::string>, std::int64_t> creditsOf(const CaldrixStore &store) {
    const FlameArchive &archive = store.collection().collection.get().archive();
    std::int64_t stops = 0;
    // Summed over the days in the archive, so the result does not depend on which day a stop was
    // filed under.
    for (const FlameDay &day : archive.days)
        stops += day.stops;
    return {archive.creditedStops, stops};
}

TEST_F(StopActions, AConfirmedServerStopIsCreditedOnce) {
    Service server = viteServer();
    StopPlan plan = prepare(server);
    store->executeStop(false);
    finish(0, resultsOf(plan, {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stopped}));
    using Credits = std::pair<std::vector<std::string>, std::int64_t>;
    EXPECT_EQ(creditsOf(*store), (Credits{{server.root.id.id()}, 1}));

    // Stopping the same server again credits nothing more.
    store->executeStop(false);
    // Credit goes by the root's identity, so a second confirmed run of the same plan leaves both
    // the list of credited stops and the day's count as they were.
    finish(1, resultsOf(plan, {StopOutcome::stopped, StopOutcome::alreadyStopped, StopOutcome::alreadyStopped}));
    EXPECT_EQ(creditsOf(*store), (Credits{{server.root.id.id()}, 1}));
}

TEST_F(StopActions, ServerWithoutProjectOrFolderIsRememberedWithout) {
    Service server = viteServer([](ProcessSample::Fields &root) {
        root.project.reset();
        root.cwd.reset();
    });
    // The children stay with the root only when they share its (absent) project.
    for (ProcessSample &member : server.members)
        member.project.reset();
    StopPlan plan = prepare(server);
    store->executeStop(false);
    // Sized by the plan instead of written out, so the stop is complete however many children the
    // planner kept.
    finish(0, resultsOf(plan, std::vector<StopOutcome>(plan.targets.size(), StopOutcome::stopped)));

    ASSERT_EQ(store->stoppedServices.size(), 1u);
    EXPECT_FALSE(store->stoppedServices[0].project.has_value());
    EXPECT_FALSE(store->stoppedServices[0].cwd.has_value());
    EXPECT_EQ(store->stoppedServices[0].identity, server.root.id);
}

TEST_F(StopActions, ServerGoneFromTheSnapshotIsNotRemembered) {
    StopPlan plan = prepare(viteServer());
    // Only the node server is in the snapshot when the stop starts, so there is no vite service to
    // remember, although the message at the end still names it.
    store->setSnapshot(snapshotWith({nodeServer()}));
    store->executeStop(false);
    // The server is looked up when the stop starts, not when it ends.
    store->setSnapshot(snapshotWith({viteServer()}));
    finish(0, resultsOf(plan, {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stopped}));

    EXPECT_EQ(store->actionMessage.get(), "\u2068Vite\u2069 has left the building.");
    EXPECT_TRUE(store->stoppedServices.empty());
}

struct UnfinishedCase {
    const char *name;
    std::vector<StopOutcome> outcomes;
};

class StopActionsUnfinished : public StopActions, public ::testing::WithParamInterface<UnfinishedCase> {};

TEST_P(StopActionsUnfinished, LeavesTheMessageAndRemembersNothing) {
    StopPlan plan = prepare(viteServer());
    // Planted so that a change would show: a stop that did not bring everything down must neither
    // replace nor clear it.
    store->setActionMessage(std::string("Earlier message"));
    store->executeStop(false);
    std::vector<StopResult> results = resultsOf(plan, GetParam().outcomes);
    finish(0, results);

    EXPECT_EQ(store->stopResults.get(), std::optional(results));
    EXPECT_FALSE(store->isStopping.get());
    EXPECT_EQ(store->actionMessage.get(), std::optional<std::string>("Earlier message"));
    EXPECT_TRUE(store->stoppedServices.empty());
    EXPECT_TRUE(store->stopPlan.get().has_value()); // the sheet still shows it
}

// Each row has one outcome that is neither stopped nor alreadyStopped. It sits on the root in one
// row and on a child in the others, so neither a good root nor good children are enough.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, StopActionsUnfinished,
    ::testing::Values(UnfinishedCase{"Denied", {StopOutcome::stopped, StopOutcome::denied, StopOutcome::stopped}},
                      UnfinishedCase{"IdentityChanged",
                                     {StopOutcome::alreadyStopped, StopOutcome::stopped, StopOutcome::identityChanged}},
                      UnfinishedCase{"Failed", {StopOutcome::failed, StopOutcome::stopped, StopOutcome::stopped}},
                      UnfinishedCase{"StillRunning",
                                     {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stillRunning}}),
    [](const ::testing::TestParamInfo<UnfinishedCase> &info) { return std::string(info.param.name); });

// A second run over the results of a first: what it carries out.
struct RerunCase {
    const char *name;
    std::vector<StopOutcome> first;
    bool force;
    std::vector<int> executed; // plan indexes; empty: nothing runs
};

class StopActionsRerun : public StopActions, public ::testing::WithParamInterface<RerunCase> {};

TEST_P(StopActionsRerun, CarriesOutWhatIsLeft) {
    const RerunCase &rerun = GetParam();
    StopPlan plan = prepare(viteServer());
    store->executeStop(false);
    finish(0, resultsOf(plan, rerun.first));
    // Overwrites what the first run said, above all the farewell in the rows where everything is
    // gone, so a second run that should do nothing can be seen to leave the message alone.
    store->setActionMessage(std::string("After the first run"));

    store->executeStop(rerun.force);

    if (rerun.executed.empty()) {
        EXPECT_EQ(engine->executions.size(), 1u);
        EXPECT_FALSE(store->isStopping.get());
        EXPECT_EQ(store->actionMessage.get(), std::optional<std::string>("After the first run"));
        EXPECT_EQ(store->stopResults.get(), std::optional(resultsOf(plan, rerun.first)));
        return;
    }
    ASSERT_EQ(engine->executions.size(), 2u);
    std::vector<std::string> expected;
    for (int index : rerun.executed)
        expected.push_back(plan.targets.at(static_cast<std::size_t>(index)).id());
    EXPECT_EQ(targetIds(engine->executions[1].plan.targets), expected);
    EXPECT_EQ(engine->executions[1].force, rerun.force);
    EXPECT_EQ(engine->executions[1].plan.id, plan.id);
    EXPECT_TRUE(store->isStopping.get());
}

// Forcing goes on from the last results and takes only the targets still running: stillRunning,
// denied, stillRunning gives indexes 0 and 2. Denied, failed or changed targets are not forced,
// and with none still running nothing starts. Without force the whole plan runs again, even when
// everything was already gone.
INSTANTIATE_TEST_SUITE_P(
    Narrowing, StopActionsRerun,
    ::testing::Values(
        RerunCase{"ForcedOneStillRunning",
                  {StopOutcome::stopped, StopOutcome::stillRunning, StopOutcome::stopped},
                  true,
                  {1}},
        RerunCase{"ForcedTwoStillRunning",
                  {StopOutcome::stillRunning, StopOutcome::denied, StopOutcome::stillRunning},
                  true,
                  {0, 2}},
        RerunCase{"UnforcedStillRunning",
                  {StopOutcome::stopped, StopOutcome::stillRunning, StopOutcome::stopped},
                  false,
                  {0, 1, 2}},
        RerunCase{"ForcedAllDenied", {StopOutcome::denied, StopOutcome::denied, StopOutcome::denied}, true, {}},
        RerunCase{"ForcedNoneStillRunning",
                  {StopOutcome::identityChanged, StopOutcome::failed, StopOutcome::denied},
                  true,
                  {}},
        RerunCase{"ForcedAllGone", {StopOutcome::stopped, StopOutcome::alreadyStopped, StopOutcome::stopped}, true, {}},
        RerunCase{"UnforcedAllGone",
                  {StopOutcome::stopped, StopOutcome::alreadyStopped, StopOutcome::stopped},
                  false,
                  {0, 1, 2}}),
    [](const ::testing::TestParamInfo<RerunCase> &info) { return std::string(info.param.name); });

TEST_F(StopActions, ForcedFirstRunCarriesOutTheWholePlan) {
    StopPlan plan = prepare(viteServer());
    // There are no results to narrow by yet, so force on a first run covers the three targets.
    store->executeStop(true);
    ASSERT_EQ(engine->executions.size(), 1u);
    EXPECT_TRUE(engine->executions[0].force);
    EXPECT_EQ(targetIds(engine->executions[0].plan.targets), targetIds(plan.targets));
}

TEST_F(StopActions, ForcedRerunMergesTheNewResultInPlanOrder) {
    Service server = viteServer();
    StopPlan plan = prepare(server);
    store->executeStop(false);
    std::vector<StopResult> first =
        resultsOf(plan, {StopOutcome::stopped, StopOutcome::stillRunning, StopOutcome::alreadyStopped});
    finish(0, first);
    EXPECT_TRUE(store->stoppedServices.empty());

    // The forced run starts at +20 and ends at +25. The server is remembered with +20, the start
    // of the run that finished the job, not the start of the first attempt.
    wallNow = Date::fromUnix(callUnix + 20);
    store->executeStop(true);
    ASSERT_EQ(engine->executions.size(), 2u);
    ASSERT_EQ(engine->executions[1].plan.targets.size(), 1u);
    wallNow = Date::fromUnix(callUnix + 25);
    StopResult forced = resultOf(plan.targets[1], StopOutcome::stopped);
    // Marks the new result, so the merged list shows that index 1 was replaced while 0 and 2 are
    // kept from the first run.
    forced.detail = "forced";
    finish(1, {forced});

    EXPECT_EQ(store->stopResults.get(), std::optional(std::vector<StopResult>{first[0], forced, first[2]}));
    EXPECT_FALSE(store->isStopping.get());
    EXPECT_EQ(store->actionMessage.get(), "\u2068Vite\u2069 has left the building.");
    ASSERT_EQ(store->stoppedServices.size(), 1u);
    EXPECT_EQ(store->stoppedServices[0].identity, server.root.id);
    EXPECT_EQ(store->stoppedServices[0].date, Date::fromUnix(callUnix + 20));
}

TEST_F(StopActions, ForcedRerunStillRunningKeepsWaitingForTheRest) {
    StopPlan plan = prepare(viteServer());
    store->executeStop(false);
    finish(0, resultsOf(plan, {StopOutcome::stillRunning, StopOutcome::stillRunning, StopOutcome::stopped}));

    store->executeStop(true);
    ASSERT_EQ(engine->executions.size(), 2u);
    // The run was given targets 0 and 1 but reports only 0. Target 1 keeps its stillRunning from
    // the first run, so the server does not count as gone yet.
    finish(1, {resultOf(plan.targets[0], StopOutcome::stopped)});
    EXPECT_EQ(outcomesOf(store->stopResults.get().value_or(std::vector<StopResult>{})),
              (std::vector<StopOutcome>{StopOutcome::stopped, StopOutcome::stillRunning, StopOutcome::stopped}));
    EXPECT_TRUE(store->stoppedServices.empty());

    // Only the one still left goes to the next forced run.
    store->executeStop(true);
    ASSERT_EQ(engine->executions.size(), 3u);
    EXPECT_EQ(targetIds(engine->executions[2].plan.targets), (std::vector<std::string>{plan.targets[1].id()}));
}

TEST_F(StopActions, UnforcedRerunAfterAllGoneRemembersTheServerAgain) {
    Service server = viteServer();
    StopPlan plan = prepare(server);
    store->executeStop(false);
    finish(0, resultsOf(plan, {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stopped}));
    // Cleared so that the farewell checked below must come from the second run.
    store->setActionMessage(std::nullopt);

    wallNow = Date::fromUnix(callUnix + 30);
    store->executeStop(false);
    ASSERT_EQ(engine->executions.size(), 2u);
    EXPECT_EQ(targetIds(engine->executions[1].plan.targets), targetIds(plan.targets));
    std::vector<StopResult> again =
        resultsOf(plan, {StopOutcome::alreadyStopped, StopOutcome::alreadyStopped, StopOutcome::alreadyStopped});
    finish(1, again);

    EXPECT_EQ(store->stopResults.get(), std::optional(again));
    EXPECT_EQ(store->actionMessage.get(), "\u2068Vite\u2069 has left the building.");
    // A single stop does not look for an earlier entry, unlike the crediting of a batch: the same
    // root is listed twice, with the start of each run as its date.
    ASSERT_EQ(store->stoppedServices.size(), 2u);
    EXPECT_EQ(store->stoppedServices[0].identity, server.root.id);
    EXPECT_EQ(store->stoppedServices[1].identity, server.root.id);
    EXPECT_EQ(store->stoppedServices[0].date, Date::fromUnix(callUnix));
    EXPECT_EQ(store->stoppedServices[1].date, Date::fromUnix(callUnix + 30));
}

TEST_F(StopActions, PreparingAgainStartsTheResultsOver) {
    StopPlan plan = prepare(viteServer());
    store->executeStop(false);
    finish(0, resultsOf(plan, {StopOutcome::stopped, StopOutcome::stillRunning, StopOutcome::stopped}));

    // The new plan is for the same processes. Had the old results survived, the forced run would
    // take only target 1; it takes the three targets instead.
    StopPlan fresh = prepare(viteServer());
    store->executeStop(true);
    ASSERT_EQ(engine->executions.size(), 2u);
    EXPECT_EQ(engine->executions[1].plan.id, fresh.id);
    EXPECT_EQ(engine->executions[1].plan.targets.size(), 3u);
}

TEST_F(StopActions, ResultsAfterTheStoreIsGoneAreDropped) {
    StopPlan plan = prepare(viteServer());
    store->executeStop(false);
    ASSERT_EQ(engine->executions.size(), 1u);
    // Moved out so that the callback outlives the store. Running it afterwards must not touch what
    // was destroyed, and there is no state left to compare.
    auto done = std::move(engine->executions[0].done);
    store.reset();
    done(resultsOf(plan, {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stopped}));
}

// Crediting a batch stop ------------------------------------------------------------

class StopActionsCredit : public StopActions {
protected:
    StopActionsCredit() {
        // Both servers have to be in the snapshot before the plans are made from it. vite and node
        // are already built here, since members are initialised before this body runs.
        store->setSnapshot(snapshotWith({vite, node}));
        vitePlan = StopPlanner::make(vite, store->snapshot.get(), getuid(), getpid());
        nodePlan = StopPlanner::make(node, store->snapshot.get(), getuid(), getpid());
        store->setBatchServices(
            std::vector<CaldrixStore::BatchService>{{vitePlan, vite, false}, {nodePlan, node, true}});
    }

    // Root identities in the order the servers were remembered, so comparisons check the order as
    // well.
    std::vector<ProcessIdentity> remembered() const {
        std::vector<ProcessIdentity> identities;
        for (const StoppedService &stopped : store->stoppedServices)
            identities.push_back(stopped.identity);
        return identities;
    }

    Service vite = viteServer();
    Service node = nodeServer();
    StopPlan vitePlan;
    StopPlan nodePlan;
};

TEST_F(StopActionsCredit, EmptyBatchRemembersNothing) {
    // The results below are complete for vite, but credit goes by the listed batch; with nothing
    // listed there is no server to match them to.
    store->setBatchServices(std::vector<CaldrixStore::BatchService>{});
    store->creditBatchServices(resultsOf(vitePlan, {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stopped}));
    EXPECT_TRUE(store->stoppedServices.empty());
}

TEST_F(StopActionsCredit, RemembersEachServerBroughtDownFromTheGivenStart) {
    // A batch runs its processes in its own order, mixed across servers.
    std::vector<StopResult> results{
        resultOf(nodePlan.targets[0], StopOutcome::stopped), resultOf(vitePlan.targets[2], StopOutcome::alreadyStopped),
        resultOf(vitePlan.targets[0], StopOutcome::stopped), resultOf(vitePlan.targets[1], StopOutcome::stopped)};
    // Twelve seconds before the clock's time, so the dates below can only come from this argument.
    store->creditBatchServices(results, Date::fromUnix(callUnix - 12));

    ASSERT_EQ(store->stoppedServices.size(), 2u);
    // vite comes first although node's result was reported first: the order is that of the batch
    // list.
    const StoppedService &first = store->stoppedServices[0];
    EXPECT_EQ(first.name, "Vite");
    EXPECT_EQ(first.project, std::optional<std::string>("/work/app"));
    EXPECT_EQ(first.cwd, std::optional<std::string>("/work/app/web"));
    EXPECT_EQ(first.identity, vite.root.id);
    EXPECT_EQ(first.date, Date::fromUnix(callUnix - 12));
    const StoppedService &second = store->stoppedServices[1];
    EXPECT_EQ(second.name, "node server");
    EXPECT_EQ(second.project, std::optional<std::string>("/work/site"));
    EXPECT_EQ(second.identity, node.root.id);
    EXPECT_EQ(second.date, Date::fromUnix(callUnix - 12));
}

TEST_F(StopActionsCredit, WithoutAStartTheServerIsRememberedNow) {
    wallNow = Date::fromUnix(callUnix + 3);
    // vite is in the batch too but has no results here, so it is not remembered. With no start
    // given, the date is the clock's, callUnix + 3.
    store->creditBatchServices({resultOf(nodePlan.targets[0], StopOutcome::stopped)});
    ASSERT_EQ(store->stoppedServices.size(), 1u);
    EXPECT_EQ(store->stoppedServices[0].date, Date::fromUnix(callUnix + 3));
}

struct CreditCase {
    const char *name;
    // The vite server's results; the node server always stops.
    std::vector<StopOutcome> viteOutcomes;
    bool duplicateFirst; // the vite root reported twice
    bool viteCredited;
};

class StopActionsCreditEntry : public StopActionsCredit, public ::testing::WithParamInterface<CreditCase> {};

TEST_P(StopActionsCreditEntry, CreditsOnlyServersWhollyGone) {
    const CreditCase &credit = GetParam();
    std::vector<StopResult> results = resultsOf(vitePlan, credit.viteOutcomes);
    if (credit.duplicateFirst)
        results.push_back(results.front());
    // node goes down in each case and must be credited whatever happened to vite, which shows that
    // the servers of a batch are judged separately.
    results.push_back(resultOf(nodePlan.targets[0], StopOutcome::alreadyStopped));
    store->creditBatchServices(results, Date::fromUnix(callUnix));

    std::vector<ProcessIdentity> expected;
    if (credit.viteCredited)
        expected.push_back(vite.root.id);
    expected.push_back(node.root.id);
    EXPECT_EQ(remembered(), expected);
}

// vite has three processes and is credited when each has exactly one result and that result is
// stopped or alreadyStopped. OneMissing has two results, too few; ReportedTwice has four, all of
// them good, and is not credited either.
INSTANTIATE_TEST_SUITE_P(
    Batch, StopActionsCreditEntry,
    ::testing::Values(
        CreditCase{"AllGone", {StopOutcome::stopped, StopOutcome::alreadyStopped, StopOutcome::stopped}, false, true},
        CreditCase{"OneMissing", {StopOutcome::stopped, StopOutcome::stopped}, false, false},
        CreditCase{"NoneReported", {}, false, false},
        CreditCase{"ReportedTwice", {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stopped}, true, false},
        CreditCase{"OneDenied", {StopOutcome::stopped, StopOutcome::denied, StopOutcome::stopped}, false, false},
        CreditCase{
            "OneStillRunning", {StopOutcome::stillRunning, StopOutcome::stopped, StopOutcome::stopped}, false, false},
        CreditCase{"OneIdentityChanged",
                   {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::identityChanged},
                   false,
                   false},
        CreditCase{"OneFailed", {StopOutcome::stopped, StopOutcome::failed, StopOutcome::stopped}, false, false}),
    [](const ::testing::TestParamInfo<CreditCase> &info) { return std::string(info.param.name); });

TEST_F(StopActionsCredit, ServerAlreadyRememberedIsNotRememberedTwice) {
    // Planted as if stopped a minute earlier; the batch must keep this entry with its date and not
    // add another.
    store->rememberStoppedService(StoppedService::of(vite, Date::fromUnix(callUnix - 60)));
    // Same pid, another start: a different process.
    ProcessIdentity reused = node.root.id;
    reused.start += 1;
    store->rememberStoppedService(
        StoppedService{"node server", "/work/site", "/work/site", reused, Date::fromUnix(callUnix - 60)});

    std::vector<StopResult> results =
        resultsOf(vitePlan, {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stopped});
    results.push_back(resultOf(nodePlan.targets[0], StopOutcome::stopped));
    store->creditBatchServices(results, Date::fromUnix(callUnix));

    // vite from before, then the other process with node's pid, then node itself, which is added
    // because its start, and so its identity, differs.
    EXPECT_EQ(remembered(), (std::vector<ProcessIdentity>{vite.root.id, reused, node.root.id}));
    EXPECT_EQ(store->stoppedServices[0].date, Date::fromUnix(callUnix - 60));

    // A second credit of the same batch adds nothing.
    store->creditBatchServices(results, Date::fromUnix(callUnix + 1));
    EXPECT_EQ(store->stoppedServices.size(), 3u);
}

TEST_F(StopActionsCredit, ABatchAndItsForcedRetryCreditEachServerOnce) {
    // The first run brings vite down and leaves node running; the retry
    // reports the whole batch again, vite's processes among them.
    std::vector<StopResult> first =
        resultsOf(vitePlan, {StopOutcome::stopped, StopOutcome::stopped, StopOutcome::stopped});
    first.push_back(resultOf(nodePlan.targets[0], StopOutcome::stillRunning));
    store->creditBatchServices(first, Date::fromUnix(callUnix));
    std::vector<StopResult> retried = first;
    // Only node's result differs in the retry. vite was credited by the first call, so its
    // repeated results add nothing, and the total is two stops.
    retried.back() = resultOf(nodePlan.targets[0], StopOutcome::stopped);
    store->creditBatchServices(retried, Date::fromUnix(callUnix));

    using Credits = std::pair<std::vector<std::string>, std::int64_t>;
    EXPECT_EQ(creditsOf(*store), (Credits{{vite.root.id.id(), node.root.id.id()}, 2}));
}

TEST_F(StopActionsCredit, OneServerListedTwiceIsRememberedOnce) {
    // One plan under two batch entries, both matched by the same single result. The server is
    // remembered for one of them and must not be added again for the other.
    store->setBatchServices(std::vector<CaldrixStore::BatchService>{{nodePlan, node, false}, {nodePlan, node, true}});
    store->creditBatchServices({resultOf(nodePlan.targets[0], StopOutcome::stopped)}, Date::fromUnix(callUnix));
    EXPECT_EQ(remembered(), std::vector<ProcessIdentity>{node.root.id});
}

} // namespace
} // namespace caldrix
