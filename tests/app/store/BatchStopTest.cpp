/*
 * Exercises how a CaldrixStore picks rows that can be stopped together, turns them into a reviewed
 * plan and runs it over fake engine, application and clock services. The helpers build identities,
 * processes, services and snapshots that agree with each other, and the fixture feeds those
 * snapshots to the store. The run tests follow one path: prepare a plan, execute it, resume the
 * held pauses by hand, answer the engine, then finish the record. That order matters, because the
 * store counts as stopping until the record's completion has been called. Nothing sleeps or
 * signals a real process; time moves when a test moves it.
 */
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "CaseNamePrint.h"
#include "core/base/WallClock.h"
#include "FixtureTree.h"
#include "platform/UserDefaults.h"
#include "SampleBuilder.h"
#include "StoreFakes.h"

#include <algorithm>
#include <cctype>
#include <concepts>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

using testing::DevServerBuilder;

// Every identity from identityOf carries this same boot value, so two fake identities differ just
// in pid and in the start time derived from it.
constexpr std::uint64_t batchBoot = 1'699'990'000;
// The wall clock starts here. Snapshots are dated one second earlier and fake processes start
// about an hour earlier, so both lie in the past when a run begins.
constexpr double batchCallUnix = 1'700'000'000;

// The tests compare these texts whole, down to the typographic apostrophe U+2019. A plain ' here,
// or a reworded sentence in the store, makes the matching rows fail.
const std::string systemText = "System process. The system needs it, so it can\u2019t be stopped here.";
const std::string ownText = "This is Caldrix. To quit it, use Quit in the app menu.";
const std::string otherUserText = "This process belongs to another user. It can\u2019t be stopped from your account.";
const std::string protectedServersText =
    "This project\u2019s servers belong to protected processes. Stop them from the app that started them.";
const std::string noServersText = "No running servers to stop in this project. Editors and AI agents stay open.";
const std::string agentText = "This is an AI agent coordinating your work. Stop it from its own app or terminal.";
const std::string separatelyText =
    "This process can\u2019t be stopped separately here. Quit the app or terminal that started it.";
// One text covers each way a plan can fail in these tests: a vanished process, an empty request
// list and a snapshot that carries an error.
const std::string planFailedText = "Some selected items changed or can\u2019t be stopped. Clear the selection and "
                                   "review them again. Nothing was stopped.";
// This detail goes with a quit request that was turned down, even when the application turns out
// to be gone already. The next one goes with a request that was accepted but had no effect before
// the deadline.
const std::string refusedText = "The app did not accept the request. Check its windows.";
const std::string stillOpenText = "Check the app for a save or confirmation dialog.";

std::uint32_t ownUid() {
    return static_cast<std::uint32_t>(getuid());
}
std::int32_t ownPid() {
    return static_cast<std::int32_t>(getpid());
}
// Fake pids kept clear of this program's own.
std::int32_t batchPidAt(int offset) {
    // With an own pid of 5000, offset 50 gives 5150. Offsets used in one snapshot must not
    // collide, and a server takes two of them, its offset and the one after.
    return ownPid() + 100 + offset;
}

// The start time is in microseconds with the pid added on top: pid 5150 starts at
// 1'699'996'400'005'150. The same pid thus gives the same identity wherever it is built, which
// lets expected requests be written without keeping the original sample, while two pids never
// share a start.
ProcessIdentity identityOf(std::int32_t pid) {
    return ProcessIdentity{
        batchBoot, pid, static_cast<std::uint64_t>(batchCallUnix - 3600) * 1'000'000 + static_cast<std::uint64_t>(pid)};
}

// The defaults describe an ordinary process of the current user whose parent is pid 1. Tests then
// change single fields, so the changed field is what decides the result.
ProcessSample::Fields fieldsOf(std::int32_t pid, std::string name, std::vector<std::string> arguments = {},
                               std::int32_t parent = 1) {
    ProcessSample::Fields fields;
    fields.id = identityOf(pid);
    fields.parentPID = parent;
    fields.uid = ownUid();
    fields.name = name;
    fields.executable = "/usr/bin/" + name;
    // Empty arguments are replaced by the name alone, so the argument list has at least one entry.
    fields.arguments = arguments.empty() ? std::vector<std::string>{name} : std::move(arguments);
    return fields;
}

Project projectAt(const std::string &root) {
    return Project(root, std::nullopt, "app", "Local project");
}

// A development process of the project at root: stoppable.
ProcessSample::Fields developmentProcess(std::int32_t pid, const std::string &root = "/work/app",
                                         std::int32_t parent = 1) {
    // The working directory and the project are set to the same root, so the two cannot disagree
    // about where the process belongs.
    ProcessSample::Fields fields = fieldsOf(pid, "node", {"node", "server.js"}, parent);
    fields.cwd = root;
    fields.project = projectAt(root);
    return fields;
}

// A server of the project at root: a listening root and a worker below it.
Service serverAt(int offset, const std::string &root = "/work/app",
                 std::function<void(ProcessSample::Fields &)> adjustRoot = {}) {
    // serverAt(10) gives a root at pid offset 110 from this program that listens on port 3010, and
    // a worker at offset 111 whose parent is that root.
    DevServerBuilder server(developmentProcess(batchPidAt(offset), root));
    // The adjustment runs before the worker is added, so the worker's parent pid is read from the
    // adjusted root. The worker itself keeps the current user's uid, so a protected server here is
    // protected by its root alone.
    server.listening({3000 + offset});
    if (adjustRoot)
        adjustRoot(server.root());
    return server.child(developmentProcess(batchPidAt(offset + 1), root, server.root().id.pid));
}

