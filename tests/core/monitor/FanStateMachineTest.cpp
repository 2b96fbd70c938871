/*
 * Feeds a fan state machine hand-made readings at chosen times and checks the snapshots it
 * returns. The fixture owns one machine, and its helpers give the time as seconds after t0, so no
 * test has to wait. A changed level is first only proposed; it normally takes effect after ten
 * seconds on the way up and twenty on the way down. Readings must come in time order, at most
 * fifteen seconds apart, or the machine starts again from stopped. That is why longer tests
 * include in-between readings.
 */
#include "core/monitor/FanStateMachine.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

namespace caldrix {
namespace fan_state_machine {
namespace {

// NaN makes ordered comparisons false, so a check such as rpm < 0 alone would not catch it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const Date t0{700000000};

// Without a maximum a fan has no ratio: it can count as turning, but not towards vacuum or
// takeoff.
Fan fan(double rpm, std::optional<double> maximum = std::nullopt, int id = 0) {
    return Fan{id, rpm, maximum};
}

// One fan whose speed is the given share of a 10,000 rpm maximum.
std::vector<Fan> atRatio(double ratio) {
    return {fan(ratio * 10000, 10000.0)};
}

// Drives the machine and checks the level at each step.
class FanStateMachineTest : public ::testing::Test {
protected:
    // Moves the machine on even where a test drops the result, so the order and times of calls
    // matter.
    FanSnapshot at(double seconds, const std::vector<Fan> &fans) {
        return machine.update(fans, FanAvailability::available, t0 + seconds);
    }
    FanLevel levelAt(double seconds, const std::vector<Fan> &fans) { return at(seconds, fans).level; }

    // Reaches takeoff at t0+10.
    void reachTakeoff() {
        // The first reading only starts the ten-second wait and the second completes it. A failed
        // ASSERT leaves just this helper, not the calling test.
        ASSERT_EQ(levelAt(0, atRatio(0.90)), FanLevel::stopped);
        ASSERT_EQ(levelAt(10, atRatio(0.90)), FanLevel::takeoff);
    }
    // Reaches vacuum at t0+10.
    void reachVacuum() {
        // 0.70 is below the 0.85 needed to enter takeoff, so ten seconds of it end in vacuum.
        ASSERT_EQ(levelAt(0, atRatio(0.70)), FanLevel::stopped);
        ASSERT_EQ(levelAt(10, atRatio(0.70)), FanLevel::vacuum);
    }

