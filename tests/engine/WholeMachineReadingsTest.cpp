/*
 * Drives EngineState pass by pass and checks the machine-wide figures of each snapshot: CPU load
 * with its history, fans, memory and battery. A test sets the fake probes, moves time with the
 * Harness helpers and reads the snapshot and lastReport, which tells the kind of pass and which
 * readings were taken. Pass kinds and fan timing follow the monotonic clock, while history age,
 * battery readings and saves follow the wall clock, so many tests move the two by different
 * amounts. Each pass builds on state left by earlier ones, so the order of passes within a test
 * matters.
 */
#include "engine/EngineState.h"
#include "FakeProbes.h"
#include "FixtureTree.h"
#include "ManualClock.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using caldrix::BatteryAvailability;
using caldrix::BatteryMonitoring;
using caldrix::BatteryReading;
using caldrix::BatteryState;
using caldrix::Date;
using caldrix::EngineState;
using caldrix::Fan;
using caldrix::FanAvailability;
using caldrix::MonitorSnapshot;
using caldrix::PassReport;
using caldrix::SystemMemorySnapshot;
using caldrix::Thermal;
using caldrix::testing::FakeProbes;
using caldrix::testing::ManualClock;
using caldrix::testing::processRecord;
using caldrix::testing::withUsage;

// One more than the largest 32-bit value, used to build counters that need more than 32 bits.
constexpr std::uint64_t two32 = std::uint64_t{1} << 32;

// Idle is the third argument and nice the last. All four have the same type, so a swapped pair
// would compile and only show as a wrong load.
CXCPUTicks ticks(std::uint64_t user, std::uint64_t system, std::uint64_t idle, std::uint64_t nice) {
    return CXCPUTicks{user, system, idle, nice};
}

// A maximum of 0 stands for an unknown one and reaches the snapshot as a missing value.
CXFan fanRecord(std::int32_t id, double rpm, double maximum) {
    return CXFan{id, rpm, maximum};
}

// The empty date is a placeholder: the tests expect the reading in a snapshot to carry the wall
// time of the pass that took it.
BatteryReading onBattery() {
    BatteryReading reading = BatteryReading::empty(Date{}, BatteryAvailability::available);
    reading.state = BatteryState::onBattery;
    reading.charge = 80;
    reading.watts = -12;
    return reading;
}

// One engine over fake probes and a manual clock; built at the first pass so
// tests can set the model and the data folder first.
class Harness : public ::testing::Test {
protected:
    FixtureTree tree;
    FakeProbes probes;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Replaces the fixture folder as the engine's data folder. It is read once, when engine()
    // builds the state, so it has to be set before the first pass.
    std::optional<std::string> dataFolder;
    // Declared last so that it is destroyed before the clock, probes and folder that it was built
    // on.
    std::unique_ptr<EngineState> state;

    EngineState &engine() {
        if (!state)
            state = std::make_unique<EngineState>(dataFolder.value_or(tree.root().string()), probes.seams(clock));
        return *state;
    }
    // Runs a pass at the current time without moving either clock. With visible set, a pass 2 s
    // after the last one is a full pass, where a hidden one would be light.
    MonitorSnapshot pass(bool visible = false) { return engine().sample({}, Thermal::nominal, visible); }
    // Moves the monotonic clock by seconds and the wall clock by wall (the same
    // amount unless given), then runs a pass.
    MonitorSnapshot after(double seconds, std::optional<double> wall = {}, bool visible = false) {
        clock->setMonotonic(clock->monotonicNow() + seconds);
        clock->stepWall(wall.value_or(seconds));
        return pass(visible);
    }
    // Five monotonic seconds make the next hidden pass a full one, whatever the wall clock does.
    // The check on the kind makes a test fail here if that pace changes, and not at some later
    // figure.
    MonitorSnapshot nextFull(std::optional<double> wall = {}) {
        MonitorSnapshot snapshot = after(5, wall);
        EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::full);
        return snapshot;
    }
    // Two seconds are too short for a full pass while hidden. Full passes are timed from the last
    // full one, so after(3) following this helper gives a full pass again.
    MonitorSnapshot nextLight(std::optional<double> wall = {}) {
        MonitorSnapshot snapshot = after(2, wall);
        EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::light);
        return snapshot;
    }
    Date wall() const { return clock->wallNow(); }
};

// ---- Whole-machine CPU ----

struct TickCase {
    const char *name;
    CXCPUTicks before;
    CXCPUTicks after;
    // The load in percent: busy ticks, that is user, system and nice, divided by all ticks between
    // the two readings.
    double expected;
};

// GoogleTest finds this by the argument's type and prints the case name in failure messages in
// place of the raw bytes.
void PrintTo(const TickCase &value, std::ostream *out) {
    *out << value.name;
}

class WholeMachineReadingsCPULoad : public Harness, public ::testing::WithParamInterface<TickCase> {};

