/*
 * Drives a BatteryTracker through hand-built ticks, each a reading, a list of application groups
 * and an explicit pass date, then checks the returned dashboard and the tracker's archive. The
 * opening tick of a session only sets a starting point: time, scores and discharge power come from
 * the interval between two ticks, so a test of them needs at least two. An interval counts when
 * the tracker regards the second tick as steady; otherwise a new session and a new point segment
 * begin. The health tests also change the process-wide time zone and put it back afterwards.
 */
#include "core/battery/BatteryTracker.h"

#include "BatteryTestNumbers.h"
#include "core/monitor/ApplicationGroup.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace caldrix {
namespace {

// Shared origin of the timelines outside the health tests. Adding a number to a Date moves it by
// that many seconds, so no test here depends on the real clock.
const Date t0{700000000};

// Marks the reading as available so that it can pass the tracker's validity gate; tests for
// rejected readings alter the result afterwards. Watts are absent unless given, while charge
// defaults to a valid 80.
BatteryReading makeReading(Date date, BatteryState state, std::optional<double> charge = 80.0,
                           std::optional<double> watts = std::nullopt) {
    BatteryReading reading;
    reading.date = date;
    reading.availability = BatteryAvailability::available;
    reading.state = state;
    reading.charge = charge;
    reading.watts = watts;
    return reading;
}

// Negative watts mean power leaving the battery. The default of -10 therefore gives a discharge
// figure of +10 once a steady tick follows, which several tests rely on without passing watts.
BatteryReading onBattery(Date date, std::optional<double> charge = 80.0, std::optional<double> watts = -10.0) {
    return makeReading(date, BatteryState::onBattery, charge, watts);
}

// Takes the instantaneous figure before the averaged one, the reverse of the order in which they
// are assigned below. Only the pid varies in the identity, so processes inside one group need
// different pids to stay distinct.
ProcessSample process(std::int32_t pid, std::optional<double> instantaneous, std::optional<double> averaged) {
    ProcessSample::Fields fields;
    fields.id = ProcessIdentity{700, pid, 900};
    fields.name = "proc" + std::to_string(pid);
    ProcessSample sample(std::move(fields));
    sample.energyImpact = averaged;
    sample.instantaneousEnergyImpact = instantaneous;
    return sample;
}

// An omitted name becomes "Name " plus the id, so group "a" is called "Name a". Tests that care
// about naming pass their own text to tell the ticks apart.
ApplicationGroup groupOf(const std::string &id, std::vector<ProcessSample> processes, std::string name = {}) {
    ApplicationGroup group;
    group.id = id;
    group.name = name.empty() ? "Name " + id : std::move(name);
    group.processes = std::move(processes);
    return group;
}

// Every process measured: complete, impact present.
ApplicationGroup measured(const std::string &id, double impact, std::string name = {}) {
    return groupOf(id, {process(1, impact, impact)}, std::move(name));
}

// One process lacks its figures: impact present but the group is incomplete.
ApplicationGroup incomplete(const std::string &id, double impact) {
    return groupOf(id, {process(1, impact, impact), process(2, std::nullopt, std::nullopt)});
}

// No process has an instantaneous impact: the group's impact is absent.
ApplicationGroup unmeasured(const std::string &id) {
    return groupOf(id, {process(1, std::nullopt, std::nullopt)});
}

// Finds the open session by id, not by position, so it holds whatever the order of the archive.
// The result refers into the tracker's archive: fetch it again after another tick instead of
// keeping it. With no open session it throws, which fails the calling test at once.
const BatterySession &currentSession(const BatteryTracker &tracker) {
    for (const BatterySession &session : tracker.archive().sessions)
        if (tracker.currentSessionID() && session.id == *tracker.currentSessionID())
            return session;
    throw std::logic_error("no open session");
}

// --- Opening a session --------------------------------------------------------------------------

TEST(BatteryTrackerSession, FirstTickOnBatteryOpensSession) {
    BatteryTracker tracker;
    BatteryReading reading = onBattery(t0, 80, -7);
    // The group has an impact of 10, yet no interval precedes this tick, so the new session starts
    // with no apps and zero observed seconds.
    BatteryDashboard dashboard = tracker.observe(reading, {measured("a", 10)}, t0);

    ASSERT_EQ(tracker.archive().sessions.size(), 1u);
    const BatterySession &session = tracker.archive().sessions[0];
    EXPECT_EQ(session.start, t0);
    EXPECT_EQ(session.end, t0);
    EXPECT_EQ(session.startCharge, 80);
    EXPECT_EQ(session.endCharge, 80);
    EXPECT_EQ(session.observedSeconds, 0);
    EXPECT_TRUE(session.apps.empty());
    EXPECT_EQ(tracker.currentSessionID(), session.id);

    ASSERT_EQ(tracker.archive().points.size(), 1u);
    const BatteryPoint &point = tracker.archive().points[0];
    EXPECT_EQ(point.date, t0);
    EXPECT_EQ(point.charge, 80);
    EXPECT_EQ(point.state, BatteryState::onBattery);
    EXPECT_EQ(point.watts, -7);
    // A default Uuid would mean that the point was stored without being assigned to a segment.
    EXPECT_NE(point.segment, Uuid());

    EXPECT_EQ(dashboard.reading.date, t0);
    EXPECT_EQ(dashboard.reading.charge, 80);
    EXPECT_EQ(dashboard.archive(), tracker.archive());
    EXPECT_EQ(dashboard.currentSessionID, session.id);
    // The reading does carry -7 W, but a discharge figure needs a steady tick behind it as well.
    EXPECT_FALSE(dashboard.dischargeWatts);
    EXPECT_FALSE(dashboard.warning);
}

TEST(BatteryTrackerSession, SessionWithoutChargeHasNoCharges) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, std::nullopt), {}, t0);
    const BatterySession &session = currentSession(tracker);
    EXPECT_FALSE(session.startCharge);
    EXPECT_FALSE(session.endCharge);
}

