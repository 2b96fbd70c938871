/*
 * Drives one ProcessMeasurement through hand-placed full and light passes over fake probes and
 * checks what the resulting ProcessSample carries: CPU, memory and energy figures, the system
 * flag, arguments, working folder, ports and project. A pass normally goes through measureAt,
 * which sets the monotonic clock, builds a Pass and hands it over with a record. Between passes
 * the tests change the record or the probe tables, then read the sample and the call counts the
 * probes keep. Rates need two readings of the same process, so the order and spacing of the passes
 * matter. Several tests hang on the 10 s refresh of details, and the lifecycle tests separate what
 * prune, reset and forgetMetadata drop.
 */
#include "engine/ProcessMeasurement.h"

#include "core/monitor/ProjectResolver.h"
#include "engine/EngineSeams.h"
#include "FakeProbes.h"
#include "FixtureTree.h"
#include "ManualClock.h"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// Named so its using-directives stay out of the tests built after it.
namespace processmeasurementtest {

using namespace caldrix;
using namespace caldrix::testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Handed to the Pass as the user whose processes get details. A record with otherUid counts as a
// system process and gets no arguments, folder, ports or project.
constexpr std::uint32_t ownUid = 1000;
constexpr std::uint32_t otherUid = 1001;
// Used as nanoseconds of CPU time, so one gigabyte of growth is exactly one core-second: spread
// over 2 s it reads as 50 percent.
constexpr std::uint64_t gigabyte = 1'000'000'000;
constexpr double start = 1000; // monotonic seconds of the first pass

// One ProcessMeasurement over fake probes; passes are placed by their offset
// in seconds from the first one.
class MeasurementFixture : public ::testing::Test {
protected:
    // C++ builds members in the order they are declared, and the later ones here are made from the
    // earlier ones: the seams from the probes and the clock, the resolver from the tree, the
    // measurement from the seams and the resolver. Moving a line up past one it uses would read an
    // object that does not exist yet.
    FixtureTree tree;
    FakeProbes probes;
    // Shared, because the seams are built from the same clock that the tests go on moving
    // afterwards.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000}, start);
    EngineSeams seams = EngineSeams::system(probes.seams(clock));
    // The walk must reach the fixture's folders, so home lies above them.
    ProjectResolver resolver{tree.root().parent_path().string()};
    // One instance lives for the whole test, so counters, details and figures stored by one pass
    // are there for the next. GoogleTest makes a new fixture for each test, so nothing carries
    // over between tests.
    ProcessMeasurement measurement{seams, resolver};
    // The Pass takes this set by address, so an identity inserted before a measureAt call is
    // already visible to that pass.
    std::unordered_set<ProcessIdentity> previousProjects;

    // Sets the clock to an absolute instant instead of advancing it, so several processes can be
    // measured at the same offset. Each call builds its own Pass, which means that a reading
    // shared within one pass is not shared between two calls of this helper. The 8 bounds the CPU
    // figure: the AboveAllCores case expects 800 as its highest value.
    ProcessSample measureAt(const FakeProcess &record, double offset, bool full) {
        clock->setMonotonic(start + offset);
        return measurement.measure(
            record,
            ProcessMeasurement::Pass{full, clock->monotonicNow(), probes.bootTime, ownUid, 8, &previousProjects, {}});
    }
    ProcessSample fullAt(const FakeProcess &record, double offset) { return measureAt(record, offset, true); }
    ProcessSample lightAt(const FakeProcess &record, double offset) { return measureAt(record, offset, false); }

    // Has to yield the same identity that the measurement derives from a record, since
    // previousProjects and prune are matched against it. Boot time, pid and start time together
    // keep a reused pid apart from the process that had it before.
    ProcessIdentity idOf(const FakeProcess &record) const { return {probes.bootTime, record.pid, record.start_us}; }

    // A light list carries neither path nor usage.
    static FakeProcess asLight(FakeProcess record) {
        // Works on a copy, so the caller's record keeps its path and can still be used for a full
        // pass. The flags, name, uid and start time stay, which is why a light pass can still
        // recognise a kernel thread or a known process.
        record.setPath("");
        record.cpu_ns = record.footprint = record.idle_wakeups = 0;
        record.has_usage = 0;
        return record;
    }

    // Also stores the arguments under the pid, so a test that wants other arguments must set them
    // after this call; calling it again for the same pid puts "server.js" back. The tests rely on
    // the result being classed as a development process.
    FakeProcess node(std::int32_t pid = 100, std::uint32_t uid = ownUid) {
        probes.arguments[pid] = argumentBlock({"node", "server.js"});
        return processRecord(pid, "node", uid, "/usr/bin/node");
    }
    // The counterpart to node(): a process of the same user that is not classed as a development
    // process, so its folder is not read, nor its ports unless it was in a project before.
    FakeProcess bash(std::int32_t pid = 200) {
        probes.arguments[pid] = argumentBlock({"-bash"});
        return processRecord(pid, "bash", ownUid, "/bin/bash");
    }
};

// ---- CPU and memory of full passes

class ProcessMeasurementCpu : public MeasurementFixture {};

// The expected figure is growthNs divided by the elapsed nanoseconds, times 100, with the cap
// applied last.
struct RateCase {
    const char *label;
    std::uint64_t growthNs;
    double elapsed;
    double expected;
};

class ProcessMeasurementCpuRate : public MeasurementFixture, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ProcessMeasurementCpuRate, GrowthOverElapsedIsPercentOfOneCoreCappedAtAllCores) {
    const RateCase &rate = GetParam();
    FakeProcess record = processRecord(10, "worker");
    // The counter starts at 5 core-seconds and not at zero, so a figure worked out from the total
    // instead of the growth would come out wrong.
    fullAt(withUsage(record, 5 * gigabyte, 1000), 0);
    ProcessSample sample = fullAt(withUsage(record, 5 * gigabyte + rate.growthNs, 2000), rate.elapsed);
    ASSERT_TRUE(sample.cpu.has_value());
    EXPECT_DOUBLE_EQ(*sample.cpu, rate.expected);
    ASSERT_TRUE(sample.averageCPU.has_value());
    // Two passes enclose a single interval, so the average over the window must equal the latest
    // figure. Memory needs no interval: it is simply the footprint of the second record, 2000 and
    // not the earlier 1000.
    EXPECT_DOUBLE_EQ(*sample.averageCPU, rate.expected);
    EXPECT_EQ(sample.memory, 2000u);
}