// A load needs two readings. The first pass only stores its ticks and so has neither a figure nor
// a history point; the second one yields exactly one of each, dated at that pass.
TEST_P(WholeMachineReadingsCPULoad, DifferenceOfTwoReadingsGivesLoadAndOnePoint) {
    probes.ticks = GetParam().before;
    MonitorSnapshot first = pass();
    EXPECT_FALSE(first.systemCPU);
    EXPECT_TRUE(first.history.empty());

    probes.ticks = GetParam().after;
    MonitorSnapshot second = nextFull();
    ASSERT_TRUE(second.systemCPU);
    EXPECT_NEAR(*second.systemCPU, GetParam().expected, 1e-9);
    ASSERT_EQ(second.history.size(), 1u);
    EXPECT_EQ(second.history[0].date, wall());
    EXPECT_DOUBLE_EQ(second.history[0].value, *second.systemCPU);
}

// In the first case user grows by 30, system by 10 and idle by 60, so 40 of 100 ticks were busy.
// In the wrap case user has 6 ticks left to 2^32 and then counts 10 more, so it grew by 16; with
// 84 idle ticks that makes 16 %. Counters above 32 bits must give the same 40 as the small ones.
INSTANTIATE_TEST_SUITE_P(
    WholeMachineReadings, WholeMachineReadingsCPULoad,
    ::testing::Values(TickCase{"UserSystemIdle", ticks(1000, 2000, 3000, 400), ticks(1030, 2010, 3060, 400), 40},
                      TickCase{"NiceCountsAsBusy", ticks(0, 0, 0, 0), ticks(0, 0, 75, 25), 25},
                      TickCase{"UserWrapsAt32Bits", ticks(4'294'967'290, 50, 1000, 7), ticks(10, 50, 1084, 7), 16},
                      TickCase{"CountersAbove32Bits", ticks(two32 + 100, 2 * two32, 5 * two32, two32),
                               ticks(two32 + 130, 2 * two32 + 10, 5 * two32 + 60, two32), 40},
                      TickCase{"AllBusyIsHundred", ticks(100, 100, 100, 100), ticks(150, 130, 100, 120), 100},
                      TickCase{"AllIdleIsZero", ticks(100, 100, 100, 100), ticks(100, 100, 200, 100), 0}),
    [](const ::testing::TestParamInfo<TickCase> &info) { return std::string(info.param.name); });

class WholeMachineReadingsCPU : public Harness {};

// No tick has passed between the two readings, so there is no total to divide by, and the pass
// must give no figure rather than 0 %. The next pass sees user grow by 10 and idle by 30, which is
// 25 %.
TEST_F(WholeMachineReadingsCPU, IdenticalTicksGiveNoLoadButBecomeTheBaseline) {
    probes.ticks = ticks(100, 100, 100, 100);
    pass();
    probes.ticks = ticks(100, 100, 100, 100);
    MonitorSnapshot same = nextFull();
    EXPECT_FALSE(same.systemCPU);
    EXPECT_TRUE(same.history.empty());
    ASSERT_TRUE(engine().cpuTicks);
    EXPECT_EQ(engine().cpuTicks->idle, 100u);

    probes.ticks = ticks(110, 100, 130, 100);
    MonitorSnapshot next = nextFull();
    ASSERT_TRUE(next.systemCPU);
    EXPECT_NEAR(*next.systemCPU, 25, 1e-9);
    EXPECT_EQ(next.history.size(), 1u);
}

// The idle ticks include iowait, which the kernel may lower between two
// readings: a counter that went back is no measurement, never a 0 % point
// from ~4e9 idle ticks, and the next pass measures from it.
class IowaitBackwards : public Harness, public ::testing::WithParamInterface<TickCase> {};

TEST_P(IowaitBackwards, GivesNoFigureAndBecomesTheBaseline) {
    probes.ticks = GetParam().before;
    pass();
    probes.ticks = GetParam().after;
    MonitorSnapshot back = nextFull();
    EXPECT_FALSE(back.systemCPU);
    EXPECT_TRUE(back.history.empty());

    // Adds 30 busy and 70 idle ticks to the lowered reading, which gives 30 %. Had the older
    // reading stayed the baseline, the IdleBack case would show 70 busy ticks of 130, about 54 %.
    CXCPUTicks next = GetParam().after;
    next.user += 30;
    next.idle += 70;
    probes.ticks = next;
    MonitorSnapshot measured = nextFull();
    ASSERT_TRUE(measured.systemCPU);
    EXPECT_NEAR(*measured.systemCPU, 30, 1e-9);
    ASSERT_EQ(measured.history.size(), 1u);
}

// Idle drops by 10 in the first case and by only 4 in the second, where the counter is above 32
// bits. The last case lowers system by 10, so the rule is not limited to idle. The drops are
// small, unlike the wrap case above, which falls by almost 2^32.
INSTANTIATE_TEST_SUITE_P(
    , IowaitBackwards,
    ::testing::Values(TickCase{"IdleBack", ticks(1000, 2000, 3000, 400), ticks(1030, 2010, 2990, 400), 0},
                      TickCase{"IdleBackAbove32Bits", ticks(1000, 2000, 5 * two32, 400),
                               ticks(1030, 2010, 5 * two32 - 4, 400), 0},
                      TickCase{"SystemBack", ticks(1000, 2000, 3000, 400), ticks(1030, 1990, 3060, 400), 0}),
    [](const ::testing::TestParamInfo<TickCase> &info) { return std::string(info.param.name); });

// A failed read leaves the last good ticks as the baseline. The next load then covers the time of
// both passes: 20 busy ticks of 100 since the first reading.
TEST_F(WholeMachineReadingsCPU, FailedTickReadKeepsTheStoredTicks) {
    probes.ticks = ticks(0, 0, 0, 0);
    pass();
    probes.ticks = std::nullopt;
    MonitorSnapshot failed = nextFull();
    EXPECT_FALSE(failed.systemCPU);
    EXPECT_TRUE(failed.history.empty());
    ASSERT_TRUE(engine().cpuTicks);
    EXPECT_EQ(engine().cpuTicks->user, 0u);

    probes.ticks = ticks(20, 0, 80, 0);
    MonitorSnapshot next = nextFull();
    ASSERT_TRUE(next.systemCPU);
    EXPECT_NEAR(*next.systemCPU, 20, 1e-9);
}

TEST_F(WholeMachineReadingsCPU, FirstPassAfterResetHasNoLoadAndHistorySurvives) {
    probes.ticks = ticks(0, 0, 0, 0);
    pass();
    probes.ticks = ticks(50, 0, 50, 0);
    ASSERT_TRUE(nextFull().systemCPU);

    // The reset drops the stored ticks but not the history. The pass after it starts a new
    // baseline; measured against the old ticks it would have shown 50 %.
    engine().resetAfterSleep();
    probes.ticks = ticks(100, 0, 100, 0);
    MonitorSnapshot afterReset = after(1);
    EXPECT_FALSE(afterReset.systemCPU);
    EXPECT_EQ(afterReset.history.size(), 1u);

    // Counted from the reading after the reset: 10 user ticks and 90 idle ones.
    probes.ticks = ticks(110, 0, 190, 0);
    MonitorSnapshot next = nextFull();
    ASSERT_TRUE(next.systemCPU);
    EXPECT_NEAR(*next.systemCPU, 10, 1e-9);
}

// After 16 s the old ticks are too old to measure from. Without that limit the pass would report
// 50 busy ticks of 100.
TEST_F(WholeMachineReadingsCPU, GapLongerThanFifteenSecondsStartsWithoutLoad) {
    probes.ticks = ticks(0, 0, 0, 0);
    pass();
    probes.ticks = ticks(50, 0, 50, 0);
    MonitorSnapshot afterGap = after(16);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::full);
    EXPECT_FALSE(afterGap.systemCPU);
    EXPECT_TRUE(afterGap.history.empty());
}

TEST_F(WholeMachineReadingsCPU, LightPassesMeasureTheLoadToo) {
    probes.ticks = ticks(0, 0, 0, 0);
    pass();
    probes.ticks = ticks(30, 0, 70, 0);
    MonitorSnapshot light = nextLight();
    ASSERT_TRUE(light.systemCPU);
    EXPECT_NEAR(*light.systemCPU, 30, 1e-9);
    EXPECT_EQ(light.history.size(), 1u);
}

// The ticks set for the failing pass would give 100 %, so the unchanged 30 % shows that the pass
// neither computes a load nor adds a point.
TEST_F(WholeMachineReadingsCPU, FailedPassKeepsTheLastLoadAndHistory) {
    probes.ticks = ticks(0, 0, 0, 0);
    pass();
    probes.ticks = ticks(30, 0, 70, 0);
    MonitorSnapshot good = nextFull();
    ASSERT_TRUE(good.systemCPU);

    // A missing full process list is what makes a full pass fail; the other probes still answer.
    probes.full = std::nullopt;
    probes.ticks = ticks(130, 0, 70, 0);
    MonitorSnapshot failed = after(5);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::failed);
    ASSERT_TRUE(failed.systemCPU);
    EXPECT_NEAR(*failed.systemCPU, 30, 1e-9);
    ASSERT_EQ(failed.history.size(), 1u);
    EXPECT_EQ(failed.history[0].date, good.date);
}