// The start comes from identityOf, so the descriptor agrees with the process that
// applicationProcess builds and with the presence that runningApplication registers for the same
// pid.
ApplicationDescriptor descriptorOf(std::int32_t pid, const std::string &name) {
    return ApplicationDescriptor{"/opt/" + name, name, name, pid, identityOf(pid).start};
}

// An application's main process, carrying its descriptor as the pass matched it.
ProcessSample applicationProcess(const ApplicationDescriptor &application) {
    ProcessSample::Fields fields = fieldsOf(application.pid, application.name);
    // The executable lies under the install root, for example /opt/Editor/Editor, instead of the
    // /usr/bin path that fieldsOf filled in.
    fields.executable = application.bundlePath + "/" + application.name;
    fields.application = application;
    return ProcessSample(fields);
}

// What a test wants in a snapshot. Members of the services must not be repeated under processes,
// because snapshotOf appends them itself.
struct Shown {
    std::vector<ProcessSample> processes = {};
    std::vector<Service> services = {};
    std::vector<Finding> findings = {};
    std::optional<std::string> error = std::nullopt;
};

MonitorSnapshot snapshotOf(Shown shown) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(batchCallUnix - 1);
    fields.logicalCores = 8;
    fields.processes = std::move(shown.processes);
    // The members are copied into the process list while shown.services still holds them; the move
    // of the services below has to come after this loop.
    for (const Service &service : shown.services)
        fields.processes.insert(fields.processes.end(), service.members.begin(), service.members.end());
    fields.services = std::move(shown.services);
    fields.findings = std::move(shown.findings);
    fields.error = std::move(shown.error);
    return MonitorSnapshot(std::move(fields));
}

ApplicationGroup groupOf(GroupKind kind, std::vector<ProcessSample> processes,
                         std::optional<ApplicationDescriptor> application = std::nullopt,
                         std::optional<Project> project = std::nullopt) {
    ApplicationGroup group;
    group.kind = kind;
    group.processes = std::move(processes);
    group.application = std::move(application);
    group.project = std::move(project);
    // An application decides the id first, then a project, then the first process, giving for
    // example app:/opt/Editor or project:/work/app. The tests look at group.processes, not the
    // parameter, because the parameter has been moved from by now.
    if (group.application)
        group.id = "app:" + group.application->bundlePath;
    else if (group.project)
        group.id = "project:" + group.project->root;
    else
        group.id = "process:" + (group.processes.empty() ? std::string("none") : group.processes.front().id.id());
    return group;
}

// A live store over the recording engine, a fake running-application port,
// and clocks the test moves: the monotonic one through the pauses, the wall
// clock on its own.
class BatchStopStore : public ::testing::Test, protected ActionStoreHarness {
protected:
    // The store is made in the constructor body, after the members below are initialised, because
    // the lambdas installed by makeStore write to and read from them through this.
    BatchStopStore() : ActionStoreHarness(noStore), clock([this] { return wallNow; }) {
        store = makeStore(std::nullopt);
    }

    // Hides the harness's function of the same name and adds the test's clock and pause recorder
    // to its services. A snapshot passed in makes a preview store; nullopt makes a live one.
    std::unique_ptr<CaldrixStore> makeStore(std::optional<MonitorSnapshot> preview) {
        StoreServices services = this->services();
        services.monotonic = [this] { return monotonicNow; };
        // The callback is kept, not run, so a wait advances just when a test calls resumeAt. There
        // is one slot: a second pause asked for before the first is resumed would replace it.
        services.after = [this](double seconds, std::function<void()> next) {
            pauses.push_back(seconds);
            pending = std::move(next);
        };
        auto made = ActionStoreHarness::makeStore(std::move(preview), std::move(services));
        // Notes how many quit requests had gone out at the moment the engine was asked to execute,
        // which is how a test can prove the order of the two.
        engine->onExecute = [this] { terminatesAtExecute = requestsSent(); };
        return made;
    }

    // An application the port finds running as reviewed, with a handle of its own.
    std::shared_ptr<Handle> runningApplication(const ApplicationDescriptor &application) {
        // State, start and uid all match what the plan reviewed. The outcome table later spoils
        // one of them at a time to see which change the store notices.
        running->presences[application.pid] = {ProcessPresence::State::running, identityOf(application.pid).start,
                                               ownUid()};
        running->bundles[application.pid] = application.bundlePath;
        auto handle = std::make_shared<Handle>();
        running->handles[application.pid] = handle;
        return handle;
    }

    // Adds polite and forced requests over all registered handles, so zero means that no
    // application was asked in either way.
    int requestsSent() const {
        int sent = 0;
        for (const auto &[pid, handle] : running->handles)
            sent += handle->terminates + handle->forceTerminates;
        return sent;
    }

    void show(Shown shown) { store->setSnapshot(snapshotOf(std::move(shown))); }

    // A failed assertion leaves just this helper, not the calling test. The store's message is
    // printed with it, since that tells why no plan came about.
    void prepare(const std::vector<BatchStopRequest> &requests) {
        store->prepareBatchStop(requests);
        ASSERT_TRUE(store->batchStopPlan.get().has_value()) << store->actionMessage.get().value_or("");
    }

    // Ends the pending pause with the monotonic clock at the given time.
    void resumeAt(double monotonic) {
        ASSERT_TRUE(pending) << "no pause pending";
        monotonicNow = monotonic;
        // The slot is emptied before the callback runs, because the callback may ask for the next
        // pause and fill it again; clearing it afterwards would lose that pause. The explicit
        // nullptr is needed since a moved-from std::function has no specified state, and loops
        // here test pending.
        auto next = std::move(pending);
        pending = nullptr;
        next();
    }

