/*
 * Feeds RoastEngine hand-made snapshots at chosen times and checks the roast it returns. The
 * engine remembers the shown headline and how long a measurement has lasted, so the order and
 * spacing of the calls decide the result; tables about first snapshots use a new engine for each
 * row. A roast carries two topics: topic belongs to the headline on show, while characterTopic and
 * the mood follow the sustained measurement and may change earlier. The last test sends the
 * engine's texts through the Czech catalog.
 */
#include "core/roast/RoastEngine.h"

#include "core/monitor/Display.h"
#include "core/roast/RoastLibrary.h"
#include "core/text/TranslationCatalog.h"
#include "FlameFixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using namespace caldrix::testing;

// Makes a group with a single process that carries the whole CPU figure. Without a figure the
// process's CPU is left unset, which is not the same as 0.
ApplicationGroup group(std::string id, std::string name, GroupKind kind, std::optional<double> cpu) {
    ApplicationGroup made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.kind = kind;
    // Reads made.name because the parameter has already been moved from.
    SampleBuilder process(400, made.name);
    if (cpu)
        process.cpu(*cpu);
    made.processes.push_back(process);
    return made;
}

// Only the id and the kind are set, the id being what tells two findings of the same kind apart.
Finding finding(std::string id, FindingKind kind) {
    Finding made;
    made.id = std::move(id);
    made.kind = kind;
    return made;
}

// A machine at fixtureUnix + seconds with these groups, busiest first.
MonitorSnapshot machine(double seconds, double cpu, std::vector<ApplicationGroup> groups = {}) {
    MonitorSnapshot snapshot = machineAt(seconds, cpu);
    snapshot.groups = std::move(groups);
    // With one core, a group's CPU figure is also its share of the machine: 90 reads as 90%. Tests
    // that need the division set the number of cores afterwards.
    snapshot.logicalCores = 1;
    return snapshot;
}

// Compares whole lines as they stand in the bank, so a headline whose {app} has been filled in is
// not found.
bool isLineOf(const std::string &bank, const std::string &line) {
    const auto &lines = RoastLibrary::banks().at(bank);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every roast the engine hands out keeps the rules of shown text.
class RoastEngineTest : public ::testing::Test {
protected:
    // Fixed seeds make the drawn lines repeatable, which the tests that compare exact headlines
    // need.
    RoastEngineTest() { engine.choices = RoastEngine::fixedSeeds(); }

    // Draws through the shared engine and checks what must hold for any roast, so tests should
    // prefer it to calling the engine directly. A failure here does not stop the test; the roast
    // is returned all the same.
    Roast make(const MonitorSnapshot &snapshot, bool allowRotation = true) {
        Roast roast = engine.make(snapshot, allowRotation);
        // Static, so the pattern is compiled once for the many calls. The word boundaries around
        // Mac keep words such as "Machine" from matching.
        static const std::regex platformWord(R"(\bMac\b|macOS)");
        // A placeholder left in the headline is an error unless a group is really called that,
        // which one test does on purpose.
        EXPECT_EQ(roast.headline.find("{app}") != std::string::npos, snapshotNamesApp(snapshot)) << roast.headline;
        EXPECT_FALSE(std::regex_search(roast.explanation, platformWord)) << roast.explanation;
        for (const std::string &observation : roast.observations)
            EXPECT_FALSE(std::regex_search(observation, platformWord)) << observation;
        EXPECT_LE(roast.observations.size(), 3u);
        return roast;
    }

    // Snapshots every 5 s from first to last (inclusive); the last roast.
    Roast run(double first, double last, const std::function<MonitorSnapshot(double)> &at, bool allowRotation = true) {
        Roast roast;
        // The last time is reached only if it lies a multiple of 5 s after the first. Steps this
        // short stay below the gap after which the engine treats a snapshot as a new start.
        for (double t = first; t <= last; t += 5)
            roast = make(at(t), allowRotation);
        return roast;
    }

    // Tells make() whether the text {app} in a headline may be a real name.
    static bool snapshotNamesApp(const MonitorSnapshot &snapshot) {
        return std::any_of(snapshot.groups.begin(), snapshot.groups.end(),
                           [](const ApplicationGroup &g) { return g.name.find("{app}") != std::string::npos; });
    }

    RoastEngine engine;
};

TEST_F(RoastEngineTest, FirstCallDrawsAndARepeatedSnapshotGivesTheSameRoast) {
    Roast first = make(machine(0, 10));
    // An id is the topic, the snapshot's Unix second and the line as drawn, joined by colons.
    const std::string prefix = "quiet:" + std::to_string(static_cast<long long>(fixtureUnix)) + ":";
    // Must hold before the rest of the test cuts the prefix off the id.
    ASSERT_EQ(first.id.rfind(prefix, 0), 0u) << first.id;
    EXPECT_TRUE(isLineOf("calm", first.id.substr(prefix.size())));
    EXPECT_EQ(first.headline, first.id.substr(prefix.size()));
    EXPECT_EQ(first.headline, RoastLibrary::banks().at("calm")[13]); // seed 1's first index
    EXPECT_EQ(first.mood, MascotMood::calm);

    // The same time again is a repeat, so no card is drawn and all the texts stay.
    Roast again = make(machine(0, 10));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.headline, first.headline);
    EXPECT_EQ(again.explanation, first.explanation);
    EXPECT_EQ(again.observations, first.observations);

    // An unknown topic is worked out again: a new error text shows at once.
    MonitorSnapshot failed = machine(5, 10);
    failed.error = "Process list unavailable.";
    EXPECT_EQ(make(failed).explanation, "Process list unavailable.");
    // The time has not moved since the call before, yet the new text must appear: an unknown topic
    // is exempt from the repeat rule.
    failed.error = "Still unavailable.";
    Roast unknown = make(failed);
    EXPECT_EQ(unknown.topic, "unknown");
    EXPECT_EQ(unknown.mood, MascotMood::unknown);
    EXPECT_EQ(unknown.explanation, "Still unavailable.");
    EXPECT_TRUE(isLineOf("unknown", unknown.headline));
}