// ---- CPU history ----

class WholeMachineReadingsHistory : public Harness {
protected:
    // Leaves one history point dated at the returned wall date; later passes
    // keep the ticks unchanged so no point is added.
    Date onePoint() {
        // The ticks go from zero to 10 user and 10 idle, which gives a 50 % point in the second
        // pass.
        probes.ticks = ticks(0, 0, 0, 0);
        pass();
        probes.ticks = ticks(10, 0, 10, 0);
        MonitorSnapshot snapshot = nextFull();
        EXPECT_EQ(snapshot.history.size(), 1u);
        return wall();
    }
};

// Age is counted on the wall clock. The wall moves by 900 s while the monotonic clock moves by 5,
// so the 15 s gap rule does not come into play. At exactly 900 s the point stays, and at 900.5 s
// it goes.
TEST_F(WholeMachineReadingsHistory, PointExactly900SecondsOldStaysAndOlderGoes) {
    Date dated = onePoint();
    MonitorSnapshot at900 = nextFull(900);
    ASSERT_EQ(at900.history.size(), 1u);
    EXPECT_EQ(at900.history[0].date, dated);

    MonitorSnapshot past = nextFull(0.5);
    EXPECT_EQ(wall() - dated, 900.5);
    EXPECT_TRUE(past.history.empty());
}

// Setting the wall back an hour leaves the old point in the future, so it is dropped. New ticks
// are supplied here, and the point measured in this pass is the one that remains.
TEST_F(WholeMachineReadingsHistory, PointsAfterWallNowAreDropped) {
    onePoint();
    probes.ticks = ticks(20, 0, 20, 0);
    MonitorSnapshot back = nextFull(-3600);
    ASSERT_EQ(back.history.size(), 1u);
    EXPECT_EQ(back.history[0].date, wall());
}

