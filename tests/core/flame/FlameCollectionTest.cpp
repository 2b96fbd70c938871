/*
 * Checks how a collection turns snapshots and user actions into an archive of days, metrics,
 * records and badges. The tests call observe, inspect, stoppedService and cleaned, compare the ids
 * of newly earned badges that these return, and read the rest through archive(). What a snapshot
 * is worth depends on the one before it, so the order and spacing of the observe calls matter.
 * Helpers count dates from noon of one fixed day in GMT, which keeps short sequences clear of
 * midnight. Most tables start a new collection for each case, so no credit leaks from one row to
 * the next.
 */
#include "core/flame/FlameCollection.h"

#include "FlameFixtures.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace caldrix {
namespace flame_collection {
namespace {

using namespace caldrix::testing;
using Ids = std::vector<std::string>;

// Both offsets count from fixtureUnix: 49,600 - 6,400 = 43,200 s, the twelve hours between
// midnight and noon.
constexpr double noon = 49'600;                  // after fixtureUnix: Wednesday 2023-11-15 12:00 UTC
constexpr double dayStart = fixtureUnix + 6'400; // that day's midnight, UTC
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Seconds after noon of the fixture day.
MonitorSnapshot at(double seconds, std::optional<double> cpu = 10) {
    // A CPU of 10 is the default because it is usable and low; tests that don't care about the
    // load can leave it out.
    return machineAt(noon + seconds, cpu);
}
Date dateAt(double seconds) {
    return Date::fromUnix(fixtureUnix + noon + seconds);
}
Date midnightPlusDays(int days) {
    // A fixed 86,400 s per day is right here because the collections count in GMT, which has no
    // clock changes.
    return Date::fromUnix(dayStart + days * 86400.0);
}

FlameCollection gmtCollection(FlameArchive archive = {}) {
    // Overwrites the zone of the archive passed in, so the day boundaries depend neither on the
    // host nor on what a test put there.
    archive.timezone = "GMT";
    return FlameCollection(std::move(archive));
}

ApplicationGroup application(const std::string &name, std::vector<ProcessSample> processes,
                             GroupKind kind = GroupKind::application) {
    // The result meets the conditions for an app record: application kind, a descriptor, and
    // processes as given. Tests take away one condition at a time.
    ApplicationGroup group;
    group.id = "app:/opt/" + name;
    group.name = name;
    group.kind = kind;
    group.processes = std::move(processes);
    group.application = ApplicationDescriptor{"/opt/" + name, name, name, 0, std::nullopt};
    return group;
}

ProcessSample busy(std::int32_t pid, double cpu) {
    // The memory figure is there because an application with a process that lacks one is not
    // considered for the record.
    return SampleBuilder(pid, "worker").cpu(cpu).memory(1 << 20);
}

std::optional<double> recordValue(const FlameArchive &archive, const std::string &id) {
    // Looks the id up without adding it, so a record that doesn't exist stays apart from one with
    // the value 0.
    auto found = archive.records.find(id);
    return found == archive.records.end() ? std::nullopt : std::optional(found->second.value);
}

std::uint64_t microsecondsAt(Date date) {
    // Process start times are given in microseconds since 1970, while dates use seconds, hence the
    // factor.
    return static_cast<std::uint64_t>(date.unixSeconds() * 1'000'000);
}

// Time is credited between two snapshots, so the first one adds no seconds, though its CPU already
// sets the day's peak. The metrics are compared as a whole: these four keys appear at once, and
// others such as ghosts stay out until something sets them.
TEST(FlameCollection, FirstSnapshotCreatesItsDayWithoutCredit) {
    FlameCollection collection = gmtCollection();
    collection.observe(at(0, 42));
    const FlameArchive &archive = collection.archive();
    ASSERT_EQ(archive.days.size(), 1u);
    EXPECT_EQ(archive.days[0].date, Date::fromUnix(dayStart));
    EXPECT_EQ(archive.days[0].seconds, 0);
    EXPECT_EQ(archive.days[0].peakCPU, 42);
    EXPECT_EQ(archive.metrics,
              (std::map<std::string, double>{{"seconds", 0}, {"days", 0}, {"quietBest", 0}, {"tools", 0}}));
}

TEST(FlameCollection, ObservedTimeCountsGapsOfUpTo15Seconds) {
    struct Case {
        const char *name;
        std::vector<double> times;
        double seconds;
    };
    // A gap over 15 s is worth nothing at all, not 15, but the late snapshot becomes the new
    // starting point: 0, 20, 21 gives 1. A date going back is ignored and doesn't move that point.
    // In 0, 5, 3, 6 the credit is 5 s, then nothing, then 1 s counted from 5, together 6; counting
    // from 3 would give 8.
    const Case cases[] = {
        {"1 s apart", {0, 1}, 1},
        {"15 s apart", {0, 15}, 15},
        {"15.5 s apart", {0, 15.5}, 0},
        {"20 s, then 1 s", {0, 20, 21}, 1},
        {"the same date twice", {0, 0, 1}, 1},
        {"a date going back", {0, 5, 3, 6}, 6},
    };
    for (const Case &c : cases) {
        FlameCollection collection = gmtCollection();
        for (double time : c.times)
            collection.observe(at(time));
        EXPECT_EQ(collection.archive().metric("seconds"), c.seconds) << c.name;
        EXPECT_EQ(collection.archive().days.at(0).seconds, c.seconds) << c.name;
    }
    // The second snapshot comes too late for time credit but is new, so its 80 counts for the
    // peak. The third repeats the date and is skipped entirely, so its 95 never appears.
    FlameCollection late = gmtCollection();
    late.observe(at(0, 10));
    late.observe(at(20, 80));
    late.observe(at(20, 95));
    EXPECT_EQ(late.archive().days[0].peakCPU, 80) << "a late snapshot counts for the peak, a repeated one not";
}

TEST(FlameCollection, UnusableSnapshotEndsTheMeasurementAndChangesNothingElse) {
    MonitorSnapshot failed = at(2, 50);
    failed.error = "process list unreadable";
    struct Case {
        const char *name;
        MonitorSnapshot snapshot;
        double seconds; // after one more snapshot 1 s later
    };
    // One second is credited before the row's snapshot. If that one is usable, the seconds at 2
    // and 3 follow and make 3. If not, the snapshot at 3 gets nothing although it is just 2 s
    // after the last good one, so the total stays 1: a bad snapshot breaks the chain instead of
    // being stepped over.
    const Case cases[] = {
        {"CPU 100 is usable", at(2, 100), 3},
        {"CPU 100.5", at(2, 100.5), 1},
        {"CPU -1", at(2, -1), 1},
        {"no CPU", at(2, std::nullopt), 1},
        {"CPU NaN", at(2, nan), 1},
        {"CPU infinite", at(2, std::numeric_limits<double>::infinity()), 1},
        {"an error text", failed, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlameCollection collection = gmtCollection();
        collection.observe(at(0));
        collection.observe(at(1));
        // This has to be a copy; a reference to the collection's archive would change along with
        // it and the comparison below would always hold.
        FlameArchive before = collection.archive();
        EXPECT_EQ(collection.observe(c.snapshot), Ids{});
        if (c.seconds == 1) {
            EXPECT_EQ(collection.archive(), before);
        }
        collection.observe(at(3));
        EXPECT_EQ(collection.archive().metric("seconds"), c.seconds);
    }
}

TEST(FlameCollection, QuietStreakNeedsLowCPUNominalThermalAndNoGap) {
    // Snapshots every 5 s for 600 s at CPU 14.9, but for one change around 300 s.
    struct Case {
        const char *name;
        // An empty result means that no snapshot is taken at that time, which is how the gap is
        // made.
        std::function<std::optional<MonitorSnapshot>(double time)> snapshotAt;
        double quietBest;
    };
    // One bad sample at 300 s splits the run in two: 0 to 295 s, and 305 to 600 s, which is 295 s
    // again. The new streak starts at the first quiet sample after the break, not at the break
    // itself. The gap leaves out 300, 305 and 310, so 20 s lie between the samples at 295 and 315;
    // the second part then has 285 s and the first stays the best.
    const Case cases[] = {
        {"quiet throughout", [](double time) { return std::optional(at(time, 14.9)); }, 600},
        {"CPU 15 once", [](double time) { return std::optional(at(time, time == 300 ? 15 : 14.9)); }, 295},
        {"thermal fair once",
         [](double time) {
             MonitorSnapshot snapshot = at(time, 14.9);
             if (time == 300)
                 snapshot.thermal = Thermal::fair;
             return std::optional(snapshot);
         },
         295},
        {"a 20 s gap",
         [](double time) { return time > 295 && time < 315 ? std::nullopt : std::optional(at(time, 14.9)); }, 295},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlameCollection collection = gmtCollection();
        bool earnedQuiet = false;
        for (double time = 0; time <= 600; time += 5) {
            if (std::optional<MonitorSnapshot> snapshot = c.snapshotAt(time)) {
                Ids earned = collection.observe(*snapshot);
                // A badge is returned by the call that earns it and not by the ones after it, so
                // the answers have to be gathered over the whole loop.
                earnedQuiet |= std::find(earned.begin(), earned.end(), "quiet") != earned.end();
            }
        }
        EXPECT_EQ(collection.archive().metric("quietBest"), c.quietBest);
        EXPECT_EQ(earnedQuiet, c.quietBest >= 600);
    }
}

TEST(FlameCollection, DayQualifiesOnceItReaches600Seconds) {
    FlameCollection collection = gmtCollection();
    // Forty snapshots with 39 gaps of 15 s make 585 s, each gap at the limit that still counts.
    // The next adds 14 s and stops one second short of the threshold.
    for (double time = 0; time <= 585; time += 15)
        collection.observe(at(time));
    collection.observe(at(599));
    EXPECT_EQ(collection.archive().metric("days"), 0) << "599 s";
    collection.observe(at(600));
    // Another second beyond the threshold must not count the same day a second time.
    collection.observe(at(601));
    EXPECT_EQ(collection.archive().metric("days"), 1);
    EXPECT_EQ(collection.archive().qualifiedDays, std::set<Date>{Date::fromUnix(dayStart)});
}

TEST(FlameCollection, BusiestCompleteApplicationSetsTheAppRecord) {
    // The highest CPU of the test belongs to a process without a memory figure, so a rule that
    // merely skipped this process, or ignored the gap, would give a different record.
    ProcessSample noMemory = SampleBuilder(21, "renderer").cpu(400);
    ApplicationGroup withoutDescriptor = application("Daemon", {busy(30, 300)});
    withoutDescriptor.application.reset();
    // Each round adds an e and a combining accent: three bytes and two code points, but one
    // character to a reader. The name is cut after 80 such characters, so 80 × 3 = 240 bytes
    // remain; a limit in bytes or code points would cut earlier and could part a letter from its
    // accent.
    std::string decomposed;
    for (int index = 0; index < 100; ++index)
        decomposed += "e\xCC\x81";
    struct Case {
        const char *name;
        std::vector<ApplicationGroup> groups;
        int cores;
        std::optional<double> value;
        std::string label;
    };
    // The value is the summed CPU of a group divided by the cores: (200 + 50) / 8 = 31.25. Zero
    // cores count as one, and 250 is then held at 100. A group with an incomplete process drops
    // out as a whole, so Editor wins with 80 / 8 = 10 although Browser's known part is already
    // higher. A missing descriptor or the project kind also rules a group out.
    const Case cases[] = {
        {"250 % on 8 cores", {application("Editor", {busy(10, 200), busy(11, 50)})}, 8, 31.25, "Editor"},
        {"0 cores divide by 1, capped at 100", {application("Editor", {busy(10, 250)})}, 0, 100, "Editor"},
        {"a process without memory", {application("Browser", {busy(20, 100), noMemory})}, 8, std::nullopt, ""},
        {"the complete one of two",
         {application("Browser", {busy(20, 100), noMemory}), application("Editor", {busy(10, 80)})},
         8,
         10,
         "Editor"},
        {"equal CPU: the first listed",
         {application("First", {busy(10, 80)}), application("Second", {busy(11, 80)})},
         1,
         80,
         "First"},
        {"no application", {withoutDescriptor}, 8, std::nullopt, ""},
        {"a project group", {application("site", {busy(10, 80)}, GroupKind::project)}, 8, std::nullopt, ""},
        {"no CPU figure", {application("Idle", {SampleBuilder(10, "idle").memory(1)})}, 8, std::nullopt, ""},
        {"80 characters of the name", {application(decomposed, {busy(10, 80)})}, 8, 10, decomposed.substr(0, 240)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorSnapshot snapshot = at(0);
        snapshot.groups = c.groups;
        snapshot.logicalCores = c.cores;
        FlameCollection collection = gmtCollection();
        collection.observe(snapshot);
        const FlameArchive &archive = collection.archive();
        std::optional<FlameRecord> expected;
        if (c.value)
            expected = FlameRecord{"app", c.label, *c.value, snapshot.date};
        // On a new archive the day's top application and the all-time record come from the same
        // snapshot, so both have to match, and both have to be absent when no group qualifies.
        EXPECT_EQ(archive.days[0].topApp, expected);
        EXPECT_EQ(archive.records.contains("app") ? std::optional(archive.records.at("app")) : std::nullopt, expected);
    }
}

TEST(FlameCollection, RecordsChangeOnlyForAStrictlyLargerValue) {
    FlameCollection collection = gmtCollection();
    // With one logical core the record's value is the CPU figure itself. The date shows which
    // snapshot set the record: neither the equal 40 at 1 s nor the 30 at 2 s may replace the
    // first.
    for (auto [time, cpu] : {std::pair{0.0, 40.0}, {1, 40}, {2, 30}}) {
        MonitorSnapshot snapshot = at(time);
        snapshot.logicalCores = 1;
        snapshot.groups = {application("Editor", {busy(10, cpu)})};
        collection.observe(snapshot);
    }
    EXPECT_EQ(collection.archive().records.at("app").date, dateAt(0)) << "a tie keeps the older record";
    EXPECT_EQ(collection.archive().days[0].topApp->date, dateAt(0));
    MonitorSnapshot higher = at(3);
    higher.logicalCores = 1;
    higher.groups = {application("Editor", {busy(10, 41)})};
    collection.observe(higher);
    EXPECT_EQ(collection.archive().records.at("app").date, dateAt(3));
    EXPECT_EQ(collection.archive().days[0].topApp->value, 41);
}

TEST(FlameCollection, FreshFansSetTheFanRecordAndTakeoff) {
    // The first fan runs above its maximum and the second has no maximum, so neither is plausible,
    // yet both are fresh.
    const std::vector<Fan> implausible = {Fan{0, 6001, 6000.0}, Fan{1, 3000, std::nullopt}};
    struct Case {
        const char *name;
        MonitorSnapshot snapshot;
        std::optional<double> fan;
        bool takeoff;
    };
    // The speed record and the takeoff flag have different conditions. The record takes the
    // fastest speed of a fresh reading even if no fan is plausible, hence 6,001; but 25,000 rpm is
    // too much for it, though it lies below that fan's maximum. Takeoff also needs a plausible
    // fan. A reading 16 s old or marked stale gives neither.
    const Case cases[] = {
        {"running, measured now", withFans(at(0), FanLevel::running, 0, {Fan{0, 3000, 6000.0}}), 3000, false},
        {"takeoff with a plausible fan", withFans(at(0), FanLevel::takeoff, 2, {Fan{0, 5200, 6000.0}}), 5200, true},
        {"takeoff with implausible fans only", withFans(at(0), FanLevel::takeoff, 0, implausible), 6001, false},
        {"takeoff measured 16 s before", withFans(at(0), FanLevel::takeoff, 16, {Fan{0, 5200, 6000.0}}), std::nullopt,
         false},
        {"stale", withFans(at(0), FanLevel::takeoff, 0, {Fan{0, 5200, 6000.0}}, FanAvailability::stale), std::nullopt,
         false},
        {"25,000 rpm", withFans(at(0), FanLevel::running, 0, {Fan{0, 25000, 30000.0}}), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlameCollection collection = gmtCollection();
        collection.observe(c.snapshot);
        const FlameArchive &archive = collection.archive();
        EXPECT_EQ(recordValue(archive, "fan"), c.fan);
        EXPECT_EQ(archive.metric("takeoff"), c.takeoff ? 1 : 0);
        EXPECT_EQ(archive.unlocked.contains("takeoff"), c.takeoff);
    }
}

TEST(FlameCollection, FindingsSetTheLeftoverRecordAndTheDuplicateFlag) {
    // The start times make these processes 100 s and 5,000 s old at the snapshot's date. The third
    // process belongs to no service below, so it can match no service root.
    ProcessSample young = SampleBuilder(40, "vite").start(microsecondsAt(dateAt(-100)));
    ProcessSample old = SampleBuilder(41, "next").start(microsecondsAt(dateAt(-5000)));
    ProcessSample stranger = SampleBuilder(42, "rails");
    auto finding = [](FindingKind kind, std::vector<ProcessIdentity> targets) {
        return Finding{"x:1", kind, "", "", std::nullopt, std::move(targets), Date{}};
    };
    struct Case {
        const char *name;
        std::vector<Finding> findings;
        std::optional<double> leftover;
        bool duplicate;
    };
    // The leftover value is the age in seconds of a forgotten service. When a finding names two,
    // the order of the snapshot's services decides and not that of the targets: young is listed
    // first there, so 100 is recorded although old comes first in the finding and has run longer.
    const Case cases[] = {
        {"forgotten server", {finding(FindingKind::forgotten, {old.id})}, 5000, false},
        {"the first matching service counts", {finding(FindingKind::forgotten, {old.id, young.id})}, 100, false},
        {"targets that are no service root", {finding(FindingKind::forgotten, {stranger.id})}, std::nullopt, false},
        {"duplicate servers", {finding(FindingKind::duplicate, {young.id})}, std::nullopt, true},
        {"high CPU", {finding(FindingKind::highCPU, {old.id})}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorSnapshot snapshot = at(0);
        snapshot.services = {Service{young, {young}}, Service{old, {old}}};
        snapshot.findings = c.findings;
        FlameCollection collection = gmtCollection();
        collection.observe(snapshot);
        const FlameArchive &archive = collection.archive();
        EXPECT_EQ(recordValue(archive, "leftover"), c.leftover);
        EXPECT_EQ(archive.metric("duplicate"), c.duplicate ? 1 : 0);
        // The flag is what earns the badge named double, so both have to change together.
        EXPECT_EQ(archive.unlocked.contains("double"), c.duplicate);
    }
}

TEST(FlameCollection, ToolsCountObservedOriginsOfSupportedAgents) {
    struct Case {
        const char *name;
        const char *agent;
        Confidence confidence;
        bool originRuns;
        double tools;
    };
    // A tool counts when three things hold: its name is one of the supported ones, spelled exactly
    // so; the confidence is observed; and the origin process is still running. Each of the later
    // rows breaks one of them.
    const Case cases[] = {
        {"observed and running", "Claude Code", Confidence::observed, true, 1},
        {"likely", "Claude Code", Confidence::likely, true, 0},
        {"origin gone", "Codex", Confidence::observed, false, 0},
        {"not a supported tool", "Aider", Confidence::observed, true, 0},
        {"names compare exactly", "claude code", Confidence::observed, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProcessSample origin = SampleBuilder(50, "agent");
        ProcessSample child = SampleBuilder(51, "node").parent(50);
        // The identity used when the origin is gone belongs to no process in the snapshot,
        // although the child still names an agent.
        child.attribution =
            Attribution{c.agent, c.originRuns ? origin.id : ProcessIdentity{1, 99, 5}, c.confidence, "", std::nullopt};
        MonitorSnapshot snapshot = at(0);
        snapshot.processes = {origin, child};
        FlameCollection collection = gmtCollection();
        collection.observe(snapshot);
        EXPECT_EQ(collection.archive().metric("tools"), c.tools);
    }
}

// Ninety days of GMT, the last on the fixture day.
FlameArchive ninetyDays() {
    // From -89 to 0 with both ends included makes exactly 90 days, the most that the collection
    // keeps.
    FlameArchive archive;
    for (int day = -89; day <= 0; ++day)
        archive.days.emplace_back().date = midnightPlusDays(day);
    return archive;
}

TEST(FlameCollection, DayLookupKeepsNinetyCalendarDays) {
    // Two hundred days back lies outside the kept range, so a day created there would have to be
    // dropped at once. The time goes to the newest day instead, and the oldest day stays where it
    // was.
    FlameCollection rewound = gmtCollection(ninetyDays());
    rewound.observe(at(-200 * 86400.0));
    rewound.observe(at(-200 * 86400.0 + 1));
    EXPECT_EQ(rewound.archive().days.size(), 90u);
    EXPECT_EQ(rewound.archive().days.front().date, midnightPlusDays(-89));
    EXPECT_EQ(rewound.archive().days.back().seconds, 1) << "200 days back credits the newest day";

    FlameArchive spread;
    for (int day : {-100, -89, -10, 5})
        spread.days.emplace_back().date = midnightPlusDays(day);
    // The snapshot's day 0 isn't in the list and has to be put between -10 and 5. The limit is
    // counted from this new day, not from the latest one: 0 - 89 = -89 just stays and -100 goes.
    // Counted from day 5, the limit would be -84 and would drop -89 as well.
    FlameCollection cut = gmtCollection(spread);
    cut.observe(at(0));
    std::vector<Date> kept;
    for (const FlameDay &day : cut.archive().days)
        kept.push_back(day.date);
    EXPECT_EQ(kept, (std::vector<Date>{midnightPlusDays(-89), midnightPlusDays(-10), midnightPlusDays(0),
                                       midnightPlusDays(5)}))
        << "older than 89 days before the new one dropped; later days kept";

    // Reversed and with the days -88 to -84 listed twice, the list has 95 entries. Adding day 1
    // moves the limit to -88, which drops -89. The days from -88 to 1 remain, once each: 90 in
    // order.
    FlameArchive unsorted = ninetyDays();
    std::reverse(unsorted.days.begin(), unsorted.days.end());
    for (int day = 1; day <= 5; ++day)
        unsorted.days.emplace_back().date = midnightPlusDays(-89 + day); // duplicates
    FlameCollection healed = gmtCollection(unsorted);
    healed.observe(at(86400));
    const std::vector<FlameDay> &days = healed.archive().days;
    EXPECT_EQ(days.size(), 90u);
    EXPECT_TRUE(std::is_sorted(days.begin(), days.end(), [](auto &a, auto &b) { return a.date < b.date; }));
    EXPECT_EQ(days.back().date, midnightPlusDays(1));
}

TEST(FlameCollection, InspectCountsDistinctKinds) {
    // The badge needs three different kinds. Asking twice for application counts once, so the
    // third kind, system, is the one that earns it, dated with that call.
    FlameCollection collection = gmtCollection();
    EXPECT_EQ(collection.inspect(GroupKind::application, dateAt(0)), Ids{});
    EXPECT_EQ(collection.inspect(GroupKind::application, dateAt(1)), Ids{});
    EXPECT_EQ(collection.inspect(GroupKind::project, dateAt(2)), Ids{});
    FlameArchive before = collection.archive();
    // Unassigned is not a kind that counts, and it must leave the archive exactly as it was.
    EXPECT_EQ(collection.inspect(GroupKind::unassigned, dateAt(3)), Ids{});
    EXPECT_EQ(collection.archive(), before);
    EXPECT_EQ(collection.inspect(GroupKind::system, dateAt(4)), Ids{"detective"});
    EXPECT_EQ(collection.archive().metric("inspections"), 3);
    EXPECT_EQ(collection.archive().unlocked.at("detective"), dateAt(4));
    EXPECT_EQ(collection.inspect(GroupKind::system, dateAt(5)), Ids{}) << "earned once";
}

StopResult result(const ProcessSample &process, StopOutcome outcome) {
    return StopResult{StopTarget{process.id, currentUser, process.name}, outcome, ""};
}

TEST(FlameCollection, StoppedServiceIsCreditedWhenTheRootStoppedAndNothingSurvived) {
    ProcessSample root = SampleBuilder(60, "vite").start(microsecondsAt(dateAt(-3600)));
    ProcessSample child = SampleBuilder(61, "esbuild").parent(60);
    struct Case {
        const char *name;
        std::vector<StopResult> results;
        std::int64_t stops;
    };
    // The root must have been stopped by this very action; one that was already gone earns
    // nothing. Other processes may have ended on their own, but one still running or denied means
    // that the service was not really stopped.
    const Case cases[] = {
        {"root stopped", {result(root, StopOutcome::stopped)}, 1},
        {"child already gone", {result(root, StopOutcome::stopped), result(child, StopOutcome::alreadyStopped)}, 1},
        {"root already gone", {result(root, StopOutcome::alreadyStopped)}, 0},
        {"child still running", {result(root, StopOutcome::stopped), result(child, StopOutcome::stillRunning)}, 0},
        {"child denied", {result(root, StopOutcome::stopped), result(child, StopOutcome::denied)}, 0},
        {"no result for the root", {result(child, StopOutcome::stopped)}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlameCollection collection = gmtCollection();
        // The second call repeats the same process identity. That identity is kept in
        // creditedStops, so a report that arrives twice can't raise the counters twice.
        collection.stoppedService(root.id, c.results, false, dateAt(0));
        collection.stoppedService(root.id, c.results, false, dateAt(1));
        // A refused stop doesn't even create a day, so the list may be empty and its first entry
        // can't be read without this check.
        std::int64_t stops = collection.archive().days.empty() ? 0 : collection.archive().days[0].stops;
        EXPECT_EQ(stops, c.stops) << "credited once at most";
        EXPECT_EQ(collection.archive().creditedStops.size(), static_cast<std::size_t>(c.stops));
    }
}

TEST(FlameCollection, ForgottenServerCountsAsGhostAndAncientAfterADay) {
    // The age runs from the process start to the date of the stop. A full 86,400 s is enough for
    // the ancient badge, and one second less is not.
    for (auto [age, ancient] : {std::pair{86'399.0, false}, {86'400.0, true}}) {
        SCOPED_TRACE(age);
        ProcessSample root = SampleBuilder(60, "vite").start(microsecondsAt(dateAt(-age)));
        FlameCollection collection = gmtCollection();
        Ids earned = collection.stoppedService(root.id, {result(root, StopOutcome::stopped)}, true, dateAt(0));
        EXPECT_EQ(earned, ancient ? (Ids{"ghost", "ancient"}) : (Ids{"ghost"}));
        EXPECT_EQ(collection.archive().days[0].ghosts, 1);
        EXPECT_EQ(collection.archive().metric("ghosts"), 1);
        EXPECT_EQ(collection.archive().metric("ancient"), ancient ? 1 : 0);
    }
}

TEST(FlameCollection, CreditedStopsKeepTheNewest2048) {
    ProcessSample root = SampleBuilder(60, "vite");
    for (std::size_t held : {2048u, 5000u}) {
        SCOPED_TRACE(held);
        FlameArchive archive;
        for (std::size_t index = 0; index < held; ++index)
            archive.creditedStops.push_back("old:" + std::to_string(index));
        FlameCollection collection = gmtCollection(archive);
        collection.stoppedService(root.id, {result(root, StopOutcome::stopped)}, false, dateAt(0));
        const std::vector<std::string> &credited = collection.archive().creditedStops;
        ASSERT_EQ(credited.size(), 2048u);
        // The new identity takes one of the 2,048 places, so 2,047 old ones stay. With 2,048 held,
        // old:0 goes; with 5,000 held, the first one left is old:2953, so a list that is already
        // too long is cut to size as well.
        EXPECT_EQ(credited.front(), "old:" + std::to_string(held - 2047));
        EXPECT_EQ(credited.back(), root.id.id());
    }
    // The root's identity stands first, which makes it the oldest entry of a full list. Crediting
    // another process pushes it out, and the same stop then counts anew.
    FlameArchive full;
    full.creditedStops.push_back(root.id.id());
    for (int index = 0; index < 2047; ++index)
        full.creditedStops.push_back("old:" + std::to_string(index));
    FlameCollection collection = gmtCollection(full);
    ProcessSample other = SampleBuilder(61, "next");
    collection.stoppedService(other.id, {result(other, StopOutcome::stopped)}, false, dateAt(0));
    collection.stoppedService(root.id, {result(root, StopOutcome::stopped)}, false, dateAt(1));
    EXPECT_EQ(collection.archive().days[0].stops, 2) << "a dropped identity can be credited again";
}

TEST(FlameCollection, CleanupsCountCallsFoldersAndBytes) {
    FlameCollection collection = gmtCollection();
    // The number of folders decides whether there was a cleanup at all. With none, the bytes are
    // ignored, however many.
    EXPECT_EQ(collection.cleaned(0, 5'000'000'000, dateAt(0)), Ids{});
    EXPECT_EQ(collection.archive(), gmtCollection().archive()) << "no folders, no cleanup";

    // One call can earn several badges. Ten decimal gigabytes pass the target of light-pack and
    // exactly reach that of baggage.
    EXPECT_EQ(collection.cleaned(3, 10'000'000'000, dateAt(1)), (Ids{"spring", "light-pack", "baggage"}));
    const FlameArchive &archive = collection.archive();
    EXPECT_EQ(archive.unlocked.at("spring"), dateAt(1));
    EXPECT_EQ(archive.unlocked.at("baggage"), dateAt(1));
    EXPECT_EQ(archive.days[0].folders, 3);
    EXPECT_EQ(archive.days[0].trashBytes, 10'000'000'000u);
    EXPECT_EQ(archive.metric("cleanups"), 1);
    EXPECT_EQ(archive.records.at("cleanup").value, 10e9);

    EXPECT_EQ(collection.cleaned(1, 1'000, dateAt(2)), Ids{});
    EXPECT_EQ(collection.archive().metric("cleanups"), 2);
    EXPECT_EQ(collection.archive().metric("cleanupDays"), 1) << "the same day";
    EXPECT_EQ(collection.archive().records.at("cleanup").date, dateAt(1)) << "the largest stays";
    collection.cleaned(1, 1'000, dateAt(86400));
    // This is the fourth cleanup that counts, on the third separate day. The bytes of the days now
    // add up to 25,000,002,000, while the largest single cleanup is 15,000,000,000.
    EXPECT_EQ(collection.cleaned(1, 15'000'000'000, dateAt(2 * 86400)), (Ids{"tidy", "big-move"}));
}

TEST(FlameCollection, CountersHoldAtTheirBounds) {
    FlameArchive archive;
    // The day must carry the exact midnight that the collection works out for the date; otherwise
    // the calls below would create another day and leave these counters alone.
    FlameDay &day = archive.days.emplace_back();
    day.date = Date::fromUnix(dayStart);
    day.stops = int64Max;
    day.ghosts = int64Max;
    day.folders = int64Max - 1;
    day.trashBytes = std::numeric_limits<std::uint64_t>::max() - 1;
    FlameCollection collection = gmtCollection(archive);
    ProcessSample root = SampleBuilder(60, "vite");
    collection.stoppedService(root.id, {result(root, StopOutcome::stopped)}, true, dateAt(0));
    collection.cleaned(3, 10, dateAt(0));
    // Each addition would pass the end of its type. Overflow of a signed counter is undefined
    // behaviour, and the unsigned one would wrap: 2^64 - 2 plus 10 gives 8, so a huge total would
    // suddenly look tiny. The counters stop at their highest value instead.
    const FlameDay &held = collection.archive().days[0];
    EXPECT_EQ(held.stops, int64Max);
    EXPECT_EQ(held.ghosts, int64Max);
    EXPECT_EQ(held.folders, int64Max);
    EXPECT_EQ(held.trashBytes, std::numeric_limits<std::uint64_t>::max());
}

TEST(FlameCollection, DatesThatAreNotFiniteChangeNothing) {
    FlameCollection collection = gmtCollection();
    // NaN compares false with every number, so such a date fits in no day and would upset any
    // ordering by date. Each of the four entry points has to turn it away before changing
    // anything, which the comparison with a new archive shows.
    Date nowhere{nan};
    ProcessSample root = SampleBuilder(60, "vite");
    MonitorSnapshot snapshot = at(0);
    snapshot.date = nowhere;
    collection.observe(snapshot);
    collection.inspect(GroupKind::system, nowhere);
    collection.stoppedService(root.id, {result(root, StopOutcome::stopped)}, true, nowhere);
    collection.cleaned(1, 1, nowhere);
    EXPECT_EQ(collection.archive(), gmtCollection().archive());
}

} // namespace
} // namespace flame_collection
} // namespace caldrix