TEST_F(RoastEngineTest, TopicOfAFirstSnapshot) {
    struct Case {
        const char *name;
        MonitorSnapshot snapshot;
        std::string topic;
    };
    MonitorSnapshot fanless = machine(0, 5);
    fanless.fans.availability = FanAvailability::fanless;
    MonitorSnapshot noProcesses = machine(0, 5);
    noProcesses.processes.clear();
    MonitorSnapshot noCPU = machine(0, 5);
    noCPU.systemCPU.reset();
    MonitorSnapshot serious = machine(0, 5);
    serious.thermal = Thermal::critical;
    MonitorSnapshot fair = machine(0, 5);
    fair.thermal = Thermal::fair;
    // The same fan level gives "takeoff" in the row with 2 and is disregarded with 16.
    MonitorSnapshot staleTakeoff = withFans(machine(0, 5), FanLevel::takeoff, 16);
    // An application needs 80 to become the topic and the machine needs 35, so 79 falls through to
    // "quiet" or, with the machine at 40, to "workload". "Figma" is matched with its case and has
    // its own topic; "figma" is an ordinary app. An infinite CPU figure is ignored, and so is a
    // fan said to turn at 7000 of 6000.
    const Case cases[] = {
        {"app at 79, machine 10", machine(0, 10, {group("a", "Editor", GroupKind::application, 79)}), "quiet"},
        {"app at 79, machine 40", machine(0, 40, {group("a", "Editor", GroupKind::application, 79)}), "workload"},
        {"app at 80", machine(0, 10, {group("a", "Editor", GroupKind::application, 80)}), "app"},
        {"Figma", machine(0, 10, {group("f", "Figma", GroupKind::application, 90)}), "figma"},
        {"figma in lower case", machine(0, 10, {group("f", "figma", GroupKind::application, 90)}), "app"},
        {"project", machine(0, 10, {group("p", "api", GroupKind::project, 90)}), "development"},
        {"system group", machine(0, 10, {group("s", "kworker", GroupKind::system, 90)}), "system"},
        {"unassigned group", machine(0, 10, {group("u", "node", GroupKind::unassigned, 90)}), "system"},
        {"non-finite group cpu", machine(0, 10, {group("a", "Editor", GroupKind::application, INFINITY)}), "quiet"},
        {"machine 34.9", machine(0, 34.9), "quiet"},
        {"machine 35", machine(0, 35), "workload"},
        {"fanless idle", fanless, "fanless"},
        {"no processes", noProcesses, "unknown"},
        {"no CPU figure", noCPU, "unknown"},
        {"thermal critical", serious, "thermal"},
        {"thermal fair", fair, "warm"},
        {"takeoff", withFans(machine(0, 5), FanLevel::takeoff, 2), "takeoff"},
        {"vacuum", withFans(machine(0, 5), FanLevel::vacuum, 0), "vacuum"},
        {"stale takeoff reading", staleTakeoff, "quiet"},
        {"implausible fan", withFans(machine(0, 5), FanLevel::takeoff, 2, {Fan{0, 7000, 6000}}), "quiet"},
    };
    for (const Case &c : cases) {
        // A new engine has no headline to keep, so the measured topic shows at once and topic and
        // characterTopic agree. The deck's seed is not fixed here, so the rows compare no
        // headlines.
        RoastEngine fresh;
        Roast roast = fresh.make(c.snapshot, true);
        EXPECT_EQ(roast.topic, c.topic) << c.name;
        EXPECT_EQ(roast.characterTopic, c.topic) << c.name;
        EXPECT_EQ(roast.mood, RoastEngine::mood(c.topic)) << c.name;
    }
}

