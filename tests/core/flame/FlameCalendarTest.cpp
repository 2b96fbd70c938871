/*
 * Checks day and week boundaries in a named time zone, and how the host's own zone is found. The
 * first tests give FlameCalendar instants in UTC and compare the boundaries it returns, mostly
 * around clock changes, where a day is not 24 hours long. One test runs a whole collection to show
 * that an archive's zone decides its days. The last ones cover resolveTimeZone and then a child
 * process for each setting, because the zone is resolved once per process.
 */
#include "core/flame/FlameCalendar.h"

#include "ChildProcess.h"
#include "core/base/HostTimeZone.h"
#include "core/flame/FlameCollection.h"
#include "FixtureTree.h"
#include "FlameFixtures.h"
#include "ScopedEnv.h"

#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <vector>

namespace caldrix {
namespace {

Date utc(double unixSeconds) {
    return Date::fromUnix(unixSeconds);
}

// 2024-03-24T23:00:00Z, Monday 25 March 00:00 in Prague (CET).
constexpr double pragueMarchMonday = 1711321200;

TEST(FlameCalendar, DaysStartAtTheFirstMomentOfTheLocalDay) {
    struct Case {
        const char *zone;
        double at;
        double start;
    };
    // The Prague instant is 01:00 local time, an hour before the clocks go forward, so its day
    // still began at 23:00 UTC the evening before. The Tokyo one is midnight itself and maps to
    // itself. An unknown zone counts in GMT.
    const Case cases[] = {
        // Midnight was skipped: the day begins at 01:00 local, 03:00 UTC.
        {"America/Sao_Paulo", 1541347200 /* 2018-11-04T16:00Z */, 1541300400 /* 03:00Z */},
        {"Europe/Prague", 1711843200 /* 2024-03-31T00:00Z */, 1711839600 /* 2024-03-30T23:00Z */},
        {"Asia/Tokyo", 1704898800 /* 2024-01-10T15:00Z, Tokyo midnight */, 1704898800},
        {"Bogus/Zone", 1704931199 /* 2024-01-10T23:59:59Z */, 1704844800 /* 2024-01-10T00:00Z */},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(FlameCalendar(c.zone).startOfDay(utc(c.at)), utc(c.start));
    }
    EXPECT_EQ(FlameCalendar("Bogus/Zone").zoneID(), "GMT");
    EXPECT_EQ(FlameCalendar("").zoneID(), "GMT");
    EXPECT_EQ(FlameCalendar("Europe/Prague").zoneID(), "Europe/Prague");
    // A date that is not a number belongs to no day, so the result is empty and callers have to
    // check it.
    EXPECT_FALSE(FlameCalendar("GMT").startOfDay(Date{std::numeric_limits<double>::quiet_NaN()}));
}

TEST(FlameCalendar, WeeksRunFromMondayAndFollowDaylightSaving) {
    struct Case {
        const char *name;
        double at;
        double start;
        double length;
    };
    // A plain week has 7 × 86,400 = 604,800 s. Clocks going forward take 3,600 s away, which
    // leaves 601,200; going back adds them, which makes 608,400. The moment one second before
    // Monday belongs to the week before, so a week includes its start but not its end.
    const Case cases[] = {
        {"Sunday 2024-03-31, clocks forward", 1711886400 /* 12:00Z */, pragueMarchMonday, 601200},
        {"Monday 2024-03-25 at its first moment", pragueMarchMonday, pragueMarchMonday, 601200},
        {"Sunday 2024-03-24, the week before", pragueMarchMonday - 1, pragueMarchMonday - 604800, 604800},
        {"Sunday 2024-10-27, clocks back", 1730030400 /* 12:00Z */, 1729461600 /* 2024-10-20T22:00Z */, 608400},
    };
    FlameCalendar prague("Europe/Prague");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FlameCalendar::Interval> week = prague.week(utc(c.at));
        ASSERT_TRUE(week);
        EXPECT_EQ(week->start, utc(c.start));
        EXPECT_EQ(week->end - week->start, c.length);
    }
}

TEST(FlameCalendar, AddingDaysAndWeeksKeepsTheWallTime) {
    FlameCalendar prague("Europe/Prague");
    Date saturday = utc(1711753200); // 2024-03-30 00:00 CET
    // Adding 2 × 86,400 s would land at 01:00 on Monday, because Sunday lasts just 23 hours. The
    // calendar counts days and keeps midnight.
    EXPECT_EQ(prague.addingDays(saturday, 2), utc(1711922400)) << "Monday 00:00 CEST, 47 h later";
    EXPECT_EQ(prague.addingDays(utc(1711922400), -2), saturday);
    EXPECT_EQ(prague.addingWeeks(utc(pragueMarchMonday), 1), utc(pragueMarchMonday + 601200));
    EXPECT_EQ(FlameCalendar("GMT").addingDays(utc(0), -89), utc(-89 * 86400.0));
}

// An archive counts in its own zone, whatever the system's zone is now.
TEST(FlameCalendar, ArchiveKeepsItsZoneWhenTheSystemZoneChanges) {
    // The C library and ICU each keep a default zone of their own: TZ with tzset sets the first,
    // adoptDefault the second. Both are set to Prague, so neither could give Tokyo's midnight by
    // accident.
    ScopedEnv tz("TZ", "Europe/Prague");
    tzset();
    std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Prague"));

    FlameArchive archive;
    archive.timezone = "Asia/Tokyo";
    FlameCollection collection(archive);
    MonitorSnapshot snapshot = testing::machineAt(0);
    // In Prague it is 18:00 on the 10th at this moment, while Tokyo already has the 11th. The two
    // zones therefore give different days, and the expected date tells them apart.
    snapshot.date = utc(1704906000); // 2024-01-10T17:00Z, 02:00 on the 11th in Tokyo
    collection.observe(snapshot);
    ASSERT_EQ(collection.archive().days.size(), 1u);
    EXPECT_EQ(collection.archive().days[0].date, utc(1704898800)) << "Tokyo's midnight, not Prague's";

    // ICU takes ownership of the zone passed in, so the pointer has to be released; otherwise it
    // would be deleted twice.
    icu::TimeZone::adoptDefault(saved.release());
}

TEST(FlameCalendar, ZoneIdsAndPathsInTZ) {
    struct Case {
        const char *tz;
        const char *zone;
    };
    // A leading colon is dropped, and of a path the part after zoneinfo/ counts, without posix/ or
    // right/. The two other settings are /nowhere, so TZ alone can supply the answer.
    const Case cases[] = {
        {"America/New_York", "America/New_York"},
        {":Europe/Prague", "Europe/Prague"},
        {"/usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
        {":/usr/share/zoneinfo/right/Europe/Prague", "Europe/Prague"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveTimeZone({std::string(c.tz), "/nowhere", "/nowhere"}), c.zone) << c.tz;
}

// What the child process prints, in this order: three lines of text, then the C library's offset
// in seconds, positive to the east.
struct ZoneRun {
    std::string zone;
    std::string icuDefault;
    std::string second;
    long offsetEast = 0;
};

ZoneRun resolveInChild(const std::string &tzArgument, const std::string &localtime, const std::string &timezoneFile) {
    // A fresh process is needed for each case. The zone resolved first stays in place for the life
    // of a process, so a second case run in this one would see the first one's answer.
    CommandResult result = runCommand({ZONE_CHILD_PATH, tzArgument, localtime, timezoneFile});
    EXPECT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    ZoneRun run;
    std::getline(lines, run.zone);
    std::getline(lines, run.icuDefault);
    std::getline(lines, run.second);
    lines >> run.offsetEast;
    return run;
}

TEST(FlameCalendar, HostZoneIsResolvedOncePerProcessBeforeICU) {
    FixtureTree tree;
    // The expected zone is the part of the link's target after zoneinfo/, and it must be found in
    // a relative target as well as in an absolute one.
    tree.makeLink("new-york", "../usr/share/zoneinfo/America/New_York");
    tree.makeLink("prague-link", "/usr/share/zoneinfo/Europe/Prague");
    // A copied zone file doesn't tell the zone's name. The timezone file can supply it; without
    // that file the C library's offset remains.
    tree.write("plain-localtime", "TZif2 copied zone data");
    tree.write("timezone", "Asia/Tokyo\n");
    const std::string newYork = tree.path("new-york").string();
    const std::string plain = tree.path("plain-localtime").string();
    const std::string noFile = tree.path("missing").string();
    struct Case {
        const char *name;
        std::string tz;
        std::string localtime;
        std::string timezoneFile;
        std::string zone; // empty: the C library's offset
    };
    // Cases with TZ set also get the New York link, so they show that TZ wins over localtime. A
    // POSIX rule counts its offset westwards: XST-5 is five hours east of Greenwich and becomes
    // GMT+05:00, while GMT+5 becomes GMT-05:00.
    const Case cases[] = {
        {"TZ names a zone", "--tz=Europe/Prague", newYork, noFile, "Europe/Prague"},
        {"TZ is a POSIX rule", "--tz=XST-5", newYork, noFile, "GMT+05:00"},
        {"TZ GMT+5 is five hours west", "--tz=GMT+5", newYork, noFile, "GMT-05:00"},
        {"TZ is empty", "--tz=", newYork, noFile, "GMT"},
        {"TZ is a link", "--tz=:" + tree.path("prague-link").string(), newYork, noFile, "Europe/Prague"},
        {"TZ unset, localtime a relative link", "--no-tz", newYork, noFile, "America/New_York"},
        {"TZ unset, localtime a plain file", "--no-tz", plain, noFile, ""},
        {"TZ unset, plain file and /etc/timezone", "--no-tz", plain, tree.path("timezone").string(), "Asia/Tokyo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZoneRun run = resolveInChild(c.tz, c.localtime, c.timezoneFile);
        std::string expected = c.zone;
        // The expected name comes from the offset the child reported, because the test can't know
        // the zone of the machine it runs on. An offset of 19,800 s is 330 minutes and gives
        // GMT+05:30; -12,600 s gives GMT-03:30. The sign is handled apart from the digits, as
        // dividing a negative number would put a minus in both parts. An offset of zero is plain
        // GMT.
        if (expected.empty()) {
            long minutes = std::labs(run.offsetEast) / 60;
            std::ostringstream text;
            text << "GMT" << (run.offsetEast < 0 ? "-" : "+") << (minutes / 60 < 10 ? "0" : "") << minutes / 60 << ":"
                 << (minutes % 60 < 10 ? "0" : "") << minutes % 60;
            expected = minutes == 0 ? "GMT" : text.str();
        }
        EXPECT_EQ(run.zone, expected);
        EXPECT_EQ(run.icuDefault, expected) << "made ICU's default zone";
        EXPECT_EQ(run.second, expected) << "resolved once";
    }
}

} // namespace
} // namespace caldrix
