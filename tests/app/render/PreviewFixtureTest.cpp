/*
 * Pins down the sample snapshots that previews are rendered from: their figures, dates, processes,
 * groups and services. The helper at() makes a snapshot under a fixed clock, so exact dates and
 * start times can be expected. Description turns a snapshot into text with moments made relative,
 * which lets two snapshots be compared in a single equality. The tests use it to show that calm
 * and hot differ just in load, and that calls at different moments differ just in dates and
 * identities.
 */
#include "app/render/MarketingAssets.h"
#include "app/render/PreviewRenderer.h"
#include "core/base/WallClock.h"
#include "RenderingApplication.h"
#include "SnapshotGroups.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace caldrix {
namespace {

constexpr double now = 800'000'000; // seconds since 2001
constexpr std::uint64_t gibibyte = 1'073'741'824;

// The override lives until the function returns, so the snapshot is built wholly under the fixed
// time and later code is not affected.
MonitorSnapshot at(double seconds, bool hot) {
    WallClock::Override clock([seconds] { return Date{seconds}; });
    return PreviewRenderer::snapshot(hot);
}

// The start time expected of the first process: four hours (14,400 seconds) before the given
// moment, in microseconds since 1970. For now this is (800,000,000 + 978,307,200 - 14,400) ×
// 1,000,000 = 1,778,292,800,000,000, which a double still holds exactly.
std::uint64_t startBase(double seconds) {
    return static_cast<std::uint64_t>(std::floor((Date{seconds}.unixSeconds() - 14'400) * 1'000'000));
}

// Every field of a snapshot as text, with dates relative to its fan reading
// and start times relative to the first process's, so that two calls at
// different moments describe alike.
class Description {
public:
    // Writes the whole text at once, so later changes to the snapshot do not show in it. There
    // must be at least one process, since at(0) throws on an empty list. Without a fan reading the
    // dates are taken relative to Date{}.
    explicit Description(const MonitorSnapshot &snapshot)
        : m_now(snapshot.fans.measuredAt.value_or(Date{})), m_base(snapshot.processes.at(0).id.start) {
        std::ostringstream &out = m_out;
        out << "date " << snapshot.date - m_now << "\n";
        for (const ProcessSample &process : snapshot.processes)
            sample(process);
        // Groups are ordered by their load: compared as a set.
        std::vector<std::string> groups;
        for (const ApplicationGroup &group : snapshot.groups) {
            std::ostringstream line;
            // Group ids can contain a start time, so they pass through identities before the lines
            // are sorted; absolute times would differ between two calls.
            line << "group " << identities(group.id) << " " << group.name << " " << group.subtitle << " "
                 << rawValue(group.kind) << " app " << (group.application ? group.application->bundlePath : "-") << " "
                 << (group.application ? group.application->bundleID : "-") << " project "
                 << (group.project ? group.project->root : "-") << " pids";
            for (const ProcessSample &process : group.processes)
                line << " " << process.id.pid << (process.attribution ? " attributed" : "");
            groups.push_back(line.str());
        }
        std::sort(groups.begin(), groups.end());
        for (const std::string &group : groups)
            out << group << "\n";
        // Unlike the groups, services and their members are written in the order the snapshot
        // gives, so a change of order counts as a difference.
        for (const Service &service : snapshot.services) {
            out << "service " << identities(service.id()) << " " << service.name() << " members";
            for (const ProcessSample &member : service.members)
                out << " " << member.id.pid;
            out << "\n";
        }
        // Findings take part by their number alone.
        out << "findings " << snapshot.findings.size() << "\n";
        out << "fans " << rawValue(snapshot.fans.availability) << " level " << static_cast<int>(snapshot.fans.level)
            << " spun " << snapshot.fans.spunUp;
        for (const Fan &fan : snapshot.fans.fans)
            out << " fan " << fan.id << " " << fan.rpm << "/" << fan.maximum.value_or(-1);
        // Absent values are written as -1, 0 or a dash, so a missing reading still fills its place
        // in the line.
        out << "\nthermal " << rawValue(snapshot.thermal) << " cpu " << snapshot.systemCPU.value_or(-1) << " physical "
            << snapshot.physicalMemory << " used " << snapshot.systemMemory.usedRAM.value_or(0) << " compressed "
            << snapshot.systemMemory.compressed.value_or(0) << " swap " << snapshot.systemMemory.swapUsed.value_or(0)
            << " cores " << snapshot.logicalCores << " error " << snapshot.error.value_or("-") << "\n";
        for (const CPUPoint &point : snapshot.history)
            out << "point " << point.date - m_now << " " << point.value << "\n";
        const BatteryDashboard &battery = snapshot.battery;
        // The battery's optional values are written as 0 or 1 for absent or present, so their
        // amounts are not compared.
        out << "battery " << static_cast<int>(battery.reading.availability) << " " << battery.reading.charge.has_value()
            << battery.currentSessionID.has_value() << battery.dischargeWatts.has_value() << battery.warning.has_value()
            << " " << battery.reading.date - m_now << "\n";
    }

    std::string text() const { return m_out.str(); }

private:
    // The start is written as its distance from the first process's: with starts one microsecond
    // apart, five processes read +0 to +4 at whatever moment the snapshot was made.
    void sample(const ProcessSample &process) {
        m_out << "process " << process.id.boot << ":" << process.id.pid << ":+" << process.id.start - m_base
              << " parent " << process.parentPID << " uid " << process.uid << " " << process.name << " ["
              << process.executable << "] args";
        for (const std::string &argument : process.arguments)
            m_out << " " << argument;
        m_out << " cwd " << process.cwd.value_or("-") << " cpu " << process.cpu.value_or(-1) << " average "
              << process.averageCPU.value_or(-1) << " memory " << process.memory.value_or(0) << " energy "
              << process.energyImpact.has_value() << process.instantaneousEnergyImpact.has_value() << " ports";
        for (int port : process.ports)
            m_out << " " << port;
        m_out << " available " << process.portsAvailable << " project "
              << (process.project ? process.project->root + "|" + process.project->repository + "|" +
                                        process.project->name + "|" + process.project->worktree
                                  : "-")
              << " attribution " << process.attribution.has_value() << " application "
              << (process.application ? process.application->bundlePath : "-") << " system " << process.isSystem
              << "\n";
    }

    // Identity texts with the start time made relative.
    std::string identities(std::string text) const {
        // The five sample processes start at m_base to m_base + 4, so these are the numbers an
        // identity can contain; a sixth process would need a higher bound. The inner loop ends
        // because the replacement, such as "+3", no longer contains the number searched for.
        for (std::uint64_t offset = 0; offset < 5; ++offset) {
            std::string absolute = std::to_string(m_base + offset);
            for (std::size_t at = text.find(absolute); at != std::string::npos; at = text.find(absolute))
                text.replace(at, absolute.size(), "+" + std::to_string(offset));
        }
        return text;
    }

    // The constructor's body writes dates relative to m_now and starts relative to m_base, so both
    // are set in the initialiser list before any text is made.
    Date m_now;
    std::uint64_t m_base;
    std::ostringstream m_out;
};

// Finds the first process of that name. The name has to be in the snapshot, and the reference is
// good only while the snapshot lives and its list is unchanged.
const ProcessSample &process(const MonitorSnapshot &snapshot, const std::string &name) {
    auto found = std::find_if(snapshot.processes.begin(), snapshot.processes.end(),
                              [&](const ProcessSample &sample) { return sample.name == name; });
    EXPECT_NE(found, snapshot.processes.end()) << name;
    return *found;
}

using renderfixtures::groupHolding;

class PreviewFixture : public ::testing::Test {
protected:
    void SetUp() override { renderingApplication(); }
};

TEST_F(PreviewFixture, CalmAndHotDifferOnlyInTheLoad) {
    // Both are made for the same moment, so dates and start times cannot account for a difference.
    MonitorSnapshot calm = at(now, false);
    MonitorSnapshot hot = at(now, true);

    struct Figures {
        double figma, systemCPU, rpm, base;
        FanLevel level;
        std::uint64_t used, compressed, swap;
    };
    // The figures that load may change, gathered so both snapshots are read the same way. The
    // optional values are dereferenced directly, so each must be present.
    auto figures = [](const MonitorSnapshot &snapshot) {
        return Figures{*snapshot.processes.at(0).cpu,
                       *snapshot.systemCPU,
                       snapshot.fans.fans.at(0).rpm,
                       snapshot.history.at(0).value,
                       snapshot.fans.level,
                       *snapshot.systemMemory.usedRAM,
                       *snapshot.systemMemory.compressed,
                       *snapshot.systemMemory.swapUsed};
    };
    Figures c = figures(calm), h = figures(hot);
    EXPECT_EQ(c.figma, 32);
    EXPECT_EQ(h.figma, 240);
    EXPECT_EQ(c.base, 12);
    EXPECT_EQ(h.base, 33);
    EXPECT_EQ(c.rpm, 0);
    EXPECT_EQ(h.rpm, 5400);
    EXPECT_EQ(c.level, FanLevel::stopped);
    EXPECT_EQ(h.level, FanLevel::takeoff);
    // Compared with a tolerance of a few rounding steps, as 12.8 and 43.2 have no exact binary
    // form.
    EXPECT_DOUBLE_EQ(c.systemCPU, 12.8);
    EXPECT_DOUBLE_EQ(h.systemCPU, 43.2);
    EXPECT_EQ(c.used, 8 * gibibyte);
    EXPECT_EQ(h.used, 13 * gibibyte);
    EXPECT_EQ(c.compressed, 1 * gibibyte);
    EXPECT_EQ(h.compressed, 3 * gibibyte);
    EXPECT_EQ(c.swap, 0u);
    EXPECT_EQ(h.swap, 2 * gibibyte);

    // The hot one with the calm figures put back describes the calm one.
    hot.processes.at(0).cpu = hot.processes.at(0).averageCPU = 32;
    // Groups hold ProcessSample objects of their own, so the first process, pid 100, is reset
    // there too. The description writes group members by pid, without their load.
    for (ApplicationGroup &group : hot.groups)
        for (ProcessSample &sample : group.processes)
            if (sample.id.pid == 100)
                sample.cpu = sample.averageCPU = 32;
    // The two histories share one wave and differ in their base: 33 - 12 = 21. Subtraction can
    // leave tiny rounding remains, which the text does not show because a stream writes six
    // significant digits by default.
    for (CPUPoint &point : hot.history)
        point.value -= 21;
    hot.fans.fans.at(0).rpm = 0;
    hot.fans.level = FanLevel::stopped;
    hot.systemCPU = 12.8;
    hot.systemMemory = calm.systemMemory;
    EXPECT_EQ(Description(hot).text(), Description(calm).text());
}

TEST_F(PreviewFixture, NinetyPointsTenSecondsApartEndingNow) {
    for (bool hot : {false, true}) {
        SCOPED_TRACE(hot ? "hot" : "calm");
        MonitorSnapshot snapshot = at(now, hot);
        ASSERT_EQ(snapshot.history.size(), 90u);
        EXPECT_EQ(snapshot.history.front().value, hot ? 33 : 12) << "both sines are 0 at the first point";
        EXPECT_EQ(snapshot.history.back().date, Date{now});
        // Whole seconds of this size are exact in a double, so the gaps can be compared for
        // equality. Ninety points have 89 gaps, which puts the first point 890 seconds before the
        // last.
        for (std::size_t i = 1; i < snapshot.history.size(); ++i)
            EXPECT_EQ(snapshot.history[i].date - snapshot.history[i - 1].date, 10);
        // A point away from the zero start checks the shape of the wave. The sines add about -2.27
        // + 4.46 = 2.19 here, so the value is near 14.19 when calm and 35.19 when hot.
        EXPECT_NEAR(snapshot.history[10].value, (hot ? 33 : 12) + 3 * std::sin(4.0) + 5 * std::sin(1.1), 1e-9);
        EXPECT_EQ(snapshot.fans.measuredAt, Date{now});
        EXPECT_EQ(snapshot.date, Date{now});
    }
}

// The views tell the current user's processes from another user's by the
// id: every fixture process is the rendering user's, whoever that is, so no
// row of a rendered image shows the padlock of another user's process.
TEST(FixturesOfThisUser, EveryProcessBelongsToWhoeverRenders) {
    // Only data is made here, so the test does without the fixture that starts the application.
    // The marketing sample is taken without a fixed clock, which does not matter as no date is
    // checked.
    const std::pair<const char *, MonitorSnapshot> fixtures[] = {
        {"calm preview", at(now, false)}, {"hot preview", at(now, true)}, {"marketing", MarketingAssets::sample()}};
    for (const auto &[name, snapshot] : fixtures) {
        SCOPED_TRACE(name);
        // The loop below would pass on an empty list without having checked anything.
        ASSERT_FALSE(snapshot.processes.empty());
        for (const ProcessSample &process : snapshot.processes)
            EXPECT_EQ(process.uid, static_cast<std::uint32_t>(getuid())) << process.name;
    }
}

TEST_F(PreviewFixture, FiveSampleProcessesAndWhatTheAssemblerMakesOfThem) {
    MonitorSnapshot snapshot = at(now, false);
    ASSERT_EQ(snapshot.processes.size(), 5u);
    std::uint64_t base = startBase(now);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < snapshot.processes.size(); ++i) {
        const ProcessSample &sample = snapshot.processes[i];
        SCOPED_TRACE(sample.name);
        names.push_back(sample.name);
        // Starts lie one microsecond apart in list order, which is what the offsets in Description
        // rely on.
        EXPECT_EQ(sample.id.start, base + i);
        EXPECT_EQ(sample.id.boot, 1u);
        EXPECT_EQ(sample.uid, static_cast<std::uint32_t>(getuid()));
        EXPECT_FALSE(sample.energyImpact.has_value());
        EXPECT_FALSE(sample.attribution.has_value());
        EXPECT_EQ(sample.isSystem, sample.name == "gnome-shell");
        // Just one sample, node, has a working folder, arguments and a port; the same flag
        // therefore decides all three expectations.
        bool node = sample.name == "node";
        EXPECT_EQ(sample.cwd.has_value(), node);
        EXPECT_EQ(!sample.arguments.empty(), node);
        EXPECT_EQ(sample.ports, node ? std::vector<int>{5173} : std::vector<int>{});
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Figma", "Firefox", "Cursor", "node", "gnome-shell"}));
    EXPECT_TRUE(snapshot.findings.empty());
    EXPECT_FALSE(snapshot.error.has_value());
    EXPECT_EQ(snapshot.agentCount(), 0) << "no agent, though the detector knows Cursor";
    for (const ApplicationGroup &group : snapshot.groups)
        EXPECT_TRUE(group.agents().empty()) << group.name;
    for (const Service &service : snapshot.services)
        EXPECT_FALSE(service.root.attribution.has_value());
    // The placeholder dashboard: no reading, no session, no warning.
    EXPECT_EQ(snapshot.battery.reading.availability, BatteryAvailability::unavailable);
    EXPECT_FALSE(snapshot.battery.reading.charge.has_value());
    EXPECT_FALSE(snapshot.battery.currentSessionID.has_value());
    EXPECT_FALSE(snapshot.battery.warning.has_value());

    // The pids run from 100 to 104 in the order of the names above, so 103 is node. Groups are
    // looked up by pid because their order follows their load.
    const ApplicationGroup *nodeGroup = groupHolding(snapshot, 103);
    ASSERT_NE(nodeGroup, nullptr);
    EXPECT_EQ(nodeGroup->id, "project:/Preview/Pebbleton");
    ASSERT_TRUE(process(snapshot, "node").project.has_value());
    EXPECT_EQ(process(snapshot, "node").project->worktree, "feature/search");
    ASSERT_EQ(snapshot.services.size(), 1u);
    // The one process with a port is also the root of the one service.
    EXPECT_EQ(snapshot.services[0].root.id.pid, 103);

    struct Application {
        std::int32_t pid;
        const char *root;
    };
    // Each application's group has to carry the folder of its own program, though none of these
    // samples has a project that could group it.
    for (Application application :
         {Application{100, "/opt/Figma"}, Application{101, "/usr/lib/firefox"}, Application{102, "/opt/Cursor"}}) {
        SCOPED_TRACE(application.root);
        const ApplicationGroup *group = groupHolding(snapshot, application.pid);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->kind, GroupKind::application);
        ASSERT_TRUE(group->application.has_value());
        EXPECT_EQ(group->application->bundlePath, application.root);
    }
    const ApplicationGroup *shell = groupHolding(snapshot, 104);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->kind, GroupKind::system);
}

TEST_F(PreviewFixture, TwoCallsDifferOnlyInDatesAndIdentities) {
    // 3.5 seconds move the start times by 3,500,000 microseconds. The load is hot both times, so
    // nothing else should change.
    MonitorSnapshot first = at(now, true);
    MonitorSnapshot second = at(now + 3.5, true);
    // These two show that the clock really reached the snapshots; had it been ignored, the
    // equality of the texts would prove little.
    EXPECT_NE(first.processes[0].id, second.processes[0].id);
    EXPECT_NE(first.date, second.date);
    EXPECT_EQ(Description(first).text(), Description(second).text());
}

} // namespace
} // namespace caldrix