// The light pass at 2 s and the full one at 5 s each add a point at the end of the list.
TEST_F(WholeMachineReadingsHistory, PointsAccumulateOldestFirst) {
    Date first = onePoint();
    probes.ticks = ticks(20, 0, 20, 0);
    MonitorSnapshot light = nextLight();
    probes.ticks = ticks(30, 0, 30, 0);
    MonitorSnapshot next = after(3);
    ASSERT_EQ(light.history.size(), 2u);
    ASSERT_EQ(next.history.size(), 3u);
    EXPECT_EQ(next.history[0].date, first);
    EXPECT_EQ(next.history[1].date, light.date);
    EXPECT_EQ(next.history[2].date, wall());
}

// ---- Fans ----

class WholeMachineReadingsFans : public Harness {};

// The second fan reports a maximum of 0, which must appear as no maximum and not as zero. The
// order and ids of the records are kept.
TEST_F(WholeMachineReadingsFans, TwoFansAreAvailableWithRpmAndMaximum) {
    probes.model = "MacBookPro18,3";
    probes.fanRecords = std::vector<CXFan>{fanRecord(0, 1200, 6000), fanRecord(1, 1500, 0)};
    MonitorSnapshot snapshot = pass();
    EXPECT_TRUE(engine().lastReport.fansRead);
    EXPECT_EQ(snapshot.fans.availability, FanAvailability::available);
    std::vector<Fan> expected{Fan{0, 1200, 6000.0}, Fan{1, 1500, std::nullopt}};
    EXPECT_EQ(snapshot.fans.fans, expected);
    EXPECT_EQ(snapshot.fans.measuredAt, wall());
}

// Of the ids 0 to 11 the first ten are kept, so the last one left is 9.
TEST_F(WholeMachineReadingsFans, AtMostTenRecordsAreKept) {
    std::vector<CXFan> records;
    for (int id = 0; id < 12; ++id)
        records.push_back(fanRecord(id, 1000 + id, 5000));
    probes.fanRecords = records;
    MonitorSnapshot snapshot = pass();
    ASSERT_EQ(snapshot.fans.fans.size(), 10u);
    EXPECT_EQ(snapshot.fans.fans.back().id, 9);
}

class WholeMachineReadingsFanless : public Harness, public ::testing::WithParamInterface<const char *> {};

TEST_P(WholeMachineReadingsFanless, NoFanOnAFanlessModelIsFanless) {
    probes.model = GetParam();
    // An empty list is a read that worked and found no fan; std::nullopt further down is a read
    // that failed. On these models both mean fanless.
    probes.fanRecords = std::vector<CXFan>{};
    MonitorSnapshot empty = pass();
    EXPECT_EQ(empty.fans.availability, FanAvailability::fanless);
    EXPECT_TRUE(empty.fans.fans.empty());

    probes.fanRecords = std::nullopt;
    MonitorSnapshot failed = nextFull();
    EXPECT_TRUE(engine().lastReport.fansRead);
    EXPECT_EQ(failed.fans.availability, FanAvailability::fanless);
    EXPECT_TRUE(failed.fans.fans.empty());

    // Fans found after all are shown.
    probes.fanRecords = std::vector<CXFan>{fanRecord(0, 1000, 5000)};
    EXPECT_EQ(nextFull().fans.availability, FanAvailability::available);
}