// Traces one full interval: the second tick extends the same session, moves its end date and end
// charge, and credits the group for the 5 seconds between the ticks.
TEST(BatteryTrackerSession, SteadyTickCreditsGroupAndGivesDischarge) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, 80, -9), {measured("a", 10)}, t0);
    Uuid opened = *tracker.currentSessionID();
    BatteryDashboard dashboard = tracker.observe(onBattery(t0 + 5, 79.5, -12.5), {measured("a", 10, "Alpha")}, t0 + 5);

    ASSERT_EQ(tracker.archive().sessions.size(), 1u);
    const BatterySession &session = currentSession(tracker);
    EXPECT_EQ(session.id, opened);
    EXPECT_EQ(session.start, t0);
    EXPECT_EQ(session.end, t0 + 5);
    EXPECT_EQ(session.startCharge, 80);
    EXPECT_EQ(session.endCharge, 79.5);
    EXPECT_DOUBLE_EQ(session.observedSeconds, 5);
    ASSERT_EQ(session.apps.size(), 1u);
    const BatteryAppImpact &impact = session.apps.at("a");
    EXPECT_EQ(impact.id, "a");
    // The first tick called this group "Name a". The entry is created on the second tick and takes
    // the name seen there.
    EXPECT_EQ(impact.name, "Alpha");
    // Impact times seconds: 10 x 5 = 50.
    EXPECT_DOUBLE_EQ(impact.scoreSeconds, 50);
    EXPECT_FALSE(impact.partial);

    ASSERT_TRUE(dashboard.dischargeWatts);
    // The interval is weighted with the watts of the tick that ends it, sign reversed. The -9 W of
    // the opening tick plays no part, otherwise the result would be below 12.5.
    EXPECT_DOUBLE_EQ(*dashboard.dischargeWatts, 12.5);
    EXPECT_EQ(dashboard.currentSessionID, opened);
}

// The end charge follows the latest tick even when that tick has none. Keeping the old 80 would
// pair a charge with an end date at which it was not measured.
TEST(BatteryTrackerSession, SessionWithoutChargeOnLaterTickDropsEndCharge) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, 80), {}, t0);
    tracker.observe(onBattery(t0 + 5, std::nullopt), {}, t0 + 5);
    const BatterySession &session = currentSession(tracker);
    EXPECT_EQ(session.startCharge, 80);
    EXPECT_FALSE(session.endCharge);
    EXPECT_EQ(session.end, t0 + 5);
}

TEST(BatteryTrackerSession, UnpluggingOpensSessionAndDischargeStartsOnNextTick) {
    BatteryTracker tracker;
    tracker.observe(makeReading(t0, BatteryState::pluggedIn, 90, 4), {measured("a", 10)}, t0);
    EXPECT_FALSE(tracker.currentSessionID());
    EXPECT_TRUE(tracker.archive().sessions.empty());

    // Only 5 seconds have passed, well within the allowed gap, so it is the change of state that
    // makes this an opening tick with nothing credited.
    BatteryDashboard unplugged = tracker.observe(onBattery(t0 + 5, 90, -8), {measured("a", 10)}, t0 + 5);
    ASSERT_TRUE(tracker.currentSessionID());
    EXPECT_EQ(currentSession(tracker).start, t0 + 5);
    EXPECT_EQ(currentSession(tracker).observedSeconds, 0);
    EXPECT_TRUE(currentSession(tracker).apps.empty());
    EXPECT_FALSE(unplugged.dischargeWatts);
    // A new segment gets a point at once, though less than a minute passed.
    ASSERT_EQ(tracker.archive().points.size(), 2u);
    EXPECT_EQ(tracker.archive().points[1].date, t0 + 5);
    EXPECT_EQ(tracker.archive().points[1].state, BatteryState::onBattery);
    EXPECT_NE(tracker.archive().points[1].segment, tracker.archive().points[0].segment);

    BatteryDashboard next = tracker.observe(onBattery(t0 + 10, 89.9, -9), {measured("a", 10)}, t0 + 10);
    ASSERT_TRUE(next.dischargeWatts);
    // Just the -9 W sample counts. The -8 W of the unplugging tick opened the session and added no
    // weight.
    EXPECT_DOUBLE_EQ(*next.dischargeWatts, 9);
    EXPECT_DOUBLE_EQ(currentSession(tracker).observedSeconds, 5);
    // This tick is in the same segment and 5 seconds after its last point, so the one-minute
    // spacing holds the next point back.
    EXPECT_EQ(tracker.archive().points.size(), 2u);
}

TEST(BatteryTrackerSession, PluggingInClosesSessionWhichKeepsLastValues) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, 80), {}, t0);
    tracker.observe(onBattery(t0 + 5, 79), {}, t0 + 5);
    Uuid first = *tracker.currentSessionID();

    // The tick that ends the session must not alter it: the end stays at t0 + 5 with charge 79,
    // although this reading says 79.5 at t0 + 10.
    BatteryDashboard charging = tracker.observe(makeReading(t0 + 10, BatteryState::charging, 79.5, 20), {}, t0 + 10);
    EXPECT_FALSE(tracker.currentSessionID());
    EXPECT_FALSE(charging.currentSessionID);
    EXPECT_FALSE(charging.dischargeWatts);
    ASSERT_EQ(tracker.archive().sessions.size(), 1u);
    EXPECT_EQ(tracker.archive().sessions[0].end, t0 + 5);
    EXPECT_EQ(tracker.archive().sessions[0].endCharge, 79);

    // A closed session is never reopened.
    tracker.observe(onBattery(t0 + 15, 79.5), {}, t0 + 15);
    ASSERT_EQ(tracker.archive().sessions.size(), 2u);
    EXPECT_NE(*tracker.currentSessionID(), first);
    EXPECT_EQ(tracker.archive().sessions[0].end, t0 + 5);
}