    // GoogleTest builds a new fixture for each test, so no level or wait carries over between
    // tests.
    FanStateMachine machine;
};

using FanStateMachineLevel = FanStateMachineTest;

// The higher ratio is 2500 / 6000, about 0.42, which is enough for running only. The readings at
// 9.9 s and 10 s show that the wait is complete at exactly ten seconds.
TEST_F(FanStateMachineLevel, RunningNeedsTenSecondsUp) {
    std::vector<Fan> fans = {fan(2000, 6000.0, 0), fan(2500, 6000.0, 1)};
    FanSnapshot first = at(0, fans);
    EXPECT_EQ(first.availability, FanAvailability::available);
    EXPECT_EQ(first.level, FanLevel::stopped);
    EXPECT_EQ(first.fans, fans);
    EXPECT_EQ(first.measuredAt, t0);
    EXPECT_EQ(levelAt(5, fans), FanLevel::stopped);
    EXPECT_EQ(levelAt(9.9, fans), FanLevel::stopped);
    FanSnapshot later = at(10, fans);
    EXPECT_EQ(later.level, FanLevel::running);
    EXPECT_EQ(later.measuredAt, t0 + 10);
}

// Takeoff is entered at 0.85 but kept down to 0.80, so a ratio moving between the two does not
// flip the level. 0.79 proposes vacuum at 16 s, and the drop comes at 16 + 20 = 36 s.
TEST_F(FanStateMachineLevel, TakeoffEnteredThenHeldThenLeftSlowly) {
    EXPECT_EQ(levelAt(0, atRatio(0.90)), FanLevel::stopped);
    EXPECT_EQ(levelAt(9, atRatio(0.90)), FanLevel::stopped);
    // 0.86 still proposes takeoff, so the wait begun at 0 s goes on although the ratio changed.
    EXPECT_EQ(levelAt(10, atRatio(0.86)), FanLevel::takeoff);
    EXPECT_EQ(levelAt(12, atRatio(0.82)), FanLevel::takeoff);
    EXPECT_EQ(levelAt(14, atRatio(0.80)), FanLevel::takeoff); // hold boundary
    EXPECT_EQ(levelAt(16, atRatio(0.79)), FanLevel::takeoff); // vacuum proposed
    EXPECT_EQ(levelAt(26, atRatio(0.79)), FanLevel::takeoff);
    EXPECT_EQ(levelAt(35.9, atRatio(0.79)), FanLevel::takeoff);
    EXPECT_EQ(levelAt(36, atRatio(0.79)), FanLevel::vacuum);
}

TEST_F(FanStateMachineLevel, TakeoffEnteredExactlyAtThreshold) {
    EXPECT_EQ(levelAt(0, atRatio(0.85)), FanLevel::stopped);
    EXPECT_EQ(levelAt(10, atRatio(0.85)), FanLevel::takeoff);
}

// 0.84 would keep takeoff but cannot enter it: the hold limit applies only once the level is
// reached.
TEST_F(FanStateMachineLevel, BelowTakeoffEntryGoesToVacuum) {
    EXPECT_EQ(levelAt(0, atRatio(0.84)), FanLevel::stopped);
    EXPECT_EQ(levelAt(10, atRatio(0.84)), FanLevel::vacuum);
}

TEST_F(FanStateMachineLevel, VacuumHeldThenLeftSlowly) {
    reachVacuum();
    EXPECT_EQ(levelAt(12, atRatio(0.62)), FanLevel::vacuum);
    EXPECT_EQ(levelAt(14, atRatio(0.60)), FanLevel::vacuum); // hold boundary
    EXPECT_EQ(levelAt(16, atRatio(0.59)), FanLevel::vacuum); // running proposed
    EXPECT_EQ(levelAt(26, atRatio(0.59)), FanLevel::vacuum);
    EXPECT_EQ(levelAt(35.9, atRatio(0.59)), FanLevel::vacuum);
    EXPECT_EQ(levelAt(36, atRatio(0.59)), FanLevel::running);
}

// One held reading cancels the pending drop. Had the wait from 12 s survived, running would be due
// at 32 s; vacuum at 33 s shows that it began again at 25 s, which makes the drop due at 45 s.
TEST_F(FanStateMachineLevel, HeldRatioClearsPendingCandidate) {
    reachVacuum();
    EXPECT_EQ(levelAt(12, atRatio(0.59)), FanLevel::vacuum); // running proposed
    EXPECT_EQ(levelAt(20, atRatio(0.62)), FanLevel::vacuum); // proposal withdrawn
    EXPECT_EQ(levelAt(25, atRatio(0.59)), FanLevel::vacuum); // proposed again
    EXPECT_EQ(levelAt(33, atRatio(0.59)), FanLevel::vacuum); // 21 s after the first
    EXPECT_EQ(levelAt(44.9, atRatio(0.59)), FanLevel::vacuum);
    EXPECT_EQ(levelAt(45, atRatio(0.59)), FanLevel::running);
}

// The wait belongs to the proposed level, not to rising as such, so the five seconds spent
// proposing vacuum do not count towards takeoff.
TEST_F(FanStateMachineLevel, ChangedCandidateRestartsClock) {
    EXPECT_EQ(levelAt(0, atRatio(0.70)), FanLevel::stopped);  // vacuum proposed
    EXPECT_EQ(levelAt(5, atRatio(0.90)), FanLevel::stopped);  // takeoff proposed
    EXPECT_EQ(levelAt(10, atRatio(0.90)), FanLevel::stopped); // only 5 s of takeoff
    EXPECT_EQ(levelAt(15, atRatio(0.90)), FanLevel::takeoff);
}

// The wait runs from the first 0.90 reading at 12 s, not from the entry into vacuum at 10 s.
TEST_F(FanStateMachineLevel, VacuumToTakeoffTakesTenSeconds) {
    reachVacuum();
    EXPECT_EQ(levelAt(12, atRatio(0.90)), FanLevel::vacuum);
    EXPECT_EQ(levelAt(21.9, atRatio(0.90)), FanLevel::vacuum);
    EXPECT_EQ(levelAt(22, atRatio(0.90)), FanLevel::takeoff);
}

struct LostMaximaCase {
    const char *name;
    // Picks the starting level: takeoff if true, vacuum if false.
    bool fromTakeoff;
    std::vector<Fan> fans;
    FanLevel expected;
};

// Readings without a usable ratio, because the maximum is absent, zero or below the speed. Only
// whether a fan turns then decides between running and stopped.
const LostMaximaCase kLostMaximaCases[] = {
    {"TakeoffTurningToRunning", true, {fan(3000), fan(0, std::nullopt, 1)}, FanLevel::running},
    {"TakeoffAllStillToStopped", true, {fan(0), fan(0, std::nullopt, 1)}, FanLevel::stopped},
    {"VacuumTurningToRunning", false, {fan(3000)}, FanLevel::running},
    {"ImplausibleMaximumToRunning", true, {fan(3000, 0.0)}, FanLevel::running},
    {"MaximumBelowSpeedToRunning", true, {fan(3000, 2000.0)}, FanLevel::running},
};

class FanStateMachineLostMaxima : public FanStateMachineTest, public ::testing::WithParamInterface<LostMaximaCase> {};

TEST_P(FanStateMachineLostMaxima, DropsAtOnce) {
    const LostMaximaCase &c = GetParam();
    if (c.fromTakeoff)
        reachTakeoff();
    else
        reachVacuum();
    // With no ratio to hold the level, the twenty-second wait is skipped: the drop shows one
    // second after the high level was reached.
    EXPECT_EQ(levelAt(11, c.fans), c.expected);
    // No dwell is pending afterwards either.
    EXPECT_EQ(levelAt(13, c.fans), c.expected);
}

// The name becomes part of the test name, so it must be unique in the table and contain no spaces.
INSTANTIATE_TEST_SUITE_P(FanStateMachine, FanStateMachineLostMaxima, ::testing::ValuesIn(kLostMaximaCases),
                         [](const ::testing::TestParamInfo<LostMaximaCase> &info) { return info.param.name; });

// A ratio that comes back gets no shortcut: takeoff is proposed afresh at 12 s and returns at 22
// s.
TEST_F(FanStateMachineLevel, LostMaximaAfterDropNeedsDwellToRise) {
    reachTakeoff();
    EXPECT_EQ(levelAt(11, {fan(3000)}), FanLevel::running);
    EXPECT_EQ(levelAt(12, atRatio(0.90)), FanLevel::running);
    EXPECT_EQ(levelAt(22, atRatio(0.90)), FanLevel::takeoff);
}

// If 1.25 counted, takeoff would follow at 10 s. The fan is left out of the ratio, but its reading
// is not refused.
TEST_F(FanStateMachineLevel, MaximumBelowSpeedGivesNoRatioForThatFan) {
    // The odd fan would read 1.25; only the other fan's 0.1 counts.
    std::vector<Fan> fans = {fan(5000, 4000.0, 0), fan(1000, 10000.0, 1)};
    EXPECT_EQ(levelAt(0, fans), FanLevel::stopped);
    EXPECT_EQ(levelAt(10, fans), FanLevel::running);
    EXPECT_EQ(levelAt(20, fans), FanLevel::running);
}

// The second fan's 4500 / 5000 = 0.9 decides. An average with the first fan's 0.1 would be 0.5,
// too low for takeoff.
TEST_F(FanStateMachineLevel, HighestRatioAmongFansCounts) {
    std::vector<Fan> fans = {fan(1000, 10000.0, 0), fan(4500, 5000.0, 1)};
    EXPECT_EQ(levelAt(0, fans), FanLevel::stopped);
    EXPECT_EQ(levelAt(10, fans), FanLevel::takeoff);
}

TEST_F(FanStateMachineLevel, StoppedFansStayStopped) {
    std::vector<Fan> fans = {fan(0, 6000.0)};
    EXPECT_EQ(levelAt(0, fans), FanLevel::stopped);
    EXPECT_EQ(levelAt(20, fans), FanLevel::stopped);
}

// Falling takes twice as long as rising: still from 12 s, stopped at 32 s. The reading at 22 s
// also keeps the gaps below the fifteen-second limit.
TEST_F(FanStateMachineLevel, RunningFallsToStoppedAfterTwentySeconds) {
    std::vector<Fan> turning = {fan(2000, 6000.0)};
    std::vector<Fan> still = {fan(0, 6000.0)};
    at(0, turning);
    ASSERT_EQ(levelAt(10, turning), FanLevel::running);
    EXPECT_EQ(levelAt(12, still), FanLevel::running);
    EXPECT_EQ(levelAt(22, still), FanLevel::running);
    EXPECT_EQ(levelAt(31.9, still), FanLevel::running);
    EXPECT_EQ(levelAt(32, still), FanLevel::stopped);
}

// Spin-up -------------------------------------------------------------------

using FanStateMachineSpinUp = FanStateMachineTest;

// spunUp marks an event, not a state. The first turn at 3 s makes it due at 13 s, and it is false
// again while the fans keep turning.
TEST_F(FanStateMachineSpinUp, ReportedOnceTenSecondsAfterFirstTurn) {
    std::vector<Fan> still = {fan(0)};
    std::vector<Fan> turning = {fan(1200)};
    EXPECT_FALSE(at(0, still).spunUp);
    EXPECT_FALSE(at(3, turning).spunUp);
    EXPECT_FALSE(at(8, turning).spunUp);
    EXPECT_FALSE(at(12.9, turning).spunUp);
    EXPECT_TRUE(at(13, turning).spunUp);
    EXPECT_FALSE(at(15, turning).spunUp);
    EXPECT_FALSE(at(25, turning).spunUp);
    EXPECT_FALSE(at(35, turning).spunUp);
}

// Fans already turning at the first reading may have started at any earlier time, so there is no
// start to report.
TEST_F(FanStateMachineSpinUp, NeedsAnAllStillReadingFirst) {
    std::vector<Fan> turning = {fan(1200)};
    for (double seconds : {0.0, 5.0, 10.0, 15.0, 25.0})
        EXPECT_FALSE(at(seconds, turning).spunUp) << seconds;
}

TEST_F(FanStateMachineSpinUp, StillReadingRestartsTheWait) {
    std::vector<Fan> still = {fan(0), fan(0, std::nullopt, 1)};
    // One turning fan is enough to end stillness; the other may stay at zero.
    std::vector<Fan> turning = {fan(0), fan(1200, std::nullopt, 1)};
    at(0, still);
    at(3, turning);
    // Drops the wait begun at 3 s. The turn at 10 s starts a new one, due at 20 s.
    at(8, still);
    EXPECT_FALSE(at(10, turning).spunUp);
    EXPECT_FALSE(at(13, turning).spunUp); // 10 s after the first turn, not the second
    EXPECT_TRUE(at(20, turning).spunUp);
}

TEST_F(FanStateMachineSpinUp, CanRepeatAfterAnotherStill) {
    std::vector<Fan> still = {fan(0)};
    std::vector<Fan> turning = {fan(1200)};
    at(0, still);
    at(1, turning);
    ASSERT_TRUE(at(11, turning).spunUp);
    // After a report, a still reading is needed before the next one: the turn at 13 s is then
    // reported at 23 s.
    at(12, still);
    at(13, turning);
    EXPECT_TRUE(at(23, turning).spunUp);
}

// Resets --------------------------------------------------------------------

using FanStateMachineReset = FanStateMachineTest;

// From 2 s to 18 s is a sixteen-second gap. It also forgets the still reading, so nothing is
// reported at 28 s either, ten seconds into the new run.
TEST_F(FanStateMachineReset, GapAboveFifteenSecondsForgetsSpinUp) {
    std::vector<Fan> turning = {fan(1200)};
    at(0, {fan(0)});
    at(2, turning);
    EXPECT_FALSE(at(18, turning).spunUp);
    EXPECT_FALSE(at(28, turning).spunUp);
}

TEST_F(FanStateMachineReset, GapAboveFifteenSecondsForgetsLevel) {
    std::vector<Fan> fans = {fan(2000, 6000.0)};
    at(0, fans);
    ASSERT_EQ(levelAt(10, fans), FanLevel::running);
    // Sixteen seconds after the last reading, this one counts as the first of a new run, so
    // running returns at 26 + 10 = 36 s.
    EXPECT_EQ(levelAt(26, fans), FanLevel::stopped);
    EXPECT_EQ(levelAt(35.9, fans), FanLevel::stopped);
    EXPECT_EQ(levelAt(36, fans), FanLevel::running);
}

// The limit itself is allowed: the proposal made at 0 s survives, and its ten seconds have passed
// by 15 s.
TEST_F(FanStateMachineReset, GapOfExactlyFifteenSecondsIsNotStale) {
    std::vector<Fan> fans = {fan(2000, 6000.0)};
    at(0, fans);
    EXPECT_EQ(levelAt(15, fans), FanLevel::running);
}

TEST_F(FanStateMachineReset, EarlierDateResets) {
    std::vector<Fan> fans = {fan(2000, 6000.0)};
    at(0, fans);
    ASSERT_EQ(levelAt(10, fans), FanLevel::running);
    // Time going backwards starts a new run at 5 s, so running is due at 15 s.
    EXPECT_EQ(levelAt(5, fans), FanLevel::stopped);
    EXPECT_EQ(levelAt(14.9, fans), FanLevel::stopped);
    EXPECT_EQ(levelAt(15, fans), FanLevel::running);
}

// Had the still reading survived the step back, the spin-up would be due by 15 s, at least ten
// seconds after both turning readings.
TEST_F(FanStateMachineReset, EarlierDateForgetsSpinUp) {
    std::vector<Fan> turning = {fan(1200)};
    at(0, {fan(0)});
    at(5, turning);
    EXPECT_FALSE(at(4, turning).spunUp);
    EXPECT_FALSE(at(15, turning).spunUp);
}

TEST_F(FanStateMachineReset, ResetReturnsToStart) {
    reachTakeoff();
    machine.reset();
    // The ratio is unchanged, yet the full wait starts over at 11 s.
    EXPECT_EQ(levelAt(11, atRatio(0.90)), FanLevel::stopped);
    EXPECT_EQ(levelAt(20, atRatio(0.90)), FanLevel::stopped);
    EXPECT_EQ(levelAt(21, atRatio(0.90)), FanLevel::takeoff);
}

// Refused readings ----------------------------------------------------------

struct RefusedCase {
    const char *name;
    std::vector<Fan> fans;
    FanAvailability given;
    FanAvailability expected;
};

// The first five readings claim to be available but are refused; NaNSpeed shows that one bad fan
// is enough. The last three keep the availability they were given, even where the speeds are
// plausible.
const RefusedCase kRefusedCases[] = {
    {"AboveSpeedCap", {fan(25000, 30000.0)}, FanAvailability::available, FanAvailability::unavailable},
    {"NaNSpeed", {fan(1000), fan(nan, std::nullopt, 1)}, FanAvailability::available, FanAvailability::unavailable},
    {"InfiniteSpeed", {fan(inf)}, FanAvailability::available, FanAvailability::unavailable},
    {"NegativeSpeed", {fan(-1)}, FanAvailability::available, FanAvailability::unavailable},
    {"NoFans", {}, FanAvailability::available, FanAvailability::unavailable},
    {"FanlessPassesThrough", {}, FanAvailability::fanless, FanAvailability::fanless},
    {"StalePassesThrough", {fan(2000, 6000.0)}, FanAvailability::stale, FanAvailability::stale},
    {"UnavailablePassesThrough", {fan(2000, 6000.0)}, FanAvailability::unavailable, FanAvailability::unavailable},
};

class FanStateMachineRefused : public FanStateMachineTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FanStateMachineRefused, GivesEmptySnapshotAndResets) {
    const RefusedCase &c = GetParam();
    std::vector<Fan> turning = {fan(2000, 6000.0)};
    at(0, turning);
    ASSERT_EQ(levelAt(10, turning), FanLevel::running);