INSTANTIATE_TEST_SUITE_P(WholeMachineReadings, WholeMachineReadingsFanless,
                         ::testing::Values("MacBookAir10,1", "Mac14,2", "Mac14,15", "Mac15,12", "Mac15,13", "Mac16,12",
                                           "Mac16,13"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so the comma is dropped: "Mac14,2" becomes "Mac142". The
                             // names must stay distinct after that. The cast matters because
                             // isalnum is undefined for negative char values.
                             std::string name;
                             for (const char *c = info.param; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

struct FanSequence {
    const char *name;
    const char *model;
    // One entry per pass: fans, an empty list for none found, or std::nullopt for a failed read.
    std::vector<std::optional<std::vector<CXFan>>> reads;
    FanAvailability expected;
};

void PrintTo(const FanSequence &value, std::ostream *out) {
    *out << value.name;
}

class WholeMachineReadingsFanHistory : public Harness, public ::testing::WithParamInterface<FanSequence> {};

TEST_P(WholeMachineReadingsFanHistory, MissingFansFollowThePreviousAvailability) {
    probes.model = GetParam().model;
    const auto &reads = GetParam().reads;
    std::optional<MonitorSnapshot> last;
    for (std::size_t index = 0; index < reads.size(); ++index) {
        probes.fanRecords = reads[index];
        // Later passes are 5 s apart, so that each of them is due to read the fans again and uses
        // up one entry.
        last = index == 0 ? pass() : nextFull();
        EXPECT_TRUE(engine().lastReport.fansRead) << index;
    }
    EXPECT_EQ(last->fans.availability, GetParam().expected);
    EXPECT_TRUE(last->fans.fans.empty());
    // The date moves on with each attempt, even when the read brought no fans.
    EXPECT_EQ(last->fans.measuredAt, wall());
}

// Shared by several tests. The instantiation below copies them into its cases, so they have to be
// defined above it.
const std::vector<CXFan> goodFans{fanRecord(0, 1800, 6000)};
const std::vector<CXFan> noFans{};

// Once good fans were seen, a failed or empty read makes them stale, and they stay so while reads
// keep failing. If they were never seen, the result is unavailable. An empty model and
// "MacBookAir10,2" are not taken as fanless, which shows that the model must match a known one in
// full.
INSTANTIATE_TEST_SUITE_P(
    WholeMachineReadings, WholeMachineReadingsFanHistory,
    ::testing::Values(
        FanSequence{"FailedAfterGoodIsStale", "MacBookPro18,3", {goodFans, std::nullopt}, FanAvailability::stale},
        FanSequence{"NoneAfterGoodIsStale", "MacBookPro18,3", {goodFans, noFans}, FanAvailability::stale},
        FanSequence{
            "StaleStaysStale", "MacBookPro18,3", {goodFans, std::nullopt, std::nullopt}, FanAvailability::stale},
        FanSequence{"NeverGoodIsUnavailable", "MacBookPro18,3", {std::nullopt}, FanAvailability::unavailable},
        FanSequence{"UnknownModelNoneIsUnavailable", "", {noFans, noFans}, FanAvailability::unavailable},
        FanSequence{"FanlessModelListDoesNotCoverOthers", "MacBookAir10,2", {noFans}, FanAvailability::unavailable}),
    [](const ::testing::TestParamInfo<FanSequence> &info) { return std::string(info.param.name); });

// The passes come at 2, 4 and 5 monotonic seconds after the first read, and only the last one
// reads the fans again. The call count shows that the probe itself is left alone in between.
TEST_F(WholeMachineReadingsFans, ReadAgainOnlyFiveMonotonicSecondsLater) {
    probes.fanRecords = goodFans;
    pass();
    EXPECT_EQ(probes.calls["fans"], 1);

    // The wall clock jumping ahead does not make a reading due.
    after(2, 600);
    EXPECT_FALSE(engine().lastReport.fansRead);
    after(2);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::light);
    EXPECT_FALSE(engine().lastReport.fansRead);
    EXPECT_EQ(probes.calls["fans"], 1);

    after(1);
    EXPECT_TRUE(engine().lastReport.fansRead);
    EXPECT_EQ(probes.calls["fans"], 2);
}

// The window is visible, so the pass after 2 s is full, but the fans are not due before 5 s. The
// probe would fail if it were asked, and the fans would turn stale; they stay available with their
// old date.
TEST_F(WholeMachineReadingsFans, FullPassWithoutDueReadKeepsTheLastFans) {
    probes.fanRecords = goodFans;
    MonitorSnapshot first = pass(true);
    probes.fanRecords = std::nullopt;
    MonitorSnapshot second = after(2, {}, true);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::full);
    EXPECT_FALSE(engine().lastReport.fansRead);
    EXPECT_EQ(second.fans.availability, FanAvailability::available);
    EXPECT_EQ(second.fans.measuredAt, first.fans.measuredAt);
}

// A reset also clears the fan timer, so a pass one second later reads again without waiting for
// the 5 s.
TEST_F(WholeMachineReadingsFans, ReadInTheFirstPassAfterAReset) {
    probes.fanRecords = goodFans;
    pass();
    engine().resetAfterSleep();
    after(1);
    EXPECT_TRUE(engine().lastReport.fansRead);
    EXPECT_EQ(probes.calls["fans"], 2);
}

// The new date lies an hour before that of the first read. It must be the current wall time and
// must not be held at the later one.
TEST_F(WholeMachineReadingsFans, MeasuredAtIsWallNowEvenAfterTheClockWasSetBack) {
    probes.fanRecords = goodFans;
    pass();
    MonitorSnapshot back = nextFull(-3600);
    EXPECT_TRUE(engine().lastReport.fansRead);
    EXPECT_EQ(back.fans.measuredAt, wall());
    EXPECT_EQ(back.fans.availability, FanAvailability::available);
}

TEST_F(WholeMachineReadingsFans, StateMachineTimesOnTheMonotonicClock) {
    // Still fans, then turning for 10 s, give one spin-up. A wall clock set
    // back in between must not restart the machine's timers.
    probes.fanRecords = std::vector<CXFan>{fanRecord(0, 0, 6000)};
    pass();
    probes.fanRecords = std::vector<CXFan>{fanRecord(0, 2000, 6000)};
    // The fan is first seen turning at 5 s. At 10 s it has turned for 5 s, which is not enough,
    // and at 15 s for 10 s, which counts as a spin-up.
    EXPECT_FALSE(nextFull().fans.spunUp);
    EXPECT_FALSE(nextFull(-3600).fans.spunUp);
    EXPECT_TRUE(nextFull().fans.spunUp);
}

// When the process list fails, the fans are marked stale but the last ones stay listed. This
// differs from a failed fan read, which leaves the list empty.
TEST_F(WholeMachineReadingsFans, FailedProcessListShowsAvailableFansAsStale) {
    probes.fanRecords = goodFans;
    pass();
    probes.full = std::nullopt;
    MonitorSnapshot failed = after(5);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::failed);
    EXPECT_EQ(failed.fans.availability, FanAvailability::stale);
    EXPECT_EQ(failed.fans.fans.size(), 1u);
}

