/*
 * Drives the collector with hand-built snapshots and checks both what it has counted and what it
 * hands out. A Machine describes the running programs, snapshotAt gives it a time, and feed passes
 * a series of these to one collector. Time is counted from the gap between neighbouring snapshots,
 * so a measure needs at least two of them. The open minute is read through measures(), a finished
 * one through the items that observe returns once a snapshot falls in another minute. The
 * collector keeps its state between calls, so a later feed continues where the last one stopped.
 */
#include "core/cloud/CloudAppCollector.h"

#include "core/cloud/CloudExport.h"
#include "core/monitor/MonitorSnapshot.h"
#include "SampleBuilder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using testing::SampleBuilder;

constexpr double collectorMinute = 1750000020; // a whole minute, seconds since 1970
constexpr std::uint64_t gibibyte = 1ull << 30;

// The process list must not be empty, because the descriptor takes its pid from the first entry.
// It is read from group.processes, as the parameter has been moved from by then.
ApplicationGroup application(const std::string &bundleID, const std::string &name,
                             std::vector<ProcessSample> processes) {
    ApplicationGroup group;
    // The group id holds the path under /opt, while appKey hashes only the bundle ID behind
    // "app:", so a key made from the group id would not match.
    group.id = "app:/opt/" + bundleID;
    group.name = name;
    group.kind = GroupKind::application;
    group.processes = std::move(processes);
    group.application = ApplicationDescriptor{"/opt/" + bundleID, bundleID, name, group.processes.front().id.pid, {}};
    return group;
}

struct Machine {
    std::vector<ApplicationGroup> groups;
    std::vector<ProcessSample> loose;
    int cores = 10;
    std::uint64_t ram = 16 * gibibyte;
};

// A snapshot with an error still carries all groups and processes, so the collector has to act on
// the error itself and not on a lack of data.
MonitorSnapshot snapshotAt(double unixSeconds, const Machine &machine, std::optional<std::string> error = {}) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(unixSeconds);
    fields.groups = machine.groups;
    for (const ApplicationGroup &group : machine.groups)
        fields.processes.insert(fields.processes.end(), group.processes.begin(), group.processes.end());
    // Group members are already in the flat list; loose processes are those that appear there but
    // in no group.
    fields.processes.insert(fields.processes.end(), machine.loose.begin(), machine.loose.end());
    fields.logicalCores = machine.cores;
    fields.physicalMemory = machine.ram;
    fields.error = std::move(error);
    return MonitorSnapshot(std::move(fields));
}

// An editor at 50 % of a 10-core machine with 1 GiB.
Machine editorMachine() {
    return Machine{
        {application("org.example.Editor", "Editor",
                     {SampleBuilder(10, "editor").executable("/opt/editor/editor").cpu(500).memory(gibibyte)})},
        {}};
}

// Hashes the ID as given, without changing its case, so callers pass the lower-case form that the
// collector is expected to use.
std::string appKey(const std::string &bundleID) {
    return CloudExport::hash("app:" + bundleID);
}

// Feeds snapshots at the given seconds after collectorMinute; returns the items of the last one.
std::vector<CloudItem> feed(CloudAppCollector &collector, const Machine &machine, std::vector<double> offsets) {
    std::vector<CloudItem> items;
    // Items of earlier offsets are overwritten, so a change of minute has to come at the last
    // offset for a test to see what it flushed.
    for (double offset : offsets)
        items = collector.observe(snapshotAt(collectorMinute + offset, machine));
    return items;
}

TEST(CloudAppCollector, CountsAnApplicationOverTwoSnapshotsAndFlushesItNextMinute) {
    CloudAppCollector collector;
    EXPECT_TRUE(feed(collector, editorMachine(), {0, 2}).empty());
    // The 59 s since the snapshot at 2 are longer than the longest gap that counts, so this one
    // closes the minute without adding to its 2 s.
    std::vector<CloudItem> items = feed(collector, editorMachine(), {61});
    ASSERT_EQ(items.size(), 1u);
    const CloudItem &item = items[0];
    std::string key = appKey("org.example.editor");
    EXPECT_EQ(item.kind, "app");
    EXPECT_EQ(item.id, "1750000020:" + key);
    EXPECT_EQ(item.at, collectorMinute);
    EXPECT_EQ(item.aggregationKey, collector.aggregationKey());
    EXPECT_EQ(collector.aggregationKey().size(), 36u);
    EXPECT_EQ(collector.aggregationKey().find_first_of("ABCDEF"), std::string::npos);

    nlohmann::json payload = nlohmann::json::parse(item.data);
    // 500 % on 10 cores is 50 % of the machine, which over 2 s gives cpuSeconds 100. Memory is
    // summed the same way, as bytes times seconds.
    nlohmann::json expected = {
        {"appID", key},
        {"name", "Editor"},
        {"category", "application"},
        {"version", ""},
        {"seconds", 2.0},
        {"cpuSeconds", 100.0},
        {"memorySeconds", 2.0 * gibibyte},
        {"memoryMetric", "physicalFootprint"},
        {"cores", 10},
        {"ramGB", 16},
    };
    EXPECT_EQ(payload, expected);
}

TEST(CloudAppCollector, CountsGapsUpTo15Seconds) {
    CloudAppCollector collector;
    // 15 s counts, 15.5 s does not, the next 4.5 s counts again.
    feed(collector, editorMachine(), {0, 15, 30.5, 35});
    // 15 + 4.5 = 19.5. All offsets lie within one minute, so nothing has been flushed and
    // measures() still holds the sum.
    EXPECT_EQ(collector.measures().at(appKey("org.example.editor")).seconds, 19.5);
}