// Closing through interrupt() needs no reading. The session keeps the end date and charge of its
// last tick, and the next tick starts afresh.
TEST(BatteryTrackerSession, InterruptClosesSessionAndStartsNewSegment) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, 80), {measured("a", 10)}, t0);
    tracker.observe(onBattery(t0 + 5, 79), {measured("a", 10)}, t0 + 5);
    Uuid first = *tracker.currentSessionID();
    Uuid firstSegment = tracker.archive().points.back().segment;

    tracker.interrupt();
    EXPECT_FALSE(tracker.currentSessionID());
    ASSERT_EQ(tracker.archive().sessions.size(), 1u);
    EXPECT_EQ(tracker.archive().sessions[0].end, t0 + 5);
    EXPECT_EQ(tracker.archive().sessions[0].endCharge, 79);

    // Same state and a 5 second gap: without the interrupt this tick would have continued the
    // first session and added another 50 to its score.
    BatteryDashboard after = tracker.observe(onBattery(t0 + 10, 78), {measured("a", 10)}, t0 + 10);
    ASSERT_EQ(tracker.archive().sessions.size(), 2u);
    EXPECT_NE(*tracker.currentSessionID(), first);
    EXPECT_EQ(currentSession(tracker).start, t0 + 10);
    EXPECT_EQ(currentSession(tracker).observedSeconds, 0);
    EXPECT_TRUE(currentSession(tracker).apps.empty());
    EXPECT_FALSE(after.dischargeWatts);
    ASSERT_EQ(tracker.archive().points.size(), 2u);
    EXPECT_NE(tracker.archive().points.back().segment, firstSegment);
    // The closed session keeps the 10 x 5 it had earned; the 5 seconds across the interrupt are
    // credited to neither session.
    EXPECT_EQ(tracker.archive().sessions[0].apps.at("a").scoreSeconds, 50);
}

TEST(BatteryTrackerSession, NewTrackerOverArchiveOpensNewSession) {
    BatteryArchive stored;
    // Start, end, start charge and end charge. The stored session ends just 5 seconds before the
    // first tick, so closeness in time alone would make it look like one to resume.
    stored.sessions.emplace_back(t0 - 10, t0 - 5, 85.0, 84.0);
    BatteryTracker tracker(stored);
    tracker.observe(onBattery(t0, 84), {}, t0);
    ASSERT_EQ(tracker.archive().sessions.size(), 2u);
    // Sessions loaded from storage count as closed, and the whole entry must come through the new
    // tick unchanged.
    EXPECT_EQ(tracker.archive().sessions[0], stored.sessions[0]);
    EXPECT_EQ(*tracker.currentSessionID(), tracker.archive().sessions[1].id);
}

// --- Continuity between ticks -------------------------------------------------------------------

struct GapCase {
    // Used as the suffix of the generated test name, so it has to be unique in its list and
    // limited to letters, digits and underscores. The same holds for the other case tables.
    const char *name;
    double gap; // seconds from the second tick to the third
    bool steady;
};

class BatteryTrackerGapTest : public testing::TestWithParam<GapCase> {};

// Two ticks 5 seconds apart set up a running session, then the third arrives after the gap under
// test. The second tick must already be steady, so that a break has a filled discharge window to
// empty.
TEST_P(BatteryTrackerGapTest, DecidesWhetherTheSessionContinues) {
    const GapCase &c = GetParam();
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, 80, -10), {measured("a", 2)}, t0);
    BatteryDashboard second = tracker.observe(onBattery(t0 + 5, 80, -10), {measured("a", 2)}, t0 + 5);
    Uuid firstSession = *tracker.currentSessionID();
    Uuid firstSegment = second.archive().points.back().segment;

    const Date third = t0 + 5 + c.gap;
    BatteryDashboard dashboard = tracker.observe(onBattery(third, 79, -20), {measured("a", 2)}, third);
    const BatterySession &session = currentSession(tracker);
    if (c.steady) {
        EXPECT_EQ(session.id, firstSession);
        EXPECT_DOUBLE_EQ(session.observedSeconds, 5 + c.gap);
        // The impact is 2 throughout, so a gap of 15 gives 2 x (5 + 15) = 40.
        EXPECT_DOUBLE_EQ(session.apps.at("a").scoreSeconds, 2 * (5 + c.gap));
        ASSERT_TRUE(dashboard.dischargeWatts);
        // The average is weighted by time, not by sample. With a gap of 15 it is (10 x 5 + 20 x
        // 15) / 20 = 17.5, where a plain mean of 10 and 20 would give 15.
        EXPECT_DOUBLE_EQ(*dashboard.dischargeWatts, (10 * 5 + 20 * c.gap) / (5 + c.gap));
        // Even the longest steady case puts the third tick only 20 seconds after the first point,
        // short of the minute needed for another in the same segment.
        EXPECT_EQ(tracker.archive().points.size(), 1u);
    } else {
        EXPECT_NE(session.id, firstSession);
        EXPECT_EQ(session.start, third);
        EXPECT_EQ(session.observedSeconds, 0);
        EXPECT_TRUE(session.apps.empty());
        EXPECT_FALSE(dashboard.dischargeWatts);
        ASSERT_FALSE(tracker.archive().points.empty());
        // A new segment records its first point at once, even when its date lies before that of
        // the preceding tick, as in the backwards case.
        EXPECT_EQ(tracker.archive().points.back().date, third);
        EXPECT_NE(tracker.archive().points.back().segment, firstSegment);

        // The discharge window was emptied: only the new sample counts.
        BatteryDashboard next = tracker.observe(onBattery(third + 5, 79, -20), {measured("a", 2)}, third + 5);
        ASSERT_TRUE(next.dischargeWatts);
        EXPECT_DOUBLE_EQ(*next.dischargeWatts, 20);
        EXPECT_DOUBLE_EQ(currentSession(tracker).observedSeconds, 5);
    }
}