// ---- System memory ----

struct MemoryCase {
    const char *name;
    CXSystemMemory memory;
    SystemMemorySnapshot expected;
};

// 16 GiB, the upper limit that the used figure is checked against in the cases below.
constexpr std::uint64_t installed = std::uint64_t{16} << 30;

// Takes compressed, swap, used, each with its own validity flag in the same order. figures() below
// takes used first, so the same numbers appear in another order there.
CXSystemMemory memoryRecord(std::uint64_t compressed, std::uint64_t swap, std::uint64_t used, bool compressedValid,
                            bool swapValid, bool usedValid) {
    return CXSystemMemory{compressed, swap, used, compressedValid, swapValid, usedValid};
}

// Builds the expected figures; std::nullopt stands for one that must be missing from the snapshot.
SystemMemorySnapshot figures(std::optional<std::uint64_t> used, std::optional<std::uint64_t> compressed,
                             std::optional<std::uint64_t> swap) {
    SystemMemorySnapshot snapshot;
    snapshot.usedRAM = used;
    snapshot.compressed = compressed;
    snapshot.swapUsed = swap;
    return snapshot;
}

void PrintTo(const MemoryCase &value, std::ostream *out) {
    *out << value.name;
}

class WholeMachineReadingsMemoryFigures : public Harness, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(WholeMachineReadingsMemoryFigures, FiguresFollowTheirValidityFlags) {
    // The installed size must be set before the pass, because a used figure above it is rejected.
    probes.installedMemory = installed;
    probes.memory = GetParam().memory;
    MonitorSnapshot snapshot = pass();
    const SystemMemorySnapshot &expected = GetParam().expected;
    EXPECT_EQ(snapshot.systemMemory.usedRAM, expected.usedRAM);
    EXPECT_EQ(snapshot.systemMemory.compressed, expected.compressed);
    EXPECT_EQ(snapshot.systemMemory.swapUsed, expected.swapUsed);
}

// Each flag governs its own figure, and a valid 0 is shown as 0 and not as missing. Used memory
// equal to the installed size is accepted; one byte more drops that figure and leaves the other
// two.
INSTANTIATE_TEST_SUITE_P(
    WholeMachineReadings, WholeMachineReadingsMemoryFigures,
    ::testing::Values(
        MemoryCase{"AllValid", memoryRecord(300, 200, 8 << 20, true, true, true), figures(8 << 20, 300, 200)},
        MemoryCase{"NoneValid", memoryRecord(300, 200, 8 << 20, false, false, false),
                   figures(std::nullopt, std::nullopt, std::nullopt)},
        MemoryCase{"OnlyCompressed", memoryRecord(300, 200, 8 << 20, true, false, false),
                   figures(std::nullopt, 300, std::nullopt)},
        MemoryCase{"OnlySwap", memoryRecord(300, 200, 8 << 20, false, true, false),
                   figures(std::nullopt, std::nullopt, 200)},
        MemoryCase{"ZeroValuesAreValid", memoryRecord(0, 0, 0, true, true, true), figures(0, 0, 0)},
        MemoryCase{"UsedEqualToInstalled", memoryRecord(1, 2, installed, true, true, true), figures(installed, 1, 2)},
        MemoryCase{"UsedAboveInstalled", memoryRecord(1, 2, installed + 1, true, true, true),
                   figures(std::nullopt, 1, 2)}),
    [](const ::testing::TestParamInfo<MemoryCase> &info) { return std::string(info.param.name); });

class WholeMachineReadingsMemory : public Harness {};

// A light pass does not ask the memory probe, as the call count shows, and repeats the figures of
// the last full pass. The pass at 5 s is full and picks up the new ones.
TEST_F(WholeMachineReadingsMemory, LightPassesKeepTheLastFullReading) {
    probes.memory = memoryRecord(10, 20, 30, true, true, true);
    pass();
    probes.memory = memoryRecord(11, 21, 31, true, true, true);
    MonitorSnapshot light = nextLight();
    EXPECT_EQ(probes.calls["systemMemory"], 1);
    EXPECT_EQ(light.systemMemory.usedRAM, 30u);
    EXPECT_EQ(light.systemMemory.compressed, 10u);
    EXPECT_EQ(light.systemMemory.swapUsed, 20u);

    MonitorSnapshot full = after(3);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::full);
    EXPECT_EQ(full.systemMemory.usedRAM, 31u);
}

// The failed snapshot shows no memory at all, but the engine keeps its stored figures. The light
// pass at 4 s shows them again without a new read, since a full pass is not due yet.
TEST_F(WholeMachineReadingsMemory, FailedPassShowsNoFiguresAndKeepsTheStoredOnes) {
    probes.memory = memoryRecord(10, 20, 30, true, true, true);
    pass();
    probes.light = std::nullopt;
    MonitorSnapshot failed = after(2);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::failed);
    EXPECT_FALSE(failed.systemMemory.usedRAM);
    EXPECT_FALSE(failed.systemMemory.compressed);
    EXPECT_FALSE(failed.systemMemory.swapUsed);

    // An empty list is a successful read with no processes, so the light pass no longer fails.
    probes.light = std::vector<caldrix::testing::FakeProcess>{};
    MonitorSnapshot light = after(2);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::light);
    EXPECT_EQ(light.systemMemory.usedRAM, 30u);
    EXPECT_EQ(light.systemMemory.compressed, 10u);
    EXPECT_EQ(light.systemMemory.swapUsed, 20u);
}