// With 2 s between the passes, 1 s of CPU time gives 50, none gives a measured 0 rather than an
// absent value, and 4 s gives 200. In the last row 40 s of CPU time would be 2000 percent, which
// is cut to 800.
INSTANTIATE_TEST_SUITE_P(Rates, ProcessMeasurementCpuRate,
                         ::testing::Values(RateCase{"HalfCore", gigabyte, 2, 50}, RateCase{"Idle", 0, 2, 0},
                                           RateCase{"TwoCores", 4 * gigabyte, 2, 200},
                                           RateCase{"AboveAllCores", 40 * gigabyte, 2, 800}),
                         [](const auto &info) { return std::string(info.param.label); });

// The record already holds 7 core-seconds, but without an earlier reading there is nothing to
// subtract from. Absent is the right answer here, because zero would claim that the process was
// measured as idle.
TEST_F(ProcessMeasurementCpu, FirstFullPassHasMemoryButNoCpu) {
    ProcessSample sample = fullAt(withUsage(processRecord(10, "worker"), 7 * gigabyte, 4096), 0);
    EXPECT_FALSE(sample.cpu.has_value());
    EXPECT_FALSE(sample.averageCPU.has_value());
    EXPECT_EQ(sample.memory, 4096u);
}

// The counters are unsigned, so subtracting 5 from 1 would wrap around to a huge growth. The lower
// reading must also replace the stored one: from 1 to 2 core-seconds over 2 s gives the 50
// expected below, whereas a baseline left at 5 would still lie above the new reading and give no
// figure.
TEST_F(ProcessMeasurementCpu, CpuTimeThatWentDownGivesNoCpuAndBecomesTheBaseline) {
    FakeProcess record = processRecord(10, "worker");
    fullAt(withUsage(record, 5 * gigabyte, 1), 0);
    ProcessSample lower = fullAt(withUsage(record, 1 * gigabyte, 1), 2);
    EXPECT_FALSE(lower.cpu.has_value());
    EXPECT_FALSE(lower.averageCPU.has_value());
    EXPECT_EQ(lower.memory, 1u);

    ProcessSample next = fullAt(withUsage(record, 2 * gigabyte, 1), 4);
    ASSERT_TRUE(next.cpu.has_value());
    EXPECT_DOUBLE_EQ(*next.cpu, 50);
}

// The counter grows but no time passes, so a rate would mean dividing by zero.
TEST_F(ProcessMeasurementCpu, TwoPassesAtTheSameInstantGiveNoCpu) {
    FakeProcess record = processRecord(10, "worker");
    fullAt(withUsage(record, 1 * gigabyte, 1), 0);
    EXPECT_FALSE(fullAt(withUsage(record, 2 * gigabyte, 1), 0).cpu.has_value());
}

// The two intervals contribute 50 × 2 s and 150 × 2 s, which over 4 s makes 100, while the plain
// CPU figure shows the last interval alone.
TEST_F(ProcessMeasurementCpu, AverageIsTimeWeightedOverTheWindow) {
    FakeProcess record = processRecord(10, "worker");
    fullAt(withUsage(record, 0, 1), 0);
    fullAt(withUsage(record, 1 * gigabyte, 1), 2);                        // 50 over 2 s
    ProcessSample sample = fullAt(withUsage(record, 4 * gigabyte, 1), 4); // 150 over 2 s
    EXPECT_DOUBLE_EQ(*sample.cpu, 150);
    ASSERT_TRUE(sample.averageCPU.has_value());
    EXPECT_DOUBLE_EQ(*sample.averageCPU, 100);
}

// One core-second over 2 monotonic seconds is 50. Had the wall clock been used, the elapsed time
// would have been about an hour negative and no sensible rate could follow.
TEST_F(ProcessMeasurementCpu, OnlyTheMonotonicInstantDrivesElapsedTime) {
    FakeProcess record = processRecord(10, "worker");
    fullAt(withUsage(record, 0, 1), 0);
    clock->stepWall(-3600); // the wall clock was set back meanwhile
    ProcessSample sample = fullAt(withUsage(record, 1 * gigabyte, 1), 2);
    ASSERT_TRUE(sample.cpu.has_value());
    EXPECT_DOUBLE_EQ(*sample.cpu, 50);
}

// From 0 to 2 core-seconds over the 4 s since the first pass gives 50. If the unreadable pass had
// moved the time of the baseline to second 2, the same growth would read as 100; if it had stored
// a zero counter of its own, the result would also be wrong.
TEST_F(ProcessMeasurementCpu, UnreadableUsageKeepsTheStoredCounters) {
    FakeProcess record = processRecord(10, "worker");
    fullAt(withUsage(record, 0, 1), 0);
    fullAt(record, 2); // has_usage clear
    ProcessSample sample = fullAt(withUsage(record, 2 * gigabyte, 1), 4);
    ASSERT_TRUE(sample.cpu.has_value());
    EXPECT_DOUBLE_EQ(*sample.cpu, 50); // measured from the pass at 0
}

// ---- Light passes

class ProcessMeasurementLightPass : public MeasurementFixture {};

// A light list brings no path, so an unknown process costs one call of the path probe. The figures
// stay absent because no full pass has measured this process yet. The second pass shows that the
// answer is remembered, since the call count stays at 1.
TEST_F(ProcessMeasurementLightPass, NewProcessGetsItsExecutableFromThePathProbeAndNoFigures) {
    FakeProcess record = processRecord(20, "python3");
    probes.paths[20] = "/usr/bin/python3";
    ProcessSample sample = lightAt(record, 0);
    EXPECT_EQ(sample.executable, "/usr/bin/python3");
    EXPECT_EQ(probes.calls["path"], 1);
    EXPECT_FALSE(sample.cpu.has_value());
    EXPECT_FALSE(sample.averageCPU.has_value());
    EXPECT_FALSE(sample.memory.has_value());
    EXPECT_FALSE(sample.energyImpact.has_value());
    EXPECT_FALSE(sample.instantaneousEnergyImpact.has_value());

    // Known from now on: no second path read.
    EXPECT_EQ(lightAt(record, 1).executable, "/usr/bin/python3");
    EXPECT_EQ(probes.calls["path"], 1);
}

