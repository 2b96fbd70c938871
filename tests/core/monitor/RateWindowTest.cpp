/*
 * Checks two classes that turn readings into averages over the last 30 seconds, using fixed dates
 * and sums that can be followed by hand. CPUWindow takes values with the duration each one covers
 * and weighs them by the part still inside the window. EnergyImpactSampler takes running totals of
 * CPU time and wake-ups per process, makes a current figure from two successive readings and
 * averages such figures. A reading that cannot follow the one before it yields no figures and
 * becomes the new starting point.
 */
#include "core/monitor/CPUWindow.h"
#include "core/monitor/EnergyImpactSampler.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace caldrix {
namespace rate_window {
namespace {

// NaN is unequal to everything, itself included, so refusing it takes more than a check for
// negative values.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const Date t0{700000000};

// CPUWindow -----------------------------------------------------------------

TEST(CPUWindow, EmptyWindowHasNoAverage) {
    CPUWindow window;
    EXPECT_FALSE(window.average(t0).has_value());
}

TEST(CPUWindow, SingleSampleIsItsValue) {
    CPUWindow window;
    // An optional compared with a plain value is equal only if it holds that value, so these
    // checks also fail on an empty result.
    EXPECT_EQ(window.record(50, 2, t0), 50);
    EXPECT_EQ(window.average(t0), 50);
}

TEST(CPUWindow, EqualDurationsAverageEvenly) {
    CPUWindow window;
    window.record(100, 2, t0);
    EXPECT_EQ(window.record(0, 2, t0 + 2), 50);
}

TEST(CPUWindow, WeightsByDuration) {
    CPUWindow window;
    window.record(100, 10, t0);
    // (100 * 10 + 40 * 2) / 12 = 90, where a plain mean would give 70.
    EXPECT_EQ(window.record(40, 2, t0 + 2), 90);
}

// Negative zero compares equal to zero, so it is not refused as a negative value.
TEST(CPUWindow, NegativeZeroIsAccepted) {
    CPUWindow window;
    EXPECT_EQ(window.record(-0.0, 2, t0), 0);
    EXPECT_FALSE(window.empty());
}

TEST(CPUWindow, SampleAtEdgeWeighsOnlyItsPartInside) {
    // 29 s old: only 1 of its 2 seconds is inside the window.
    CPUWindow window;
    window.record(100, 2, t0);
    // Both samples weigh one second: (100 * 1 + 0 * 1) / 2 = 50.
    EXPECT_DOUBLE_EQ(*window.record(0, 1, t0 + 29), 50);
}

TEST(CPUWindow, RecordDropsSamplesThirtySecondsOld) {
    CPUWindow window;
    window.record(100, 2, t0);
    // Half a second of the first sample is left: 100 * 0.5 / 1.5 is a third of 100.
    EXPECT_NEAR(*window.record(0, 1, t0 + 29.5), 100.0 / 3, 1e-9); // still kept
    EXPECT_EQ(window.record(0, 1, t0 + 30), 0);
    // Asked at an earlier date, a kept first sample would weigh 2 again.
    EXPECT_EQ(window.average(t0 + 28), 0);
}

// A sample's weight is its duration or 30 seconds minus its age, whichever is smaller. Once every
// weight is zero there is no average, rather than an average of 0.
TEST(CPUWindow, AverageLaterGivesOldSamplesLessWeight) {
    CPUWindow window;
    window.record(100, 10, t0);
    window.record(40, 2, t0 + 2);
    // Ages 22 and 20: weights 8 and 2.
    EXPECT_DOUBLE_EQ(*window.average(t0 + 22), 88);
    // The older sample is out, the newer has 1 s left.
    EXPECT_DOUBLE_EQ(*window.average(t0 + 31), 40);
    // The newer sample is exactly 30 seconds old here, so nothing of it is left.
    EXPECT_FALSE(window.average(t0 + 32).has_value());
    EXPECT_FALSE(window.average(t0 + 100).has_value());
    // Averaging never prunes.
    EXPECT_FALSE(window.empty());
    // Going back to the earlier date restores the first figure, which needs both samples to be
    // still stored.
    EXPECT_EQ(window.average(t0 + 2), 90);
}

struct RefusedCase {
    const char *name;
    double value;
    double duration;
};

// The value -1e-300 shows that there is no tolerance below zero. A duration has to be greater than
// zero, since it serves as a weight.
const RefusedCase kRefusedCases[] = {
    {"NegativeValue", -1, 2},     {"TinyNegativeValue", -1e-300, 2},  {"NaNValue", nan, 2},
    {"InfiniteValue", inf, 2},    {"NegativeInfiniteValue", -inf, 2}, {"ZeroDuration", 50, 0},
    {"NegativeDuration", 50, -2}, {"NaNDuration", 50, nan},
};

class CPUWindowRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CPUWindowRefuses, LeavesWindowUnchanged) {
    const RefusedCase &c = GetParam();
    CPUWindow window;
    window.record(100, 10, t0);
    window.record(40, 2, t0 + 2);
    // Both samples still have their full weight at this date, so the average is 90, and a wrongly
    // stored third sample would show up in it.
    std::optional<double> before = window.average(t0 + 4);
    EXPECT_FALSE(window.record(c.value, c.duration, t0 + 4).has_value());
    EXPECT_EQ(window.average(t0 + 4), before);
    EXPECT_EQ(window.average(t0 + 2), 90);