// A steady gap must be greater than zero and at most 15 seconds. The cases sit on both sides of
// the upper limit and also cover a repeated date and a clock set back, which would otherwise
// credit zero or negative time.
INSTANTIATE_TEST_SUITE_P(BatteryTrackerGaps, BatteryTrackerGapTest,
                         testing::Values(GapCase{"FiveSeconds", 5, true}, GapCase{"ExactlyFifteen", 15, true},
                                         GapCase{"FifteenAndAHalf", 15.5, false}, GapCase{"SameDate", 0, false},
                                         GapCase{"ClockBackwards", -3, false}),
                         [](const testing::TestParamInfo<GapCase> &info) { return std::string(info.param.name); });

// --- Validity gate ------------------------------------------------------------------------------

struct GateCase {
    const char *name;
    // A function instead of a fixed reading, because the cases are defined by their distance from
    // the date of the pass.
    std::function<BatteryReading(Date at)> reading;
};

class BatteryTrackerGateTest : public testing::TestWithParam<GateCase> {};

// A rejected reading must leave the archive exactly as it was, with nothing added, credited or
// pruned, yet still close the open session and break continuity for the next tick.
TEST_P(BatteryTrackerGateTest, StopsTheTickAndBreaksContinuity) {
    BatteryArchive stored;
    // Exactly 7 days old at t0 + 5: a prune at t0 + 10 would remove it.
    stored.points.push_back(BatteryPoint{t0 + 5 - 604800, 50, BatteryState::onBattery, -5.0, Uuid::random()});
    BatteryTracker tracker(stored);
    tracker.observe(onBattery(t0, 80), {measured("a", 2)}, t0);
    tracker.observe(onBattery(t0 + 5, 79), {measured("a", 2)}, t0 + 5);
    const BatteryArchive before = tracker.archive();
    // One point is the stored one, the other was recorded at t0. The stored point was exactly 7
    // days old on the tick at t0 + 5 and survived, so the age limit includes its end.
    ASSERT_EQ(before.points.size(), 2u);
    Uuid firstSession = *tracker.currentSessionID();

    BatteryReading bad = GetParam().reading(t0 + 10);
    BatteryDashboard dashboard = tracker.observe(bad, {measured("a", 2)}, t0 + 10);
    // Compares the whole archive. The stored point is now past 7 days, so a prune on this tick
    // would show up here as a difference.
    EXPECT_EQ(tracker.archive(), before);
    EXPECT_EQ(dashboard.archive(), before);
    EXPECT_EQ(dashboard.reading.availability, bad.availability);
    // The dashboard passes the rejected reading on as it came; only the tracker's bookkeeping
    // ignores it.
    EXPECT_EQ(dashboard.reading.charge, bad.charge);
    EXPECT_FALSE(tracker.currentSessionID());
    EXPECT_FALSE(dashboard.currentSessionID);
    EXPECT_FALSE(dashboard.dischargeWatts);
    EXPECT_FALSE(dashboard.warning);

    // This is 10 seconds after the last accepted tick, inside the 15 second limit. A new session
    // here shows that the rejected tick itself broke continuity, not the length of the gap.
    BatteryDashboard next = tracker.observe(onBattery(t0 + 15, 78), {measured("a", 2)}, t0 + 15);
    ASSERT_EQ(tracker.archive().sessions.size(), 2u);
    const BatterySession &session = currentSession(tracker);
    EXPECT_NE(session.id, firstSession);
    EXPECT_EQ(session.start, t0 + 15);
    EXPECT_EQ(session.observedSeconds, 0);
    EXPECT_TRUE(session.apps.empty());
    EXPECT_FALSE(next.dischargeWatts);
    EXPECT_EQ(tracker.archive().sessions[0].end, t0 + 5);
    EXPECT_EQ(tracker.archive().sessions[0].apps.at("a").scoreSeconds, 10);
    // Still two points, but a different pair: the stored one has now been pruned and this tick
    // added the first point of a new segment, leaving those of t0 and t0 + 15.
    ASSERT_EQ(tracker.archive().points.size(), 2u);
    EXPECT_NE(tracker.archive().points[1].segment, tracker.archive().points[0].segment);
}

// A reading's date may differ from the pass by 15 seconds at most, and 16 is tried in both
// directions. The charge of 78 is valid in the cases that carry one, so date or availability must
// be what causes the rejection.
INSTANTIATE_TEST_SUITE_P(
    BatteryTrackerGate, BatteryTrackerGateTest,
    testing::Values(GateCase{"SixteenSecondsOld", [](Date at) { return onBattery(at - 16, 78); }},
                    GateCase{"SixteenSecondsAhead", [](Date at) { return onBattery(at + 16, 78); }},
                    GateCase{"DateNotANumber", [](Date) { return onBattery(Date{kNaN}, 78); }},
                    GateCase{"Unavailable",
                             [](Date at) {
                                 BatteryReading reading = onBattery(at, 78);
                                 reading.availability = BatteryAvailability::unavailable;
                                 return reading;
                             }},
                    GateCase{"Absent", [](Date at) { return BatteryReading::empty(at, BatteryAvailability::absent); }}),
    [](const testing::TestParamInfo<GateCase> &info) { return std::string(info.param.name); });

// Counterpart of the 16 second cases: an age of exactly 15 seconds is accepted. The second reading
// is dated t0 - 10 for a pass at t0 + 5, so it sits on the limit too.
TEST(BatteryTrackerGatePasses, ReadingFifteenSecondsOldIsProcessed) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0 - 15, 80), {}, t0);
    tracker.observe(onBattery(t0 + 5 - 15, 80), {}, t0 + 5);
    ASSERT_TRUE(tracker.currentSessionID());
    EXPECT_EQ(tracker.archive().sessions.size(), 1u);
    EXPECT_DOUBLE_EQ(currentSession(tracker).observedSeconds, 5);
    // Points and sessions carry the pass's date, not the reading's.
    EXPECT_EQ(currentSession(tracker).start, t0);
    EXPECT_EQ(tracker.archive().points[0].date, t0);
}