// No entry in probes.paths means that the probe fails. The sample is still produced, with an empty
// executable instead of a missing process.
TEST_F(ProcessMeasurementLightPass, FailedPathProbeLeavesTheExecutableEmpty) {
    ProcessSample sample = lightAt(processRecord(20, "python3"), 0);
    EXPECT_EQ(sample.executable, "");
    EXPECT_EQ(probes.calls["path"], 1);
}

// A changed executable makes the measurement read the details again. The path found by the probe
// must therefore equal the one in the full list; otherwise the first full pass after a light one
// would look like a new program and read the arguments a second time.
TEST_F(ProcessMeasurementLightPass, PathFromTheProbeMatchesTheLaterFullListSoDetailsAreKept) {
    FakeProcess record = node(21);
    probes.paths[21] = "/usr/bin/node";
    lightAt(asLight(record), 0);
    fullAt(withUsage(record, 0, 1), 1);
    EXPECT_EQ(probes.calls["arguments"], 1);
}

// The full passes leave 50 percent CPU and, with 100 wake-ups, an energy figure of 52.5; the light
// pass at second 3 repeats them without measuring. The value_or(-1) fallback makes an absent
// figure fail the comparison, since -1 is none of the expected results.
TEST_F(ProcessMeasurementLightPass, KnownProcessReusesItsExecutableAndTheLastFullFigures) {
    FakeProcess record = processRecord(22, "worker", ownUid, "/opt/tool/worker");
    fullAt(withUsage(record, 0, 100, 0), 0);
    fullAt(withUsage(record, 1 * gigabyte, 300, 100), 2);

    ProcessSample sample = lightAt(asLight(record), 3);
    EXPECT_EQ(sample.executable, "/opt/tool/worker");
    EXPECT_EQ(probes.calls["path"], 0);
    EXPECT_DOUBLE_EQ(sample.cpu.value_or(-1), 50);
    EXPECT_DOUBLE_EQ(sample.averageCPU.value_or(-1), 50);
    EXPECT_EQ(sample.memory, 300u);
    EXPECT_DOUBLE_EQ(sample.instantaneousEnergyImpact.value_or(-1), 52.5);

    // A second light pass still shows the full pass's figures.
    EXPECT_EQ(lightAt(asLight(record), 4).memory, 300u);
}

// Good figures exist after second 2, and the unreadable full pass at second 4 must clear them. The
// light passes that follow repeat the latest full pass, so they show nothing either and do not
// bring back the older numbers.
TEST_F(ProcessMeasurementLightPass, UnreadableUsageLeavesEverythingAbsentUntilTheNextReadableFullPass) {
    FakeProcess record = processRecord(23, "worker");
    fullAt(withUsage(record, 0, 100, 0), 0);
    fullAt(withUsage(record, 1 * gigabyte, 100, 100), 2);

    // The elements of a braced list are evaluated from left to right, so the three passes run in
    // time order, at 4, 5 and 6, before the loop body checks the first sample.
    for (const ProcessSample &sample : {fullAt(record, 4), lightAt(asLight(record), 5), lightAt(asLight(record), 6)}) {
        EXPECT_FALSE(sample.cpu.has_value());
        EXPECT_FALSE(sample.averageCPU.has_value());
        EXPECT_FALSE(sample.memory.has_value());
        EXPECT_FALSE(sample.energyImpact.has_value());
        EXPECT_FALSE(sample.instantaneousEnergyImpact.has_value());
    }
}

// ---- Energy impact

class ProcessMeasurementEnergy : public MeasurementFixture {
protected:
    FakeProcess record = processRecord(30, "worker");

    // The shortest sequence that yields an energy figure: the first pass stores the counters, the
    // second adds 1 core-second and 100 wake-ups over 2 s.
    ProcessSample twoFullPasses() {
        fullAt(withUsage(record, 0, 1, 0), 0);
        return fullAt(withUsage(record, 1 * gigabyte, 1, 100), 2);
    }
};

TEST_F(ProcessMeasurementEnergy, FirstReadingHasNoFigures) {
    ProcessSample sample = fullAt(withUsage(record, 0, 1, 0), 0);
    EXPECT_FALSE(sample.energyImpact.has_value());
    EXPECT_FALSE(sample.instantaneousEnergyImpact.has_value());
}

// There is one interval in the history, so the instantaneous and the averaged figure coincide. The
// wake-ups add 0.05 core-seconds, which lifts the result from the 50 of pure CPU to 52.5.
TEST_F(ProcessMeasurementEnergy, CpuAndWakeUpsOverTwoSecondsScore52AndAHalf) {
    ProcessSample sample = twoFullPasses();
    // (1 s of CPU + 100 wake-ups × 0.0005 core-seconds) / 2 s × 100
    EXPECT_DOUBLE_EQ(sample.instantaneousEnergyImpact.value_or(-1), 52.5);
    EXPECT_DOUBLE_EQ(sample.energyImpact.value_or(-1), 52.5);
}

// The light pass comes straight after forgetting, before any new reading, so a figure kept from
// the earlier full passes would show up there. The full pass at second 4 then has no energy
// reading to compare with, although its record holds more CPU time and wake-ups than before.
TEST_F(ProcessMeasurementEnergy, ForgettingDropsTheFiguresAndTheHistory) {
    twoFullPasses();
    measurement.forgetEnergy();
    ProcessSample light = lightAt(asLight(record), 3);
    EXPECT_FALSE(light.energyImpact.has_value());
    EXPECT_FALSE(light.instantaneousEnergyImpact.has_value());
    // The next reading is a first reading again.
    EXPECT_FALSE(fullAt(withUsage(record, 2 * gigabyte, 1, 200), 4).instantaneousEnergyImpact.has_value());
    // CPU counters survive.
    EXPECT_TRUE(fullAt(withUsage(record, 3 * gigabyte, 1, 200), 6).cpu.has_value());
}