    // Calls update directly, because at() would pass the reading as available.
    FanSnapshot refused = machine.update(c.fans, c.given, t0 + 11);
    EXPECT_EQ(refused.availability, c.expected);
    EXPECT_TRUE(refused.fans.empty());
    EXPECT_EQ(refused.level, FanLevel::stopped);
    EXPECT_FALSE(refused.spunUp);
    EXPECT_FALSE(refused.measuredAt.has_value());

    // Running was reached at 10 s, so stopped here shows that the refusal cleared the level
    // instead of just skipping a reading.
    FanSnapshot next = at(12, turning);
    EXPECT_EQ(next.level, FanLevel::stopped);
    EXPECT_EQ(next.measuredAt, t0 + 12);
}

TEST_P(FanStateMachineRefused, ForgetsSpinUpInProgress) {
    const RefusedCase &c = GetParam();
    std::vector<Fan> turning = {fan(1200)};
    at(0, {fan(0)});
    at(2, turning);
    machine.update(c.fans, c.given, t0 + 5);
    at(6, turning);
    // 12 s is ten seconds after the turn at 2 s, and 16 s is ten after the one at 6 s. Neither
    // reports, since the refusal also dropped the still reading.
    EXPECT_FALSE(at(12, turning).spunUp);
    EXPECT_FALSE(at(16, turning).spunUp);
}

INSTANTIATE_TEST_SUITE_P(FanStateMachine, FanStateMachineRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

// 20,000 rpm is still accepted, and -0.0 compares equal to zero, so it does not count as negative.
TEST_F(FanStateMachineTest, AcceptsBoundarySpeeds) {
    std::vector<Fan> fans = {fan(20000, 20000.0), fan(-0.0, std::nullopt, 1)};
    FanSnapshot snapshot = at(0, fans);
    EXPECT_EQ(snapshot.availability, FanAvailability::available);
    EXPECT_EQ(snapshot.fans, fans);
    EXPECT_EQ(snapshot.measuredAt, t0);
}

// Nothing was measured, so measuredAt stays empty although a time was passed in.
TEST_F(FanStateMachineTest, FanlessFromStartHasNoFans) {
    FanSnapshot snapshot = machine.update({}, FanAvailability::fanless, t0);
    EXPECT_EQ(snapshot.availability, FanAvailability::fanless);
    EXPECT_TRUE(snapshot.fans.empty());
    EXPECT_EQ(snapshot.level, FanLevel::stopped);
    EXPECT_FALSE(snapshot.measuredAt.has_value());
}

} // namespace
} // namespace fan_state_machine
} // namespace caldrix