// The odd 12345 bytes show that the size is passed through without rounding, in full and light
// passes alike.
TEST_F(WholeMachineReadingsMemory, PhysicalMemoryIsTheInstalledMemory) {
    probes.installedMemory = (std::uint64_t{8} << 30) + 12345;
    EXPECT_EQ(pass().physicalMemory, (std::uint64_t{8} << 30) + 12345);
    EXPECT_EQ(nextLight().physicalMemory, (std::uint64_t{8} << 30) + 12345);
}

// ---- Battery ----

class WholeMachineReadingsBattery : public Harness {
protected:
    // Every test in this group starts with a battery that can be read, set before the engine is
    // built.
    void SetUp() override { probes.battery = onBattery(); }
    fs::path historyFile() const { return tree.path("battery-history.json"); }
};

// Whether a reading is due depends on its age by the wall clock. At 4.9 s the old one is kept,
// although 5 monotonic seconds made the pass full. It is still given to the tracker, which moves
// the end of the running session to now.
TEST_F(WholeMachineReadingsBattery, ReadingYoungerThanFiveSecondsIsObservedAgain) {
    Date firstRead = pass().battery.reading.date;
    EXPECT_EQ(firstRead, wall());
    EXPECT_EQ(probes.calls["battery"], 1);

    MonitorSnapshot kept = nextFull(4.9);
    EXPECT_EQ(probes.calls["battery"], 1);
    EXPECT_FALSE(engine().lastReport.batteryRead);
    EXPECT_EQ(kept.battery.reading.date, firstRead);
    ASSERT_TRUE(kept.battery.currentSessionID);
    ASSERT_FALSE(kept.battery.archive().sessions.empty());
    EXPECT_EQ(kept.battery.archive().sessions.back().end, wall());

    // The wall clock is set to exactly 5 s after the first reading, because 4.9 plus 0.1 might
    // miss it by a rounding error. The monotonic step makes the pass full.
    clock->setMonotonic(clock->monotonicNow() + 5);
    clock->setWall(firstRead + 5);
    MonitorSnapshot reread = pass();
    EXPECT_EQ(probes.calls["battery"], 2);
    EXPECT_TRUE(engine().lastReport.batteryRead);
    EXPECT_EQ(reread.battery.reading.date, wall());
}

// After the step back the stored reading is dated almost an hour ahead. Going by age alone it
// would not be due until the clock had caught up, so a future date counts as due.
TEST_F(WholeMachineReadingsBattery, ReadingDatedInTheFutureIsReadAtOnce) {
    pass();
    MonitorSnapshot back = nextFull(-3600);
    EXPECT_EQ(probes.calls["battery"], 2);
    EXPECT_EQ(back.battery.reading.date, wall());
}

TEST_F(WholeMachineReadingsBattery, LightPassesCopyThePreviousDashboard) {
    MonitorSnapshot full = pass();
    // Ten wall seconds would make a reading due in a full pass.
    MonitorSnapshot light = nextLight(10);
    EXPECT_EQ(probes.calls["battery"], 1);
    EXPECT_FALSE(engine().lastReport.batteryRead);
    EXPECT_EQ(light.battery.reading.date, full.battery.reading.date);
    EXPECT_EQ(light.battery.currentSessionID, full.battery.currentSessionID);
    EXPECT_EQ(light.battery.sharedArchive(), full.battery.sharedArchive());
}

// Even a first pass without a process list reads the battery and opens a session, so battery
// history does not depend on the process list.
TEST_F(WholeMachineReadingsBattery, FailedPassObservesTheBattery) {
    probes.full = std::nullopt;
    MonitorSnapshot failed = pass();
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::failed);
    EXPECT_TRUE(engine().lastReport.batteryRead);
    EXPECT_EQ(failed.battery.reading.availability, BatteryAvailability::available);
    EXPECT_EQ(failed.battery.reading.date, wall());
    EXPECT_TRUE(failed.battery.currentSessionID);
    EXPECT_TRUE(failed.groups.empty());

    // Failed passes keep the 5 s pace of the reading.
    after(2, 4);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::failed);
    EXPECT_EQ(probes.calls["battery"], 1);
    // Four and one wall seconds reach the 5 s, while the monotonic clock has moved by only 4 s.
    // The wall clock decides here too.
    after(2, 1);
    EXPECT_EQ(probes.calls["battery"], 2);
}