// ---- System processes and other users

class ProcessMeasurementSystem : public MeasurementFixture {};

// A row is expected to be a system process when one of three things holds: another user owns it,
// the kernel's flag is set, or its path begins with a system folder.
struct SystemCase {
    const char *label;
    std::uint32_t uid;
    std::uint32_t flags;
    const char *path;
    bool expected;
};

class ProcessMeasurementSystemFlag : public MeasurementFixture, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(ProcessMeasurementSystemFlag, FollowsUserFlagsAndPathPrefix) {
    const SystemCase &row = GetParam();
    FakeProcess record = processRecord(40, "tool", row.uid, row.path);
    record.flags = row.flags;
    EXPECT_EQ(fullAt(record, 0).isSystem, row.expected);
}

// The near misses matter most. "/usr/libexecutor/x" shares its first letters with "/usr/libexec/"
// but not the slash, "/opt/usr/sbin/x" has the folder in the middle, and a flags value of 2 shows
// that one particular bit is tested and not merely whether flags is nonzero.
INSTANTIATE_TEST_SUITE_P(Cases, ProcessMeasurementSystemFlag,
                         ::testing::Values(SystemCase{"OwnNode", ownUid, 0, "/usr/bin/node", false},
                                           SystemCase{"OwnLibexec", ownUid, 0, "/usr/libexec/x", true},
                                           SystemCase{"OwnSbin", ownUid, 0, "/usr/sbin/sshd", true},
                                           SystemCase{"OwnSystemLibrary", ownUid, 0, "/System/Library/x", true},
                                           SystemCase{"PrefixWithoutSlash", ownUid, 0, "/usr/libexecutor/x", false},
                                           SystemCase{"PrefixNotAtStart", ownUid, 0, "/opt/usr/sbin/x", false},
                                           SystemCase{"KernelThread", ownUid, CX_FLAG_SYSTEM, "", true},
                                           SystemCase{"OtherFlagBitsOnly", ownUid, 2, "/usr/bin/node", false},
                                           SystemCase{"OtherUser", otherUid, 0, "/usr/bin/node", true}),
                         [](const auto &info) { return std::string(info.param.label); });

// Both records are readable and have a footprint of zero, and they differ in the flag. The flag
// alone turns the zero into an absent value; an ordinary process keeps it as a real measurement.
// The pass at second 10 shows that the answer does not change once an earlier reading exists.
TEST_F(ProcessMeasurementSystem, AKernelThreadsMemoryIsAbsentNotZero) {
    FakeProcess thread = processRecord(42, "kworker/0:1", ownUid, "");
    thread.flags = CX_FLAG_SYSTEM;
    thread.has_usage = 1; // the kernel's stat line gives its CPU time, and a zero footprint
    FakeProcess empty = processRecord(43, "tool", ownUid, "/usr/bin/tool");
    empty.has_usage = 1;
    for (double at : {0.0, 10.0}) {
        EXPECT_FALSE(fullAt(thread, at).memory.has_value()) << at;
        EXPECT_EQ(fullAt(empty, at).memory, 0u) << "a process's measured zero stays";
    }
}

// What the list rows read to tell a kernel thread, whose memory is absent by
// design, from a process whose memory could not be read: the kernel's flag
// alone, in full and light passes; other system processes are not marked.
class KernelThreadRows : public MeasurementFixture {};

// The daemon belongs to user 0 and lies under /usr/sbin, so it is a system process by two rules
// and still must not be marked. Code that reads kernelThread cannot use isSystem in its place.
TEST_F(KernelThreadRows, OnlyTheKernelsFlagMarksAKernelThread) {
    FakeProcess thread = processRecord(42, "kworker/0:1", 0, "");
    thread.flags = CX_FLAG_SYSTEM;
    thread.has_usage = 1;
    FakeProcess daemon = processRecord(43, "sshd", 0, "/usr/sbin/sshd");
    daemon.has_usage = 1;
    FakeProcess own = processRecord(44, "tool", ownUid, "/usr/bin/tool");
    own.has_usage = 1;
    for (double at : {0.0, 10.0}) {
        SCOPED_TRACE(at);
        EXPECT_TRUE(fullAt(thread, at).kernelThread);
        EXPECT_FALSE(fullAt(daemon, at).kernelThread);
        EXPECT_TRUE(fullAt(daemon, at).isSystem);
        EXPECT_FALSE(fullAt(own, at).kernelThread);
    }
    EXPECT_TRUE(lightAt(asLight(thread), 12).kernelThread);
    EXPECT_FALSE(lightAt(asLight(daemon), 12).kernelThread);

    // With its CPU read, a kernel thread is read whole; a process whose
    // usage could not be read is not.
    ApplicationGroup kernel;
    // The passes at 0 and 10 have already stored a baseline, so this one yields a CPU figure;
    // without it the ASSERT below would fail. partlyRead must then accept the missing memory,
    // because the sample is marked as a kernel thread.
    kernel.processes = {fullAt(thread, 20)};
    ASSERT_TRUE(kernel.processes[0].cpu.has_value());
    EXPECT_FALSE(kernel.partlyRead());
    // A copy with the usage flag cleared but no kernel flag: here the same missing memory means
    // that reading failed, and the group has to say so.
    FakeProcess unread = own;
    unread.has_usage = 0;
    ApplicationGroup failed;
    failed.processes = {fullAt(unread, 20)};
    EXPECT_TRUE(failed.partlyRead());
}

