/*
 * Runs a complete EngineState second by second against a simulated machine and checks which kind
 * of pass each call makes, what its snapshot holds and what reaches the archive. The fixture keeps
 * a list of running processes; sample() turns it into fake probe answers for the current instant
 * and then calls the engine, and next() first moves the clock by a second. The tests read the
 * returned snapshot together with state.lastReport and, for credits, the assembler's and the
 * archive's lineage. Since the pass kind depends on the time since earlier passes, many tests
 * count calls: for a visible window a full pass is followed by a cached one and then by another
 * full one. Failures are staged by making one of the two process lists unreadable.
 */
#include "engine/EngineState.h"
#include "EngineTestFiles.h"
#include "FakeProbes.h"
#include "FixtureTree.h"
#include "ManualClock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using caldrix::Attribution;
using caldrix::BatteryAvailability;
using caldrix::BatteryReading;
using caldrix::Confidence;
using caldrix::Date;
using caldrix::EngineState;
using caldrix::FanAvailability;
using caldrix::MonitorSnapshot;
using caldrix::PassReport;
using caldrix::ProcessIdentity;
using caldrix::ProcessSample;
using caldrix::SavedLineage;
using caldrix::SessionArchive;
using caldrix::Thermal;
using caldrix::testing::FakeProbes;
using caldrix::testing::FakeProcess;
using caldrix::testing::ManualClock;
using caldrix::testing::processRecord;
using caldrix::testing::withUsage;

using Kind = PassReport::Kind;

// The zero point of the simulated machine. CPU counters and ticks are worked out from the time
// elapsed since this instant, so at the first pass they are all zero.
constexpr double firstMonotonic = 1000;
constexpr std::int32_t agentPID = 200;
constexpr std::int32_t childPID = 201;
// Compared in full with the snapshot's error, so a change of wording in the engine has to be
// repeated here.
const std::string failureText = "Process measurements are unavailable. Last successful update is shown.";

// Turns an optional date into an optional number, so that a missing and a present date can be
// compared with a plain EXPECT_EQ.
std::optional<double> seconds(const std::optional<Date> &date) {
    return date ? std::optional<double>(date->secondsSince2001) : std::nullopt;
}

// Looks the name up without inserting it. The subscript operator would add an entry of 0, and
// tests that compare whole call maps before and after a pass would then see a difference that no
// probe call caused.
int callsTo(const std::map<std::string, int> &calls, const std::string &name) {
    auto found = calls.find(name);
    return found == calls.end() ? 0 : found->second;
}

ProcessIdentity identityOf(const FakeProcess &record) {
    return {thisBoot, record.pid, record.start_us};
}

// The pointer leads into the snapshot that was passed in and must not outlive it. It is null when
// the pid is not listed, so tests check that before using it if the process could be missing.
const ProcessSample *processOf(const MonitorSnapshot &snapshot, std::int32_t pid) {
    for (const ProcessSample &process : snapshot.processes)
        if (process.id.pid == pid)
            return &process;
    return nullptr;
}

std::vector<std::string> findingIDs(const MonitorSnapshot &snapshot) {
    std::vector<std::string> ids;
    for (const auto &finding : snapshot.findings)
        ids.push_back(finding.id);
    return ids;
}

std::vector<double> historyDates(const MonitorSnapshot &snapshot) {
    std::vector<double> dates;
    for (const auto &point : snapshot.history)
        dates.push_back(point.date.secondsSince2001);
    return dates;
}

// Field by field: the snapshot has no equality of its own.
void expectSameSnapshot(const MonitorSnapshot &actual, const MonitorSnapshot &expected) {
    // The ASSERT lines guard the index loops against lists of different lengths. Being in a
    // helper, they leave only this function when they fail; the calling test runs on, although it
    // is marked as failed.
    EXPECT_EQ(actual.date.secondsSince2001, expected.date.secondsSince2001);
    ASSERT_EQ(actual.processes.size(), expected.processes.size());
    for (std::size_t index = 0; index < actual.processes.size(); ++index) {
        EXPECT_EQ(actual.processes[index].id, expected.processes[index].id);
        EXPECT_EQ(actual.processes[index].cpu, expected.processes[index].cpu);
        EXPECT_EQ(actual.processes[index].memory, expected.processes[index].memory);
        EXPECT_EQ(actual.processes[index].attribution, expected.processes[index].attribution);
    }
    ASSERT_EQ(actual.groups.size(), expected.groups.size());
    for (std::size_t index = 0; index < actual.groups.size(); ++index)
        EXPECT_EQ(actual.groups[index].id, expected.groups[index].id);
    EXPECT_EQ(actual.services.size(), expected.services.size());
    EXPECT_EQ(findingIDs(actual), findingIDs(expected));
    EXPECT_EQ(actual.fans.availability, expected.fans.availability);
    EXPECT_EQ(actual.fans.fans, expected.fans.fans);
    EXPECT_EQ(seconds(actual.fans.measuredAt), seconds(expected.fans.measuredAt));
    EXPECT_EQ(actual.systemCPU, expected.systemCPU);
    EXPECT_EQ(actual.systemMemory.usedRAM, expected.systemMemory.usedRAM);
    EXPECT_EQ(actual.systemMemory.compressed, expected.systemMemory.compressed);
    EXPECT_EQ(actual.systemMemory.swapUsed, expected.systemMemory.swapUsed);
    EXPECT_EQ(historyDates(actual), historyDates(expected));
    EXPECT_EQ(actual.battery.reading.date.secondsSince2001, expected.battery.reading.date.secondsSince2001);
    EXPECT_EQ(actual.battery.sharedArchive(), expected.battery.sharedArchive());
    EXPECT_EQ(actual.error, expected.error);
}

// Describes the process by its load and not by counters, because publish() derives the counters
// from the clock at every call.
struct Running {
    FakeProcess record;
    double cpuShare = 0; // of one core
    std::uint64_t footprint = 0;
};