    // Answers the engine's held execution, as it would on the main thread.
    void finishExecution(std::vector<StopResult> results) {
        // Exactly one execution must be on record, so a test that runs the store twice has to
        // clear the list in between.
        ASSERT_EQ(engine->executions.size(), 1u);
        auto done = std::move(engine->executions.back().done);
        ASSERT_TRUE(done);
        // Emptying the stored completion makes a second answer to the same execution fail at the
        // assertion above instead of calling it twice.
        engine->executions.back().done = nullptr;
        done(std::move(results));
    }

    // Completes the newest record. Until this is called the run is not over and isBatchStopping
    // stays true, which would block a following run.
    void finishRecord() {
        ASSERT_FALSE(engine->recordDone.empty());
        auto done = std::move(engine->recordDone.back());
        ASSERT_TRUE(done) << "the record was posted without a completion";
        engine->recordDone.back() = nullptr;
        done();
    }

    Date wallNow = Date::fromUnix(batchCallUnix);
    // Declared after wallNow so that the date its lambda returns is initialised first. It reads
    // the member on each call, so assigning wallNow moves the clock at once.
    WallClock::Override clock;
    // Moved by resumeAt independently of wallNow. Steps of 0.25 are exact in binary, so sums such
    // as 1000 + 40 * 0.25 can be compared with equality.
    double monotonicNow = 1000;
    std::vector<double> pauses;
    std::function<void()> pending;
    // Stays -1 while the engine has not been asked to execute, which keeps that apart from being
    // asked after zero quit requests.
    int terminatesAtExecute = -1;
};

// Eligibility ---------------------------------------------------------------------

struct GroupCase {
    // One row of the eligibility table. The snapshot, the group and the expected requests are
    // functions, so each test builds its own objects when it runs.
    const char *name;
    std::function<Shown()> shown;
    std::function<ApplicationGroup()> group;
    std::function<std::vector<BatchStopRequest>()> requests;
    std::string reason; // checked only where the row has no requests
};

// Shared by the group table, the candidates test and the run tests, so the fakes keyed by
// editor.pid and the requests built from it refer to the same process.
ApplicationDescriptor editor = descriptorOf(batchPidAt(50), "Editor");

// Any uid other than the current one will do, so the next number is used; no such account needs to
// exist.
ProcessSample otherUsers(ProcessSample::Fields fields) {
    fields.uid = ownUid() + 1;
    return ProcessSample(fields);
}

const std::vector<GroupCase> &groupCases() {
    static const std::vector<GroupCase> cases = {
        {"a system group", [] { return Shown{}; },
         [] {
             ProcessSample::Fields daemon = fieldsOf(batchPidAt(1), "systemd-journald");
             daemon.isSystem = true;
             return groupOf(GroupKind::system, {ProcessSample(daemon)});
         },
         [] { return std::vector<BatchStopRequest>{}; }, systemText},
        {"this program's own application", [] { return Shown{}; },
         [] {
             // The descriptor carries this program's real pid, which is what marks the row as its
             // own.
             ApplicationDescriptor own = descriptorOf(ownPid(), "Caldrix");
             return groupOf(GroupKind::application, {applicationProcess(own)}, own);
         },
         [] { return std::vector<BatchStopRequest>{}; }, ownText},
        {"an application whose main process is another user's", [] { return Shown{}; },
         [] {
             // Built by hand because applicationProcess returns a finished sample, and the uid has
             // to change while the fields are still open.
             ProcessSample::Fields fields = fieldsOf(editor.pid, "Editor");
             fields.application = editor;
             return groupOf(GroupKind::application, {otherUsers(fields)}, editor);
         },
         [] { return std::vector<BatchStopRequest>{}; }, otherUserText},
        {"an application with no process of its pid", [] { return Shown{}; },
         [] {
             // The helper carries the editor's descriptor but sits at offset 51, while the
             // descriptor names the pid at offset 50. The row therefore has no main process to
             // ask.
             ProcessSample::Fields helper = fieldsOf(batchPidAt(51), "editor-helper");
             helper.application = editor;
             return groupOf(GroupKind::application, {ProcessSample(helper)}, editor);
         },
         // On the application's own row, "from the Apps list" would point at itself.
         [] { return std::vector<BatchStopRequest>{}; }, separatelyText},
        {"an application row whose process is another application's", [] { return Shown{}; },
         [] {
             // The row is the editor's, yet its process belongs to Viewer. The expected text names
             // Viewer, so the reason must come from the process and not from the row.
             ProcessSample::Fields helper = fieldsOf(batchPidAt(52), "viewer-helper");
             helper.application = descriptorOf(batchPidAt(53), "Viewer");
             return groupOf(GroupKind::application, {ProcessSample(helper)}, editor);
         },
         [] { return std::vector<BatchStopRequest>{}; },
         "Part of Viewer. Quit the app from the Apps list instead of stopping this process separately."},
        {"a running application", [] { return Shown{}; },
         [] {
             // The helper is listed first on purpose: the main process has to be found by its pid,
             // not by its position, and the request must hold the editor's identity.
             ProcessSample::Fields helper = fieldsOf(batchPidAt(51), "editor-helper");
             return groupOf(GroupKind::application, {ProcessSample(helper), applicationProcess(editor)}, editor);
         },
         [] { return std::vector<BatchStopRequest>{BatchStopRequest::application(editor, identityOf(editor.pid))}; },
         ""},
        {"one stoppable unassigned process", [] { return Shown{}; },
         [] { return groupOf(GroupKind::unassigned, {ProcessSample(developmentProcess(batchPidAt(60)))}); },
         [] { return std::vector<BatchStopRequest>{BatchStopRequest::process(identityOf(batchPidAt(60)))}; }, ""},
        {"two unassigned processes", [] { return Shown{}; },
         [] {
             // Either process alone would give a request, as the row above shows. With two there
             // is none, rather than a request for the first or for both.
             return groupOf(GroupKind::unassigned, {ProcessSample(developmentProcess(batchPidAt(60))),
                                                    ProcessSample(developmentProcess(batchPidAt(61)))});
         },
         [] { return std::vector<BatchStopRequest>{}; }, separatelyText},
        {"a project with one protected server of two",
         [] {
             // Of three servers, offset 0 has a root owned by another user and offset 20 belongs
             // to another project, which leaves the root at offset 10. The group lists no
             // processes, so the request has to come from the snapshot's services.
             return Shown{{},
                          {serverAt(0, "/work/app", [](ProcessSample::Fields &root) { root.uid = ownUid() + 1; }),
                           serverAt(10), serverAt(20, "/work/other")}};
         },
         [] { return groupOf(GroupKind::project, {}, std::nullopt, projectAt("/work/app")); },
         [] { return std::vector<BatchStopRequest>{BatchStopRequest::process(identityOf(batchPidAt(10)))}; }, ""},
        {"a project whose servers are all protected",
         [] {
             // The two servers are protected for different reasons, a foreign uid and the system
             // flag, and both must count for the reason about protected servers.
             return Shown{{},
                          {serverAt(0, "/work/app", [](ProcessSample::Fields &root) { root.uid = ownUid() + 1; }),
                           serverAt(10, "/work/app", [](ProcessSample::Fields &root) { root.isSystem = true; })}};
         },
         [] { return groupOf(GroupKind::project, {}, std::nullopt, projectAt("/work/app")); },
         [] { return std::vector<BatchStopRequest>{}; }, protectedServersText},
        {"a project without servers",
         [] {
             return Shown{{}, {serverAt(20, "/work/other")}};
         },
         [] {
             // The group does hold a process that could be stopped, but it is no server of this
             // project, so it yields neither a request nor the text about protected servers.
             return groupOf(GroupKind::project, {ProcessSample(developmentProcess(batchPidAt(70)))}, std::nullopt,
                            projectAt("/work/app"));
         },
         [] { return std::vector<BatchStopRequest>{}; }, noServersText},
    };
    return cases;
}