// Everything that could earn details is in place: development arguments, a folder inside a
// project, an open port and former membership in a project. The owner must outweigh all of it, and
// the zero call counts show that the probes are not even asked. Second 10 covers the refresh,
// where a retry would show.
TEST_F(ProcessMeasurementSystem, OtherUsersProcessGetsNoDetailsAndNoProbeCalls) {
    tree.write("shop/package.json", "{}");
    FakeProcess record = node(41, otherUid);
    probes.cwds[41] = tree.path("shop").string();
    probes.ports[41] = std::vector<std::uint16_t>{3000};
    previousProjects.insert(idOf(record)); // not even as a former project member

    for (double at : {0.0, 10.0}) {
        ProcessSample sample = fullAt(record, at);
        EXPECT_TRUE(sample.isSystem);
        EXPECT_TRUE(sample.arguments.empty());
        EXPECT_FALSE(sample.cwd.has_value());
        EXPECT_TRUE(sample.ports.empty());
        EXPECT_FALSE(sample.portsAvailable);
        EXPECT_FALSE(sample.project.has_value());
    }
    EXPECT_EQ(probes.calls["arguments"], 0);
    EXPECT_EQ(probes.calls["cwd"], 0);
    EXPECT_EQ(probes.calls["ports"], 0);
}

// ---- Arguments and the 10 s refresh

struct SplitCase {
    const char *label;
    // A std::string and not a C string, because the block contains NUL bytes that belong to the
    // data.
    std::string block;
    std::vector<std::string> expected;
};

class ProcessMeasurementArgumentSplit : public MeasurementFixture, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ProcessMeasurementArgumentSplit, EveryNulEndsOneArgumentConvertedOnItsOwn) {
    probes.arguments[50] = GetParam().block;
    EXPECT_THAT(fullAt(processRecord(50, "tool"), 0).arguments, ElementsAreArray(GetParam().expected));
}

using namespace std::string_literals;

// The s suffix keeps the bytes after the first NUL; a plain literal converted to std::string would
// stop there. The literal's own terminator is not counted, so each written \0 is one end mark:
// "a\0\0"s ends two arguments, "a" and an empty one, while "tool\0"s ends exactly one.
INSTANTIATE_TEST_SUITE_P(Blocks, ProcessMeasurementArgumentSplit,
                         ::testing::Values(SplitCase{"TabInsideAnArgument", "tab\there\0b\0"s, {"tab\there", "b"}},
                                           SplitCase{"Single", "tool\0"s, {"tool"}},
                                           SplitCase{"OneEmptyArgument", "\0"s, {""}},
                                           SplitCase{"TrailingEmptyArgument", "a\0\0"s, {"a", ""}},
                                           SplitCase{"InnerEmpty", "a\0\0b\0"s, {"a", "", "b"}},
                                           SplitCase{"Spaces", "a b\0c\0"s, {"a b", "c"}},
                                           // Invalid bytes become U+FFFD in their own argument only.
                                           SplitCase{"InvalidBytes", "a\0\xff\0b\0"s, {"a", "\xEF\xBF\xBD", "b"}}),
                         [](const auto &info) { return std::string(info.param.label); });

class ProcessMeasurementArguments : public MeasurementFixture {};

// An argument list holding one empty string is a successful read and must not be taken for a
// failed one. The new text set before second 10, when a refresh is due, stays unseen and the call
// count stays at 1.
TEST_F(ProcessMeasurementArguments, EmptyTextIsOneArgumentAndNotReadAgain) {
    probes.arguments[51] = argumentBlock({""});
    FakeProcess record = processRecord(51, "tool");
    fullAt(record, 0);
    probes.arguments[51] = argumentBlock({"tool", "--flag"});
    EXPECT_THAT(fullAt(record, 10).arguments, ElementsAre(""));
    EXPECT_EQ(probes.calls["arguments"], 1);
}

TEST_F(ProcessMeasurementArguments, ReadArgumentsAreKeptForTheProcessLifetime) {
    FakeProcess record = node(52);
    fullAt(record, 0);
    probes.arguments[52] = argumentBlock({"node", "other.js"});
    EXPECT_THAT(fullAt(record, 30).arguments, ElementsAre("node", "server.js"));
    EXPECT_EQ(probes.calls["arguments"], 1);
}

// A failed read counts as an attempt: passes at 5 and 9.9 do not ask again, the one at 10 does.
// Once it has succeeded, the refresh at 20 leaves the arguments alone, so the count ends at 2.
TEST_F(ProcessMeasurementArguments, FailedReadIsRetriedAtTheNextRefreshOnly) {
    FakeProcess record = processRecord(53, "node", ownUid, "/usr/bin/node"); // arguments probe fails
    EXPECT_TRUE(fullAt(record, 0).arguments.empty());
    EXPECT_EQ(probes.calls["arguments"], 1);
    fullAt(record, 5);
    fullAt(record, 9.9);
    EXPECT_EQ(probes.calls["arguments"], 1);

    probes.arguments[53] = argumentBlock({"node", "server.js"});
    EXPECT_THAT(fullAt(record, 10).arguments, ElementsAre("node", "server.js"));
    EXPECT_EQ(probes.calls["arguments"], 2);
    fullAt(record, 20);
    EXPECT_EQ(probes.calls["arguments"], 2);
}

// Whether the folder and ports are read depends on the arguments. When these arrive at the
// refresh, the process has to be classified again before the folder and ports are handled, so that
// both are read in the same pass and not 10 s later.
TEST_F(ProcessMeasurementArguments, LateArgumentsReclassifyTheProcess) {
    // "env" alone is no development process; "env vite" is.
    FakeProcess record = processRecord(54, "env", ownUid, "/usr/bin/env");
    probes.cwds[54] = "/srv/site";
    fullAt(record, 0);
    EXPECT_EQ(probes.calls["cwd"], 0);

    probes.arguments[54] = argumentBlock({"env", "vite"});
    ProcessSample sample = fullAt(record, 10);
    EXPECT_EQ(sample.cwd, "/srv/site");
    EXPECT_EQ(probes.calls["cwd"], 1);
    EXPECT_EQ(probes.calls["ports"], 1);
}

// Unlike the arguments, the folder can change during the life of a process and is read again. The
// limit is inclusive: 9.9 and 9.95 still show the old folder, exactly 10 shows the new one. The
// light pass in between repeats the stored folder without a read.
TEST_F(ProcessMeasurementArguments, WorkingFolderIsRefreshedAtTenSecondsNotBefore) {
    FakeProcess record = node(55);
    probes.cwds[55] = "/srv/one";
    EXPECT_EQ(fullAt(record, 0).cwd, "/srv/one");
    probes.cwds[55] = "/srv/two";
    EXPECT_EQ(fullAt(record, 9.9).cwd, "/srv/one");
    EXPECT_EQ(lightAt(asLight(record), 9.95).cwd, "/srv/one");
    EXPECT_EQ(probes.calls["cwd"], 1);
    EXPECT_EQ(fullAt(record, 10).cwd, "/srv/two");
    EXPECT_EQ(probes.calls["cwd"], 2);
}

