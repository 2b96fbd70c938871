/*
 * Runs stop plans through a MonitorEngine and checks which signals go out, how each target's
 * outcome is decided, when the stop completes and what it leaves in the action history. The engine
 * sits on fake probes, a manual clock and a manual executor, so work moves on when a test drains
 * the queue or advances the clock. A test prepares the probes, calls start(), which also covers
 * the first poll, then advances in 0.25 s poll steps and reads the results. Probes keep their
 * answers between polls, so a process exits when the test removes or changes its entry.
 */
#include "engine/MonitorEngine.h"
#include "EngineTestFiles.h"
#include "FakeProbes.h"
#include "FixtureTree.h"
#include "ManualExecutor.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using caldrix::Date;
using caldrix::EngineSeams;
using caldrix::HistoryRecord;
using caldrix::MonitorEngine;
using caldrix::MonitorSnapshot;
using caldrix::ProcessIdentity;
using caldrix::SessionArchive;
using caldrix::StopOutcome;
using caldrix::StopPlan;
using caldrix::StopResult;
using caldrix::StopTarget;
using caldrix::Thermal;
using caldrix::Uuid;
using caldrix::testing::FakeProbes;
using caldrix::testing::ManualClock;
using caldrix::testing::ManualExecutor;

// elapsed() subtracts this from the clock, so it must equal the clock's starting value or every
// time limit checked below shifts.
constexpr double startMonotonic = 1000; // ManualClock's default

// The boot defaults to the current one, so a test passes it explicitly when it wants an identity
// from another boot. The start value together with the pid and boot forms the identity that the
// polls compare.
StopTarget target(std::int32_t pid, std::uint64_t start, const std::string &name = "node",
                  std::uint64_t boot = thisBoot) {
    return StopTarget{ProcessIdentity{boot, pid, start}, 1000, name};
}

StopPlan plan(std::vector<StopTarget> targets, const std::string &name = "api") {
    StopPlan made{Uuid::random(), name, std::nullopt, {}, std::move(targets), {}, {}, std::nullopt};
    if (!made.targets.empty()) {
        made.serviceID = made.targets.front().id();
        made.root = made.targets.front().identity;
    }
    return made;
}

// Turns the outcomes into their raw text, in result order, so that a failed comparison prints
// words and not enum numbers.
std::vector<std::string> outcomes(const std::vector<StopResult> &results) {
    std::vector<std::string> texts;
    for (const StopResult &result : results)
        texts.emplace_back(caldrix::rawValue(result.outcome));
    return texts;
}

// Extracts the pids in result order, to show that the results keep the order of the plan even
// where the signals went out in another one.
std::vector<std::int32_t> pids(const std::vector<StopResult> &results) {
    std::vector<std::int32_t> list;
    for (const StopResult &result : results)
        list.push_back(result.target.identity.pid);
    return list;
}

// Members are destroyed in reverse order, so the engine goes before the seams, executor, clock,
// probes and folder it works with. The clock must stay declared above the executor and the seams,
// whose initializers use it.
class StopExecutionTest : public ::testing::Test {
protected:
    FixtureTree tree;
    FakeProbes probes;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>(clock);
    EngineSeams seams = probes.seams(clock);
    std::unique_ptr<MonitorEngine> built;
    // Empty until the stop completes, so has_value() is how the tests tell a waiting stop from a
    // finished one. An empty plan still sets it, to an empty list.
    std::optional<std::vector<StopResult>> results;

    // Built on first use, so a test may replace seams first.
    MonitorEngine &engine() {
        if (!built)
            built = std::make_unique<MonitorEngine>(tree.root().string(), seams, executor);
        return *built;
    }

    // The target answers the polls as a live process.
    void keepRunning(const StopTarget &stopTarget) {
        // Both entries are needed to look alive: a start time equal to the target's and a known
        // state of not being a zombie. A target without this call has no start time and counts as
        // gone at the first poll.
        probes.startTimes[stopTarget.identity.pid] = stopTarget.identity.start;
        probes.zombies[stopTarget.identity.pid] = false;
    }