class BatchEligibilityGroups : public BatchStopStore, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(BatchEligibilityGroups, RequestsAndReason) {
    const GroupCase &c = GetParam();
    // The snapshot goes in before the questions, because the answer for a project depends on the
    // services in it.
    show(c.shown());
    ApplicationGroup group = c.group();
    std::vector<BatchStopRequest> expected = c.requests();
    EXPECT_EQ(store->batchRequests(group), expected);
    CaldrixStore::BatchCandidates candidates = store->batchCandidates(std::vector<ApplicationGroup>{group});
    if (expected.empty()) {
        EXPECT_TRUE(candidates.empty());
        EXPECT_EQ(store->stopUnavailableReason(group), c.reason);
    } else {
        // Candidates pair the group's id with the same requests that batchRequests gave; a group
        // without requests is left out instead of being listed with none.
        EXPECT_EQ(candidates, (CaldrixStore::BatchCandidates{{group.id, expected}}));
    }
}

// GoogleTest accepts just letters, digits and underscores in parameter names, so every other
// character becomes an underscore: "this program's own application" turns into
// this_program_s_own_application. Names must still differ afterwards. The cast is there because
// std::isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(, BatchEligibilityGroups, ::testing::ValuesIn(groupCases()), [](const auto &info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

TEST_F(BatchStopStore, BatchEligibilityCandidatesKeepOnlyRowsWithRequests) {
    show(Shown{});
    EXPECT_TRUE(store->batchCandidates(std::vector<ApplicationGroup>{}).empty());
    ApplicationGroup app = groupOf(GroupKind::application, {applicationProcess(editor)}, editor);
    // This row sits between two that qualify, so dropping it must leave the others in their order.
    ApplicationGroup two = groupOf(GroupKind::unassigned, {ProcessSample(developmentProcess(batchPidAt(60))),
                                                           ProcessSample(developmentProcess(batchPidAt(61)))});
    ApplicationGroup one = groupOf(GroupKind::unassigned, {ProcessSample(developmentProcess(batchPidAt(62)))});
    std::vector<GroupRef> shown{std::cref(app), std::cref(two), std::cref(one)};
    CaldrixStore::BatchCandidates expected{
        {app.id, {BatchStopRequest::application(editor, identityOf(editor.pid))}},
        {one.id, {BatchStopRequest::process(identityOf(batchPidAt(62)))}},
    };
    // Both overloads, the one taking references and the one taking groups by value, have to give
    // the same rows in the same order.
    EXPECT_EQ(store->batchCandidates(shown), expected);
    EXPECT_EQ(store->batchCandidates(std::vector<ApplicationGroup>{app, two, one}), expected);
}

struct ProcessCase {
    const char *name;
    std::function<ProcessSample()> process;
    std::string reason;
};

TEST_F(BatchStopStore, BatchEligibilityProcessReasonsFirstMatchWins) {
    // The rows follow the order in which the reasons are tested. Processes carry the current
    // user's uid unless a row changes it, so pid 1 earns the system text by its pid alone, without
    // the flag or a foreign owner.
    const ProcessCase cases[] = {
        {"its own pid beats the system test",
         [] {
             // Two reasons apply here, own pid and system flag, and the expected text shows that
             // the own pid wins.
             ProcessSample::Fields own = fieldsOf(ownPid(), "caldrix");
             own.isSystem = true;
             return ProcessSample(own);
         },
         ownText},
        {"pid 1 not marked as system", [] { return ProcessSample(fieldsOf(1, "init")); }, systemText},
        {"a system process",
         [] {
             ProcessSample::Fields daemon = fieldsOf(batchPidAt(1), "dbus-daemon");
             daemon.isSystem = true;
             return ProcessSample(daemon);
         },
         systemText},
        {"another user's", [] { return otherUsers(fieldsOf(batchPidAt(2), "node")); }, otherUserText},
        {"part of an application",
         [] {
             ProcessSample::Fields helper = fieldsOf(batchPidAt(3), "foo-helper");
             helper.application = descriptorOf(batchPidAt(4), "Foo");
             return ProcessSample(helper);
         },
         "Part of Foo. Quit the app from the Apps list instead of stopping this process separately."},
        {"an agent", [] { return ProcessSample(fieldsOf(batchPidAt(5), "claude")); }, agentText},
        {"anything else", [] { return ProcessSample(fieldsOf(batchPidAt(6), "bash")); }, separatelyText},
    };
    for (const ProcessCase &c : cases)
        EXPECT_EQ(store->stopUnavailableReason(c.process()), c.reason) << c.name;
}