TEST_F(WholeMachineReadingsBattery, FailedPassGivesTheTrackerNoGroups) {
    // Two full passes with growing CPU time give the group an energy impact,
    // which the session credits.
    probes.full = std::vector<caldrix::testing::FakeProcess>{
        withUsage(processRecord(200, "editor", 1000, "/usr/bin/editor"), 0, 1 << 20)};
    MonitorSnapshot first = pass();
    ASSERT_FALSE(first.groups.empty());
    probes.full = std::vector<caldrix::testing::FakeProcess>{
        withUsage(processRecord(200, "editor", 1000, "/usr/bin/editor"), 2'000'000'000, 1 << 20)};
    MonitorSnapshot second = nextFull();
    ASSERT_FALSE(second.groups.empty());
    ASSERT_TRUE(second.groups[0].instantaneousEnergyImpact());
    const std::string groupID = second.groups[0].id;
    ASSERT_TRUE(second.battery.currentSessionID);
    // The last session in the archive is the current one. The group is credited there and is not
    // partial as long as it is measured at every tick.
    ASSERT_EQ(second.battery.archive().sessions.back().apps.count(groupID), 1u);
    EXPECT_FALSE(second.battery.archive().sessions.back().apps.at(groupID).partial);

    // Without groups, the group measured last tick is missing now.
    probes.full = std::nullopt;
    MonitorSnapshot failed = after(5);
    EXPECT_EQ(engine().lastReport.kind, PassReport::Kind::failed);
    EXPECT_FALSE(failed.groups.empty()); // the snapshot keeps the last groups
    ASSERT_TRUE(failed.battery.currentSessionID);
    const auto &apps = failed.battery.archive().sessions.back().apps;
    ASSERT_EQ(apps.count(groupID), 1u);
    EXPECT_TRUE(apps.at(groupID).partial);
}

TEST_F(WholeMachineReadingsBattery, HistoryIsSavedAtTheFirstPassThenEveryThirtySeconds) {
    pass();
    EXPECT_TRUE(fs::exists(historyFile()));
    EXPECT_EQ(engine().batteryMonitor.lastSave, wall());
    // Removing the file turns its existence into the sign of a new save. The passes at 5 to 25 s
    // must not bring it back, and the one at 30 s must.
    fs::remove(historyFile());

    for (int step = 1; step < 6; ++step) {
        after(5);
        EXPECT_FALSE(fs::exists(historyFile())) << step * 5 << " s";
    }
    after(5);
    EXPECT_TRUE(fs::exists(historyFile()));
    EXPECT_EQ(engine().batteryMonitor.lastSave, wall());
}

TEST_F(WholeMachineReadingsBattery, LightPassesDoNotSave) {
    pass();
    fs::remove(historyFile());
    for (int step = 0; step < 5; ++step) {
        nextFull(5);
        ASSERT_FALSE(fs::exists(historyFile()));
    }
    // 29 s after the save by the wall clock: still not due; a light pass 2 s
    // later would be due but does not run the battery step.
    nextFull(4);
    EXPECT_FALSE(fs::exists(historyFile()));
    nextLight(2);
    EXPECT_FALSE(fs::exists(historyFile()));
}

// The last save now lies an hour in the future, which counts as due, for otherwise nothing would
// be saved until the clock had caught up.
TEST_F(WholeMachineReadingsBattery, SaveDatedInTheFutureIsDueAtOnce) {
    pass();
    fs::remove(historyFile());
    nextFull(-3600);
    EXPECT_TRUE(fs::exists(historyFile()));
    EXPECT_EQ(engine().batteryMonitor.lastSave, wall());

    // The new date counts from there: not due again 5 s later.
    fs::remove(historyFile());
    nextFull();
    EXPECT_FALSE(fs::exists(historyFile()));
}

TEST_F(WholeMachineReadingsBattery, DashboardWarningFollowsASaveThatFailsThenSucceeds) {
    // A regular file stands where a parent folder is needed, so the data folder cannot be created
    // and the save fails. The path must be set before the first pass.
    tree.write("blocker", "a file where the data folder should be");
    dataFolder = tree.path("blocker/data").string();
    MonitorSnapshot failing = pass();
    ASSERT_TRUE(failing.battery.warning);
    EXPECT_EQ(*failing.battery.warning, BatteryMonitoring::saveWarning);
    // A light pass does not save, so it carries the warning over from the last dashboard.
    EXPECT_EQ(nextLight().battery.warning, failing.battery.warning);

    fs::remove(tree.path("blocker"));
    // The next save is due 30 s after the failed one.
    for (int step = 0; step < 5; ++step)
        ASSERT_TRUE(nextFull(5.5).battery.warning) << step;
    // By the wall clock 2 s from the light pass, five times 5.5 s and this 0.5 s add up to 30 s.
    // The failed save thus counts for the pace like a good one, and the warning stays until a save
    // succeeds.
    MonitorSnapshot saved = nextFull(0.5);
    EXPECT_FALSE(saved.battery.warning);
    // With the blocker gone, the save also creates the missing folders on the way to the file.
    EXPECT_TRUE(fs::exists(tree.path("blocker/data/battery-history.json")));
}

// An unreadable history file does not stop the pass; it shows as a warning on the dashboard, which
// is still there in the next full pass.
TEST_F(WholeMachineReadingsBattery, DashboardCarriesTheLoadWarning) {
    tree.write("battery-history.json", "{ not json");
    MonitorSnapshot snapshot = pass();
    ASSERT_TRUE(snapshot.battery.warning);
    EXPECT_EQ(*snapshot.battery.warning, BatteryMonitoring::loadWarning);
    EXPECT_TRUE(nextFull().battery.warning);
}

// The first pass already saves, so a failing save would show up here.
TEST_F(WholeMachineReadingsBattery, NoWarningWhenTheSaveWorks) {
    EXPECT_FALSE(pass().battery.warning);
}

} // namespace