    // Posts the stop and runs the signals and the first poll.
    void start(StopPlan stopPlan, bool force = false) {
        // A second completion fails the assertion and returns before it can overwrite the first
        // list. A test that runs two stops must therefore reset results in between.
        engine().execute(std::move(stopPlan), force, [this](std::vector<StopResult> list) {
            ASSERT_FALSE(results.has_value()) << "completed twice";
            results = std::move(list);
        });
        executor->runUntilIdle();
    }

    // Advances in poll steps until the stop completes; a generous bound
    // keeps a stop that never ends from hanging the suite.
    void runToEnd() {
        // 400 steps of 0.25 s cover 100 s of manual time, ten times the 10 s wait of a plain stop.
        for (int step = 0; step < 400 && !results; ++step)
            executor->advance(0.25);
        ASSERT_TRUE(results.has_value()) << "the stop never completed";
    }

    // Asks the engine for its action history. The callback writes to a local by reference, so the
    // queue has to be drained before the function returns. The newest record comes first.
    std::vector<HistoryRecord> actions() {
        std::vector<HistoryRecord> list;
        engine().actions([&](std::vector<HistoryRecord> got) { list = std::move(got); });
        executor->runUntilIdle();
        return list;
    }

    double elapsed() const { return clock->monotonicNow() - startMonotonic; }
};

// Signals

using StopExecutionSignals = StopExecutionTest;

// Starts 300, 200 and 100 give the signal order 33, 22, 11, while the results stay in plan order
// 11, 33, 22. None of the targets is kept running, so the first poll finds all three gone.
TEST_F(StopExecutionSignals, NewestStartIsSignalledFirstAndResultsFollowThePlan) {
    start(plan({target(11, 100), target(33, 300), target(22, 200)}));

    std::vector<std::pair<std::int32_t, int>> expected{{33, SIGTERM}, {22, SIGTERM}, {11, SIGTERM}};
    EXPECT_EQ(probes.signalsSent, expected);
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(pids(*results), (std::vector<std::int32_t>{11, 33, 22}));
    EXPECT_EQ(outcomes(*results), (std::vector<std::string>{"stopped", "stopped", "stopped"}));
}

TEST_F(StopExecutionSignals, EqualStartsKeepPlanOrderAndLargeStartsCompareUnsigned) {
    constexpr std::uint64_t huge = 0x8000'0000'0000'0000ULL; // negative if read as signed
    // Pid 8 has the largest unsigned start and goes first; read as signed it would be negative and
    // go last. Pids 5 and 6 tie at 100 and keep their plan order, and 7 with start 50 ends the
    // list.
    start(plan({target(5, 100), target(6, 100), target(7, 50), target(8, huge)}));

    std::vector<std::pair<std::int32_t, int>> expected{{8, SIGTERM}, {5, SIGTERM}, {6, SIGTERM}, {7, SIGTERM}};
    EXPECT_EQ(probes.signalsSent, expected);
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(pids(*results), (std::vector<std::int32_t>{5, 6, 7, 8}));
}

// The parameter pairs the force flag with the signal that it must produce.
class StopExecutionSignalKind : public StopExecutionTest, public ::testing::WithParamInterface<std::pair<bool, int>> {};

TEST_P(StopExecutionSignalKind, ForceChoosesTheSignal) {
    auto [force, signal] = GetParam();
    start(plan({target(40, 10), target(41, 20)}), force);

    // Pid 41 has the later start, so the newest-first order holds for both kinds of stop.
    std::vector<std::pair<std::int32_t, int>> expected{{41, signal}, {40, signal}};
    EXPECT_EQ(probes.signalsSent, expected);
}

INSTANTIATE_TEST_SUITE_P(, StopExecutionSignalKind,
                         ::testing::Values(std::pair{false, SIGTERM}, std::pair{true, SIGKILL}),
                         [](const auto &info) { return info.param.first ? "ForcedKills" : "PlainTerminates"; });

// A boot value that differs in either direction, even by 1, rules the target out. Both foreign
// targets are made to look alive with matching pid and start, so the boot alone explains their
// outcome. They would also be first in line by start, 500 and 400 against 300, had they been
// signalled.
TEST_F(StopExecutionSignals, TargetOfAnotherBootIsNotSignalled) {
    StopTarget earlier = target(50, 500, "old", thisBoot - 3600);
    StopTarget later = target(51, 400, "new", thisBoot + 1);
    StopTarget current = target(52, 300);
    keepRunning(earlier);
    keepRunning(later);
    start(plan({earlier, later, current}));

    std::vector<std::pair<std::int32_t, int>> expected{{52, SIGTERM}};
    EXPECT_EQ(probes.signalsSent, expected);
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(outcomes(*results), (std::vector<std::string>{"identityChanged", "identityChanged", "stopped"}));
    EXPECT_EQ((*results)[0], (StopResult{earlier, StopOutcome::identityChanged, ""}));
    EXPECT_EQ((*results)[1], (StopResult{later, StopOutcome::identityChanged, ""}));
}

