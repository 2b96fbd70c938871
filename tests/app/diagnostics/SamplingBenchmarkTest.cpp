/*
 * Runs benchmarkReport against a scripted clock, sampler, sleep and CPU counter, so its figures
 * can be worked out by hand and no test waits. ScriptedRun holds the state these share: the
 * sampling seam records its arguments and moves both the clock and the CPU count on, while the
 * sleep seam moves the clock alone. The tests then compare the JSON report with what the script
 * adds up to. That state accumulates, so a new run is made for each report.
 */
#include "app/diagnostics/SamplingBenchmark.h"

#include "ManualClock.h"
#include "SampleBuilder.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace caldrix {
namespace {

using Json = nlohmann::json;
using testing::ManualClock;
using testing::SampleBuilder;

// A scripted engine: each call takes 20 ms of the clock and returns one more
// process than the call before; each sleep takes its full second.
struct ScriptedRun {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<std::pair<Thermal, bool>> calls;
    double wallStepPerCall = 0;
    double cpu = 0;

    // The lambdas keep a pointer to this run, so it must stay in place and alive until the report
    // is made.
    Diagnostics::BenchmarkSeams seams() {
        Diagnostics::BenchmarkSeams seams;
        seams.clock = clock;
        seams.sample = [this](Thermal thermal, bool isUIVisible) {
            calls.emplace_back(thermal, isUIVisible);
            clock->advance(0.02);
            clock->stepWall(wallStepPerCall);
            cpu += 0.01;
            MonitorSnapshot::Fields fields;
            // The call was recorded above, so it counts itself: the third call returns pids 1 to
            // 3.
            for (std::size_t pid = 1; pid <= calls.size(); ++pid)
                fields.processes.push_back(SampleBuilder(static_cast<std::int32_t>(pid), "p"));
            return SharedSnapshot(MonitorSnapshot(std::move(fields)));
        };
        seams.sleep = [this](double seconds) { clock->advance(seconds); };
        seams.cpuTime = [this] { return cpu; };
        return seams;
    }
};

struct DurationCase {
    const char *name;
    double seconds;
    int samples;
};

TEST(SamplingBenchmark, TakesOneSamplePerStartedSecond) {
    // A pass takes 1.02 s, so passes start at 0, 1.02 and 2.04. A length of 2.05 still gets the
    // third one, and a length of 3 ends before the fourth at 3.06.
    const DurationCase cases[] = {{"half", 0.5, 1}, {"three", 3, 3}, {"endsJustAfterAPassStarts", 2.05, 3}};
    for (const DurationCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRun run;
        Json report = Diagnostics::benchmarkReport(c.seconds, run.seams());
        EXPECT_EQ(report.size(), 4u);
        EXPECT_EQ(report["samples"], c.samples);
        EXPECT_EQ(report["processes"], c.samples) << "the last snapshot's count";
        EXPECT_NEAR(report["meanSampleWallMs"].get<double>(), 20, 1e-6);
        // 10 ms of CPU per pass of 1.02 s.
        EXPECT_NEAR(report["cpuPercentOfOneCore"].get<double>(), 0.01 / 1.02 * 100, 1e-9);
        ASSERT_EQ(run.calls.size(), static_cast<std::size_t>(c.samples));
        for (const auto &[thermal, isUIVisible] : run.calls) {
            EXPECT_EQ(thermal, Thermal::nominal);
            EXPECT_FALSE(isUIVisible);
        }
    }
}

TEST(SamplingBenchmark, NoTimeTakesNoSample) {
    for (double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(seconds);
        ScriptedRun run;
        Json report = Diagnostics::benchmarkReport(seconds, run.seams());
        EXPECT_EQ(report["samples"], 0);
        EXPECT_EQ(report["processes"], 0);
        // With no samples there is nothing to divide by, so the mean is null and not 0.
        EXPECT_EQ(report["meanSampleWallMs"], nullptr);
        EXPECT_EQ(report["cpuPercentOfOneCore"], nullptr) << "no time elapsed";
        EXPECT_TRUE(run.calls.empty());
    }
}

TEST(SamplingBenchmark, AWallClockStepChangesNothing) {
    ScriptedRun steady;
    Json expected = Diagnostics::benchmarkReport(3, steady.seams());
    // An hour each way on every call: a figure taken from wall time would make the reports differ.
    for (double step : {3600.0, -3600.0}) {
        SCOPED_TRACE(step);
        ScriptedRun stepped;
        stepped.wallStepPerCall = step;
        EXPECT_EQ(Diagnostics::benchmarkReport(3, stepped.seams()), expected);
    }
}

} // namespace
} // namespace caldrix