// A machine whose lists, CPU counters and ticks follow the monotonic clock.
class SamplingFixture : public ::testing::Test {
protected:
    FixtureTree tree;
    FakeProbes probes;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000}, firstMonotonic);
    // The engine saves beneath the temporary tree, so a test can look for data/history.json there.
    // The member comes after the tree, probes and clock because it is built from them.
    EngineState state{tree.path("data").string(), probes.seams(clock)};
    std::vector<Running> running;
    // These flags take effect at the next publish(), which then hands out no list at all. That is
    // different from an empty list, which counts as a successful read of a machine without
    // processes.
    bool fullFails = false;
    bool lightFails = false;

    // The process is seen from the next publish() on. Its CPU counter is not zero at that time if
    // the clock has moved: the whole time since firstMonotonic is counted as if it had been
    // running.
    void run(FakeProcess record, double cpuShare = 0.1, std::uint64_t footprint = 50'000'000) {
        running.push_back({record, cpuShare, footprint});
    }
    void stop(std::int32_t pid) {
        std::erase_if(running, [&](const Running &process) { return process.record.pid == pid; });
    }

    // Rebuilds the probe answers from scratch for the current instant, so calling it twice at one
    // instant changes nothing. Changing a cpuShare later recalculates the counter for the entire
    // elapsed time, and a much smaller share could make it go down.
    void publish() {
        double elapsed = clock->monotonicNow() - firstMonotonic;
        std::vector<FakeProcess> full;
        std::vector<FakeProcess> light;
        for (const Running &process : running) {
            // At second 5, a share of 0.4 gives 2'000'000'000 ns. Between passes at seconds 2 and
            // 4 the counter grows by 0.8 s over 2 s, which the engine reports as 40 percent.
            auto cpuNs = static_cast<std::uint64_t>(elapsed * process.cpuShare * 1e9);
            full.push_back(withUsage(process.record, cpuNs, process.footprint, 3));
            FakeProcess bare = process.record; // light lists carry no path
            bare.setPath("");
            light.push_back(bare);
        }
        probes.full = fullFails ? std::nullopt : std::optional(full);
        probes.light = lightFails ? std::nullopt : std::optional(light);
        // Half busy: 50 busy and 50 idle ticks a second.
        auto ticks = static_cast<std::uint64_t>(elapsed * 50);
        // Both busy and idle ticks grow evenly, so each interval between two readings has the same
        // load and systemCPU differs from absent as soon as a second reading exists.
        probes.ticks = CXCPUTicks{ticks, 0, ticks, 0};
    }

    // Publishing must come first, because the engine reads the probes during the call; otherwise
    // it would see the machine as it was at the previous second.
    MonitorSnapshot sample(bool visible) {
        publish();
        return state.sample({}, Thermal::nominal, visible);
    }
    MonitorSnapshot next(bool visible) {
        clock->advance(1);
        return sample(visible);
    }
    // Refers to the latest call of the engine, so it has to be read before the next one.
    Kind kind() const { return state.lastReport.kind; }

    // Calls once a second until a measuring pass; returns its snapshot.
    MonitorSnapshot nextMeasuring(bool visible) {
        // Failed passes end the loop too, since anything but a cached pass is returned. Ten calls
        // are plenty: in the schedules tested below there is never more than one cached pass in a
        // row.
        for (int call = 0; call < 10; ++call) {
            MonitorSnapshot snapshot = next(visible);
            if (kind() != Kind::cached)
                return snapshot;
        }
        ADD_FAILURE() << "no measuring pass";
        return state.mostRecent;
    }

    // Sets readings that stay constant until a test changes them: 8 GiB of RAM used, 1 GiB
    // compressed, 2 GiB of swap, two fans and a battery at 70. Each memory value comes with its
    // valid flag, without which it would not count as read. Tests that skip this call work with
    // whatever the fake probes offer by default.
    void giveMachineReadings() {
        probes.fanRecords = std::vector<CXFan>{{0, 1800, 6000}, {1, 2000, 6000}};
        CXSystemMemory memory{};
        memory.used = std::uint64_t{8} << 30;
        memory.used_valid = 1;
        memory.compressed = std::uint64_t{1} << 30;
        memory.compressed_valid = 1;
        memory.swap_used = std::uint64_t{2} << 30;
        memory.swap_valid = 1;
        probes.memory = memory;
        probes.battery = batteryAt(70);
    }

    static BatteryReading batteryAt(double charge) {
        BatteryReading reading = BatteryReading::empty(Date{}, BatteryAvailability::available);
        reading.charge = charge;
        return reading;
    }
};

// ---------------------------------------------------------------------------
// Cadence

struct Step {
    // What one call of the engine should do at a given second. Fans run on their own interval, so
    // they are recorded apart from the kind of pass.
    Kind kind;
    bool fans;
};

struct CadenceCase {
    const char *name;
    bool visible;
    std::vector<Step> period; // repeats from second 0
};
void PrintTo(const CadenceCase &value, std::ostream *out) {
    *out << value.name;
}

// Runs the same checks for a hidden and a visible window, which differ in the period they follow.
class SamplingCadenceSchedule : public SamplingFixture, public ::testing::WithParamInterface<CadenceCase> {};

// Compares the engine with the expected period over 20 s, so the visible period of 10 is seen
// twice and the hidden one of 5 four times. Besides the reported kind it counts the probe calls,
// so a pass that calls itself light but reads the full list would fail.
TEST_P(SamplingCadenceSchedule, PassKindsRepeatWithTheReadInterval) {
    const CadenceCase &cadence = GetParam();
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"));
    giveMachineReadings();
    for (int second = 0; second < 20; ++second) {
        SCOPED_TRACE("second " + std::to_string(second));
        if (second > 0)
            clock->advance(1);
        // A copy taken before the pass; the differences to it are the calls of this one second.
        const std::map<std::string, int> before = probes.calls;
        sample(cadence.visible);
        // The index wraps around: second 12 of a visible window uses entry 2, a full pass, and
        // second 12 of a hidden one also uses entry 2, a light pass.
        const Step &expected = cadence.period[static_cast<std::size_t>(second) % cadence.period.size()];
        EXPECT_EQ(rawValue(kind()), std::string(rawValue(expected.kind)));
        EXPECT_EQ(state.lastReport.fansRead, expected.fans);
        EXPECT_EQ(callsTo(probes.calls, "processes") - callsTo(before, "processes"),
                  expected.kind == Kind::full ? 1 : 0);
        EXPECT_EQ(callsTo(probes.calls, "processGraph") - callsTo(before, "processGraph"),
                  expected.kind == Kind::light ? 1 : 0);
        EXPECT_EQ(callsTo(probes.calls, "fans") - callsTo(before, "fans"), expected.fans ? 1 : 0);
        if (expected.kind == Kind::cached) {
            EXPECT_EQ(probes.calls, before) << "a cached pass reads nothing";
        }
        // The window the store answers in without the engine covers the next
        // second exactly when that pass is cached.
        const Step &next = cadence.period[static_cast<std::size_t>(second + 1) % cadence.period.size()];
        // For a hidden window, second 0 is followed by a cached call, so cachedFor must exceed 1;
        // second 1 is followed by a light pass, so it must be 1 or less.
        EXPECT_EQ(state.lastReport.cachedFor > 1, next.kind == Kind::cached) << state.lastReport.cachedFor;
    }
}