// A settled answer needs no poll: the result comes without any clock
// advance even though the process still looks alive.
struct SignalAnswerCase {
    const char *name;
    // The errno that the fake signal call returns in place of success.
    int answer;
    StopOutcome outcome;
    // The system's text for the errno where the outcome is denied, and empty for the other
    // outcomes.
    const char *detail;
    // Title of the history record: the plan counts as stopped when the process was already gone,
    // and as a partial result otherwise.
    const char *title;
};

class StopExecutionSignalAnswer : public StopExecutionTest, public ::testing::WithParamInterface<SignalAnswerCase> {};

TEST_P(StopExecutionSignalAnswer, MapsToItsOutcomeAtOnce) {
    const SignalAnswerCase &answer = GetParam();
    StopTarget only = target(60, 600);
    keepRunning(only);
    probes.signalResults[60] = answer.answer;

    start(plan({only}));

    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ(results->front(), (StopResult{only, answer.outcome, answer.detail}));
    // The refused attempt is logged by the probes as well, so the size 1 also shows that the
    // engine does not try again.
    EXPECT_EQ(probes.signalsSent.size(), 1u);
    // Nothing may stay queued, because a settled target needs no poll. This has to be checked
    // before actions(), which queues work of its own and drains it.
    EXPECT_EQ(executor->pending(), 0u);
    std::vector<HistoryRecord> records = actions();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().title, answer.title);
}

// ESTALE and ESRCH have outcomes of their own and carry no detail. The other errnos listed all
// become denied with their message, and EINVAL shows that this is not limited to permission
// errors.
INSTANTIATE_TEST_SUITE_P(
    , StopExecutionSignalAnswer,
    ::testing::Values(
        SignalAnswerCase{"Stale", ESTALE, StopOutcome::identityChanged, "", "api: partial result"},
        SignalAnswerCase{"Gone", ESRCH, StopOutcome::alreadyStopped, "", "api stopped"},
        SignalAnswerCase{"NotPermitted", EPERM, StopOutcome::denied, "Operation not permitted", "api: partial result"},
        SignalAnswerCase{"Unreadable", EACCES, StopOutcome::denied, "Permission denied", "api: partial result"},
        SignalAnswerCase{"OtherError", EINVAL, StopOutcome::denied, "Invalid argument", "api: partial result"}),
    [](const auto &info) { return info.param.name; });

// The target looks alive at the polls at 0 s and 0.25 s, which keeps the stop open. It is removed
// after that, so the poll at 0.5 s completes the stop.
TEST_F(StopExecutionSignals, SentSignalWaitsForTheExit) {
    StopTarget only = target(70, 700);
    keepRunning(only);
    start(plan({only}));

    EXPECT_FALSE(results.has_value());
    executor->advance(0.25);
    EXPECT_FALSE(results.has_value());

    // Without a start time the poll falls back on kill(pid, 0), which the fake answers with ESRCH
    // by default, and that means the process is gone.
    probes.startTimes.erase(70);
    probes.zombies.erase(70);
    executor->advance(0.25);

    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->front(), (StopResult{only, StopOutcome::stopped, ""}));
    EXPECT_EQ(probes.signalsSent.size(), 1u) << "a signal is sent once, never again while polling";
}

// Polls

// How the target answers the first poll: its start time now (missing when
// unreadable), its zombie state, and kill(pid, 0)'s errno.
struct PollCase {
    const char *name;
    // Added to the target's own start. Zero is the same process, any other value another one under
    // the same pid.
    std::optional<std::int64_t> startShift;
    std::optional<bool> zombie;
    std::optional<int> signalError; // missing: ESRCH
    // True when the first poll must settle the target as stopped, false when it has to hold out
    // until the wait ends.
    bool exited;
};