// Passes may run more often than the battery is read. Intervals are measured between pass dates,
// here 2 + 2 = 4 seconds; measured by the reading's date they would be zero and each pass would
// open a new session.
TEST(BatteryTrackerGatePasses, SameReadingOnSeveralPassesKeepsSession) {
    BatteryTracker tracker;
    BatteryReading reading = onBattery(t0, 80, -6);
    tracker.observe(reading, {measured("a", 1)}, t0);
    tracker.observe(reading, {measured("a", 1)}, t0 + 2);
    BatteryDashboard third = tracker.observe(reading, {measured("a", 1)}, t0 + 4);
    EXPECT_EQ(tracker.archive().sessions.size(), 1u);
    EXPECT_DOUBLE_EQ(currentSession(tracker).observedSeconds, 4);
    ASSERT_TRUE(third.dischargeWatts);
    EXPECT_DOUBLE_EQ(*third.dischargeWatts, 6);
}

// --- Discharge power ----------------------------------------------------------------------------

TEST(BatteryTrackerDischarge, PositiveWattsGiveNothingAndLeaveWindowAlone) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, 80, -10), {}, t0);
    EXPECT_DOUBLE_EQ(*tracker.observe(onBattery(t0 + 5, 80, -10), {}, t0 + 5).dischargeWatts, 10);
    // The state remains on battery although the watts are positive, so only the discharge figure
    // is withheld. State decides continuity, the sign of the watts does not.
    BatteryDashboard positive = tracker.observe(onBattery(t0 + 10, 80, 3), {}, t0 + 10);
    EXPECT_FALSE(positive.dischargeWatts);
    // The tick stays steady: the session goes on and the interval is credited.
    EXPECT_EQ(tracker.archive().sessions.size(), 1u);
    EXPECT_DOUBLE_EQ(currentSession(tracker).observedSeconds, 10);
    // Only the two discharge samples weigh, 5 s each.
    BatteryDashboard after = tracker.observe(onBattery(t0 + 15, 80, -20), {}, t0 + 15);
    ASSERT_TRUE(after.dischargeWatts);
    // (10 x 5 + 20 x 5) / 10 = 15. The +3 W sample is neither averaged in nor a reason to empty
    // the window.
    EXPECT_DOUBLE_EQ(*after.dischargeWatts, 15);
}

TEST(BatteryTrackerDischarge, MissingWattsGiveNothing) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, 80, -10), {}, t0);
    // The figure requires watts on the current tick; the -10 W of the tick before does not stand
    // in for them.
    EXPECT_FALSE(tracker.observe(onBattery(t0 + 5, 80, std::nullopt), {}, t0 + 5).dischargeWatts);
}

// Reversing the sign of 0.0 yields -0.0, which could be shown as "-0". The two compare equal, so
// the equality check cannot tell them apart and the sign bit has to be tested.
TEST(BatteryTrackerDischarge, ZeroWattsGiveZeroNotNegativeZero) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, 80, 0.0), {}, t0);
    std::optional<double> watts = tracker.observe(onBattery(t0 + 5, 80, 0.0), {}, t0 + 5).dischargeWatts;
    ASSERT_TRUE(watts);
    EXPECT_EQ(*watts, 0);
    EXPECT_FALSE(std::signbit(*watts));
}

// Negative watts alone are not enough: both ticks are steady and report -1 W, but a plugged-in
// battery gives no discharge figure.
TEST(BatteryTrackerDischarge, AbsentWhileNotOnBattery) {
    BatteryTracker tracker;
    tracker.observe(makeReading(t0, BatteryState::pluggedIn, 80, -1), {}, t0);
    EXPECT_FALSE(tracker.observe(makeReading(t0 + 5, BatteryState::pluggedIn, 80, -1), {}, t0 + 5).dischargeWatts);
}

// --- Charge points ------------------------------------------------------------------------------

TEST(BatteryTrackerPoints, ChargingEveryFiveSecondsGivesOnePointAMinute) {
    BatteryTracker tracker;
    // Fourteen ticks from t0 to t0 + 65. Those at 5 to 55 seconds come too soon after the first
    // point, and the one at 65 too soon after the second.
    for (int second = 0; second <= 65; second += 5)
        tracker.observe(makeReading(t0 + second, BatteryState::charging, 50 + second / 10.0, 30), {}, t0 + second);
    const std::vector<BatteryPoint> &points = tracker.archive().points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].date, t0);
    EXPECT_EQ(points[1].date, t0 + 60);
    // 50 + 60 / 10 = 56, the charge of that very tick and not an average over the minute.
    EXPECT_EQ(points[1].charge, 56);
    EXPECT_EQ(points[1].state, BatteryState::charging);
    EXPECT_EQ(points[1].watts, 30);
    EXPECT_EQ(points[0].segment, points[1].segment);
    // Points are recorded in any state tested here, but a session needs the battery to be in use.
    EXPECT_TRUE(tracker.archive().sessions.empty());
}

TEST(BatteryTrackerPoints, PointWithoutWattsKeepsThemAbsent) {
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, 80, std::nullopt), {}, t0);
    ASSERT_EQ(tracker.archive().points.size(), 1u);
    EXPECT_FALSE(tracker.archive().points[0].watts);
}

struct ChargeCase {
    const char *name;
    std::optional<double> charge;
    // Whether a charge point is expected. The session and its credits are expected either way.
    bool point;
};

class BatteryTrackerChargeTest : public testing::TestWithParam<ChargeCase> {};

// An unusable charge holds back just the charge point. Session, score and discharge power must
// carry on as if the charge were valid.
TEST_P(BatteryTrackerChargeTest, OnlyChargesInRangeMakePoints) {
    const ChargeCase &c = GetParam();
    BatteryTracker tracker;
    tracker.observe(onBattery(t0, c.charge), {measured("a", 3)}, t0);
    EXPECT_EQ(tracker.archive().points.size(), c.point ? 1u : 0u);
    // The rest of the tick still happens.
    ASSERT_TRUE(tracker.currentSessionID());
    BatteryDashboard next = tracker.observe(onBattery(t0 + 5, c.charge), {measured("a", 3)}, t0 + 5);
    EXPECT_EQ(tracker.archive().sessions.size(), 1u);
    // 3 x 5 = 15 in each case, whatever the charge was.
    EXPECT_DOUBLE_EQ(currentSession(tracker).apps.at("a").scoreSeconds, 15);
    EXPECT_TRUE(next.dischargeWatts);
}

