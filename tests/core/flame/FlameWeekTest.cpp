/*
 * Tests how a FlameArchive cuts its days into a Monday-to-Monday week and what the resulting
 * FlameWeek reports. Most tests build days with dayAt, pass them through weekOf, which looks the
 * week up in a GMT archive, and compare totals, headline or coverage text. The remaining ones call
 * the archive directly, for badges and for a date that is not a number. Expected headlines depend
 * on the calendar week as well as on the days, so changing a date can change the text.
 */
#include "core/flame/FlameWeek.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace caldrix {
namespace {

constexpr double monday = 1704067200; // Monday 2024-01-01 00:00 UTC
constexpr double week = 604800;
constexpr std::int64_t largestStops = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// The defaults describe a day with no CPU reading and no stops, ghosts or folders, so a case names
// only what it is about.
FlameDay dayAt(double unixSeconds, double seconds, std::optional<double> peak = std::nullopt, std::int64_t stops = 0,
               std::int64_t ghosts = 0, std::int64_t folders = 0) {
    FlameDay day;
    day.date = Date::fromUnix(unixSeconds);
    day.seconds = seconds;
    day.peakCPU = peak;
    day.stops = stops;
    day.ghosts = ghosts;
    day.folders = folders;
    return day;
}

// The expected bounds are UTC midnights, so the archive's zone has to be GMT for them to match.
FlameArchive gmtArchive(std::vector<FlameDay> days) {
    FlameArchive archive;
    archive.timezone = "GMT";
    archive.days = std::move(days);
    return archive;
}

// The default date is the Thursday, so the lookup has to find its way back to Monday.
FlameWeek weekOf(std::vector<FlameDay> days, double containing = monday + 3 * 86400) {
    return gmtArchive(std::move(days)).week(Date::fromUnix(containing));
}

TEST(FlameWeek, EmptyWeekHasNoReceipts) {
    // The Sunday is filled with time, a high peak and stops, so any leak into the next week would
    // show in the totals or the headline.
    FlameWeek empty = weekOf({dayAt(monday - 86400, 9000, 99, 3)});
    EXPECT_EQ(empty.start, Date::fromUnix(monday));
    EXPECT_EQ(empty.end, Date::fromUnix(monday + week));
    EXPECT_TRUE(empty.days.empty()) << "Sunday before belongs to the week before";
    EXPECT_EQ(empty.seconds(), 0);
    EXPECT_EQ(empty.stops(), 0);
    EXPECT_EQ(empty.trashBytes(), 0u);
    EXPECT_FALSE(empty.peakCPU());
    EXPECT_FALSE(empty.topApp());
    EXPECT_EQ(empty.headline(), "No receipts. No roast. Yet.");
    EXPECT_EQ(empty.coverage(), "0h 0m observed \u00B7 0 days");
}

TEST(FlameWeek, HeadlineListFollowsWhatTheWeekHolds) {
    // The week of 2024-01-01 uses line 3 of each list.
    struct Case {
        const char *name;
        std::vector<FlameDay> days;
        const char *headline;
    };
    // Cases run from the highest priority down, and each carries values that a lower rule would
    // also accept. The first has a peak of 90 but no observed time, so the peak alone doesn't make
    // a week count.
    const Case cases[] = {
        {"no time, stops or folders", {dayAt(monday, 0, 90)}, "No receipts. No roast. Yet."},
        {"ghosts win over folders and CPU",
         {dayAt(monday, 0, 95, 1, 1, 4)},
         "Your agents clocked out. You cleaned up their shift."},
        {"folders win over stops", {dayAt(monday, 0, 95, 2, 0, 1)}, "Your workspaces needed less workspace."},
        {"stops win over CPU", {dayAt(monday, 0, 95, 1)}, "Your servers got a closing time."},
        {"a peak of exactly 60", {dayAt(monday, 10, 60)}, "A week with absolutely no CPU manners."},
        {"a peak of 59.9", {dayAt(monday, 10, 59.9)}, "A relatively quiet week. Don\u2019t let it go to your head."},
        {"no peak at all", {dayAt(monday, 10)}, "A relatively quiet week. Don\u2019t let it go to your head."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(weekOf(c.days).headline(), c.headline) << c.name;
}

TEST(FlameWeek, ConsecutiveWeeksStepThroughTheList) {
    struct Case {
        const char *name;
        double start;
        const char *headline;
    };
    // The first Monday is 2817 weeks after Monday 1970-01-05, and 2817 mod 6 = 3. The last is one
    // week before it, so -1 has to wrap to 5 instead of giving a negative index.
    const Case cases[] = {
        {"2024-01-01, index 3", monday, "Your servers got a closing time."},
        {"the next week, index 4", monday + week, "Some background work is now background history."},
        {"1969-12-29, before 1970, index 5", -259200, "A few processes lost their overtime privileges."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(weekOf({dayAt(c.start, 0, 10, 1)}, c.start).headline(), c.headline) << c.name;
}

TEST(FlameWeek, SumsPeakAndTopApplication) {
    FlameDay first = dayAt(monday, 3000, 40, largestStops);
    first.topApp = FlameRecord{"app", "Editor", 30, Date::fromUnix(monday + 100)};
    // Adding the second day's 10 passes the maximum by 5; unsigned wrap-around would leave 4.
    first.trashBytes = std::numeric_limits<std::uint64_t>::max() - 5;
    FlameDay second = dayAt(monday + 86400, 2400, 70, 1, 0, int64Min);
    second.topApp = FlameRecord{"app", "Browser", 30, Date::fromUnix(monday + 86500)};
    second.trashBytes = 10;
    // Has no observed time, so it adds nothing to the day count, but its -1 pushes the folder sum
    // below the 64-bit minimum.
    FlameDay third = dayAt(monday + 2 * 86400, 0, std::nullopt, 0, 0, -1);
    FlameWeek summed = weekOf({first, second, third});
    // 3000 + 2400 = 5400 seconds, which coverage() shows as 1h 30m.
    EXPECT_EQ(summed.seconds(), 5400);
    EXPECT_EQ(summed.stops(), largestStops) << "held at the bound";
    EXPECT_EQ(summed.folders(), int64Min) << "held at the lower bound";
    EXPECT_EQ(summed.trashBytes(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(summed.peakCPU(), 70);
    EXPECT_EQ(summed.topApp()->label, "Editor") << "equal values: the earlier day";
    EXPECT_EQ(summed.coverage(), "1h 30m observed \u00B7 2 days");
}

TEST(FlameWeek, CoverageCountsDaysWithObservedTime) {
    struct Case {
        std::vector<FlameDay> days;
        const char *coverage;
    };
    // 3725 seconds is 1h 2m 5s, and the odd seconds are dropped. In the second case the day with
    // zero seconds isn't counted, which also keeps "day" singular.
    const Case cases[] = {
        {{dayAt(monday, 3725)}, "1h 2m observed \u00B7 1 day"},
        {{dayAt(monday, 5400), dayAt(monday + 86400, 0)}, "1h 30m observed \u00B7 1 day"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(weekOf(c.days).coverage(), c.coverage);
    EXPECT_TRUE(weekOf({dayAt(monday, 1e300)}).coverage().starts_with("9223372036854775807h "))
        << "hours beyond 64 bits are held at the bound";
}

TEST(FlameWeek, BadgesCountWhenEarnedWithinTheWeek) {
    FlameArchive archive = gmtArchive({});
    // The start belongs to the week and the end doesn't: "ghost" and "spring" count, "quiet" falls
    // exactly on the end and "zen" a millisecond before the start.
    archive.unlocked = {{"ghost", Date::fromUnix(monday)},
                        {"spring", Date::fromUnix(monday + week - 0.001)},
                        {"quiet", Date::fromUnix(monday + week)},
                        {"zen", Date::fromUnix(monday - 0.001)}};
    EXPECT_EQ(archive.week(Date::fromUnix(monday + 1)).badges, 2);
    EXPECT_EQ(archive.week(Date::fromUnix(monday + week)).badges, 1) << "earned at end: the next week";
}

TEST(FlameWeek, WeekOfADateThatIsNotFiniteIsEmpty) {
    // The archive does hold a day, so the empty result comes from the NaN date. The local variable
    // hides the constant of the same name within this test.
    FlameWeek week = gmtArchive({dayAt(monday, 100)}).week(Date{std::numeric_limits<double>::quiet_NaN()});
    EXPECT_TRUE(week.days.empty());
    EXPECT_EQ(week.headline(), "No receipts. No roast. Yet.");
}

} // namespace
} // namespace caldrix