class StopExecutionPoll : public StopExecutionTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(StopExecutionPoll, FirstPollFollowsTheSignalsAtOnce) {
    const PollCase &poll = GetParam();
    StopTarget only = target(80, 8'000'000);
    // The shift is converted to unsigned and the sum wraps, so -1 gives 7'999'999 from 8'000'000
    // as intended.
    if (poll.startShift)
        probes.startTimes[80] = only.identity.start + *poll.startShift;
    if (poll.zombie)
        probes.zombies[80] = *poll.zombie;
    if (poll.signalError)
        probes.signalErrors[80] = *poll.signalError;

    start(plan({only}));

    if (poll.exited) {
        ASSERT_TRUE(results.has_value()) << "no clock advance should be needed";
        EXPECT_EQ(results->front(), (StopResult{only, StopOutcome::stopped, ""}));
        EXPECT_EQ(elapsed(), 0);
    } else {
        EXPECT_FALSE(results.has_value());
        runToEnd();
        EXPECT_EQ(results->front(), (StopResult{only, StopOutcome::stillRunning, ""}));
    }
}

// A start that differs by 1 in either direction means that the pid was reused, so the target is
// gone. An unreaped zombie counts as exited, an unknown zombie state does not. When the start is
// unreadable, kill(pid, 0) decides: ESRCH means gone, while success or EPERM shows that the
// process exists.
INSTANTIATE_TEST_SUITE_P(, StopExecutionPoll,
                         ::testing::Values(PollCase{"NoSuchProcess", std::nullopt, std::nullopt, std::nullopt, true},
                                           PollCase{"PidHasALaterStart", 1, false, 0, true},
                                           PollCase{"PidHasAnEarlierStart", -1, false, 0, true},
                                           PollCase{"UnreapedZombie", 0, true, 0, true},
                                           PollCase{"SameStartRunning", 0, false, 0, false},
                                           PollCase{"SameStartZombieStateUnknown", 0, std::nullopt, 0, false},
                                           PollCase{"UnreadableButSignalable", std::nullopt, std::nullopt, 0, false},
                                           PollCase{"UnreadableAndRefused", std::nullopt, std::nullopt, EPERM, false}),
                         [](const auto &info) { return info.param.name; });

using StopExecutionPolls = StopExecutionTest;

// The polls at 0.25 s and 0.5 s still see start 900. The one at 0.75 s sees 5000 and takes the
// target as stopped, although a process with that pid is running.
TEST_F(StopExecutionPolls, PidReusedDuringTheWaitIsStopped) {
    StopTarget only = target(90, 900);
    keepRunning(only);
    start(plan({only}));
    executor->advance(0.25);
    executor->advance(0.25);
    ASSERT_FALSE(results.has_value());

    probes.startTimes[90] = 5000; // another process took the pid
    executor->advance(0.25);

    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->front(), (StopResult{only, StopOutcome::stopped, ""}));
    EXPECT_EQ(elapsed(), 0.75);
}

// Pid 92 is gone at the 0.25 s poll and 91 at the 0.5 s poll. The results are held back until the
// last target has settled, and then come as one list.
TEST_F(StopExecutionPolls, TargetsSettleIndependentlyAndWaitForTheLast) {
    StopTarget first = target(91, 100);
    StopTarget second = target(92, 200);
    keepRunning(first);
    keepRunning(second);
    start(plan({first, second}));

    probes.startTimes.erase(92);
    executor->advance(0.25);
    EXPECT_FALSE(results.has_value());
    probes.startTimes.erase(91);
    // A stopped target stays stopped even if its pid looks alive again.
    probes.startTimes[92] = 200;
    executor->advance(0.25);

    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(outcomes(*results), (std::vector<std::string>{"stopped", "stopped"}));
}

struct DeadlineCase {
    const char *name;
    bool force;
    // Seconds of the monotonic clock from the signals to the end of the wait: 10 for a plain stop,
    // 3 for a forced one.
    double limit;
    double wallStep; // applied right after the signals
};