TEST_F(RoastEngineTest, AShownGroupHoldsDownToSixtyFive) {
    // Appearing takes 80, but a group already shown is held down to 65. The gap between the two
    // limits stops a group near 80 from flickering in and out.
    make(machine(0, 10, {group("a", "Editor", GroupKind::application, 90)}));
    Roast held =
        run(5, 20, [](double t) { return machine(t, 10, {group("a", "Editor", GroupKind::application, 65)}); });
    EXPECT_EQ(held.explanation, "Editor uses 65% of your computer’s CPU. One of the busiest right now.");
    // One point under the limit ends the hold. The headline and its topic stay, since it is only
    // 25 s old, while the explanation stops naming Editor.
    Roast dropped = make(machine(25, 10, {group("a", "Editor", GroupKind::application, 64)}));
    EXPECT_EQ(dropped.topic, "app");
    EXPECT_EQ(dropped.explanation, "Your computer’s workload is changing. CPU now: 10%.");
}

TEST_F(RoastEngineTest, AChallengerNeedsTwentyPercentOrEightPointsMore) {
    Roast shown = make(machine(0, 10, {group("a", "Alpha", GroupKind::application, 90)}));
    // Takes the load first and returns a function of time, the form run() expects. The load is
    // captured by value because the inner function outlives this call. Beta stands first, as
    // groups are listed busiest first.
    auto challenged = [](double challenger) {
        return [challenger](double t) {
            return machine(t, 10,
                           {group("b", "Beta", GroupKind::application, challenger),
                            group("a", "Alpha", GroupKind::application, 70)});
        };
    };
    // Alpha is at 70, and 20% more is 84. Beta at 83 is 13 points ahead and still does not take
    // over, so here the eight points alone are not enough.
    EXPECT_EQ(make(challenged(83)(5)).explanation,
              "Alpha uses 70% of your computer’s CPU. One of the busiest right now.");

    // At 84 Beta is measured; it is sustained after 30 s, and the headline
    // changes once it is 90 s old.
    Roast pending = run(10, 35, challenged(84));
    EXPECT_EQ(pending.id, shown.id);
    EXPECT_EQ(pending.explanation, "Your computer’s workload is changing. CPU now: 10%.");
    Roast sustained = run(40, 85, challenged(84));
    EXPECT_EQ(sustained.id, shown.id);
    EXPECT_EQ(sustained.headline.find("Beta"), std::string::npos);
    Roast replaced = make(challenged(84)(90));
    EXPECT_NE(replaced.id, shown.id);
    EXPECT_NE(replaced.headline.find("Beta"), std::string::npos) << replaced.headline;
    EXPECT_EQ(replaced.explanation, "Beta uses 84% of your computer’s CPU. One of the busiest right now.");
}

