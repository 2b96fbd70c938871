/*
 * Builds monitor snapshots by hand and compares the display texts and counts that
 * ShareCardSnapshot derives from them. The helpers supply a fixed roast, a project group and a
 * one-process snapshot, and each test then changes just the part it is about. The last constructor
 * argument decides whether project names are put on the card. Missing readings must show as a
 * dash, not as zero, and process names, paths and ports must stay out of the card's texts.
 */
#include "core/roast/ShareCardSnapshot.h"

#include "SampleBuilder.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using namespace caldrix::testing;

Roast aRoast() {
    return Roast("cpu:1:line", "Busy", "Explanation", {}, MascotMood::busy, "cpu");
}

ApplicationGroup projectGroup(const std::string &name) {
    ApplicationGroup group;
    // The id is built from the name alone, so two calls with the same name give groups with the
    // same id.
    group.id = "project:/work/" + name;
    group.kind = GroupKind::project;
    group.project = Project("/work/" + name, std::nullopt, name, "main");
    return group;
}

MonitorSnapshot withCPU(std::optional<double> cpu) {
    // The sample gets no memory figure, which the memory test relies on for its dash.
    MonitorSnapshot snapshot = snapshotOf({SampleBuilder(100, "node")});
    snapshot.systemCPU = cpu;
    return snapshot;
}

TEST(ShareCardSnapshot, CPUReadsTheSameInEveryLocale) {
    struct Case {
        std::optional<double> cpu;
        const char *text;
    };
    // The number of decimals follows the value before rounding: 9.96 is below 10, keeps one
    // decimal and becomes 10.0%, while 10 itself has none. A measured 0 stays apart from a missing
    // reading.
    const Case cases[] = {{9.96, "10.0%"}, {10, "10%"}, {0, "0.0%"}, {std::nullopt, "\u2014"}};
    // Czech uses a decimal comma, so formatting that follows the C locale would give 10,0% there.
    for (const char *locale : {"C", "cs_CZ.UTF-8"}) {
        SCOPED_TRACE(locale);
        std::setlocale(LC_ALL, locale);
        for (const Case &c : cases)
            EXPECT_EQ(ShareCardSnapshot(withCPU(c.cpu), aRoast(), false).cpu, c.text);
    }
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, "C");
}