// No full pass takes place here. Both the first read and the refresh at second 10 come from light
// passes, so details do not go stale while only light lists are taken.
TEST_F(ProcessMeasurementArguments, LightPassesRunTheRefreshTimerToo) {
    FakeProcess record = node(56);
    probes.cwds[56] = "/srv/one";
    lightAt(asLight(record), 0);
    probes.cwds[56] = "/srv/two";
    EXPECT_EQ(lightAt(asLight(record), 10).cwd, "/srv/two");
    EXPECT_EQ(probes.calls["cwd"], 2);
}

// ---- Working folder

class ProcessMeasurementWorkingFolder : public MeasurementFixture {};

// Both processes have a readable folder, so the shell's missing one comes from its classification
// and not from a failing probe. The count staying at 1 shows that the probe was not called for it.
TEST_F(ProcessMeasurementWorkingFolder, ReadOnlyForDevelopmentProcesses) {
    probes.cwds[60] = "/srv/app";
    probes.cwds[61] = "/home/user";
    ProcessSample server = fullAt(node(60), 0);
    EXPECT_EQ(server.cwd, "/srv/app");
    EXPECT_EQ(probes.calls["cwd"], 1);

    ProcessSample shell = fullAt(bash(61), 0);
    EXPECT_FALSE(shell.cwd.has_value());
    EXPECT_EQ(probes.calls["cwd"], 1);
}

TEST_F(ProcessMeasurementWorkingFolder, FailedReadLeavesItAbsent) {
    EXPECT_FALSE(fullAt(node(62), 0).cwd.has_value());
    EXPECT_EQ(probes.calls["cwd"], 1);
}

// ---- Listening ports

class ProcessMeasurementPorts : public MeasurementFixture {};

TEST_F(ProcessMeasurementPorts, DevelopmentProcessGetsItsPorts) {
    probes.ports[70] = std::vector<std::uint16_t>{3000, 9229};
    ProcessSample sample = fullAt(node(70), 0);
    EXPECT_THAT(sample.ports, ElementsAre(3000, 9229));
    EXPECT_TRUE(sample.portsAvailable);
}

// portsAvailable tells "listens on nothing" from "could not be read"; an empty list alone would
// look the same in both cases.
TEST_F(ProcessMeasurementPorts, NoPortsIsStillAvailable) {
    probes.ports[70] = std::vector<std::uint16_t>{};
    ProcessSample sample = fullAt(node(70), 0);
    EXPECT_TRUE(sample.ports.empty());
    EXPECT_TRUE(sample.portsAvailable);
}

TEST_F(ProcessMeasurementPorts, ManyPortsKeepTheFirst64InProbeOrder) {
    std::vector<std::uint16_t> many;
    // Makes 70 ports, from 6000 down to 5931. The descending order matters: with the limit of 64
    // the last one kept is 5937, and sorting before cutting would give another front and back.
    for (std::uint16_t port = 6000; port > 6000 - 70; --port)
        many.push_back(port);
    probes.ports[71] = many;
    ProcessSample sample = fullAt(node(71), 0);
    ASSERT_EQ(sample.ports.size(), 64u);
    EXPECT_EQ(sample.ports.front(), 6000);
    EXPECT_EQ(sample.ports.back(), 6000 - 63);
}

// Port 3000 was read at second 0, and the failing refresh at 10 must drop it. Showing the old port
// would claim that it is still open.
TEST_F(ProcessMeasurementPorts, FailedReadGivesNoPortsAndNotAvailable) {
    probes.ports[72] = std::vector<std::uint16_t>{3000};
    FakeProcess record = node(72);
    fullAt(record, 0);
    probes.ports[72] = std::nullopt;
    ProcessSample sample = fullAt(record, 10);
    EXPECT_TRUE(sample.ports.empty());
    EXPECT_FALSE(sample.portsAvailable);
}

// A shell is not a development process, so its ports are read solely because its identity is in
// previousProjects. Reads fall at 0, 10 and 20; the changed port at second 5 is not noticed until
// the refresh.
TEST_F(ProcessMeasurementPorts, FormerProjectMemberIsReadEveryTenSeconds) {
    FakeProcess record = bash(73);
    probes.ports[73] = std::vector<std::uint16_t>{8080};
    previousProjects.insert(idOf(record));

    EXPECT_THAT(fullAt(record, 0).ports, ElementsAre(8080));
    EXPECT_EQ(probes.calls["ports"], 1);
    probes.ports[73] = std::vector<std::uint16_t>{8081};
    EXPECT_THAT(fullAt(record, 5).ports, ElementsAre(8080));
    EXPECT_EQ(probes.calls["ports"], 1);
    EXPECT_THAT(fullAt(record, 10).ports, ElementsAre(8081));
    EXPECT_EQ(probes.calls["ports"], 2);
    fullAt(record, 20);
    EXPECT_EQ(probes.calls["ports"], 3);
}

// A single Pass object serves three processes, which fullAt cannot do because it builds one per
// call. The machine-wide reading is taken once and then asked twice, for the two node processes;
// the shell does not need it. A later pass takes a new reading only if some ports are due.
TEST_F(ProcessMeasurementPorts, APassReadsTheMachineSocketsOnceForAllItsProcesses) {
    probes.ports[76] = std::vector<std::uint16_t>{3000};
    probes.ports[77] = std::vector<std::uint16_t>{4000};
    clock->setMonotonic(start);
    ProcessMeasurement::Pass pass{true, clock->monotonicNow(), probes.bootTime, ownUid, 8, &previousProjects, {}};
    EXPECT_THAT(measurement.measure(node(76), pass).ports, ElementsAre(3000));
    EXPECT_THAT(measurement.measure(node(77), pass).ports, ElementsAre(4000));
    measurement.measure(bash(78), pass);
    EXPECT_EQ(probes.calls["listening"], 1);
    EXPECT_EQ(probes.calls["ports"], 2);
    fullAt(node(76), 5);
    EXPECT_EQ(probes.calls["listening"], 1) << "a pass with no ports due takes no reading";
    fullAt(node(76), 10);
    EXPECT_EQ(probes.calls["listening"], 2);
}