TEST(CloudAppCollector, CreditsTheGapToTheNewMinute) {
    CloudAppCollector collector;
    // The 4 s from 58 to 62 go whole to the minute in which they end; they are not split 2 and 2
    // at the boundary.
    std::vector<CloudItem> items = feed(collector, editorMachine(), {50, 58, 62});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(items[0].data)["seconds"], 8.0);
    EXPECT_EQ(collector.measures().at(appKey("org.example.editor")).seconds, 4.0);
}

TEST(CloudAppCollector, IncompleteGroupCountsNeitherAsAppNorAsLooseProcesses) {
    // Process 11 has no memory reading, and that drops the whole group, although process 10 is
    // complete.
    Machine machine{
        {application("org.example.Editor", "Editor",
                     {SampleBuilder(10, "editor").cpu(100).memory(gibibyte), SampleBuilder(11, "helper").cpu(100)})},
        {}};
    CloudAppCollector collector;
    feed(collector, machine, {0, 2});
    EXPECT_TRUE(collector.measures().empty());
}

TEST(CloudAppCollector, SameBundleIgnoringCaseKeepsTheLaterGroup) {
    Machine machine{{application("com.A.x", "First", {SampleBuilder(10, "a").cpu(100).memory(gibibyte)}),
                     application("com.a.X", "Second", {SampleBuilder(11, "b").cpu(200).memory(2 * gibibyte)})},
                    {}};
    CloudAppCollector collector;
    feed(collector, machine, {0, 2});
    ASSERT_EQ(collector.measures().size(), 1u);
    const auto &measure = collector.measures().at(appKey("com.a.x"));
    EXPECT_EQ(measure.name, "Second");
    // 200 % on 10 cores is 20 %, held for 2 s. Adding up both groups would give 60 instead of 40.
    EXPECT_EQ(measure.cpu, 2 * 20.0);
    EXPECT_EQ(measure.memory, 2 * 2.0 * gibibyte);
}

TEST(CloudAppCollector, LooseProcessesOfOneNameShareAKeyCappedAt100) {
    struct Case {
        const char *name;
        std::vector<ProcessSample> loose;
        double share;
    };
    // Shares are of the whole 10-core machine: 30 + 30 gives 6, 1200 gives 120 and is cut to 100,
    // and 10 gives 1. The two node binaries lie in different directories, so the key can only come
    // from the file name.
    const Case cases[] = {
        {"two at 30 % of one core",
         {SampleBuilder(20, "node").executable("/usr/bin/node").cpu(30).memory(100),
          SampleBuilder(21, "node").executable("/usr/local/bin/node").cpu(30).memory(100)},
         6},
        {"one at 1200 %", {SampleBuilder(22, "node").executable("/usr/bin/node").cpu(1200).memory(100)}, 100},
        {"no executable: the name", {SampleBuilder(23, "node").cpu(10).memory(100)}, 1},
    };
    for (const Case &c : cases) {
        CloudAppCollector collector;
        feed(collector, Machine{{}, c.loose}, {0, 2});
        ASSERT_EQ(collector.measures().size(), 1u) << c.name;
        const auto &measure = collector.measures().at(CloudExport::hash("process:node"));
        EXPECT_EQ(measure.category, "process") << c.name;
        EXPECT_EQ(measure.name, "node") << c.name;
        // The cap applies to the share before it is multiplied by time, so the capped case reaches
        // 200 after 2 s.
        EXPECT_DOUBLE_EQ(measure.cpu, 2 * c.share) << c.name;
    }
}

TEST(CloudAppCollector, RoundsPhysicalMemoryToWholeGibibytes) {
    struct Case {
        double gib;
        long long ramGB;
    };
    for (Case c : {Case{16, 16}, Case{8.5, 9}, Case{8.49, 8}}) {
        Machine machine = editorMachine();
        machine.ram = static_cast<std::uint64_t>(c.gib * gibibyte);
        CloudAppCollector collector;
        // Offset 60 already belongs to the next minute, so it is the earliest one that flushes.
        std::vector<CloudItem> items = feed(collector, machine, {0, 2, 60});
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(nlohmann::json::parse(items[0].data)["ramGB"], c.ramGB) << c.gib;
    }
}

TEST(CloudAppCollector, ErrorSnapshotStopsCountingUntilTwoGoodOnes) {
    CloudAppCollector collector;
    feed(collector, editorMachine(), {0, 2});
    EXPECT_TRUE(collector.observe(snapshotAt(collectorMinute + 4, editorMachine(), "probe failed")).empty());
    // The snapshot at 6 only starts a new interval. 2 s before the error and 2 s from 6 to 8 make
    // 4; bridging the error would give 8.
    feed(collector, editorMachine(), {6, 8});
    EXPECT_EQ(collector.measures().at(appKey("org.example.editor")).seconds, 4.0);

    // An error snapshot in the next minute still flushes.
    EXPECT_EQ(collector.observe(snapshotAt(collectorMinute + 61, editorMachine(), "probe failed")).size(), 1u);
}

TEST(CloudAppCollector, ClockSetBackToAnEarlierMinuteFlushes) {
    CloudAppCollector collector;
    feed(collector, editorMachine(), {70, 72});
    // Offset 10 lies in the minute before the open one. Going back closes a minute just as going
    // forward does, and the item keeps the start of the minute it was counted in.
    std::vector<CloudItem> items = feed(collector, editorMachine(), {10});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].at, collectorMinute + 60);
    EXPECT_TRUE(collector.measures().empty()) << "a negative gap is not counted";
}

} // namespace
} // namespace caldrix