TEST_F(RoastEngineTest, WorkloadAppearsAfterTwentySecondsAndHoldsDownToTwentyFive) {
    make(machine(0, 10));
    // The load starts here, at 5 s. The loop's last snapshot at 20 s is 15 s into it, and 25 s is
    // the first time the 20 s are reached.
    EXPECT_EQ(make(machine(5, 35)).characterTopic, "quiet");
    EXPECT_EQ(run(10, 20, [](double t) { return machine(t, 35); }).characterTopic, "quiet");
    Roast sustained = make(machine(25, 35));
    EXPECT_EQ(sustained.characterTopic, "workload");
    EXPECT_EQ(sustained.mood, MascotMood::busy);
    EXPECT_EQ(sustained.topic, "quiet") << "the calm headline is younger than 90 s";
    // 25% would not be enough to appear, since that takes 35%, but it is enough to stay. The run
    // ends at 90 s, when the quiet headline is old enough to be replaced.
    Roast shown = run(30, 90, [](double t) { return machine(t, 25); });
    EXPECT_EQ(shown.topic, "workload");
    EXPECT_EQ(shown.explanation, "Whole machine CPU: 25%, spread across multiple processes.");
    // 24.9 is below the limit although it is displayed rounded as 25%. The workload headline stays
    // and only the explanation changes.
    EXPECT_EQ(make(machine(95, 24.9)).explanation, "Your computer’s workload is changing. CPU now: 25%.");
}

TEST_F(RoastEngineTest, ForgottenFindingsKeepTheShownOne) {
    // Keeps the findings in the order given and leaves the machine at 10% CPU, too low to become a
    // topic by itself.
    auto withFindings = [](double t, std::vector<Finding> findings) {
        MonitorSnapshot snapshot = machine(t, 10);
        snapshot.findings = std::move(findings);
        return snapshot;
    };
    Roast first = make(withFindings(0, {finding("B", FindingKind::forgotten), finding("A", FindingKind::forgotten)}));
    EXPECT_EQ(first.topic, "forgotten");
    EXPECT_EQ(first.explanation, "Its observed agent exited over 30 minutes ago. The server is still running.");
    // B has gone and C is new, but A is in both lists, so the measurement goes on without a break.
    Roast later = make(withFindings(5, {finding("C", FindingKind::forgotten), finding("A", FindingKind::forgotten)}));
    EXPECT_EQ(later.explanation, first.explanation) << "A is still measured";
    // Only 10 s have passed, far short of the 90 s a headline is otherwise kept. It gives way
    // because nothing it speaks of is left.
    Roast duplicate = make(withFindings(10, {finding("C", FindingKind::duplicate)}));
    EXPECT_TRUE(isLineOf("duplicate", duplicate.headline)) << "the shown finding is gone";
    EXPECT_EQ(duplicate.explanation, "Similar servers share a worktree and command. They may be intentional.");
}

TEST_F(RoastEngineTest, SeriousThermalStateReplacesACalmHeadlineAtOnce) {
    Roast calm = make(machine(0, 10));
    auto hot = [](double t) {
        MonitorSnapshot snapshot = machine(t, 10);
        snapshot.thermal = Thermal::serious;
        return snapshot;
    };
    // The first hot reading changes nothing. At 6 s the heat has lasted 5 s, and that is enough to
    // replace the calm headline without waiting for it to be 90 s old.
    EXPECT_EQ(make(hot(1)).id, calm.id);
    Roast shown = make(hot(6));
    EXPECT_EQ(shown.topic, "thermal");
    EXPECT_EQ(shown.mood, MascotMood::warm);
    EXPECT_TRUE(isLineOf("thermal", shown.headline));
    EXPECT_EQ(shown.explanation,
              "The system says your computer needs to cool down. These readings cannot identify the cause.");
    // Cooled down: the thermal headline is kept while the measurement moves on.
    Roast cooling = make(machine(11, 10));
    EXPECT_EQ(cooling.id, shown.id);
    EXPECT_EQ(cooling.explanation,
              "Your computer recently needed extra cooling. We’re checking that things have settled.");
}