// The per-process step depends on the machine-wide reading, so when that fails the ports probe is
// not called at all. The failure still uses up the attempt for this refresh, and second 10 tries
// again.
TEST_F(ProcessMeasurementPorts, UnreadableMachineSocketsLeaveDueProcessesWithoutPorts) {
    probes.listeningReadable = false;
    probes.ports[79] = std::vector<std::uint16_t>{3000};
    ProcessSample sample = fullAt(node(79), 0);
    EXPECT_TRUE(sample.ports.empty());
    EXPECT_FALSE(sample.portsAvailable);
    EXPECT_EQ(probes.calls["ports"], 0);
    probes.listeningReadable = true;
    EXPECT_THAT(fullAt(node(79), 10).ports, ElementsAre(3000)) << "the next refresh reads again";
}

TEST_F(ProcessMeasurementPorts, OtherProcessesAreNeverAsked) {
    probes.ports[74] = std::vector<std::uint16_t>{8080};
    FakeProcess record = bash(74);
    // Inserts a different pid, so previousProjects is not empty. The lookup must go by identity; a
    // mere check for a filled set would read this shell's ports.
    previousProjects.insert(idOf(bash(75))); // someone else was in a project
    ProcessSample sample = fullAt(record, 0);
    fullAt(record, 10);
    EXPECT_TRUE(sample.ports.empty());
    EXPECT_FALSE(sample.portsAvailable);
    EXPECT_EQ(probes.calls["ports"], 0);
}

// ---- Project

class ProcessMeasurementProject : public MeasurementFixture {
protected:
    // package.json is what makes "shop" a project folder, and "src" gives the tests a working
    // folder below the marker.
    void SetUp() override {
        tree.write("shop/package.json", "{}");
        tree.makeFolder("shop/src");
    }
};

// The working folder is shop/src, yet the project root must be shop: the search climbs from the
// folder to the one holding the marker.
TEST_F(ProcessMeasurementProject, DevelopmentProcessInsideAMarkedFolderGetsTheProject) {
    probes.cwds[80] = tree.path("shop/src").string();
    ProcessSample sample = fullAt(node(80), 0);
    ASSERT_TRUE(sample.project.has_value());
    EXPECT_EQ(sample.project->root, tree.path("shop").string());
    EXPECT_EQ(sample.project->name, "shop");
    EXPECT_EQ(sample.project->worktree, "Local project");
    // Light passes resolve it as well.
    EXPECT_TRUE(lightAt(asLight(node(80)), 1).project.has_value());
}

TEST_F(ProcessMeasurementProject, OtherUsersProcessNeverGetsOne) {
    probes.cwds[81] = tree.path("shop/src").string();
    EXPECT_FALSE(fullAt(node(81, otherUid), 0).project.has_value());
}

TEST_F(ProcessMeasurementProject, NonDevelopmentProcessGetsNone) {
    probes.cwds[82] = tree.path("shop/src").string();
    EXPECT_FALSE(fullAt(bash(82), 0).project.has_value());
}

// The folder itself is read and reported, so the absent project comes from finding no marker on
// the way up and not from a missing folder.
TEST_F(ProcessMeasurementProject, FolderOutsideAnyProjectGivesNone) {
    tree.makeFolder("loose");
    probes.cwds[83] = tree.path("loose").string();
    ProcessSample sample = fullAt(node(83), 0);
    EXPECT_TRUE(sample.cwd.has_value());
    EXPECT_FALSE(sample.project.has_value());
}

// ---- Pruning, restarts and resets

class ProcessMeasurementLifecycle : public MeasurementFixture {};

// An empty live set drops the stored state of the process. The light pass therefore has to probe
// the path, which the full passes had supplied through the list, and reads the arguments again.
// The full pass at second 4 acts as a first reading, without rates.
TEST_F(ProcessMeasurementLifecycle, ProcessGoneFromTheLiveSetStartsAfreshWhenSeenAgain) {
    FakeProcess record = node(90);
    probes.paths[90] = "/usr/bin/node";
    fullAt(withUsage(record, 0, 1, 0), 0);
    fullAt(withUsage(record, 1 * gigabyte, 1, 100), 2);
    measurement.prune({});

    ProcessSample light = lightAt(asLight(record), 3);
    EXPECT_FALSE(light.cpu.has_value());
    EXPECT_FALSE(light.memory.has_value());
    EXPECT_FALSE(light.instantaneousEnergyImpact.has_value());
    EXPECT_EQ(probes.calls["path"], 1); // metadata gone: executable probed again
    EXPECT_EQ(probes.calls["arguments"], 2);

    ProcessSample full = fullAt(withUsage(record, 2 * gigabyte, 1, 200), 4);
    EXPECT_FALSE(full.cpu.has_value());
    EXPECT_FALSE(full.instantaneousEnergyImpact.has_value());
}

// The set also names a process that was not measured, which must do no harm. Counters, energy
// history and arguments of the live one all survive, as 50, 52.5 and a single arguments read show.
TEST_F(ProcessMeasurementLifecycle, LiveProcessKeepsItsTables) {
    FakeProcess record = node(91);
    fullAt(withUsage(record, 0, 1, 0), 0);
    measurement.prune({idOf(record), idOf(bash(92))});
    ProcessSample sample = fullAt(withUsage(record, 1 * gigabyte, 1, 100), 2);
    EXPECT_DOUBLE_EQ(sample.cpu.value_or(-1), 50);
    EXPECT_DOUBLE_EQ(sample.instantaneousEnergyImpact.value_or(-1), 52.5);
    EXPECT_EQ(probes.calls["arguments"], 1);
}