// Planning ------------------------------------------------------------------------

TEST_F(BatchStopStore, BatchStopPrepareFailuresKeepTheEarlierReview) {
    Service server = serverAt(0);
    show(Shown{{}, {server}});
    prepare({BatchStopRequest::process(server.root.id)});
    // A copy, so its id can be compared after further prepare calls have had the chance to replace
    // the plan.
    BatchStopPlan earlier = *store->batchStopPlan.get();
    // Results are set by hand without a run; the point is that a failed prepare must leave them
    // alone.
    std::vector<StopResult> earlierResults{StopResult{earlier.targets().front(), StopOutcome::stillRunning, {}}};
    store->setBatchStopResults(earlierResults);
    auto earlierServices = store->batchServices.get();
    ASSERT_EQ(earlierServices.size(), 1u);

    struct Case {
        const char *name;
        Shown shown;
        std::vector<BatchStopRequest> requests;
    };
    // The last row asks for a server that is present in the snapshot, so what makes it fail is the
    // error on the snapshot and not the request.
    const Case cases[] = {
        {"a process that is gone", Shown{{}, {server}}, {BatchStopRequest::process(identityOf(batchPidAt(90)))}},
        {"no requests", Shown{{}, {server}}, {}},
        {"a failed pass",
         Shown{{}, {server}, {}, std::string("probe failed")},
         {BatchStopRequest::process(server.root.id)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show(c.shown);
        // Cleared for each row, otherwise the message left by the row before would satisfy the
        // check.
        store->setActionMessage(std::nullopt);
        store->prepareBatchStop(c.requests);
        EXPECT_EQ(store->actionMessage.get(), planFailedText);
        EXPECT_EQ(store->batchStopPlan.get()->id, earlier.id);
        EXPECT_EQ(store->batchStopResults.get(), std::optional(earlierResults));
        EXPECT_EQ(store->batchServices.get().size(), earlierServices.size());
    }
}

TEST_F(BatchStopStore, BatchStopPrepareFindsTheServersThePlanStopsWhole) {
    Service forgotten = serverAt(0);
    Service flagged = serverAt(10);
    Service partly = serverAt(20);
    // Two findings of different kinds, each on the root of its own server. Just the first kind may
    // mark a server as forgotten in the review.
    Finding stale;
    stale.id = "forgotten";
    stale.kind = FindingKind::forgotten;
    stale.targets = {forgotten.root.id};
    Finding busy;
    busy.id = "busy";
    busy.kind = FindingKind::highCPU;
    busy.targets = {flagged.root.id};
    show(Shown{{}, {forgotten, flagged, partly}, {stale, busy}});
    // An empty list still counts as results being present, unlike nullopt, so the check below can
    // see that preparing removes it.
    store->setBatchStopResults(std::vector<StopResult>{});

    // The third server only by its worker: its root stays out of the plan.
    prepare({BatchStopRequest::process(forgotten.root.id), BatchStopRequest::process(flagged.root.id),
             BatchStopRequest::process(partly.members[1].id)});

    EXPECT_FALSE(store->batchStopResults.get().has_value()) << "a new review starts without results";
    const auto &services = store->batchServices.get();
    // Three servers are touched but two are counted: naming a worker alone does not bring in its
    // server. Naming a root does bring in its worker, hence the two targets in the first entry.
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0].source.id(), forgotten.id());
    EXPECT_TRUE(services[0].forgotten);
    EXPECT_EQ(services[0].plan.targets.size(), 2u);
    EXPECT_EQ(services[1].source.id(), flagged.id());
    EXPECT_FALSE(services[1].forgotten) << "only a forgotten finding counts";
}

TEST_F(BatchStopStore, BatchStopPrepareWorksInPreviewButNotDuringAStop) {
    Service server = serverAt(0);
    store = makeStore(snapshotOf(Shown{{}, {server}}));
    prepare({BatchStopRequest::process(server.root.id)});

    // Each flag gets a fresh store without a plan. Refusing during a stop is silent, with neither
    // plan nor message, unlike a plan that fails.
    for (const char *running : {"isBatchStopping", "isStopping"}) {
        SCOPED_TRACE(running);
        store = makeStore(snapshotOf(Shown{{}, {server}}));
        if (std::string(running) == "isStopping")
            store->setIsStopping(true);
        else
            store->setIsBatchStopping(true);
        store->prepareBatchStop({BatchStopRequest::process(server.root.id)});
        EXPECT_FALSE(store->batchStopPlan.get().has_value());
        EXPECT_FALSE(store->actionMessage.get().has_value());
    }
}

// The run ---------------------------------------------------------------------------

struct OutcomeCase {
    // One row of the outcome table. The arrange function spoils the fakes between review and run,
    // and requests tells whether the store got as far as asking the application.
    const char *name;
    std::function<void(FakeRunningApplications &, Handle &)> arrange;
    StopOutcome outcome;
    std::string detail;
    int requests; // quit requests sent
};

