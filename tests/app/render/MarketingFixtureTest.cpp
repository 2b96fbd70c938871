/*
 * Checks the sample snapshot used for marketing: which processes are credited to an agent, what
 * that does to groups, servers and findings, and which figures are fixed. The stock sample takes
 * its date from the clock, so sampleAt replaces the clock around the call. Other tests pass in a
 * small machine from OwnCalmMachine, which carries its own date and needs no replaced clock. Shape
 * reduces a snapshot to the parts that must not depend on the moment, so samples of different days
 * can be compared.
 */
#include "app/render/MarketingAssets.h"
#include "core/base/WallClock.h"
#include "SnapshotGroups.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace caldrix {
namespace {

constexpr double fixtureDate = 800'000'000; // seconds since 2001

MonitorSnapshot sampleAt(double seconds) {
    // The override is a local object that lives until the sample has been made, so the clock shows
    // the given moment for the whole call.
    WallClock::Override clock([seconds] { return Date{seconds}; });
    return MarketingAssets::sample();
}

using renderfixtures::groupHolding;

// Keeps the order of the identities, so a comparison with a list also checks the order of the
// targets.
std::vector<std::int32_t> pids(const std::vector<ProcessIdentity> &identities) {
    std::vector<std::int32_t> found;
    for (const ProcessIdentity &identity : identities)
        found.push_back(identity.pid);
    return found;
}

// The credit is dated from the snapshot: the agent exited 2,700 seconds, or 45 minutes, before the
// given date. ASSERT_TRUE leaves only this helper when the attribution is missing, which keeps the
// dereference below from running; the calling test goes on.
void expectCredited(const ProcessSample &process, Date date) {
    SCOPED_TRACE(process.name + " " + std::to_string(process.id.pid));
    ASSERT_TRUE(process.attribution.has_value());
    EXPECT_EQ(*process.attribution, (Attribution{"Claude Code", ProcessIdentity{1, 90, 1}, Confidence::observed,
                                                 "Observed parent process before the agent exited.", date - 2'700}));
    EXPECT_EQ(process.cpu, 128.0);
    EXPECT_EQ(process.averageCPU, 128.0);
}

TEST(MarketingFixture, CreditsTheNodeServerOfTheCalmMachine) {
    MonitorSnapshot sample = sampleAt(fixtureDate);
    const Date date{fixtureDate};
    EXPECT_EQ(sample.date, date);

    auto node = std::find_if(sample.processes.begin(), sample.processes.end(),
                             [](const ProcessSample &process) { return process.name == "node"; });
    // The iterator is dereferenced from here on, so a sample without the process must stop the
    // test.
    ASSERT_NE(node, sample.processes.end());
    expectCredited(*node, date);
    // The load of 128 has to mark the credited process alone; otherwise the totals below could not
    // be traced back to it.
    for (const ProcessSample &process : sample.processes) {
        if (process.name != "node") {
            EXPECT_NE(process.cpu, 128.0) << process.name;
        }
    }

    // The regrouping carries the credit to the row and the server.
    const ApplicationGroup *group = groupHolding(sample, node->id.pid);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->agents(), std::vector<std::string>{"Claude Code"});
    EXPECT_EQ(group->cpu(), 128.0);
    // Exactly one server is expected, and front() needs at least one, so a different count ends
    // the test here.
    ASSERT_EQ(sample.services.size(), 1u);
    const Service &server = sample.services.front();
    ASSERT_TRUE(server.root.attribution.has_value());
    EXPECT_EQ(server.root.attribution->agent, "Claude Code");
    EXPECT_EQ(server.cpu(), 128.0);
    // The applications survive the regrouping.
    EXPECT_TRUE(std::any_of(sample.groups.begin(), sample.groups.end(), [](const ApplicationGroup &row) {
        // The name alone is not enough: the row must still carry its application after the
        // regrouping.
        return row.name == "Figma" && row.application.has_value();
    }));

    ASSERT_EQ(sample.findings.size(), 1u);
    const Finding &finding = sample.findings.front();
    EXPECT_EQ(finding.id, "marketing-forgotten");
    EXPECT_EQ(finding.kind, FindingKind::forgotten);
    EXPECT_EQ(finding.title, "Vite is still running");
    // The 45 minutes in the text agree with the credit's exit time, 2,700 seconds before the
    // sample's date.
    EXPECT_EQ(finding.explanation, "Running for 4 hours. Claude Code exited 45 minutes ago. Still need it?");
    EXPECT_EQ(finding.groupID, "project:/Preview/Pebbleton");
    EXPECT_EQ(finding.groupID, group->id) << "the notice points at the server's row";
    // Compares the whole identity, not just the pid, so the notice must name this very process.
    EXPECT_EQ(finding.targets, std::vector<ProcessIdentity>{node->id});
    EXPECT_EQ(finding.firstSeen, date);

    EXPECT_EQ(sample.systemCPU, 24.0);
    EXPECT_EQ(sample.fans.availability, FanAvailability::available);
    ASSERT_EQ(sample.fans.fans.size(), 1u);
    EXPECT_EQ(sample.fans.fans.front().id, 0);
    EXPECT_EQ(sample.fans.fans.front().rpm, 1'900.0);
    EXPECT_EQ(sample.fans.fans.front().maximum, 6'000.0);
    EXPECT_EQ(sample.fans.level, FanLevel::stopped);
    EXPECT_FALSE(sample.fans.spunUp);
    EXPECT_EQ(sample.fans.measuredAt, date);
}

// What a sample keeps when the moment changes: everything but dates and
// the identities derived from them.
struct Shape {
    std::vector<std::string> processes;
    std::vector<std::string> groups;
    std::vector<std::string> services;
    std::vector<std::string> findings;
    std::optional<double> systemCPU;
    std::uint64_t physicalMemory;
    // Only the number of history entries is compared, not what they hold.
    std::size_t history;
    // Seconds from the agent's exit to the sample's date. Being a difference, it is the same on
    // any day; it stays 0 when no process has an exit time, and the last one found wins.
    double exitedBefore = 0;
    // Seconds from the sample's date to the finding's first sighting, so 0 means the same moment;
    // it is also 0 without findings.
    double seenAt = 0;

    explicit Shape(const MonitorSnapshot &sample)
        : systemCPU(sample.systemCPU), physicalMemory(sample.physicalMemory), history(sample.history.size()) {
        for (const ProcessSample &process : sample.processes) {
            // A missing load is written as -1, which keeps it apart from a real load of 0.
            std::string line =
                process.name + " " + std::to_string(process.id.pid) + " " + std::to_string(process.cpu.value_or(-1));
            if (process.attribution) {
                line += " " + process.attribution->agent + " " + std::to_string(process.attribution->origin.pid);
                if (process.attribution->exitedAt)
                    exitedBefore = sample.date - *process.attribution->exitedAt;
            }
            processes.push_back(line);
        }
        for (const ApplicationGroup &group : sample.groups)
            groups.push_back(group.name + " " + std::string(rawValue(group.kind)) + " " +
                             std::to_string(group.processes.size()));
        for (const Service &service : sample.services)
            services.push_back(service.name() + " " + std::to_string(service.members.size()));
        for (const Finding &finding : sample.findings) {
            // A dash stands in for a finding without a group, so gaining or losing the group
            // changes the line.
            findings.push_back(finding.id + " " + finding.groupID.value_or("-") + " " +
                               std::to_string(finding.targets.size()));
            seenAt = finding.firstSeen - sample.date;
        }
    }

    // Compares member by member, with the lists in order, so a reordered process or group counts
    // as a difference too.
    friend bool operator==(const Shape &, const Shape &) = default;
};

TEST(MarketingFixture, TwoCallsDifferOnlyInDatesAndIdentities) {
    MonitorSnapshot first = sampleAt(fixtureDate);
    MonitorSnapshot again = sampleAt(fixtureDate);
    // One day later: 86,400 seconds.
    MonitorSnapshot later = sampleAt(fixtureDate + 86'400);
    EXPECT_TRUE(Shape(first) == Shape(again));
    EXPECT_TRUE(Shape(first) == Shape(later));
    // Comparing shapes cannot show that an exit time exists, since two missing ones both leave 0;
    // the exact figure does.
    EXPECT_EQ(Shape(later).exitedBefore, 2'700);
    EXPECT_EQ(later.findings.at(0).firstSeen, Date{fixtureDate + 86'400});
    EXPECT_NE(first.processes.at(0).id, later.processes.at(0).id) << "start times follow the clock";
}

// A calm machine of the test's own, dated at fixtureDate.
class OwnCalmMachine {
public:
    // The date is set here rather than read from the clock, so the credit and the fan measurement
    // can be checked against fixtureDate.
    OwnCalmMachine() { m_fields.date = Date{fixtureDate}; }

    // Adds one process and returns the machine, so calls can be chained and the processes keep the
    // order of the calls. All of them share one project, which puts them under the row
    // project:/work/shop.
    OwnCalmMachine &process(std::int32_t pid, std::int32_t parent, std::string name, std::vector<int> ports = {}) {
        ProcessSample::Fields fields;
        // The last part grows with the pid, so each pid gets its own identity: pid 200 gives
        // 1,200.
        fields.id = ProcessIdentity{1, pid, 1'000 + static_cast<std::uint64_t>(pid)};
        fields.parentPID = parent;
        fields.uid = static_cast<std::uint32_t>(getuid());
        fields.name = std::move(name);
        // Reads fields.name because the parameter has already been moved from.
        fields.executable = "/usr/bin/" + fields.name;
        fields.arguments = {fields.name};
        // A load well away from 128, so a process that was credited can be told from one left
        // alone.
        fields.cpu = 3;
        fields.ports = std::move(ports);
        fields.portsAvailable = true;
        fields.project = Project("/work/shop", "/work/shop", "shop", "main");
        fields.cwd = "/work/shop";
        m_fields.processes.push_back(ProcessSample(std::move(fields)));
        return *this;
    }

    // Sets only the id and leaves the rest at its defaults, which is enough to see whether the
    // finding is still there afterwards.
    OwnCalmMachine &finding(std::string id) {
        Finding kept;
        kept.id = std::move(id);
        m_fields.findings.push_back(std::move(kept));
        return *this;
    }

    MonitorSnapshot snapshot() const { return MonitorSnapshot(m_fields); }

private:
    MonitorSnapshot::Fields m_fields;
};

TEST(MarketingFixture, EveryProcessNamedExactlyNodeAndNoOther) {
    // Two processes match exactly; the others differ only in case or by an added digit. Pid 201
    // has no port of its own but is a child of 200, which listens on 3000.
    MonitorSnapshot sample = MarketingAssets::sample(OwnCalmMachine()
                                                         .process(200, 1, "node", {3000})
                                                         .process(201, 200, "node")
                                                         .process(202, 1, "Node")
                                                         .process(203, 1, "node2")
                                                         .snapshot());
    ASSERT_EQ(sample.processes.size(), 4u);
    expectCredited(sample.processes[0], Date{fixtureDate});
    expectCredited(sample.processes[1], Date{fixtureDate});
    for (const ProcessSample &other : {sample.processes[2], sample.processes[3]}) {
        EXPECT_FALSE(other.attribution.has_value()) << other.name;
        EXPECT_EQ(other.cpu, 3.0) << other.name;
    }
    // A server of two node processes: both are the notice's targets.
    ASSERT_EQ(sample.services.size(), 1u);
    ASSERT_EQ(sample.findings.size(), 1u);
    EXPECT_EQ(sample.findings[0].id, "marketing-forgotten");
    EXPECT_EQ(sample.findings[0].groupID, "project:/work/shop");
    // The child without a port is a target too, since it belongs to the same server.
    EXPECT_EQ(pids(sample.findings[0].targets), (std::vector<std::int32_t>{200, 201}));
    // Both members carry the credited load: 2 × 128 = 256.
    EXPECT_EQ(sample.services[0].cpu(), 256.0);
}

TEST(MarketingFixture, WithoutAServerTheCalmFindingsStay) {
    // The process has the right name but no port, so no server is formed and the machine's own
    // finding remains.
    MonitorSnapshot sample =
        MarketingAssets::sample(OwnCalmMachine().process(300, 1, "node").finding("calm-notice").snapshot());
    EXPECT_TRUE(sample.services.empty());
    ASSERT_EQ(sample.findings.size(), 1u);
    EXPECT_EQ(sample.findings[0].id, "calm-notice");
    // The credit, the system load and the fan figures do not depend on a server, so they appear
    // here as well.
    expectCredited(sample.processes.at(0), Date{fixtureDate});
    EXPECT_EQ(sample.systemCPU, 24.0);
    ASSERT_EQ(sample.fans.fans.size(), 1u);
    EXPECT_EQ(sample.fans.fans[0].rpm, 1'900.0);
    EXPECT_EQ(sample.fans.measuredAt, Date{fixtureDate});
}

} // namespace
} // namespace caldrix