// The second record would show 50 percent if it were compared with the first one's counters. Prune
// even keeps the first identity, so the separation has to come from the start time in the key and
// not from a cleanup between the passes.
TEST_F(ProcessMeasurementLifecycle, SamePidWithAnotherStartTimeIsAnotherProcess) {
    FakeProcess first = processRecord(93, "node", ownUid, "/usr/bin/node", 1'000'000);
    FakeProcess second = processRecord(93, "node", ownUid, "/usr/bin/node", 2'000'000);
    probes.arguments[93] = argumentBlock({"node", "server.js"});
    fullAt(withUsage(first, 0, 1), 0);
    measurement.prune({idOf(first)});

    ProcessSample sample = fullAt(withUsage(second, 1 * gigabyte, 1), 2);
    EXPECT_FALSE(sample.cpu.has_value());
    EXPECT_EQ(sample.id.start, 2'000'000u);
    EXPECT_EQ(probes.calls["arguments"], 2);
}

// The pid and the start time stay the same while the program changes, as after exec. The details
// must restart at second 1 without waiting for the refresh at 10, because arguments and
// classification of the old shell no longer apply; the folder and ports of the new program are
// read in that same pass.
TEST_F(ProcessMeasurementLifecycle, NewExecutableRestartsDetailsInTheSamePass) {
    FakeProcess shell = bash(94);
    probes.cwds[94] = "/srv/app";
    probes.ports[94] = std::vector<std::uint16_t>{3000};
    fullAt(shell, 0);
    EXPECT_EQ(probes.calls["cwd"], 0);

    probes.arguments[94] = argumentBlock({"node", "server.js"});
    ProcessSample sample = fullAt(processRecord(94, "node", ownUid, "/usr/bin/node"), 1);
    EXPECT_THAT(sample.arguments, ElementsAre("node", "server.js"));
    EXPECT_EQ(sample.cwd, "/srv/app");
    EXPECT_THAT(sample.ports, ElementsAre(3000));
    EXPECT_EQ(probes.calls["arguments"], 2);
}

// The path stays "/usr/bin/env" and just the name changes, so comparing executables alone would
// miss it and keep the old arguments.
TEST_F(ProcessMeasurementLifecycle, NewNameRestartsDetailsInTheSamePass) {
    FakeProcess record = processRecord(95, "env", ownUid, "/usr/bin/env");
    probes.arguments[95] = argumentBlock({"env"});
    fullAt(record, 0);
    probes.arguments[95] = argumentBlock({"vite", "--port", "5173"});
    ProcessSample sample = fullAt(processRecord(95, "vite", ownUid, "/usr/bin/env"), 1);
    EXPECT_THAT(sample.arguments, ElementsAre("vite", "--port", "5173"));
    EXPECT_EQ(probes.calls["arguments"], 2);
}

// Goes further than forgetMetadata and forgetEnergy: arguments are read again, and neither the CPU
// rate nor the energy figure can be built from the readings before the reset.
TEST_F(ProcessMeasurementLifecycle, ResetForgetsCountersDetailsAndFigures) {
    FakeProcess record = node(96);
    probes.paths[96] = "/usr/bin/node";
    fullAt(withUsage(record, 0, 1, 0), 0);
    fullAt(withUsage(record, 1 * gigabyte, 1, 100), 2);
    measurement.reset();

    ProcessSample light = lightAt(asLight(record), 3);
    EXPECT_FALSE(light.memory.has_value());
    EXPECT_FALSE(light.energyImpact.has_value());
    ProcessSample full = fullAt(withUsage(record, 2 * gigabyte, 1, 200), 4);
    EXPECT_FALSE(full.cpu.has_value());
    EXPECT_FALSE(full.instantaneousEnergyImpact.has_value());
    EXPECT_EQ(probes.calls["arguments"], 2);
}

// The rate of 50 at second 2 needs the counter stored at second 0, so it proves that the counters
// outlived the call, while the second arguments read proves that the details did not.
TEST_F(ProcessMeasurementLifecycle, ForgettingMetadataReadsDetailsAgainButKeepsCounters) {
    FakeProcess record = node(97);
    fullAt(withUsage(record, 0, 1), 0);
    measurement.forgetMetadata();
    ProcessSample sample = fullAt(withUsage(record, 1 * gigabyte, 1), 2);
    EXPECT_EQ(probes.calls["arguments"], 2);
    EXPECT_DOUBLE_EQ(sample.cpu.value_or(-1), 50);
}

// ---- Text fields of the record

class ProcessMeasurementText : public MeasurementFixture {};

TEST_F(ProcessMeasurementText, InvalidUtf8InTheNameBecomesReplacementCharacters) {
    FakeProcess record = processRecord(100, "bad\xff"
                                            "name");
    EXPECT_EQ(fullAt(record, 0).name, "bad\xEF\xBF\xBD"
                                      "name");
}

// The byte \xc3 opens a two-byte UTF-8 sequence, but a slash follows. Only the broken byte is
// replaced; the slash must not be swallowed with it, or the path would lose a separator.
TEST_F(ProcessMeasurementText, InvalidUtf8InThePathBecomesReplacementCharacters) {
    FakeProcess record = processRecord(101, "tool", ownUid, "/opt/\xc3/tool");
    EXPECT_EQ(fullAt(record, 0).executable, "/opt/\xEF\xBF\xBD/tool");
}

// Copies six bytes: "ab", the NUL, "cd" and the literal's own terminator. What lies behind the
// first NUL must not reach the name.
TEST_F(ProcessMeasurementText, NameEndsAtTheFirstNul) {
    FakeProcess record = processRecord(102, "");
    std::memcpy(record.name, "ab\0cd", 6);
    EXPECT_EQ(fullAt(record, 0).name, "ab");
}

// Leaves no NUL anywhere in the field. The reader has to stop at the size of the field, since
// searching for a terminator would run into the neighbouring members of the record.
TEST_F(ProcessMeasurementText, NameFillingTheWholeFieldIsReadWithoutOverrun) {
    FakeProcess record = processRecord(103, "");
    std::memset(record.name, 'x', sizeof record.name);
    EXPECT_EQ(fullAt(record, 0).name, std::string(sizeof record.name, 'x'));
}

} // namespace

} // namespace processmeasurementtest
