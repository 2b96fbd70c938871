/*
 * Checks the sample archive that CollectionExamples builds from the current time and time zone.
 * Each test gets its archive through exampleAt, which fixes both, so the dates can be compared
 * exactly. The tests cover the sample's contents, its weekly summary, a week boundary, and that
 * two calls at different times agree apart from their dates.
 */
#include "core/flame/CollectionExamples.h"

#include "core/base/HostTimeZone.h"
#include "core/base/WallClock.h"
#include "core/flame/FlameBadge.h"
#include "core/flame/FlameWeek.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace caldrix {
namespace {

constexpr double wednesdayNoon = 1704888000; // 2024-01-10 12:00 UTC

FlameArchive exampleAt(double unixSeconds) {
    // Both overrides are locals that stay alive while archive() runs, so it sees the given time
    // and Prague's zone instead of the host's.
    WallClock::Override clock([=] { return Date::fromUnix(unixSeconds); });
    HostTimeZone::Override zone("Europe/Prague");
    return CollectionExamples::archive();
}

// Works on its own copy and sets the dates to one value, so that == compares what remains. A
// clock-based date added to the archive must be cleared here too, or the comparison of two calls
// fails.
FlameArchive withoutDates(FlameArchive archive) {
    archive.started = Date{};
    for (auto &[id, date] : archive.unlocked)
        date = Date{};
    for (auto &[id, record] : archive.records)
        record.date = Date{};
    for (FlameDay &day : archive.days) {
        day.date = Date{};
        // A day may have no top app, and then there is no date to clear.
        if (day.topApp)
            day.topApp->date = Date{};
    }
    return archive;
}

TEST(CollectionExamples, SampleArchiveLooksRecent) {
    FlameArchive archive = exampleAt(wednesdayNoon);
    Date now = Date::fromUnix(wednesdayNoon);
    EXPECT_EQ(archive.timezone, "Europe/Prague");
    // 1,036,800 seconds are 12 days of 86,400.
    EXPECT_EQ(archive.started, now - 1'036'800);
    EXPECT_EQ(archive.metrics, (std::map<std::string, double>{{"seconds", 28800},
                                                              {"inspections", 3},
                                                              {"ghosts", 3},
                                                              {"cleanups", 2},
                                                              {"cleanupDays", 2},
                                                              {"trashBytes", 2'400'000'000},
                                                              {"quietBest", 750},
                                                              {"days", 4},
                                                              {"tools", 2}}));
    std::vector<std::string> earned;
    // Going through all() puts the earned ids in the order of the badge list, which the expected
    // vector follows.
    for (const FlameBadge &badge : FlameBadge::all()) {
        if (archive.unlocked.contains(badge.id)) {
            earned.push_back(badge.id);
            EXPECT_EQ(archive.unlocked.at(badge.id), now - 3600) << badge.id;
        }
    }
    EXPECT_EQ(earned, (std::vector<std::string>{"first-light", "detective", "ghost", "spring", "light-pack", "quiet",
                                                "field-notes"}));
    EXPECT_EQ(archive.records.size(), 4u);
    EXPECT_EQ(archive.records.at("leftover").value, 18300);

    FlameWeek week = archive.week(now);
    // With a single day in the week, the sums and the peak below are that day's own figures.
    EXPECT_EQ(week.days.size(), 1u);
    // Prague is an hour ahead of UTC in January, so its midnight on the 10th is 23:00 UTC on the
    // 9th, 13 hours before now.
    EXPECT_EQ(week.days[0].date, Date::fromUnix(1704841200)) << "Prague's midnight";
    EXPECT_EQ(week.seconds(), 28800);
    EXPECT_EQ(week.stops(), 4);
    EXPECT_EQ(week.ghosts(), 3);
    EXPECT_EQ(week.folders(), 5);
    EXPECT_EQ(week.trashBytes(), 2'400'000'000u);
    EXPECT_EQ(week.peakCPU(), 62);
    EXPECT_EQ(week.topApp(), (FlameRecord{"app", "Figma", 32, now}));
    // The seven ids listed above, unlocked an hour before now and so in the same week.
    EXPECT_EQ(week.badges, 7);
}

// The badges are dated an hour before now: 00:30 on Monday the 8th gives 23:30 on Sunday the 7th,
// which belongs to the previous week. The new week therefore counts none, though the archive still
// holds them.
TEST(CollectionExamples, BadgesEarnedAnHourAgoFallInTheWeekBeforeOnMondayNight) {
    double mondayHalfPastMidnight = 1704670200; // 2024-01-08 00:30 in Prague
    FlameArchive archive = exampleAt(mondayHalfPastMidnight);
    EXPECT_EQ(archive.week(Date::fromUnix(mondayHalfPastMidnight)).badges, 0);
}

TEST(CollectionExamples, TwoCallsDifferOnlyInDates) {
    FlameArchive first = exampleAt(wednesdayNoon);
    FlameArchive second = exampleAt(wednesdayNoon + 5);
    // Shows that the five seconds do reach the archive; otherwise the equality below would hold
    // without proving anything about the dates.
    EXPECT_NE(first, second);
    EXPECT_EQ(withoutDates(first), withoutDates(second));
}

} // namespace
} // namespace caldrix