const std::vector<OutcomeCase> &outcomeCases() {
    // The rows with 0 requests end on a check made before asking: presence, start, uid, install
    // root, or a change during the attach. The rows with 1 differ in how the application answers.
    static const std::vector<OutcomeCase> cases = {
        {"gone before the run", [](FakeRunningApplications &t, Handle &) { t.presences.erase(editor.pid); },
         StopOutcome::alreadyStopped, "", 0},
        {"identity unreadable",
         [](FakeRunningApplications &t, Handle &) { t.presences[editor.pid] = {ProcessPresence::State::refused}; },
         StopOutcome::denied, "", 0},
        {"another start time", [](FakeRunningApplications &t, Handle &) { t.presences[editor.pid].start += 1; },
         StopOutcome::identityChanged, "", 0},
        {"another user now", [](FakeRunningApplications &t, Handle &) { t.presences[editor.pid].uid = ownUid() + 1; },
         StopOutcome::identityChanged, "", 0},
        {"another install root",
         [](FakeRunningApplications &t, Handle &) { t.bundles[editor.pid] = "/opt/Editor-beta"; },
         StopOutcome::identityChanged, "", 0},
        {"no longer an application", [](FakeRunningApplications &t, Handle &) { t.bundles.erase(editor.pid); },
         StopOutcome::identityChanged, "", 0},
        {"changed just before the attach",
         [](FakeRunningApplications &t, Handle &) { t.changeOnAttach.insert(editor.pid); },
         StopOutcome::identityChanged, "", 0},
        {"exited just before the attach",
         [](FakeRunningApplications &t, Handle &) { t.vanishOnAttach.insert(editor.pid); }, StopOutcome::alreadyStopped,
         "", 0},
        {"refused and already gone",
         [](FakeRunningApplications &, Handle &handle) {
             // The request is refused, yet the application is gone. The outcome follows the actual
             // state, while the detail still tells of the refusal.
             handle.accepts = false;
             handle.terminated = true;
         },
         StopOutcome::alreadyStopped, refusedText, 1},
        {"refused and still running", [](FakeRunningApplications &, Handle &handle) { handle.accepts = false; },
         StopOutcome::stillRunning, refusedText, 1},
        {"quits within the wait", [](FakeRunningApplications &, Handle &handle) { handle.quitsOnRequest = true; },
         StopOutcome::stopped, "", 1},
        {"still open when the wait ends", [](FakeRunningApplications &, Handle &) {}, StopOutcome::stillRunning,
         stillOpenText, 1},
    };
    return cases;
}

class BatchStopRunOutcomes : public BatchStopStore, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(BatchStopRunOutcomes, OfOneApplication) {
    const OutcomeCase &c = GetParam();
    show(Shown{{applicationProcess(editor)}});
    std::shared_ptr<Handle> handle = runningApplication(editor);
    prepare({BatchStopRequest::application(editor, identityOf(editor.pid))});
    // Comes after prepare, so the plan holds the identity as reviewed and the fakes now show
    // something else. Done earlier, the change would have been part of the review.
    c.arrange(*running, *handle);

    store->executeBatchStop(false);
    // Loops until the store stops asking for pauses. Rows that settle without waiting skip it, and
    // the row that stays open runs up to the deadline.
    while (pending)
        resumeAt(monotonicNow + 0.25);
    EXPECT_TRUE(store->isBatchStopping.get()) << "until the record is in";
    finishRecord();

    EXPECT_FALSE(store->isBatchStopping.get());
    ASSERT_TRUE(store->batchStopResults.get().has_value());
    ASSERT_EQ(store->batchStopResults.get()->size(), 1u);
    const StopResult &result = store->batchStopResults.get()->front();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.detail, c.detail);
    EXPECT_EQ(result.target.identity, identityOf(editor.pid));
    EXPECT_EQ(handle->terminates, c.requests);
    EXPECT_EQ(handle->forceTerminates, 0);
    EXPECT_TRUE(engine->executions.empty()) << "applications only";
    // An application that was already gone counts as stopped in the message, just like one that
    // quit on request.
    bool gone = c.outcome == StopOutcome::stopped || c.outcome == StopOutcome::alreadyStopped;
    EXPECT_EQ(store->actionMessage.get(), std::string(gone ? "1" : "0") + " of 1 reviewed app or process stopped.");
    ASSERT_EQ(engine->records.size(), 1u);
    EXPECT_EQ(engine->records[0].title, "Quit selected items");
    EXPECT_EQ(engine->records[0].detail, store->actionMessage.get());
}