// At second 30 both schedules have a full pass, but 30 s is not yet more than 30. Second 31 is
// cached and merges nothing. Second 32 is measured in both, light when hidden and full when
// visible, so the second merge lands there.
TEST_P(SamplingCadenceSchedule, ArchiveMergesFirstAndThenAfterMoreThanThirtySeconds) {
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"));
    std::vector<int> merged;
    for (int second = 0; second <= 40; ++second) {
        if (second > 0)
            clock->advance(1);
        sample(GetParam().visible);
        if (state.lastReport.merged)
            merged.push_back(second);
    }
    EXPECT_EQ(merged, (std::vector<int>{0, 32}));
}

const Step fullWithFans{Kind::full, true};
const Step full{Kind::full, false};
const Step light{Kind::light, false};
const Step lightWithFans{Kind::light, true};
const Step cached{Kind::cached, false};

// Hidden: a full pass every 5 s with light ones at 2 and 4 in between. Visible: a full pass every
// 2 s, while the fans are due every 5. At second 5 the fans are due but the last full pass is just
// one second old, so they come with a light pass; at second 10 both fall together.
INSTANTIATE_TEST_SUITE_P(, SamplingCadenceSchedule,
                         ::testing::Values(CadenceCase{"Hidden", false, {fullWithFans, cached, light, cached, light}},
                                           CadenceCase{"Visible",
                                                       true,
                                                       {fullWithFans, cached, full, cached, full, lightWithFans, full,
                                                        cached, full, cached}}),
                         [](const auto &info) { return std::string(info.param.name); });

using SamplingCadence = SamplingFixture;

// Rates compare two readings, so process CPU and system CPU are absent here, while memory and fans
// need a single reading and are already present. The 50'000'000 is the footprint that run() uses
// by default.
TEST_F(SamplingCadence, FirstPassIsFullWithoutRatesAndReadsTheFans) {
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"));
    giveMachineReadings();
    MonitorSnapshot first = sample(false);
    EXPECT_EQ(kind(), Kind::full);
    EXPECT_TRUE(state.lastReport.fansRead);
    ASSERT_NE(processOf(first, 100), nullptr);
    EXPECT_FALSE(processOf(first, 100)->cpu);
    EXPECT_EQ(processOf(first, 100)->memory, std::optional<std::uint64_t>(50'000'000));
    EXPECT_FALSE(first.systemCPU);
    EXPECT_EQ(first.fans.availability, FanAvailability::available);
    EXPECT_EQ(first.date, clock->wallNow());
    EXPECT_FALSE(first.error);
}

// The calls fall on seconds 0 to 4. The full pass at 2 is the first with rates, which makes it a
// better reference than the one at 0; second 3 is cached and must repeat it, and second 4 measures
// again.
TEST_F(SamplingCadence, VisibleCallOneSecondAfterFullPassReturnsThatSnapshot) {
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"), 0.3);
    giveMachineReadings();
    sample(true);
    next(true);
    MonitorSnapshot measured = next(true);
    ASSERT_EQ(kind(), Kind::full);
    ASSERT_TRUE(processOf(measured, 100)->cpu);
    // Probes that changed are not consulted by a cached pass.
    probes.memory.used = std::uint64_t{3} << 30;
    probes.fanRecords = std::vector<CXFan>{{0, 5000, 6000}};
    MonitorSnapshot repeated = next(true);
    EXPECT_EQ(kind(), Kind::cached);
    expectSameSnapshot(repeated, measured);
    MonitorSnapshot later = next(true);
    EXPECT_EQ(kind(), Kind::full);
    EXPECT_EQ(later.date, clock->wallNow());
}

// The two clocks are moved by separate amounts, so the rows can show which of them decides.
struct GapCase {
    const char *name;
    double monotonicGap;
    double wallGap;
    bool resets;
};
void PrintTo(const GapCase &value, std::ostream *out) {
    *out << value.name;
}

class SamplingCadenceGap : public SamplingFixture, public ::testing::WithParamInterface<GapCase> {};

// A long monotonic gap means that the old counters are too far away for a meaningful rate. After
// either gap the pass is full and reads the fans, because both intervals have run out; a reset
// therefore shows only in the missing rates.
TEST_P(SamplingCadenceGap, OnlyMonotonicGapsOverFifteenSecondsReset) {
    const GapCase &gap = GetParam();
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"), 0.4);
    sample(true);
    next(true);
    MonitorSnapshot before = next(true);
    ASSERT_EQ(kind(), Kind::full);
    ASSERT_TRUE(processOf(before, 100)->cpu);
    ASSERT_TRUE(before.systemCPU);

    // Moves the monotonic clock alone; the wall clock follows by its own amount in the next line.
    // advance() is of no use here because it moves both together.
    clock->setMonotonic(clock->monotonicNow() + gap.monotonicGap);
    clock->stepWall(gap.wallGap);
    MonitorSnapshot after = sample(true);
    EXPECT_EQ(kind(), Kind::full);
    EXPECT_TRUE(state.lastReport.fansRead);
    ASSERT_NE(processOf(after, 100), nullptr);
    EXPECT_EQ(processOf(after, 100)->cpu.has_value(), !gap.resets);
    EXPECT_EQ(after.systemCPU.has_value(), !gap.resets);
    if (!gap.resets) {
        // The share of 0.4 has held throughout, so a baseline kept across the 15 s gap gives 6 s
        // of CPU time over 15 s, that is 40 percent.
        EXPECT_NEAR(*processOf(after, 100)->cpu, 40, 0.01);
    }
}

