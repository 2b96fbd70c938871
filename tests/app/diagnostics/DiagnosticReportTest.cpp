/*
 * Builds monitor snapshots by hand and checks the JSON report made from them. Each test fills a
 * set of fields, wraps it in a snapshot and reads keys of the result. Processes and groups are
 * separate fields, so a process has to be put in both to count as a member of a group. Between
 * them the tests cover the full set of keys, the use of null for missing figures, and the limits
 * on shares, sums and list length.
 */
#include "app/diagnostics/Diagnostics.h"
#include "core/base/ReportPrinter.h"
#include "SampleBuilder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using Json = nlohmann::json;
using testing::SampleBuilder;

// The name also serves as the id, which is copied before the name is moved away.
ApplicationGroup group(std::string name, GroupKind kind, std::vector<ProcessSample> processes) {
    ApplicationGroup made;
    made.id = name;
    made.name = std::move(name);
    made.kind = kind;
    made.processes = std::move(processes);
    return made;
}

// Takes the fields by value, so a test can report them, change one and report again.
MonitorSnapshot snapshot(MonitorSnapshot::Fields fields) {
    return MonitorSnapshot(std::move(fields));
}

TEST(DiagnosticReport, ReportsEveryFigureOfTheSnapshot) {
    ProcessSample editor = SampleBuilder(10, "editor").cpu(30).memory(100);
    ProcessSample helper = SampleBuilder(11, "helper").memory(50);
    // The ports are out of order and hold 5173 twice; the report is expected to list 3000 and 5173
    // once each.
    ProcessSample server = SampleBuilder(20, "node").cpu(10).ports({5173, 3000, 5173}).project("/w/site", "site");
    // With neither a CPU nor a memory figure, this process adds to the process count but not to
    // the counts of measured ones.
    ProcessSample kernel = SampleBuilder(2, "kthreadd").system();
    MonitorSnapshot::Fields fields;
    fields.processes = {editor, helper, server, kernel};
    fields.groups = {group("Editor/IDE", GroupKind::application, {editor, helper}),
                     group("site", GroupKind::project, {server}), group("kthreadd", GroupKind::system, {kernel})};
    fields.services = {Service{server, {server}}};
    fields.systemCPU = 12.5;
    fields.physicalMemory = 16'000;
    fields.systemMemory.usedRAM = 9'000;
    fields.systemMemory.compressed = 7;
    fields.fans.availability = FanAvailability::available;
    fields.fans.fans = {Fan{0, 1200, 6000}, Fan{1, 900, std::nullopt}};
    fields.logicalCores = 4;
    fields.error = "Process measurements are unavailable.";
    Json report = Diagnostics::report(snapshot(fields));

    // These are the 19 keys looked up below. The size is taken first because operator[] on a Json
    // that is not const adds a missing key as null, which would change the count and pass a null
    // check.
    EXPECT_EQ(report.size(), 19u);
    EXPECT_EQ(report["processes"], 4);
    EXPECT_EQ(report["groups"], 3);
    EXPECT_EQ(report["applications"], 1);
    EXPECT_EQ(report["projects"], 1);
    EXPECT_EQ(report["servers"], Json::parse(R"([{"framework":"node server","ports":[3000,5173]}])"));
    // The editor and the node server have a CPU figure; the editor and the helper have a memory
    // figure.
    EXPECT_EQ(report["processesWithCPU"], 2);
    EXPECT_EQ(report["processesWithMemory"], 2);
    EXPECT_EQ(report["uniqueMembership"], true);
    EXPECT_EQ(report["wholeMacCPU"], 12.5);
    EXPECT_EQ(report["physicalRAMBytes"], 16'000);
    EXPECT_EQ(report["usedRAMBytes"], 9'000);
    // Used RAM alone is not passed off as the sum: without a swap figure the total is null, not
    // 9000.
    EXPECT_EQ(report["ramAndSwapBytes"], nullptr) << "no swap figure";
    // 100 for the editor and 50 for the helper; processes without a figure add nothing.
    EXPECT_EQ(report["processFootprintBytes"], 150);
    EXPECT_EQ(report["compressedRAMBytes"], 7);
    EXPECT_EQ(report["swapUsedBytes"], nullptr);
    EXPECT_EQ(report["fanAvailability"], "available");
    EXPECT_EQ(report["error"], "Process measurements are unavailable.");
    ASSERT_EQ(report["fans"].size(), 2u);
    EXPECT_EQ(report["fans"][1]["maximum"], 0.0) << "a fan without a maximum";
    // Whole numbers such as the id 0 must be written as floating point too, so that a reader meets
    // one number type.
    for (const Json &fan : report["fans"])
        for (const char *key : {"id", "rpm", "maximum"})
            EXPECT_TRUE(fan[key].is_number_float()) << key;
    // Group CPU is divided by the 4 cores: 30 gives 7.5 and 10 gives 2.5. A group with no measured
    // process gets null rather than 0.
    EXPECT_EQ(report["topContributors"],
              Json::parse(R"([{"name":"Editor/IDE","kind":"application","cpu":7.5,"processes":2},
                              {"name":"site","kind":"project","cpu":2.5,"processes":1},
                              {"name":"kthreadd","kind":"system","cpu":null,"processes":1}])"));

    // The escaped slash shows only in the printed text, since parsing would turn it back into a
    // plain one.
    EXPECT_NE(reportText(report)->find(R"("Editor\/IDE")"), std::string::npos);
}

TEST(DiagnosticReport, EmptySnapshotHasEveryKeyWithNullsAndEmptyLists) {
    Json report = Diagnostics::report(snapshot({}));
    EXPECT_EQ(report.size(), 19u);
    for (const char *key : {"wholeMacCPU", "usedRAMBytes", "ramAndSwapBytes", "processFootprintBytes",
                            "compressedRAMBytes", "swapUsedBytes", "error"})
        EXPECT_EQ(report[key], nullptr) << key;
    for (const char *key : {"servers", "fans", "topContributors"})
        EXPECT_EQ(report[key], Json::array()) << key;
    // With no processes, none is outside a group or in two, so the answer is true.
    EXPECT_EQ(report["uniqueMembership"], true);
    EXPECT_EQ(report["fanAvailability"], "unavailable");
}

// The expected value is Json because it can be a number or null.
struct ContributorCase {
    const char *name;
    std::optional<double> groupCPU;
    int cores;
    Json expected;
};

TEST(DiagnosticReport, ContributorCPUIsAShareOfTheMachineClampedToHundred) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1200 on 8 cores would be 150 and is cut to 100, and -5 is raised to 0. A core count of 0 is
    // taken as one, so 30 stays 30. Not-a-number becomes 0, but a figure that was never taken
    // stays null.
    const ContributorCase cases[] = {
        {"aboveWholeMachine", 1200, 8, 100.0}, {"half", 400, 8, 50.0},   {"negative", -5, 8, 0.0},
        {"notANumber", nan, 8, 0.0},           {"noCores", 30, 0, 30.0}, {"noFigure", std::nullopt, 8, nullptr},
    };
    for (const ContributorCase &c : cases) {
        SCOPED_TRACE(c.name);
        SampleBuilder builder(10, "p");
        if (c.groupCPU)
            builder.cpu(*c.groupCPU);
        ProcessSample process = builder;
        MonitorSnapshot::Fields fields;
        fields.processes = {process};
        fields.groups = {group("g", GroupKind::unassigned, {process})};
        fields.logicalCores = c.cores;
        EXPECT_EQ(Diagnostics::report(snapshot(fields))["topContributors"][0]["cpu"], c.expected);
    }
}

// None of the seven groups has a CPU figure, and g1 to g5 come out in the order of the snapshot.
TEST(DiagnosticReport, ListsAtMostTheFirstFiveGroups) {
    MonitorSnapshot::Fields fields;
    for (int pid = 1; pid <= 7; ++pid) {
        ProcessSample process = SampleBuilder(pid, "p" + std::to_string(pid));
        fields.processes.push_back(process);
        fields.groups.push_back(group("g" + std::to_string(pid), GroupKind::unassigned, {process}));
    }
    Json contributors = Diagnostics::report(snapshot(fields))["topContributors"];
    ASSERT_EQ(contributors.size(), 5u);
    EXPECT_EQ(contributors[0]["name"], "g1");
    EXPECT_EQ(contributors[4]["name"], "g5");
}

TEST(DiagnosticReport, RamAndSwapIsNullPastSixtyFourBits) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    MonitorSnapshot::Fields fields;
    // The first sum is one past the largest 64-bit value and would wrap to 0, so it must be null.
    // With a swap of 1 the sum is exactly that largest value and is still reported.
    fields.systemMemory.usedRAM = max - 1;
    fields.systemMemory.swapUsed = 2;
    EXPECT_EQ(Diagnostics::report(snapshot(fields))["ramAndSwapBytes"], nullptr);
    fields.systemMemory.swapUsed = 1;
    Json report = Diagnostics::report(snapshot(fields));
    EXPECT_EQ(report["ramAndSwapBytes"], max);
    EXPECT_EQ(report["swapUsedBytes"], 1);
}

TEST(DiagnosticReport, MembershipIsUniqueOnlyWhenEveryProcessIsInOneGroup) {
    ProcessSample a = SampleBuilder(1, "a"), b = SampleBuilder(2, "b");
    struct Case {
        const char *name;
        std::vector<ApplicationGroup> groups;
        bool unique;
    };
    // A process in two groups breaks uniqueness just as one in no group does, even when the groups
    // together cover both processes.
    const Case cases[] = {
        {"oneEach", {group("x", GroupKind::unassigned, {a}), group("y", GroupKind::unassigned, {b})}, true},
        {"inTwoGroups", {group("x", GroupKind::unassigned, {a, b}), group("y", GroupKind::unassigned, {b})}, false},
        {"inNoGroup", {group("x", GroupKind::unassigned, {a})}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorSnapshot::Fields fields;
        fields.processes = {a, b};
        fields.groups = c.groups;
        EXPECT_EQ(Diagnostics::report(snapshot(fields))["uniqueMembership"], c.unique);
    }
}

} // namespace
} // namespace caldrix