INSTANTIATE_TEST_SUITE_P(, BatchStopRunOutcomes, ::testing::ValuesIn(outcomeCases()), [](const auto &info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

// Two applications, a server of two processes and a plain process in one plan.
class BatchStopRun : public BatchStopStore {
protected:
    // Four requests become five targets, since the server adds its worker. Applications and
    // processes are mixed in the requests, yet the plan puts the applications first: editor,
    // viewer, server root, worker, plain process. Tests below index the results by that order.
    BatchStopRun() {
        show(Shown{
            {applicationProcess(editor), applicationProcess(viewer), ProcessSample(developmentProcess(batchPidAt(80)))},
            {server}});
        editorHandle = runningApplication(editor);
        viewerHandle = runningApplication(viewer);
        prepare({BatchStopRequest::application(editor, identityOf(editor.pid)),
                 BatchStopRequest::process(server.root.id),
                 BatchStopRequest::application(viewer, identityOf(viewer.pid)),
                 BatchStopRequest::process(identityOf(batchPidAt(80)))});
    }

    // Needs a plan in the store, so a test that clears the plan has to take these targets
    // beforehand.
    std::vector<StopTarget> processTargets() const { return store->batchStopPlan.get()->processPlan()->targets; }

    // Gives one result for each target, all with the same outcome and no detail; a test then
    // changes single entries.
    std::vector<StopResult> resultsFor(const std::vector<StopTarget> &targets, StopOutcome outcome) const {
        std::vector<StopResult> results;
        for (const StopTarget &target : targets)
            results.push_back(StopResult{target, outcome, {}});
        return results;
    }

    ApplicationDescriptor viewer = descriptorOf(batchPidAt(55), "Viewer");
    Service server = serverAt(30);
    std::shared_ptr<Handle> editorHandle;
    std::shared_ptr<Handle> viewerHandle;
};

TEST_F(BatchStopRun, EveryApplicationIsAskedBeforeTheEngineSignalsAndResultsFollowThePlan) {
    store->executeBatchStop(false);
    // Both applications had been asked by the time the engine was called. Reversing those steps
    // would leave 0 here.
    EXPECT_EQ(terminatesAtExecute, 2);
    ASSERT_EQ(engine->executions.size(), 1u);
    EXPECT_EQ(engine->executions[0].plan.name, "Selected processes");
    // Server root, worker and plain process; the two applications do not go to the engine.
    EXPECT_EQ(engine->executions[0].plan.targets.size(), 3u);
    EXPECT_FALSE(engine->executions[0].force);

    // Setting the handles does not tell the store anything by itself. It finds out when the next
    // pause ends and it polls again.
    editorHandle->terminated = true;
    viewerHandle->terminated = true;
    resumeAt(monotonicNow + 0.25);
    EXPECT_FALSE(pending) << "both applications ended";
    EXPECT_FALSE(store->batchStopResults.get().has_value()) << "the processes are not in yet";
    std::vector<StopResult> processes = resultsFor(processTargets(), StopOutcome::stopped);
    std::reverse(processes.begin(), processes.end()); // the order given back does not matter
    finishExecution(processes);

    // Comparing ids against the plan shows that the reversed answers were matched to their targets
    // and not simply appended.
    std::vector<std::string> order;
    for (const StopResult &result : *store->batchStopResults.get())
        order.push_back(result.target.id());
    std::vector<std::string> expected;
    for (const StopTarget &target : store->batchStopPlan.get()->targets())
        expected.push_back(target.id());
    EXPECT_EQ(order, expected);
    EXPECT_EQ(store->actionMessage.get(), "5 of 5 reviewed apps and processes stopped.");
    ASSERT_EQ(engine->records.size(), 1u) << "posted after the engine's answer";
    finishRecord();
    EXPECT_FALSE(store->isBatchStopping.get());
}

TEST_F(BatchStopRun, AnApplicationStillOpenAtTenSecondsIsStillRunningWhateverTheWallClockDoes) {
    // Kept from before the run, because the wall clock is set back later and the stopped server
    // must still carry this date.
    Date started = wallNow;
    store->executeBatchStop(false);
    // The processes are settled at once, so from here on the wait for the applications alone keeps
    // the run open.
    finishExecution(resultsFor(processTargets(), StopOutcome::stopped));
    viewerHandle->terminated = true;
    double start = monotonicNow;
    resumeAt(start + 5);
    wallNow = Date::fromUnix(batchCallUnix - 3600); // set back an hour mid-wait
    // The monotonic clock goes from 1000 to 1009.75, still short of the deadline at 1010, while
    // the wall clock says an hour less. A deadline taken from the wall clock would not end at the
    // next step.
    resumeAt(start + 9.75);
    ASSERT_TRUE(pending) << "polled again before the deadline";
    resumeAt(start + 10);
    EXPECT_FALSE(pending);
    for (double pause : pauses)
        EXPECT_EQ(pause, 0.25);

    const std::vector<StopResult> &results = *store->batchStopResults.get();
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].outcome, StopOutcome::stillRunning);
    EXPECT_EQ(results[0].detail, stillOpenText);
    EXPECT_EQ(results[1].outcome, StopOutcome::stopped);
    // Viewer and the three processes make 4; the editor stayed open.
    EXPECT_EQ(store->actionMessage.get(), "4 of 5 reviewed apps and processes stopped.");

    // The server stopped whole: remembered with the date the run began.
    ASSERT_EQ(store->stoppedServices.size(), 1u);
    EXPECT_EQ(store->stoppedServices[0].identity, server.root.id);
    // Reading the clock at the end of the run would give a date one hour before the start.
    EXPECT_EQ(store->stoppedServices[0].date, started);
}