// The limit itself does not reset, anything above it does. The last row adds an hour of wall time
// to a gap of 15 s and must still keep the rates.
INSTANTIATE_TEST_SUITE_P(, SamplingCadenceGap,
                         ::testing::Values(GapCase{"SixteenSeconds", 16, 16, true},
                                           GapCase{"ExactlyFifteenSeconds", 15, 15, false},
                                           GapCase{"SixteenMonotonicWallStill", 16, 0, true},
                                           GapCase{"FifteenMonotonicWallAnHour", 15, 3600, false}),
                         [](const auto &info) { return std::string(info.param.name); });

class SamplingCadenceWallStep : public SamplingFixture, public ::testing::WithParamInterface<double> {};

// The schedule runs on monotonic time and must go on as if nothing had happened, while history
// points carry wall dates and have to be checked against the new time.
TEST_P(SamplingCadenceWallStep, WallStepKeepsScheduleAndTrimsHistory) {
    const double step = GetParam();
    const std::vector<Step> period{fullWithFans, cached, full, cached, full, lightWithFans, full, cached, full, cached};
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"), 0.4);
    giveMachineReadings();
    MonitorSnapshot last = sample(true);
    for (int second = 1; second < 10; ++second)
        last = next(true);
    // Seconds 0 to 9 hold five full passes and a light one. The check makes sure that there are
    // old points to lose; otherwise the trimming below would prove nothing.
    ASSERT_GE(last.history.size(), 4u);

    // Done between second 9 and second 10, so the first pass after it is the full one with fans
    // that opens the next period.
    clock->stepWall(step);
    for (int second = 10; second < 20; ++second) {
        SCOPED_TRACE("second " + std::to_string(second));
        MonitorSnapshot snapshot = next(true);
        const Step &expected = period[static_cast<std::size_t>(second) % period.size()];
        EXPECT_EQ(rawValue(kind()), std::string(rawValue(expected.kind)));
        EXPECT_EQ(state.lastReport.fansRead, expected.fans);
        if (second == 10) {
            // No reset: rates continue; history keeps only the new point.
            EXPECT_EQ(snapshot.date, clock->wallNow());
            EXPECT_EQ(seconds(snapshot.fans.measuredAt), clock->wallNow().secondsSince2001);
            ASSERT_TRUE(processOf(snapshot, 100)->cpu);
            EXPECT_NEAR(*processOf(snapshot, 100)->cpu, 40, 0.01);
            ASSERT_TRUE(snapshot.systemCPU);
            // An hour back leaves the old points in the future, an hour forward makes them older
            // than 900 s. Either way they no longer fit the window, and the point of this pass
            // remains alone.
            EXPECT_EQ(historyDates(snapshot), std::vector<double>{clock->wallNow().secondsSince2001});
        }
        for (double date : historyDates(snapshot)) {
            // Holds for the cached passes as well: no point may lie ahead of the wall clock, and
            // none may be older than the window of 900 s.
            EXPECT_LE(date, clock->wallNow().secondsSince2001);
            EXPECT_LE(clock->wallNow().secondsSince2001 - date, 900);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, SamplingCadenceWallStep, ::testing::Values(-3600.0, 3600.0),
                         [](const auto &info) { return std::string(info.param < 0 ? "Back" : "Forward") + "AnHour"; });

// The limit is inclusive. The point of second 4 would be 901 s old by now and is gone. Second 905
// is entry 5 of the visible period, which is why the pass is light.
TEST_F(SamplingCadence, HistoryDropsPointsOlderThanFifteenMinutes) {
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"));
    MonitorSnapshot snapshot = sample(true);
    for (int second = 1; second <= 905; ++second)
        snapshot = next(true);
    ASSERT_FALSE(snapshot.history.empty());
    double now = clock->wallNow().secondsSince2001;
    // Second 905 is a light pass: the point of second 5, exactly 900 s old, stays.
    EXPECT_EQ(now - snapshot.history.front().date.secondsSince2001, 900);
    EXPECT_EQ(kind(), Kind::light);
}

TEST_F(SamplingCadence, LightPassReusesLastFullMeasurementsAndCarriesMemoryAndBattery) {
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"), 0.25, 70'000'000);
    giveMachineReadings();
    sample(false);
    // Takes the hidden window through seconds 1 to 4. Second 5 is then the second full pass and
    // the first one that can show a CPU rate to be reused.
    for (int second = 1; second < 5; ++second)
        next(false);
    MonitorSnapshot measured = next(false);
    ASSERT_EQ(kind(), Kind::full);
    ASSERT_TRUE(processOf(measured, 100)->cpu);
    ASSERT_TRUE(measured.systemMemory.usedRAM);

    // What a fresh read would show instead.
    running.front().cpuShare = 0.9;
    running.front().footprint = 90'000'000;
    probes.memory.used = std::uint64_t{1} << 30;
    probes.battery = batteryAt(20);
    // Remembered after the full pass, so that the unchanged count at the end shows that the light
    // pass asked for no battery reading.
    int batteryReads = probes.calls["battery"];
    // Second 6 is cached, second 7 is the light pass under test. The process load, memory and
    // battery have all been changed by then, so a value that was read anew would differ from the
    // one carried over.
    next(false);
    MonitorSnapshot lightSnapshot = next(false);
    ASSERT_EQ(kind(), Kind::light);

    const ProcessSample *process = processOf(lightSnapshot, 100);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->cpu, processOf(measured, 100)->cpu);
    EXPECT_EQ(process->memory, std::optional<std::uint64_t>(70'000'000));
    EXPECT_EQ(lightSnapshot.systemMemory.usedRAM, measured.systemMemory.usedRAM);
    EXPECT_EQ(lightSnapshot.systemMemory.compressed, measured.systemMemory.compressed);
    EXPECT_EQ(lightSnapshot.systemMemory.swapUsed, measured.systemMemory.swapUsed);
    EXPECT_EQ(lightSnapshot.battery.reading.charge, std::optional<double>(70));
    EXPECT_EQ(lightSnapshot.battery.reading.date, measured.battery.reading.date);
    EXPECT_EQ(lightSnapshot.battery.sharedArchive(), measured.battery.sharedArchive());
    EXPECT_EQ(probes.calls["battery"], batteryReads);
    // The measurements are old, but the snapshot carries the date of the light pass itself.
    EXPECT_EQ(lightSnapshot.date, clock->wallNow());
}

// ---------------------------------------------------------------------------
// Failure

class SamplingFailureFixture : public SamplingFixture {
protected:
    // Calls once a second until a failed pass; good: the last successful snapshot.
    MonitorSnapshot nextFailed(bool visible, MonitorSnapshot &good) {
        // Passes in between may succeed: with only the full list failing, the light ones at 2 and
        // 4 s after a full pass still work. Each of them becomes the new last good snapshot, so
        // good is moved along and the caller compares with the right one. Cached calls are skipped
        // because they bring nothing new.
        for (int call = 0; call < 12; ++call) {
            MonitorSnapshot snapshot = next(visible);
            if (kind() == Kind::failed)
                return snapshot;
            if (kind() != Kind::cached)
                good = snapshot;
        }
        ADD_FAILURE() << "no failed pass";
        return good;
    }

    // Hidden window; a process hot long enough to leave a finding.
    MonitorSnapshot warmUpWithFinding() {
        // A share of 0.85 kept up long enough produces a finding. Without one, the comparison of
        // findings after a failure would be between two empty lists and could not fail.
        run(processRecord(100, "burner", 1000, "/usr/bin/burner"), 0.85);
        run(processRecord(101, "worker", 1000, "/usr/bin/worker"), 0.05);
        giveMachineReadings();
        MonitorSnapshot snapshot = sample(false);
        for (int call = 0; call < 80 && snapshot.findings.empty(); ++call)
            snapshot = next(false);
        EXPECT_FALSE(snapshot.findings.empty());
        // Callers count on this position in the hidden schedule: after a full pass comes a cached
        // call, and the one after that is light.
        EXPECT_EQ(kind(), Kind::full);
        return snapshot;
    }
};

struct FailureCase {
    const char *name;
    bool fullList; // which list cannot be read
};
void PrintTo(const FailureCase &value, std::ostream *out) {
    *out << value.name;
}

class SamplingFailureUnreadableList : public SamplingFailureFixture,
                                      public ::testing::WithParamInterface<FailureCase> {};

// A failed pass hands back the last good content under a new date with an error text. Lists,
// findings and history stay; the fans keep their values and time but are marked stale; the system
// memory is cleared rather than shown as current.
TEST_P(SamplingFailureUnreadableList, ReturnsLastGoodSnapshotMarkedStale) {
    MonitorSnapshot good = warmUpWithFinding();
    (GetParam().fullList ? fullFails : lightFails) = true;
    // May replace good with a light pass that succeeded on the way, so the comparisons below must
    // come after it.
    MonitorSnapshot failed = nextFailed(false, good);
    ASSERT_EQ(kind(), Kind::failed);
    ASSERT_FALSE(good.findings.empty());
    ASSERT_EQ(good.fans.availability, FanAvailability::available);
    ASSERT_TRUE(good.systemMemory.usedRAM);

    EXPECT_EQ(failed.error, failureText);
    EXPECT_EQ(failed.date, clock->wallNow());
    EXPECT_EQ(failed.fans.availability, FanAvailability::stale);
    EXPECT_EQ(failed.fans.fans, good.fans.fans);
    EXPECT_EQ(seconds(failed.fans.measuredAt), seconds(good.fans.measuredAt));
    EXPECT_FALSE(failed.systemMemory.usedRAM);
    EXPECT_FALSE(failed.systemMemory.compressed);
    EXPECT_FALSE(failed.systemMemory.swapUsed);
    ASSERT_EQ(failed.processes.size(), good.processes.size());
    for (std::size_t index = 0; index < good.processes.size(); ++index) {
        EXPECT_EQ(failed.processes[index].id, good.processes[index].id);
        EXPECT_EQ(failed.processes[index].cpu, good.processes[index].cpu);
    }
    EXPECT_EQ(findingIDs(failed), findingIDs(good));
    EXPECT_EQ(failed.systemCPU, good.systemCPU);
    EXPECT_EQ(historyDates(failed), historyDates(good));
    // The stored snapshot is untouched.
    EXPECT_FALSE(state.mostRecent->error);
    EXPECT_EQ(state.mostRecent->date, good.date);
}

// A failure must not use up the turn of the pass that failed. With the full list the retry comes a
// second later and is full again; with the light list a cached call comes first, then another
// light pass, and nextMeasuring skips the cached one.
TEST_P(SamplingFailureUnreadableList, NextSuccessfulPassHasNoErrorAndRetriesTheSameKind) {
    MonitorSnapshot good = warmUpWithFinding();
    bool fullList = GetParam().fullList;
    (fullList ? fullFails : lightFails) = true;
    nextFailed(false, good);
    ASSERT_EQ(kind(), Kind::failed);

    // Clears both flags, so the retry succeeds whichever list failed before.
    fullFails = lightFails = false;
    MonitorSnapshot recovered = nextMeasuring(false);
    // A failed full read leaves the full read due; a failed light one leaves a light one.
    EXPECT_EQ(kind(), fullList ? Kind::full : Kind::light);
    EXPECT_FALSE(recovered.error);
    EXPECT_EQ(recovered.date, clock->wallNow());
    EXPECT_EQ(recovered.processes.size(), 2u);
    EXPECT_TRUE(recovered.systemMemory.usedRAM);
}

INSTANTIATE_TEST_SUITE_P(, SamplingFailureUnreadableList,
                         ::testing::Values(FailureCase{"FullList", true}, FailureCase{"LightList", false}),
                         [](const auto &info) { return std::string(info.param.name); });

using SamplingFailure = SamplingFailureFixture;

// The warm-up ends on a full pass, so the calls are cached, failed and cached again. The last one
// must return the state before the failure, without error and with the fans available.
TEST_F(SamplingFailure, CachedCallAfterFailedLightPassReturnsLastGoodSnapshot) {
    MonitorSnapshot good = warmUpWithFinding();
    lightFails = true;
    MonitorSnapshot failed = next(false);
    failed = next(false);
    ASSERT_EQ(kind(), Kind::failed);
    ASSERT_EQ(failed.error, failureText);

    MonitorSnapshot cachedSnapshot = next(false);
    ASSERT_EQ(kind(), Kind::cached);
    expectSameSnapshot(cachedSnapshot, good);
    EXPECT_FALSE(cachedSnapshot.error);
    EXPECT_EQ(cachedSnapshot.fans.availability, FanAvailability::available);
}

// In a visible window a call one second after a full pass would be cached. Here the full pass at
// second 2 failed, so second 3 has to be full.
TEST_F(SamplingFailure, FailedFullReadMakesTheNextCallFull) {
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"));
    sample(true);
    next(true);
    fullFails = true;
    next(true);
    ASSERT_EQ(kind(), Kind::failed);
    fullFails = false;
    // One second later: not cached, since the full read is still due.
    MonitorSnapshot retried = next(true);
    EXPECT_EQ(kind(), Kind::full);
    EXPECT_FALSE(retried.error);
}

// The list is read without error and happens to be empty. Everything drawn from processes is then
// empty as well, while the machine readings go on and the history gains one point, so nothing here
// may be treated like a failed read.
TEST_F(SamplingFailure, EmptyListIsASuccessfulPass) {
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"), 0.3);
    giveMachineReadings();
    sample(true);
    MonitorSnapshot withProcess = next(true);
    withProcess = next(true);
    ASSERT_TRUE(processOf(withProcess, 100)->cpu);

    stop(100);
    // The first call after stop() is cached and still shows the process. The second is the full
    // pass that sees the empty list.
    MonitorSnapshot empty = next(true);
    empty = next(true);
    ASSERT_EQ(kind(), Kind::full);
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(empty.processes.empty());
    EXPECT_TRUE(empty.groups.empty());
    EXPECT_TRUE(empty.services.empty());
    EXPECT_TRUE(empty.findings.empty());
    EXPECT_TRUE(empty.systemCPU);
    EXPECT_EQ(empty.history.size(), withProcess.history.size() + 1);
    EXPECT_EQ(empty.fans.availability, FanAvailability::available);
    EXPECT_EQ(empty.systemMemory.usedRAM, std::optional<std::uint64_t>(std::uint64_t{8} << 30));
    EXPECT_EQ(empty.battery.reading.charge, std::optional<double>(70));
    EXPECT_EQ(empty.date, clock->wallNow());

    // The per-process tables were emptied: a process back under the same
    // identity starts without a rate.
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"), 0.3);
    next(true);
    MonitorSnapshot back = next(true);
    ASSERT_EQ(kind(), Kind::full);
    ASSERT_NE(processOf(back, 100), nullptr);
    EXPECT_FALSE(processOf(back, 100)->cpu);
}

// ---------------------------------------------------------------------------
// Lineage

FakeProcess agentRecord() {
    // Built anew with the same values at each call, so identityOf(agentRecord()) can be used
    // anywhere to name the agent, even after it has left the list.
    return processRecord(agentPID, "claude", 1000, "/usr/local/bin/claude");
}

FakeProcess childRecord() {
    FakeProcess record = processRecord(childPID, "node", 1000, "/usr/bin/node");
    // The parent pid is the link by which the child is credited to the agent.
    record.ppid = agentPID;
    return record;
}

class LineageFixture : public SamplingFixture {
protected:
    // Agent and child measured, then the agent leaves the list.
    void creditChildThenStopAgent() {
        // Both must be in the list for the first pass, since the credit is worked out while the
        // agent is still alive. The checks then make sure that the child points to it and carries
        // no exit date, so a date found later comes from a later pass.
        run(agentRecord());
        run(childRecord());
        MonitorSnapshot first = sample(true);
        const ProcessSample *child = processOf(first, childPID);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(child->attribution);
        ASSERT_EQ(child->attribution->origin, identityOf(agentRecord()));
        ASSERT_FALSE(child->attribution->exitedAt);
        stop(agentPID);
    }
    std::optional<Attribution> childAttribution(const MonitorSnapshot &snapshot) const {
        const ProcessSample *child = processOf(snapshot, childPID);
        // Gives the same empty result for a child that is not listed and for one without a credit;
        // callers that expect a credit assert it first.
        return child != nullptr ? child->attribution : std::nullopt;
    }
};

// The answers of three probes about an agent missing from the list, with the verdict expected from
// them. signalError is an errno value, with 0 for a signal that could be sent.
struct OriginCase {
    const char *name;
    std::optional<std::int64_t> startOffset; // from the agent's start; none: unreadable
    int signalError;
    std::optional<bool> zombie;
    bool exited;
};
void PrintTo(const OriginCase &value, std::ostream *out) {
    *out << value.name;
}

class LineageMarkingOrigin : public LineageFixture, public ::testing::WithParamInterface<OriginCase> {};

// A missing list entry is no proof of an exit, so the engine asks about the pid directly. A
// different start time means that another process has the pid. With an unreadable start time the
// signal result decides, and with the same start time the zombie state does.
TEST_P(LineageMarkingOrigin, MissingAgentIsCheckedDirectly) {
    const OriginCase &origin = GetParam();
    creditChildThenStopAgent();
    std::uint64_t agentStart = agentRecord().start_us;
    // Without an offset nothing is stored, which leaves the start time of the agent unreadable.
    if (origin.startOffset)
        probes.startTimes[agentPID] = agentStart + static_cast<std::uint64_t>(*origin.startOffset);
    probes.signalErrors[agentPID] = origin.signalError;
    probes.zombies[agentPID] = origin.zombie;
    clock->stepWall(123); // exitedAt is a wall date, not a monotonic one

    MonitorSnapshot snapshot = nextMeasuring(true);
    std::optional<Attribution> attribution = childAttribution(snapshot);
    ASSERT_TRUE(attribution);
    EXPECT_EQ(attribution->origin, identityOf(agentRecord()));
    EXPECT_EQ(seconds(attribution->exitedAt),
              origin.exited ? std::optional<double>(clock->wallNow().secondsSince2001) : std::nullopt);
    // The date must also be in the assembler's own table, because later passes take the credit
    // from there and not from the snapshot.
    EXPECT_EQ(seconds(state.assembler.lineage.at(identityOf(childRecord())).exitedAt), seconds(attribution->exitedAt));
}

// EPERM means that a process exists but belongs to someone else, so the agent counts as running;
// ESRCH means that there is none. An unknown zombie state is no evidence of an exit. In doubt the
// agent stays alive, since an exit date is not taken back.
INSTANTIATE_TEST_SUITE_P(
    , LineageMarkingOrigin,
    ::testing::Values(OriginCase{"PidReused", 5'000'000, 0, false, true},
                      OriginCase{"UnreadablePermissionDenied", std::nullopt, EPERM, std::nullopt, false},
                      OriginCase{"UnreadableSignalSucceeds", std::nullopt, 0, std::nullopt, false},
                      OriginCase{"UnreadableNoSuchProcess", std::nullopt, ESRCH, std::nullopt, true},
                      OriginCase{"SameStartZombie", 0, 0, true, true},
                      OriginCase{"SameStartRunning", 0, 0, false, false},
                      OriginCase{"SameStartStateUnknown", 0, 0, std::nullopt, false}),
    [](const auto &info) { return std::string(info.param.name); });

using LineageMarking = LineageFixture;

// After the first mark the agent must not be checked again. Both the unchanged date and the
// unchanged number of startTime calls show it, over 40 s that include the merge due at second 32.
TEST_F(LineageMarking, ExitedAtNeverChangesOnceSet) {
    creditChildThenStopAgent();
    probes.signalErrors[agentPID] = ESRCH;
    MonitorSnapshot marked = nextMeasuring(true);
    ASSERT_TRUE(childAttribution(marked));
    std::optional<double> exitedAt = seconds(childAttribution(marked)->exitedAt);
    ASSERT_EQ(exitedAt, clock->wallNow().secondsSince2001);

    // The probes still report the agent gone: marking again would move the date.
    probes.startTimes[agentPID] = agentRecord().start_us + 9;
    int checks = probes.calls["startTime"];
    for (int second = 0; second < 40; ++second) {
        MonitorSnapshot later = next(true);
        ASSERT_TRUE(childAttribution(later));
        EXPECT_EQ(seconds(childAttribution(later)->exitedAt), exitedAt);
    }
    EXPECT_EQ(probes.calls["startTime"], checks);
}

// lastSeen in the archive moves only with a merge. The passes of seconds 1 to 31 see the child
// alive and must still leave the date at the first merge; second 32 is the next one and brings it
// up to the present.
TEST_F(LineageMarking, ArchiveTakesAttributedProcessesOnlyWhenMerging) {
    run(agentRecord());
    run(childRecord());
    sample(true);
    Date firstMerge = clock->wallNow();
    // Looks into the live archive at each call, so it shows the state after the latest pass. The
    // entry is returned as a copy and stays valid when the next merge rebuilds the list.
    auto savedChild = [&]() -> std::optional<SavedLineage> {
        for (const SavedLineage &entry : state.archive.lineage)
            if (entry.identity == identityOf(childRecord()))
                return entry;
        return std::nullopt;
    };
    ASSERT_TRUE(savedChild());
    EXPECT_EQ(savedChild()->lastSeen, firstMerge);
    EXPECT_EQ(savedChild()->attribution.origin, identityOf(agentRecord()));

    for (int second = 1; second < 32; ++second) {
        next(true);
        EXPECT_EQ(savedChild()->lastSeen, firstMerge) << "second " << second;
    }
    next(true);
    ASSERT_TRUE(state.lastReport.merged);
    EXPECT_EQ(savedChild()->lastSeen, clock->wallNow());

    // The merge saved the archive to the data folder.
    std::ifstream file(tree.path("data/history.json"), std::ios::binary);
    // Decodes the file instead of looking at the engine's memory, so the check covers what a later
    // start would find on disk.
    SessionArchive saved =
        SessionArchive::decode(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    EXPECT_TRUE(std::any_of(saved.lineage.begin(), saved.lineage.end(),
                            [](const SavedLineage &entry) { return entry.identity == identityOf(childRecord()); }));
}

// With mergesAfterThePass set, the pass reports the merge as due but leaves archive and file
// alone; mergeDue() then carries it out, after the snapshot could already be handed over.
TEST_F(LineageMarking, AMergeLeftForLaterHappensOnceWhenDue) {
    state.mergesAfterThePass = true;
    run(agentRecord());
    run(childRecord());
    sample(true);
    ASSERT_TRUE(state.lastReport.merged);
    EXPECT_TRUE(state.archive.lineage.empty()) << "merged before the snapshot was handed over";
    EXPECT_FALSE(std::filesystem::exists(tree.path("data/history.json")));

    state.mergeDue();
    EXPECT_TRUE(std::any_of(state.archive.lineage.begin(), state.archive.lineage.end(),
                            [](const SavedLineage &entry) { return entry.identity == identityOf(childRecord()); }));
    EXPECT_TRUE(std::filesystem::exists(tree.path("data/history.json")));
    // Removing the file makes a second save visible. The next mergeDue() has nothing pending and
    // must not create it again.
    std::filesystem::remove(tree.path("data/history.json"));
    state.mergeDue();
    EXPECT_FALSE(std::filesystem::exists(tree.path("data/history.json"))) << "one pass, one save";
}

// The archive and the assembler have separate limits, so a row states for each of them whether the
// entry survives.
struct KeepCase {
    const char *name;
    std::optional<double> lastSeenAge; // none: no archive entry
    bool archiveKeeps;
    bool assemblerKeeps;
};
void PrintTo(const KeepCase &value, std::ostream *out) {
    *out << value.name;
}

class LineageMarkingArchiveAge : public LineageFixture, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(LineageMarkingArchiveAge, GoneProcessKeepsCreditWhileSeenWithinSevenDays) {
    const KeepCase &keep = GetParam();
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"));
    // Pid 300 is not among the running processes, so its credit can be kept only on the strength
    // of the archive entry.
    ProcessIdentity gone{thisBoot, 300, 1'600'000'000'000'000ULL};
    Attribution credit{"Claude Code", ProcessIdentity{thisBoot, 299, 1'599'000'000'000'000ULL}, Confidence::observed,
                       "started it", std::nullopt};
    // Written straight into the tables before the first pass. That pass merges, so a single call
    // is enough to see what is kept.
    state.assembler.lineage.insert_or_assign(gone, credit);
    if (keep.lastSeenAge)
        state.archive.lineage.push_back({gone, credit, clock->wallNow() - *keep.lastSeenAge});

    sample(true);
    ASSERT_TRUE(state.lastReport.merged);
    bool inArchive = std::any_of(state.archive.lineage.begin(), state.archive.lineage.end(),
                                 [&](const SavedLineage &entry) { return entry.identity == gone; });
    EXPECT_EQ(inArchive, keep.archiveKeeps);
    EXPECT_EQ(state.assembler.lineage.contains(gone), keep.assemblerKeeps);
}

// Seven days are 604'800 s. At exactly that age the archive still keeps the entry, but the
// assembler already drops its credit; one second less keeps both and one second more drops both.
// Without an archive entry the assembler has no date to go by and lets the credit go.
INSTANTIATE_TEST_SUITE_P(, LineageMarkingArchiveAge,
                         ::testing::Values(KeepCase{"ExactlySevenDays", 604'800.0, true, false},
                                           KeepCase{"JustUnderSevenDays", 604'799.0, true, true},
                                           KeepCase{"OverSevenDays", 604'801.0, false, false},
                                           KeepCase{"NoArchiveEntry", std::nullopt, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LineageMarking, MergeKeepsLiveCreditsAndDropsGoneOnesWithoutArchiveEntry) {
    creditChildThenStopAgent();
    // Takes away the entries saved by the merge at second 0. The merge at second 32 can then keep
    // a credit only because the process is alive, as for the child, and has no reason left to keep
    // the agent's.
    state.archive.lineage.clear();
    // Next merge at second 32.
    for (int second = 1; second <= 32; ++second)
        next(true);
    ASSERT_TRUE(state.lastReport.merged);
    EXPECT_TRUE(state.assembler.lineage.contains(identityOf(childRecord())));
    // The agent's own entry: gone, and no longer in the archive.
    EXPECT_FALSE(state.assembler.lineage.contains(identityOf(agentRecord())));
}

// Two saved entries share one identity, which a merge must reduce to one. The one further back in
// the list wins, although it was last seen 100 s ago and the other 50 s ago, so position decides
// and not lastSeen.
TEST_F(LineageMarking, DuplicateSavedEntriesCollapseToTheLater) {
    run(processRecord(100, "worker", 1000, "/usr/bin/worker"));
    ProcessIdentity gone{thisBoot, 300, 1'600'000'000'000'000ULL};
    ProcessIdentity origin{thisBoot, 299, 1'599'000'000'000'000ULL};
    Attribution earlier{"Codex", origin, Confidence::observed, "first", std::nullopt};
    Attribution later{"Claude Code", origin, Confidence::observed, "second", Date{799'999'000}};
    state.archive.lineage.push_back({gone, earlier, clock->wallNow() - 50});
    state.archive.lineage.push_back({gone, later, clock->wallNow() - 100});

    sample(true);
    ASSERT_TRUE(state.lastReport.merged);
    std::vector<SavedLineage> matching;
    std::copy_if(state.archive.lineage.begin(), state.archive.lineage.end(), std::back_inserter(matching),
                 [&](const SavedLineage &entry) { return entry.identity == gone; });
    ASSERT_EQ(matching.size(), 1u);
    EXPECT_EQ(matching.front().attribution, later);
    EXPECT_EQ(matching.front().lastSeen, clock->wallNow() - 100);
}

// Two processes with findings are needed: one finding is ignored and the other has to stay, which
// rules out that the list is simply empty.
TEST_F(LineageMarking, IgnoredFindingNeverAppears) {
    run(processRecord(100, "burner", 1000, "/usr/bin/burner"), 0.85);
    run(processRecord(101, "heater", 1000, "/usr/bin/heater"), 0.9);
    MonitorSnapshot snapshot = sample(true);
    for (int call = 0; call < 80 && snapshot.findings.size() < 2; ++call)
        snapshot = next(true);
    ASSERT_EQ(snapshot.findings.size(), 2u);

    std::string burnerID;
    std::string heaterID;
    for (const auto &finding : snapshot.findings) {
        ASSERT_TRUE(finding.id.starts_with("cpu:")) << finding.id;
        // Guards the front() call in the next statement, which must not be used on an empty list.
        ASSERT_FALSE(finding.targets.empty());
        (finding.targets.front().pid == 100 ? burnerID : heaterID) = finding.id;
    }
    ASSERT_FALSE(burnerID.empty());
    ASSERT_FALSE(heaterID.empty());
    // The archive holds ignored findings by id, with the date of the decision. It is set between
    // two passes, without rebuilding the snapshot that the engine already holds.
    state.archive.ignored[burnerID] = clock->wallNow();

    // A cached pass may still hand back the snapshot built before the
    // ignore; from the next measuring pass on, across cached and merging
    // passes, the id is gone.
    snapshot = nextMeasuring(true);
    // Forty more calls are longer than the merge interval, so at least one merge falls among them.
    // The entry must survive it, as the last check confirms, or the ignored finding would come
    // back.
    for (int call = 0; call < 40; ++call) {
        EXPECT_EQ(findingIDs(snapshot), std::vector<std::string>{heaterID}) << "call " << call;
        snapshot = next(true);
    }
    EXPECT_TRUE(state.archive.ignored.contains(burnerID));
}

} // namespace