TEST_F(RoastEngineTest, RotationAndRedraws) {
    Roast first = make(machine(0, 10));
    // With rotation not allowed, the same topic keeps its headline for a whole hour.
    EXPECT_EQ(run(
                  5, 3600, [](double t) { return machine(t, 10); }, false)
                  .id,
              first.id);

    // A second engine is needed because the first has already moved an hour ahead.
    RoastEngine rotating;
    rotating.choices = RoastEngine::fixedSeeds();
    Roast start = rotating.make(machine(0, 10), true);
    for (double t = 5; t < 180; t += 5)
        ASSERT_EQ(rotating.make(machine(t, 10), true).id, start.id) << t;
    // Tries the last second before the limit: the headline is kept at 179 s and exchanged at 180 s
    // for another line of the same topic.
    EXPECT_EQ(rotating.make(machine(179, 10), true).id, start.id);
    Roast rotated = rotating.make(machine(180, 10), true);
    EXPECT_NE(rotated.id, start.id);
    EXPECT_EQ(rotated.topic, "quiet");
}

TEST_F(RoastEngineTest, AQuittingGroupOrAGapDrawsAtOnce) {
    Roast app = make(machine(0, 10, {group("a", "Editor", GroupKind::application, 90)}));
    // The headline names a group that is no longer there, so it is replaced after 5 s instead of
    // waiting out its age.
    Roast quit = make(machine(5, 10));
    EXPECT_NE(quit.id, app.id);
    EXPECT_EQ(quit.topic, "quiet");

    // 21 s is 16 s after the last snapshot, more than the 15 s the engine still treats as
    // continuous. After such a gap the load does not have to last 20 s first.
    Roast busy = make(machine(21, 60));
    EXPECT_EQ(busy.topic, "workload") << "after a 16 s gap the measured topic shows at once";
    EXPECT_NE(busy.id, quit.id);
}

TEST_F(RoastEngineTest, AClockSetBackAnHourStillRotatesAfterThreeMinutes) {
    Roast first = make(machine(0, 10));
    EXPECT_EQ(make(machine(100, 10)).id, first.id);
    EXPECT_EQ(make(machine(100 - 3600, 10)).id, first.id) << "a gap, not a repeat, and no redraw";
    EXPECT_EQ(run(100 - 3595, -3425, [](double t) { return machine(t, 10); }).id, first.id);
    // The headline was 100 s old when the clock went back to -3500. From there to -3420 are 80 s
    // more, 180 s together, so the age gathered before the jump counts and rotation is neither
    // early nor late.
    EXPECT_NE(make(machine(-3420, 10)).id, first.id);
    // A snapshot up to 15 s older is a repeat.
    Roast now = make(machine(-3415, 10));
    // 10 s older than the last snapshot, so the roast just shown comes back unchanged.
    EXPECT_EQ(make(machine(-3425, 10)).id, now.id);
}