class StopExecutionDeadline : public StopExecutionTest, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(StopExecutionDeadline, NeverExitingTargetIsStillRunningOnlyOnceTheWaitIsOver) {
    const DeadlineCase &deadline = GetParam();
    StopTarget stubborn = target(100, 1000);
    // This target is not kept running, so it is gone at the first poll and only the stubborn one
    // holds the stop open.
    StopTarget quitter = target(101, 900);
    keepRunning(stubborn);
    start(plan({stubborn, quitter}), deadline.force);
    clock->stepWall(deadline.wallStep);

    // With a limit of 10 the loop ends at 9.75 s, and the next step lands on 10 exactly. Multiples
    // of 0.25 have no rounding error in a double, so the comparison is exact.
    while (elapsed() < deadline.limit - 0.25)
        executor->advance(0.25);
    EXPECT_FALSE(results.has_value()) << "completed before the wait was over, at " << elapsed();

    executor->advance(0.25);
    ASSERT_TRUE(results.has_value()) << "still waiting at " << elapsed();
    EXPECT_EQ((*results)[0], (StopResult{stubborn, StopOutcome::stillRunning, ""}));
    EXPECT_EQ((*results)[1], (StopResult{quitter, StopOutcome::stopped, ""}));
    EXPECT_EQ(probes.signalsSent.size(), 2u);

    std::vector<HistoryRecord> records = actions();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().title, "api: partial result");
    EXPECT_EQ(records.front().detail, "1 of 2 reviewed processes exited.");
    // The record carries the wall time of the completion, including the step made after the
    // signals.
    EXPECT_EQ(records.front().date, clock->wallNow());
}

// A wait measured on the wall clock would last an hour longer after the step back and end at the
// next poll after the step forward. The limits stay at 10 and 3 in every case.
INSTANTIATE_TEST_SUITE_P(, StopExecutionDeadline,
                         ::testing::Values(DeadlineCase{"Terminate", false, 10, 0}, DeadlineCase{"Forced", true, 3, 0},
                                           DeadlineCase{"TerminateWallSetBack", false, 10, -3600},
                                           DeadlineCase{"ForcedWallSetBack", true, 3, -3600},
                                           DeadlineCase{"TerminateWallSetForward", false, 10, 3600}),
                         [](const auto &info) { return info.param.name; });

TEST_F(StopExecutionPolls, WaitIsCountedFromAfterTheSignals) {
    // Each signal takes a second of the clock.
    auto send = seams.signalChecked;
    // The wrapper must be in place before the first use of engine(), which hands the seams over.
    // It keeps a copy of the previous function and passes the call on after moving the clock.
    seams.signalChecked = [send, clock = clock](std::int32_t pid, std::uint64_t start, std::uint32_t uid, int signal) {
        clock->advance(1);
        return send(pid, start, uid, signal);
    };
    StopTarget first = target(110, 100);
    StopTarget second = target(111, 200);
    keepRunning(first);
    keepRunning(second);
    start(plan({first, second}));
    // Two signals at one second each. The wait of 10 s starts here and ends at 12 s; counted from
    // the start of the stop it would already end at 10 s.
    ASSERT_EQ(elapsed(), 2);

    while (elapsed() < 11.75)
        executor->advance(0.25);
    EXPECT_FALSE(results.has_value());
    executor->advance(0.25);
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(outcomes(*results), (std::vector<std::string>{"stillRunning", "stillRunning"}));
}

// History and interleaving

using StopExecutionHistory = StopExecutionTest;

// With no target there is nothing to signal or poll, yet the callback runs and a record is
// written. Zero of zero counts as complete, hence the title "stopped". The wall clock is set to a
// chosen date so that the record's date can be checked.
TEST_F(StopExecutionHistory, EmptyPlanStillRecordsTheStop) {
    clock->setWall(Date{812'000'000});
    start(plan({}));

    ASSERT_TRUE(results.has_value());
    EXPECT_TRUE(results->empty());
    EXPECT_TRUE(probes.signalsSent.empty());
    std::vector<HistoryRecord> records = actions();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().title, "api stopped");
    EXPECT_EQ(records.front().detail, "0 of 0 reviewed processes exited.");
    EXPECT_EQ(records.front().date, Date{812'000'000});
}