// Valid charges run from 0 to 100 with both ends included. NaN, infinity and a missing value are
// covered apart from the plain out-of-range numbers, since each can slip through a carelessly
// written comparison.
INSTANTIATE_TEST_SUITE_P(BatteryTrackerCharges, BatteryTrackerChargeTest,
                         testing::Values(ChargeCase{"Zero", 0.0, true}, ChargeCase{"Hundred", 100.0, true},
                                         ChargeCase{"AboveHundred", 100.5, false}, ChargeCase{"Negative", -0.5, false},
                                         ChargeCase{"NotANumber", kNaN, false},
                                         ChargeCase{"Infinite", std::numeric_limits<double>::infinity(), false},
                                         ChargeCase{"Missing", std::nullopt, false}),
                         [](const testing::TestParamInfo<ChargeCase> &info) { return std::string(info.param.name); });

// --- Health points ------------------------------------------------------------------------------

class BatteryTrackerHealth : public testing::Test {
protected:
    // TZ belongs to the whole process, so its old value is saved first. It is copied into a string
    // because the pointer from getenv may no longer be valid after setenv.
    void SetUp() override {
        if (const char *zone = std::getenv("TZ"))
            m_savedZone = zone;
        // POSIX counts offsets west of UTC as positive, so -5 means UTC+5. The final 1 lets the
        // call overwrite a value that is already set.
        setenv("TZ", "XST-5", 1); // five hours east of UTC, no daylight saving
        // Makes the C library read the changed TZ; without it, local time conversions may go on
        // using the previous zone.
        tzset();
    }
    // Puts back the saved zone, or removes the variable if there was none. Unset and empty are
    // different states, which is why the saved value is optional.
    void TearDown() override {
        if (m_savedZone)
            setenv("TZ", m_savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Local midnight starting 2024-03-10 in XST-5 is 2024-03-09 19:00 UTC.
    static Date local(double hoursAfterMidnight) { return Date::fromUnix(1710010800 + hoursAfterMidnight * 3600); }

    // Uses the charged state, so these ticks open no session and the health list is what changes
    // from test to test.
    static BatteryReading healthReading(Date date, std::optional<double> health,
                                        std::optional<std::int64_t> cycles = std::nullopt) {
        BatteryReading reading = makeReading(date, BatteryState::charged, 100);
        reading.health = health;
        reading.cycles = cycles;
        return reading;
    }

private:
    std::optional<std::string> m_savedZone;
};

// A later reading on the same local day replaces that day's point, date and cycles included. The
// first reading of the next day starts a new point and leaves the old one alone.
TEST_F(BatteryTrackerHealth, OnePointPerLocalDayWithItsLastValues) {
    BatteryTracker tracker;
    tracker.observe(healthReading(local(9), 91, 300), {}, local(9));
    tracker.observe(healthReading(local(17), 90.5, 301), {}, local(17));
    ASSERT_EQ(tracker.archive().health.size(), 1u);
    EXPECT_EQ(tracker.archive().health[0].date, local(17));
    EXPECT_EQ(tracker.archive().health[0].capacity, 90.5);
    EXPECT_EQ(tracker.archive().health[0].cycles, 301);

    // 00:30 local is still the same day in UTC: the local calendar decides.
    tracker.observe(healthReading(local(24.5), 90), {}, local(24.5));
    ASSERT_EQ(tracker.archive().health.size(), 2u);
    EXPECT_EQ(tracker.archive().health[0].date, local(17));
    EXPECT_EQ(tracker.archive().health[1].date, local(24.5));
    EXPECT_EQ(tracker.archive().health[1].capacity, 90);
    // The new point takes its cycles from its own reading; the 301 of the day before is not
    // carried over.
    EXPECT_FALSE(tracker.archive().health[1].cycles);
}

TEST_F(BatteryTrackerHealth, SameLocalDayAcrossUtcMidnight) {
    // 01:00 and 09:00 local fall on different UTC days.
    BatteryTracker tracker;
    // In UTC these two ticks are at 20:00 on 9 March and 04:00 on 10 March. Grouping by UTC day
    // would leave two points instead of one.
    tracker.observe(healthReading(local(1), 92), {}, local(1));
    tracker.observe(healthReading(local(9), 91), {}, local(9));
    ASSERT_EQ(tracker.archive().health.size(), 1u);
    EXPECT_EQ(tracker.archive().health[0].capacity, 91);
}

TEST_F(BatteryTrackerHealth, OutOfRangeOrMissingHealthAddsNothing) {
    BatteryTracker tracker;
    tracker.observe(healthReading(local(9), 91), {}, local(9));
    // Each bad value is tried twice: at 10:00 on the same day, where it must not overwrite the
    // good point, and at 06:00 on the next, where it must not create one.
    for (std::optional<double> health : {std::optional<double>(100.5), std::optional<double>(-1.0),
                                         std::optional<double>(kNaN), std::optional<double>()}) {
        tracker.observe(healthReading(local(10), health), {}, local(10));
        tracker.observe(healthReading(local(30), health), {}, local(30));
    }
    ASSERT_EQ(tracker.archive().health.size(), 1u);
    EXPECT_EQ(tracker.archive().health[0].date, local(9));
    EXPECT_EQ(tracker.archive().health[0].capacity, 91);
}

// --- Crediting application groups ---------------------------------------------------------------

class BatteryTrackerCredit : public testing::Test {
protected:
    // Ticks 5 s apart on battery.
    const BatterySession &tick(const std::vector<ApplicationGroup> &groups) {
        // The first call lands on t0 and each later one 5 seconds on, so the ticks stay steady and
        // a credited tick adds impact x 5 to the score.
        Date at = t0 + 5 * m_ticks++;
        tracker.observe(onBattery(at, 80), groups, at);
        return currentSession(tracker);
    }

    BatteryTracker tracker;

private:
    int m_ticks = 0;
};

// Crediting needs the group on both ticks that bound the interval. The entry takes its name from
// the tick that creates it, not from the first sighting, and later names do not replace it.
TEST_F(BatteryTrackerCredit, NewGroupCreditedFromItsSecondTick) {
    tick({measured("a", 1)});
    const BatterySession *session = &tick({measured("a", 1), measured("n", 7, "First")});
    EXPECT_FALSE(session->apps.contains("n"));
    session = &tick({measured("a", 1), measured("n", 7, "Renamed")});
    ASSERT_TRUE(session->apps.contains("n"));
    // 7 x 5 = 35. The 5 seconds before its first sighting are not credited.
    EXPECT_DOUBLE_EQ(session->apps.at("n").scoreSeconds, 35);
    EXPECT_EQ(session->apps.at("n").name, "Renamed");
    session = &tick({measured("a", 1), measured("n", 3, "Later")});
    // 35 + 3 x 5 = 50: an interval is scored with the impact at its end, not with the earlier 7.
    EXPECT_DOUBLE_EQ(session->apps.at("n").scoreSeconds, 50);
    EXPECT_EQ(session->apps.at("n").name, "Renamed");
    EXPECT_DOUBLE_EQ(session->apps.at("a").scoreSeconds, 15);
}

// A zero score would just take up one of the limited entries. The time still counts towards the
// session.
TEST_F(BatteryTrackerCredit, ImpactOfZeroAddsNoEntry) {
    tick({measured("z", 0)});
    const BatterySession &session = tick({measured("z", 0)});
    EXPECT_TRUE(session.apps.empty());
    EXPECT_DOUBLE_EQ(session.observedSeconds, 5);
}

TEST_F(BatteryTrackerCredit, UnusableImpactsAreNotCredited) {
    const double infinity = std::numeric_limits<double>::infinity();
    tick({measured("a", 4), measured("neg", -2), measured("kNaN", kNaN), measured("inf", infinity)});
    tick({measured("a", 4), measured("neg", -2), measured("kNaN", kNaN), measured("inf", infinity)});
    // Group "a" now reports -2 itself, which must not pull its score down.
    const BatterySession &session = tick({measured("a", -2), measured("neg", -2), measured("kNaN", kNaN)});
    EXPECT_EQ(session.apps.size(), 1u);
    // 4 x 5 = 20 from the second tick, with nothing added or taken away on the third.
    EXPECT_DOUBLE_EQ(session.apps.at("a").scoreSeconds, 20);
    EXPECT_FALSE(session.apps.at("a").partial);
}

// Zero impact adds nothing to an existing entry and is no gap in measurement. It is the
// incompleteness of the last group that sets the flag, even though its impact is also zero.
TEST_F(BatteryTrackerCredit, EntryWithZeroImpactKeepsScoreAndCanTurnPartial) {
    tick({measured("a", 10)});
    tick({measured("a", 10)});
    const BatterySession &zero = tick({measured("a", 0)});
    EXPECT_DOUBLE_EQ(zero.apps.at("a").scoreSeconds, 50);
    EXPECT_FALSE(zero.apps.at("a").partial);
    const BatterySession &session = tick({incomplete("a", 0)});
    EXPECT_DOUBLE_EQ(session.apps.at("a").scoreSeconds, 50);
    EXPECT_TRUE(session.apps.at("a").partial);
}

TEST_F(BatteryTrackerCredit, GroupThatLostItsFiguresTurnsPartial) {
    tick({measured("a", 10), measured("b", 2)});
    tick({measured("a", 10), measured("b", 2)});
    // The group is still listed but has no impact. Its score of 50 stays and is marked partial,
    // because energy it used in this interval is unknown; "b" is unaffected.
    const BatterySession &session = tick({unmeasured("a"), measured("b", 2)});
    EXPECT_DOUBLE_EQ(session.apps.at("a").scoreSeconds, 50);
    EXPECT_TRUE(session.apps.at("a").partial);
    EXPECT_FALSE(session.apps.at("b").partial);
    EXPECT_DOUBLE_EQ(session.apps.at("b").scoreSeconds, 20);
}

// An entry whose group is missing from the tick is treated like one that lost its figures: the
// score is kept and flagged as partial.
TEST_F(BatteryTrackerCredit, GroupThatVanishedTurnsPartial) {
    tick({measured("a", 10), measured("b", 2)});
    tick({measured("a", 10), measured("b", 2)});
    const BatterySession &session = tick({measured("b", 2)});
    EXPECT_TRUE(session.apps.at("a").partial);
    EXPECT_FALSE(session.apps.at("b").partial);
}

// The partial flag is never cleared within a session: complete figures later add to the score, 20
// + 4 x 5 = 40, but cannot make up for what was missed before.
TEST_F(BatteryTrackerCredit, IncompleteGroupStaysPartial) {
    tick({incomplete("i", 4)});
    const BatterySession &first = tick({incomplete("i", 4)});
    ASSERT_TRUE(first.apps.contains("i"));
    EXPECT_DOUBLE_EQ(first.apps.at("i").scoreSeconds, 20);
    EXPECT_TRUE(first.apps.at("i").partial);
    const BatterySession &later = tick({measured("i", 4)});
    EXPECT_DOUBLE_EQ(later.apps.at("i").scoreSeconds, 40);
    EXPECT_TRUE(later.apps.at("i").partial);
}

TEST_F(BatteryTrackerCredit, EmptyGroupListCountsTimeButCreditsNothing) {
    tick({measured("a", 10), measured("b", 5)});
    tick({measured("a", 10), measured("b", 5)});
    // An empty list does not break the session. Time goes on to 10 seconds, while each existing
    // entry counts as vanished and turns partial.
    const BatterySession &empty = tick({});
    EXPECT_DOUBLE_EQ(empty.observedSeconds, 10);
    EXPECT_DOUBLE_EQ(empty.apps.at("a").scoreSeconds, 50);
    EXPECT_DOUBLE_EQ(empty.apps.at("b").scoreSeconds, 25);
    EXPECT_TRUE(empty.apps.at("a").partial);
    EXPECT_TRUE(empty.apps.at("b").partial);

    // No group was present on the empty tick, so none is credited now.
    const BatterySession &next = tick({measured("a", 10), measured("b", 5), measured("c", 3)});
    // Time and credit part here: this interval adds 5 seconds, but no group was there at its
    // start, so the scores stay at 50 and 25.
    EXPECT_DOUBLE_EQ(next.observedSeconds, 15);
    EXPECT_DOUBLE_EQ(next.apps.at("a").scoreSeconds, 50);
    EXPECT_DOUBLE_EQ(next.apps.at("b").scoreSeconds, 25);
    EXPECT_FALSE(next.apps.contains("c"));
}

TEST_F(BatteryTrackerCredit, CapOfFiveHundredTwelveEntries) {
    std::vector<ApplicationGroup> groups;
    for (int index = 0; index < 512; ++index)
        groups.push_back(measured("g" + std::to_string(index), 1));
    tick(groups);
    ASSERT_EQ(tick(groups).apps.size(), 512u);

    groups.push_back(measured("extra", 100));
    // The extra group needs this first sighting before it could be credited at all. Without it,
    // the next check would pass even if there were no cap.
    tick(groups);
    const BatterySession &session = tick(groups);
    EXPECT_EQ(session.apps.size(), 512u);
    // It would have earned 100 x 5 = 500, far more than any entry present, yet a full table does
    // not evict to make room.
    EXPECT_FALSE(session.apps.contains("extra"));
    // Existing entries go on collecting at the cap: three credited intervals of 1 x 5 give 15.
    EXPECT_DOUBLE_EQ(session.apps.at("g0").scoreSeconds, 15);
    EXPECT_DOUBLE_EQ(session.apps.at("g511").scoreSeconds, 15);
}

TEST_F(BatteryTrackerCredit, NotOnBatteryCreditsNothing) {
    // Calls the tracker directly because the tick helper sends on-battery readings and then
    // expects an open session.
    tracker.observe(makeReading(t0, BatteryState::pluggedIn), {measured("a", 10)}, t0);
    tracker.observe(makeReading(t0 + 5, BatteryState::pluggedIn), {measured("a", 10)}, t0 + 5);
    EXPECT_TRUE(tracker.archive().sessions.empty());
    EXPECT_FALSE(tracker.currentSessionID());
}

// --- The archive as handed out ------------------------------------------------------------------

TEST(BatteryTrackerArchive, DashboardKeepsItsArchive) {
    BatteryTracker tracker;
    BatteryDashboard first = tracker.observe(onBattery(t0, 80), {measured("a", 10)}, t0);
    // A separate copy to compare against, so that a change reaching the first dashboard's archive
    // through the tracker becomes visible.
    BatteryArchive snapshot = first.archive();
    tracker.observe(onBattery(t0 + 5, 79), {measured("a", 10)}, t0 + 5);
    // A gap of 60 seconds opens a second session and records another point. Together with the
    // interrupt below, the ticks cover extending, crediting, closing and adding.
    tracker.observe(onBattery(t0 + 65, 78), {measured("a", 10)}, t0 + 65);
    tracker.interrupt();
    tracker.observe(onBattery(t0 + 70, 77), {measured("a", 10)}, t0 + 70);

    EXPECT_EQ(first.archive(), snapshot);
    ASSERT_EQ(first.archive().sessions.size(), 1u);
    EXPECT_EQ(first.archive().sessions[0].end, t0);
    EXPECT_TRUE(first.archive().sessions[0].apps.empty());
    EXPECT_EQ(first.archive().points.size(), 1u);
    // Confirms that the tracker's archive really moved on, without which the comparisons above
    // would prove nothing.
    EXPECT_NE(tracker.archive(), snapshot);
}

TEST(BatteryTrackerArchive, TakenUnprunedThenPrunedAtEachTick) {
    BatteryArchive stored;
    const Uuid segment = Uuid::random();
    // One second past the 7 day limit, so the first tick has to remove it; the point after it is a
    // day old and stays.
    stored.points.push_back(BatteryPoint{t0 - 604801, 60, BatteryState::onBattery, -5.0, segment});
    stored.points.push_back(BatteryPoint{t0 - 86400, 70, BatteryState::onBattery, -5.0, segment});
    // Ended 31 days before t0, which is old enough for the session to be pruned.
    stored.sessions.emplace_back(t0 - 40 * 86400.0, t0 - 31 * 86400.0, 90.0, 60.0);
    BatteryTracker tracker(stored);
    // Building the tracker does not prune: there is no pass date yet to measure ages against.
    EXPECT_EQ(tracker.archive(), stored);

    // The plugged-in state opens no session, so an empty session list afterwards shows that the
    // stored one was removed.
    BatteryDashboard dashboard = tracker.observe(makeReading(t0, BatteryState::pluggedIn, 80), {}, t0);
    ASSERT_EQ(tracker.archive().points.size(), 2u);
    EXPECT_EQ(tracker.archive().points[0], stored.points[1]);
    EXPECT_EQ(tracker.archive().points[1].date, t0);
    EXPECT_TRUE(tracker.archive().sessions.empty());
    EXPECT_EQ(dashboard.archive(), tracker.archive());
}

TEST(BatteryTrackerArchive, OldPointDropsOutAsTicksMoveOn) {
    BatteryTracker tracker;
    tracker.observe(makeReading(t0, BatteryState::pluggedIn, 80), {}, t0);
    // Half a second beyond 7 days after the first point. Points the tracker recorded itself age in
    // the same way as points loaded from storage.
    const Date later = t0 + 604800.5;
    tracker.observe(makeReading(later, BatteryState::pluggedIn, 81), {}, later);
    ASSERT_EQ(tracker.archive().points.size(), 1u);
    EXPECT_EQ(tracker.archive().points[0].date, later);
}

} // namespace
} // namespace caldrix