TEST_F(BatchStopRun, AForcedRetryAsksOnlyWhatStillRunsAndKeepsTheOtherResults) {
    store->executeBatchStop(false);
    std::vector<StopTarget> processes = processTargets();
    std::vector<StopResult> first = resultsFor(processes, StopOutcome::stopped);
    first[2].outcome = StopOutcome::stillRunning; // the plain process
    finishExecution(first);
    viewerHandle->terminated = true;
    double start = monotonicNow;
    while (pending)
        resumeAt(monotonicNow + 0.25);
    // Forty pauses of 0.25 seconds make exactly 10, so the loop ended at the deadline of a polite
    // run.
    EXPECT_EQ(monotonicNow, start + 10);
    // The retry below depends on this: with the record open, the store would still count as
    // stopping and would ignore it.
    finishRecord();
    std::vector<StopResult> before = *store->batchStopResults.get();

    // Unforced again: nothing at all.
    store->setActionMessage(std::nullopt);
    // The plan already has results, so a second polite run sends nothing, sets no message and does
    // not reach the engine, although two targets still run.
    store->executeBatchStop(false);
    EXPECT_FALSE(store->isBatchStopping.get());
    EXPECT_FALSE(store->actionMessage.get().has_value());
    EXPECT_EQ(engine->executions.size(), 1u);

    // Removes the first execution so that finishExecution finds exactly one again.
    engine->executions.clear();
    // The fake ends as soon as it is asked, so the forced run should need no pause.
    editorHandle->quitsOnRequest = true;
    store->executeBatchStop(true);
    EXPECT_EQ(editorHandle->forceTerminates, 1);
    EXPECT_EQ(viewerHandle->forceTerminates, 0) << "it had stopped";
    ASSERT_EQ(engine->executions.size(), 1u);
    EXPECT_TRUE(engine->executions[0].force);
    ASSERT_EQ(engine->executions[0].plan.targets.size(), 1u);
    EXPECT_EQ(engine->executions[0].plan.targets[0].id(), processes[2].id());
    finishExecution({StopResult{processes[2], StopOutcome::stopped, {}}});
    EXPECT_FALSE(pending) << "the forced application ended at once";

    const std::vector<StopResult> &after = *store->batchStopResults.get();
    ASSERT_EQ(after.size(), 5u);
    // Viewer, server root and worker had stopped in the first run. Their results must be carried
    // over unchanged while entries 0 and 4 are replaced.
    for (std::size_t index : {1u, 2u, 3u})
        EXPECT_EQ(after[index], before[index]) << index;
    EXPECT_EQ(after[0].outcome, StopOutcome::stopped);
    EXPECT_EQ(after[4].outcome, StopOutcome::stopped);
    // The count covers the whole plan, with the carried results included, and not just the two
    // targets that were retried.
    EXPECT_EQ(store->actionMessage.get(), "5 of 5 reviewed apps and processes stopped.");
    EXPECT_EQ(engine->records.back().title, "Force quit selected items");
}

TEST_F(BatchStopRun, AForcedWaitEndsAfterThreeSeconds) {
    store->executeBatchStop(true);
    EXPECT_EQ(editorHandle->forceTerminates, 1);
    EXPECT_EQ(viewerHandle->forceTerminates, 1);
    finishExecution(resultsFor(processTargets(), StopOutcome::stopped));
    double start = monotonicNow;
    while (pending)
        resumeAt(monotonicNow + 0.25);
    // Twelve pauses of 0.25 seconds: a forced run gives up after 3 seconds, where a polite one
    // waits 10.
    EXPECT_EQ(monotonicNow, start + 3);
}

TEST_F(BatchStopRun, NothingRunsInPreviewWithoutAPlanOrDuringARun) {
    store->setIsBatchStopping(true);
    store->executeBatchStop(false);
    store->setIsBatchStopping(false);
    // Copied before clearing, since the preview store below needs a valid plan. Otherwise a
    // missing plan, not preview, could be what stops the run there.
    std::optional<BatchStopPlan> plan = store->batchStopPlan.get();
    store->setBatchStopPlan(std::nullopt);
    store->executeBatchStop(false);
    EXPECT_EQ(requestsSent(), 0);
    EXPECT_TRUE(engine->executions.empty());

    // The new store gets the old one's snapshot as its preview. Even a forced run with a plan must
    // reach neither the applications nor the engine.
    store = makeStore(store->snapshot.get());
    store->setBatchStopPlan(plan);
    store->executeBatchStop(true);
    EXPECT_EQ(requestsSent(), 0);
    EXPECT_TRUE(engine->executions.empty());
    EXPECT_FALSE(store->isBatchStopping.get());
}

TEST_F(BatchStopRun, AClearedPlanDoesNotStopTheRun) {
    // Taken now because processTargets reads the plan, which is cleared two lines further down.
    std::vector<StopTarget> processes = processTargets();
    store->executeBatchStop(false);
    store->setBatchStopPlan(std::nullopt); // the sheet closed
    store->prepareBatchStop({BatchStopRequest::process(server.root.id)});
    EXPECT_FALSE(store->batchStopPlan.get().has_value()) << "no new review during a run";
    editorHandle->terminated = true;
    viewerHandle->terminated = true;
    resumeAt(monotonicNow + 0.25);
    finishExecution(resultsFor(processes, StopOutcome::stopped));
    // The run works from what it took at the start, so all five results arrive although the store
    // has no plan any more.
    EXPECT_EQ(store->batchStopResults.get()->size(), 5u);
    EXPECT_EQ(store->actionMessage.get(), "5 of 5 reviewed apps and processes stopped.");
    finishRecord();
    EXPECT_FALSE(store->isBatchStopping.get());
}

TEST_F(BatchStopRun, ProcessesOnlyDoNotWait) {
    // Replaces the fixture's plan with the server alone, which leaves no application to ask or
    // wait for.
    prepare({BatchStopRequest::process(server.root.id)});
    store->executeBatchStop(false);
    EXPECT_FALSE(pending);
    EXPECT_EQ(requestsSent(), 0);
    finishExecution(resultsFor(processTargets(), StopOutcome::alreadyStopped));
    // The two are root and worker, and having been stopped already counts towards the total.
    EXPECT_EQ(store->actionMessage.get(), "2 of 2 reviewed apps and processes stopped.");
}

TEST_F(BatchStopRun, AStoreGoneMidWaitEndsTheRunQuietly) {
    store->executeBatchStop(false);
    // Taken out so that the completion can be called after the store is destroyed, as an engine
    // answering late would do.
    auto done = std::move(engine->executions[0].done);
    store.reset();
    done({});
    // A pause may still be pending from the vanished store. Its callback is run too, and it must
    // neither touch the store nor ask for another pause.
    if (pending) {
        auto next = std::move(pending);
        pending = nullptr;
        next();
    }
    EXPECT_FALSE(pending);
}

} // namespace
} // namespace caldrix