    // In an empty window a refused sample must not leave an entry behind either.
    CPUWindow empty;
    EXPECT_FALSE(empty.record(c.value, c.duration, t0).has_value());
    EXPECT_TRUE(empty.empty());
}

INSTANTIATE_TEST_SUITE_P(CPUWindow, CPUWindowRefuses, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

// EnergyImpactSampler --------------------------------------------------------

const ProcessIdentity idA{1700000000, 42, 5000};
// A second process of the same boot, with its own pid and start.
const ProcessIdentity idB{1700000000, 43, 6000};
// CPU time is passed as a running total in nanoseconds, not as the amount since the last reading.
constexpr std::uint64_t second = 1000000000; // ns

TEST(EnergyImpactSampler, FirstReadingHasNoFigures) {
    EnergyImpactSampler sampler;
    // Five seconds used so far say nothing about the rate; that takes a second reading.
    auto impact = sampler.sample(idA, 5 * second, 10, t0);
    EXPECT_FALSE(impact.current.has_value());
    EXPECT_FALSE(impact.average.has_value());
}

TEST(EnergyImpactSampler, CPUAndWakeupsCombine) {
    EnergyImpactSampler sampler;
    sampler.sample(idA, 5 * second, 10, t0);
    auto impact = sampler.sample(idA, 6 * second, 110, t0 + 2);
    ASSERT_TRUE(impact.current.has_value());
    // One second of CPU in two seconds gives 50, and 100 wake-ups in the same time, 50 per second,
    // add 2.5.
    EXPECT_DOUBLE_EQ(*impact.current, 52.5);
    ASSERT_TRUE(impact.average.has_value());
    EXPECT_DOUBLE_EQ(*impact.average, 52.5);
}

// The first reading adds nothing to the window, so the average covers two figures of two seconds
// each, 100 and 0.
TEST(EnergyImpactSampler, AverageSpansReadings) {
    EnergyImpactSampler sampler;
    sampler.sample(idA, 0, 0, t0);
    sampler.sample(idA, 2 * second, 0, t0 + 2);               // 100
    auto impact = sampler.sample(idA, 2 * second, 0, t0 + 4); // 0
    EXPECT_EQ(impact.current, 0);
    ASSERT_TRUE(impact.average.has_value());
    EXPECT_DOUBLE_EQ(*impact.average, 50);
}

// The longest accepted gap is inclusive: 15 seconds still give a figure, 16 are a break.
TEST(EnergyImpactSampler, FifteenSecondGapStillCounts) {
    EnergyImpactSampler sampler;
    sampler.sample(idA, 0, 0, t0);
    auto impact = sampler.sample(idA, 15 * second, 0, t0 + 15);
    ASSERT_TRUE(impact.current.has_value());
    EXPECT_DOUBLE_EQ(*impact.current, 100);
}

struct BreakCase {
    const char *name;
    // Seconds between the last good reading, at t0 + 4, and the breaking one; zero or negative
    // when the clock stood still or went back.
    double gap;
    std::uint64_t cpu;     // after 4 s of CPU
    std::uint64_t wakeups; // after 100
};

// Each breaks the series after readings at t0, t0+2, t0+4 (cpu 4 s, 100 wake-ups).
const BreakCase kBreakCases[] = {
    {"GapAboveFifteenSeconds", 16, 5 * second, 200}, {"ZeroGap", 0, 5 * second, 200},
    {"DateWentBack", -1, 5 * second, 200},           {"CPUWentDown", 2, 1 * second, 200},
    {"WakeupsWentDown", 2, 5 * second, 50},
};

class EnergyImpactSamplerBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(EnergyImpactSamplerBreak, GivesNothingAndStartsOver) {
    const BreakCase &c = GetParam();
    EnergyImpactSampler sampler;
    sampler.sample(idA, 0, 0, t0);
    sampler.sample(idA, 4 * second, 0, t0 + 2);   // 200
    sampler.sample(idA, 4 * second, 100, t0 + 4); // 2.5
    Date broken = t0 + 4 + c.gap;
    auto impact = sampler.sample(idA, c.cpu, c.wakeups, broken);
    EXPECT_FALSE(impact.current.has_value());
    EXPECT_FALSE(impact.average.has_value());

    // The next good reading counts from the breaking one, with a fresh window.
    auto next = sampler.sample(idA, c.cpu + 1 * second, c.wakeups, broken + 2);
    ASSERT_TRUE(next.current.has_value());
    // One second of CPU in two seconds is 50. Had the old figures of 200 and 2.5 stayed in the
    // window, the average would not equal the current figure.
    EXPECT_DOUBLE_EQ(*next.current, 50);
    EXPECT_EQ(next.average, next.current);
}

INSTANTIATE_TEST_SUITE_P(EnergyImpactSampler, EnergyImpactSamplerBreak, ::testing::ValuesIn(kBreakCases),
                         [](const ::testing::TestParamInfo<BreakCase> &info) { return info.param.name; });

TEST(EnergyImpactSampler, ProcessesAreKeptApart) {
    EnergyImpactSampler sampler;
    // Same pid, later start: a different process.
    ProcessIdentity reused{idA.boot, idA.pid, idA.start + 1};
    sampler.sample(idA, 0, 0, t0);
    // The reused pid gets no figure from its first reading, and idA below keeps its own series: 2
    // seconds of CPU in 2 seconds is 100.
    EXPECT_FALSE(sampler.sample(reused, 10 * second, 0, t0 + 2).current.has_value());
    EXPECT_DOUBLE_EQ(*sampler.sample(idA, 2 * second, 0, t0 + 2).current, 100);
}

TEST(EnergyImpactSampler, RetainDropsOtherProcesses) {
    EnergyImpactSampler sampler;
    sampler.sample(idA, 0, 0, t0);
    sampler.sample(idB, 0, 0, t0);
    // The identities passed are the ones to keep. A dropped process that returns starts again with
    // a first reading.
    sampler.retain({idA});
    EXPECT_EQ(sampler.size(), 1u);
    EXPECT_TRUE(sampler.sample(idA, 2 * second, 0, t0 + 2).current.has_value());
    EXPECT_FALSE(sampler.sample(idB, 2 * second, 0, t0 + 2).current.has_value());
}

TEST(EnergyImpactSampler, RetainEmptySetDropsAll) {
    EnergyImpactSampler sampler;
    sampler.sample(idA, 0, 0, t0);
    sampler.retain({});
    EXPECT_EQ(sampler.size(), 0u);
}

TEST(EnergyImpactSampler, ResetForgetsEveryReading) {
    EnergyImpactSampler sampler;
    sampler.sample(idA, 0, 0, t0);
    sampler.sample(idB, 0, 0, t0);
    // Unlike retain(), this takes no set: both processes lose their last reading, and the next one
    // gives no figure.
    sampler.reset();
    EXPECT_EQ(sampler.size(), 0u);
    EXPECT_FALSE(sampler.sample(idA, 2 * second, 0, t0 + 2).current.has_value());
    EXPECT_FALSE(sampler.sample(idB, 2 * second, 0, t0 + 2).current.has_value());
}

} // namespace
} // namespace rate_window
} // namespace caldrix