TEST_F(RoastEngineTest, SubjectsInHeadlines) {
    struct Case {
        const char *name;
        ApplicationGroup group;
        std::string subject;
        std::string topic;
    };
    // Applications and system groups are called by name. A project's name must not appear in the
    // texts, so a general phrase stands in for it.
    const Case cases[] = {
        {"application", group("a", "Editor", GroupKind::application, 90), "Editor", "app"},
        {"project", group("p", "secret-api", GroupKind::project, 90), "A development project", "development"},
        {"system", group("s", "kworker", GroupKind::system, 90), "kworker", "system"},
        {"a name holding the placeholder", group("x", "{app}", GroupKind::application, 90), "{app}", "app"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine with the same seeds draws the first card again in each row, index 13 of its
        // bank.
        RoastEngine fresh;
        fresh.choices = RoastEngine::fixedSeeds();
        Roast roast = fresh.make(machine(0, 10, {c.group}), true);
        // The development topic draws from the busy bank, so the headline is compared with that
        // bank and the general phrase is looked for in the explanation.
        if (c.group.kind == GroupKind::project) {
            EXPECT_TRUE(isLineOf("busy", roast.headline)) << roast.headline;
            EXPECT_EQ(roast.explanation.rfind("A development project uses ", 0), 0u) << roast.explanation;
            EXPECT_EQ(roast.headline.find("secret-api"), std::string::npos);
        } else {
            std::string line = RoastLibrary::banks().at("app")[13];
            std::string expected = line;
            // Only the first {app} is replaced, 5 being its length. For the group called {app} the
            // result equals the line itself, so the engine must not go over the text it has put in
            // a second time.
            expected.replace(expected.find("{app}"), 5, c.subject);
            EXPECT_EQ(roast.headline, expected);
            EXPECT_EQ(roast.id, c.topic + ":" + std::to_string(static_cast<long long>(fixtureUnix)) + ":" + line)
                << "the id keeps the line as drawn";
        }
    }
}

TEST_F(RoastEngineTest, Observations) {
    // The fastest of the two fans is reported, and 5400.9 becomes 5400: the fraction is cut off,
    // not rounded.
    MonitorSnapshot snapshot = withFans(machine(0, 10, {group("a", "Editor", GroupKind::application, 40)}),
                                        FanLevel::running, 1, {Fan{0, 5400.9, 6000}, Fan{1, 2000, 6000}});
    // With eight cores, Editor's 40 is a share of 40 / 8 = 5.0% of the machine.
    snapshot.logicalCores = 8;
    Roast roast = make(snapshot);
    EXPECT_EQ(roast.observations,
              (std::vector<std::string>{"Editor takes 5.0% of your computer’s CPU. Top of the bill.",
                                        "Fastest fan: 5400\u00A0RPM. The cooling department’s timesheet.",
                                        "0 local servers · 0 recognized tools. Quite the entourage."}));

    // There is no fan reading here, so the finding moves up and the server count takes the third
    // place, in the singular for one server.
    MonitorSnapshot project = machine(5, 10, {group("p", "api", GroupKind::project, 12)});
    project.services.push_back(Service{SampleBuilder(300, "vite").build(), {}});
    project.findings = {finding("dup", FindingKind::duplicate)};
    RoastEngine fresh;
    EXPECT_EQ(fresh.make(project, true).observations,
              (std::vector<std::string>{"A development project takes 12% of your computer’s CPU. Top of the bill.",
                                        "Same worktree, similar servers, different ports. A family reunion.",
                                        "1 local server · 0 recognized tools. Quite the entourage."}));

    // Now group, fan and finding fill the three places and the server count is left out, which
    // shows it to be the last in rank.
    MonitorSnapshot crowded = withFans(project, FanLevel::running, 1, {Fan{0, 3000, 6000}});
    crowded.findings = {finding("gone", FindingKind::forgotten)};
    EXPECT_EQ(RoastEngine().make(crowded, true).observations,
              (std::vector<std::string>{"A development project takes 12% of your computer’s CPU. Top of the bill.",
                                        "Fastest fan: 3000\u00A0RPM. The cooling department’s timesheet.",
                                        "An observed agent exited. Its server is still on the clock."}));
}

TEST_F(RoastEngineTest, ExplanationsWhileTheMeasurementAgrees) {
    struct Case {
        const char *name;
        MonitorSnapshot snapshot;
        std::string explanation;
    };
    MonitorSnapshot fanless = machine(0, 3.4);
    fanless.fans.availability = FanAvailability::fanless;
    MonitorSnapshot warm = machine(0, 5);
    warm.thermal = Thermal::fair;
    MonitorSnapshot starting = machine(0, 5);
    starting.processes.clear();
    // Each row is a first snapshot, so the explanation speaks of the measured topic. Figures below
    // 10 keep one decimal (5.0%), larger ones none (50%). The system group at 150 on a single core
    // is capped at 100%.
    const Case cases[] = {
        {"quiet", machine(0, 5), "Whole machine CPU: 5.0%. No major CPU hog right now."},
        {"workload", machine(0, 50), "Whole machine CPU: 50%, spread across multiple processes."},
        {"fanless", fanless, "Confirmed fanless model · Whole machine CPU: 3.4%."},
        {"warm", warm, "The system says your computer needs a little extra cooling."},
        {"takeoff", withFans(machine(0, 5), FanLevel::takeoff, 1), "A fan has been running close to its top speed."},
        {"vacuum", withFans(machine(0, 5), FanLevel::vacuum, 1), "A fan has been running at a high speed."},
        {"unknown", starting, "Finding your apps, agents and development servers."},
        {"system", machine(0, 5, {group("s", "kworker", GroupKind::system, 150)}),
         "kworker uses 100% of your computer’s CPU. One of the busiest right now."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoastEngine().make(c.snapshot, true).explanation, c.explanation) << c.name;
}

TEST_F(RoastEngineTest, ExplanationsWhileAnOlderHeadlineIsKept) {
    Roast takeoff = make(withFans(machine(0, 12), FanLevel::takeoff, 1, {Fan{0, 5400, 6000}}));
    ASSERT_EQ(takeoff.topic, "takeoff");
    // The takeoff headline is kept 5 s later, so its explanation must turn to the past and give
    // the present speed.
    Roast slower = make(withFans(machine(5, 12), FanLevel::running, 1, {Fan{0, 5400, 6000}}));
    EXPECT_EQ(slower.id, takeoff.id);
    EXPECT_EQ(slower.explanation, "The fans were recently running fast. Fastest now: " + Display::rpm(5400) + ".");
    // With no reading at all there is no speed to state, and the explanation says so instead of
    // repeating the old figure.
    MonitorSnapshot unreadable = machine(10, 12);
    unreadable.fans.availability = FanAvailability::unavailable;
    EXPECT_EQ(make(unreadable).explanation, "The fans were recently running fast. We’re waiting for a fresh reading.");
}

TEST_F(RoastEngineTest, MoodFollowsTheSustainedTopicWhileTheHeadlineStays) {
    Roast calm = make(machine(0, 10));
    auto hot = [](double t) { return withFans(machine(t, 10), FanLevel::vacuum, 1); };
    // The first fast reading leaves the mood alone. At 25 s it has lasted 20 s, so characterTopic
    // and the mood move on, while the quiet headline, only 25 s old, keeps its topic and id.
    EXPECT_EQ(make(hot(5)).mood, MascotMood::calm);
    Roast sustained = run(10, 25, hot);
    EXPECT_EQ(sustained.characterTopic, "vacuum");
    EXPECT_EQ(sustained.mood, MascotMood::busy);
    EXPECT_EQ(sustained.topic, "quiet");
    EXPECT_EQ(sustained.id, calm.id);
}

// --- Czech ------------------------------------------------------------------------

TEST_F(RoastEngineTest, EngineTextsComeBackInCzech) {
    std::ifstream file(std::filesystem::path(CALDRIX_SOURCE_DIR) / "resources" / "cs.json", std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    TranslationCatalog czech = TranslationCatalog::fromJson(content.str());
    // Stops here if the catalog is empty, instead of failing once for each text below.
    ASSERT_GT(czech.size(), 0u);

    std::vector<MonitorSnapshot> snapshots;
    // Takes its argument by value, so withServers can be added, changed and added again without
    // touching the copy already stored.
    auto add = [&](MonitorSnapshot snapshot) { snapshots.push_back(std::move(snapshot)); };
    add(machine(0, 5));
    add(machine(0, 50));
    MonitorSnapshot fanless = machine(0, 5);
    fanless.fans.availability = FanAvailability::fanless;
    add(fanless);
    for (Thermal thermal : {Thermal::fair, Thermal::serious}) {
        MonitorSnapshot hot = machine(0, 5);
        hot.thermal = thermal;
        add(hot);
    }
    add(withFans(machine(0, 5), FanLevel::takeoff, 1, {Fan{0, 5400, 6000}}));
    add(withFans(machine(0, 5), FanLevel::vacuum, 1, {Fan{0, 5400, 6000}}));
    MonitorSnapshot starting = machine(0, 5);
    starting.processes.clear();
    add(starting);
    add(machine(0, 10, {group("a", "Firefox", GroupKind::application, 90)}));
    add(machine(0, 10, {group("p", "api", GroupKind::project, 90)}));
    // At 9 the group is too small to become the topic, but it still appears in the observations,
    // which puts a system name into those texts.
    MonitorSnapshot withServers = machine(0, 10, {group("s", "kworker", GroupKind::system, 9)});
    withServers.services.push_back(Service{SampleBuilder(300, "vite").build(), {}});
    withServers.findings = {finding("f", FindingKind::forgotten)};
    add(withServers);
    withServers.services.push_back(Service{SampleBuilder(301, "vite").build(), {}});
    withServers.findings = {finding("d", FindingKind::duplicate)};
    add(withServers);

    // The two general subjects are also translated alone, not only within a sentence.
    std::vector<std::string> texts = {"A process", "A development project"};
    for (const MonitorSnapshot &snapshot : snapshots) {
        // A new engine for each snapshot, since a shared one would keep its first headline and
        // explain that instead of the snapshot at hand.
        Roast roast = RoastEngine().make(snapshot, true);
        texts.push_back(roast.explanation);
        texts.insert(texts.end(), roast.observations.begin(), roast.observations.end());
    }
    // Kept headlines explain themselves apart.
    RoastEngine keeping;
    // The calls must come in this order: the fast fans draw the headline, and the slower reading
    // and the missing one then produce its two explanations in the past tense.
    keeping.make(withFans(machine(0, 12), FanLevel::takeoff, 1, {Fan{0, 5400, 6000}}), true);
    texts.push_back(
        keeping.make(withFans(machine(5, 12), FanLevel::running, 1, {Fan{0, 5400, 6000}}), true).explanation);
    MonitorSnapshot noFans = machine(10, 12);
    noFans.fans.availability = FanAvailability::unavailable;
    texts.push_back(keeping.make(noFans, true).explanation);
    // Slight heat followed by a normal reading gives the text about recent cooling; below, a busy
    // machine that turns quiet gives the one about a changing workload.
    RoastEngine cooling;
    MonitorSnapshot warm = machine(0, 5);
    warm.thermal = Thermal::fair;
    cooling.make(warm, true);
    texts.push_back(cooling.make(machine(5, 5), true).explanation);
    RoastEngine changing;
    changing.make(machine(0, 50), true);
    texts.push_back(changing.make(machine(5, 5), true).explanation);
    // Written out because the snapshots above hold no recognized tool. Together the two lines
    // cover one tool with one server and with several, where Czech needs different word forms.
    texts.push_back("1 local server · 1 recognized tool. Quite the entourage.");
    texts.push_back("2 local servers · 1 recognized tool. Quite the entourage.");

    for (const std::string &english : texts) {
        std::string translated = czech.translate(english);
        // A text that comes back unchanged counts as one the catalog does not cover.
        EXPECT_NE(translated, english) << english;
        // Names of programs are data and must come through the translation as they are.
        for (const char *name : {"Firefox", "kworker"}) {
            if (english.find(name) != std::string::npos) {
                EXPECT_NE(translated.find(name), std::string::npos) << english << " → " << translated;
            }
        }
        // Catches sentences translated only in part, with an English phrase left where a subject
        // or a count was put in.
        for (const char *english_part : {"A process", "A development project", "local server", "recognized tool"})
            EXPECT_EQ(translated.find(english_part), std::string::npos) << english << " → " << translated;
    }
}

} // namespace
} // namespace caldrix