TEST(ShareCardSnapshot, MemoryOfAllProcesses) {
    EXPECT_EQ(ShareCardSnapshot(withCPU(5), aRoast(), false).memory, "\u2014");
    MonitorSnapshot busy = snapshotOf({SampleBuilder(100, "node").memory(13'000'000'000)});
    // The unit is 1024 cubed bytes: 13,000,000,000 / 1,073,741,824 is about 12.107, shown as
    // 12.11. A no-break space keeps number and unit together.
    EXPECT_EQ(ShareCardSnapshot(busy, aRoast(), false).memory, "12.11\u00A0GB");
}

TEST(ShareCardSnapshot, FanFigureAndDetailByAvailability) {
    struct Case {
        const char *name;
        FanAvailability availability;
        std::vector<Fan> fans;
        const char *figure;
        const char *detail;
    };
    // With several fans the highest speed is shown, so 1800, 2400 and 900 give 2,400. The
    // unavailable and stale rows still carry a fan at 1800 to prove that availability outranks a
    // reading that is present.
    const Case cases[] = {
        {"fanless", FanAvailability::fanless, {}, "Fanless", "No fan in this computer"},
        {"no fans", FanAvailability::available, {}, "\u2014", "No sensor reading"},
        {"one fan",
         FanAvailability::available,
         {Fan{0, 1800, 6000.0}},
         "1,800\u00A0RPM",
         "1 fan \u00B7 measured speed"},
        {"three fans",
         FanAvailability::available,
         {Fan{0, 1800, 6000.0}, Fan{1, 2400, 6000.0}, Fan{2, 900, 6000.0}},
         "2,400\u00A0RPM",
         "Fastest of 3 fans"},
        {"unavailable", FanAvailability::unavailable, {Fan{0, 1800, 6000.0}}, "\u2014", "Sensor unavailable"},
        {"stale", FanAvailability::stale, {Fan{0, 1800, 6000.0}}, "\u2014", "Waiting for fresh readings"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorSnapshot snapshot = withCPU(5);
        snapshot.fans = FanSnapshot{c.availability, c.fans, FanLevel::running, false, snapshot.date};
        ShareCardSnapshot card(snapshot, aRoast(), false);
        EXPECT_EQ(card.fans, c.figure);
        EXPECT_EQ(card.fanDetail, c.detail);
        for (const std::string &text : {card.fans, card.fanDetail})
            EXPECT_EQ(text.find("Mac"), std::string::npos) << text;
    }
}

TEST(ShareCardSnapshot, ProjectNamesOncePerSpellingSortedAndOnlyWhenAsked) {
    MonitorSnapshot snapshot = withCPU(5);
    ApplicationGroup plain;
    plain.id = "app:/opt/editor";
    plain.kind = GroupKind::application;
    // Six groups come down to three names: web appears twice, the editor has no project, and the
    // last two spell the same word with a composed é and with e plus a combining accent. These two
    // are canonically equal in Unicode though their bytes differ, and the composed form is the one
    // expected.
    snapshot.groups = {projectGroup("web"),       projectGroup("api"),       projectGroup("web"), plain,
                       projectGroup("caf\u00E9"), projectGroup("cafe\u0301")};
    EXPECT_EQ(ShareCardSnapshot(snapshot, aRoast(), true).projectNames,
              (std::vector<std::string>{"api", "caf\u00E9", "web"}));
    EXPECT_TRUE(ShareCardSnapshot(snapshot, aRoast(), false).projectNames.empty());
}

TEST(ShareCardSnapshot, CountsServersAndLiveAgentOrigins) {
    ProcessSample agent = SampleBuilder(10, "claude");
    ProcessSample credited = SampleBuilder(11, "node").parent(10);
    ProcessSample orphan = SampleBuilder(12, "node");
    Attribution live{"Claude Code", agent.id, Confidence::observed, "started it", std::nullopt};
    // This origin has pid 99, while the snapshot holds only 10, 11 and 12.
    Attribution gone{"Codex", ProcessIdentity{fixtureBoot, 99, 1099}, Confidence::observed, "started it", std::nullopt};
    credited.attribution = live;
    orphan.attribution = gone;
    // The attributions have to be set before this point, since a braced list copies its elements.
    MonitorSnapshot snapshot = snapshotOf({agent, credited, orphan});
    snapshot.services = {Service{credited, {credited}}, Service{orphan, {orphan}}};
    ShareCardSnapshot card(snapshot, aRoast(), true);
    // Both services count as servers, whether or not their origin is still alive.
    EXPECT_EQ(card.serverCount, 2);
    EXPECT_EQ(card.toolCount, 1) << "an origin that is no live process does not count";
}

TEST(ShareCardSnapshot, CarriesNoProcessNamePathOrPort) {
    MonitorSnapshot snapshot = snapshotOf(
        {SampleBuilder(100, "secretd").executable("/home/dana/private/secretd").ports({5173}).memory(1'000'000)});
    snapshot.systemCPU = 42;
    snapshot.fans =
        FanSnapshot{FanAvailability::available, {Fan{0, 1800, 6000.0}}, FanLevel::running, false, snapshot.date};
    snapshot.groups = {projectGroup("site")};
    // Project names are switched on so that they are searched as well.
    ShareCardSnapshot card(snapshot, aRoast(), true);
    std::vector<std::string> texts{card.cpu, card.memory, card.fans, card.fanDetail};
    texts.insert(texts.end(), card.projectNames.begin(), card.projectNames.end());
    for (const std::string &text : texts)
        for (const char *secret : {"secretd", "/home/dana", "5173"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text << " holds " << secret;
}

} // namespace
} // namespace caldrix