// Pid 121 is newer and is refused first, which must not keep 120 from being signalled. One denied
// target is enough to make the whole stop partial.
TEST_F(StopExecutionHistory, DeniedAndStoppedIsAPartialResult) {
    probes.signalResults[121] = EPERM;
    start(plan({target(120, 100), target(121, 200)}, "Vite"));

    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(outcomes(*results), (std::vector<std::string>{"stopped", "denied"}));
    std::vector<HistoryRecord> records = actions();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().title, "Vite: partial result");
    EXPECT_EQ(records.front().detail, "1 of 2 reviewed processes exited.");
}

// Pid 131 was gone before its signal and 130 exits after it. Both count towards the 2 of 2.
TEST_F(StopExecutionHistory, AlreadyStoppedCountsAsExited) {
    probes.signalResults[131] = ESRCH;
    start(plan({target(130, 100), target(131, 200)}));

    std::vector<HistoryRecord> records = actions();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().title, "api stopped");
    EXPECT_EQ(records.front().detail, "2 of 2 reviewed processes exited.");
}

TEST_F(StopExecutionHistory, SamplesPostedDuringTheWaitCompleteFirst) {
    StopTarget only = target(140, 100);
    keepRunning(only);
    std::vector<std::string> events;
    // Calls execute() directly and not start(), because stops and samples have to log into one
    // list to show their order.
    engine().execute(plan({only}), false, [&](std::vector<StopResult>) { events.push_back("stop"); });
    executor->runUntilIdle();

    auto sample = [&] {
        engine().sample({}, Thermal::nominal, true, [&](MonitorSnapshot) { events.push_back("sample"); });
    };
    sample();
    executor->runUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>{"sample"}) << "a pass must run while the stop waits";

    // The process is still there at this poll, so another one is due at 0.5 s. The sample posted
    // next waits in the queue until the clock is advanced.
    executor->advance(0.25);
    sample();
    probes.startTimes.erase(140);
    // The pass was queued before the next poll fell due.
    executor->advance(0.25);

    EXPECT_EQ(events, (std::vector<std::string>{"sample", "sample", "stop"}));
}

// The stop's record is added when the stop completes and not when it begins. It therefore lands
// above an action that was recorded during the wait.
TEST_F(StopExecutionHistory, ActionRecordedMeanwhileEndsBelowTheStop) {
    StopTarget only = target(150, 100);
    keepRunning(only);
    start(plan({only}));
    HistoryRecord meanwhile = HistoryRecord::make(clock->wallNow(), "Ignored finding", "busy");
    engine().action(meanwhile);
    executor->runUntilIdle();
    ASSERT_FALSE(results.has_value());

    probes.startTimes.erase(150);
    executor->advance(0.25);
    ASSERT_TRUE(results.has_value());

    std::vector<HistoryRecord> records = actions();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].title, "api stopped");
    EXPECT_EQ(records[0].detail, "1 of 1 reviewed process exited.");
    EXPECT_EQ(records[1], meanwhile);
}

TEST_F(StopExecutionHistory, RecordIsSavedToTheArchiveFile) {
    // An older action is stored first, so the file must hold it together with the new record.
    HistoryRecord earlier = HistoryRecord::make(Date{790'000'000}, "Quit", "Editor");
    engine().action(earlier);
    executor->runUntilIdle();
    probes.signalResults[160] = EACCES;
    start(plan({target(160, 100)}, "python3 server"));

    std::vector<HistoryRecord> records = actions();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].title, "python3 server: partial result");
    // The noun follows the total and not the number that exited: 0 of 1 takes "process", while 0
    // of 0 and 1 of 2 take "processes".
    EXPECT_EQ(records[0].detail, "0 of 1 reviewed process exited.");
    // Decodes the file from disk and compares whole records, so the order and the ids must match
    // the engine's list too.
    SessionArchive saved = SessionArchive::decode(readBytes(tree.path("history.json")));
    EXPECT_EQ(saved.actions, records);
}

TEST_F(StopExecutionHistory, EveryStopAddsItsOwnRecord) {
    start(plan({target(170, 100)}, "first"));
    // Without this the completion of the second stop would fail the check in start()'s callback.
    results.reset();
    start(plan({target(171, 100)}, "second"));

    std::vector<HistoryRecord> records = actions();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].title, "second stopped");
    EXPECT_EQ(records[1].title, "first stopped");
    // The clock is not advanced between the two stops, so the date does not tell their records
    // apart and the ids have to.
    EXPECT_NE(records[0].id, records[1].id);
}

} // namespace
