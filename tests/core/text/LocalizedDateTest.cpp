/*
 * Checks that formatDate turns one instant into the exact text a locale and a time zone ask for,
 * either from a pair of date and time styles or from a field skeleton, and that it gives an empty
 * string when there is nothing to show. A table of styles runs through one parameterised test;
 * separate tests take skeletons, non-finite dates and calls without a zone. The last tests set the
 * interface locale and compare Date::localized with formatDate under an explicit locale. ICU's
 * default zone and the interface locale are process-wide, so the tests that change them put them
 * back.
 */
#include "core/text/DateFormatting.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unicode/timezone.h>

namespace caldrix {
namespace {

// 2026-01-05 14:30:00 UTC, a Monday; 15:30 in Prague (winter time, UTC+1).
const Date afternoon = Date::fromUnix(1767623400);

// One row of the table. The expected text is compared byte for byte, so an ordinary space where
// ICU writes U+202F fails the row.
struct FormCase {
    DateStyle date;
    TimeStyle time;
    const char *locale;
    const char *zone;
    const char *expected;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to name the failing row;
// without it the row would be printed as raw bytes. The styles appear as their enumerator numbers.
std::ostream &operator<<(std::ostream &out, const FormCase &form) {
    return out << form.locale << " " << form.zone << " " << static_cast<int>(form.date) << "/"
               << static_cast<int>(form.time) << " -> \"" << form.expected << "\"";
}

class LocalizedDateForms : public testing::TestWithParam<FormCase> {};

// The instant stays the same for every row, so a difference between two rows comes from the
// styles, the locale or the zone alone: 14:30 UTC gives "15:30" for cs_CZ in Prague and "14:30" in
// UTC.
TEST_P(LocalizedDateForms, FollowLocaleStylesAndZone) {
    const FormCase &form = GetParam();
    EXPECT_EQ(formatDate(afternoon, form.date, form.time, form.locale, std::string(form.zone)), form.expected);
}

// ICU 72 puts a narrow no-break space (U+202F) before the day period.
INSTANTIATE_TEST_SUITE_P(
    LocalizedDate, LocalizedDateForms,
    testing::Values(
        FormCase{DateStyle::abbreviated, TimeStyle::shortened, "en_US", "Europe/Prague", "Jan 5, 2026, 3:30\u202FPM"},
        FormCase{DateStyle::abbreviated, TimeStyle::shortened, "cs_CZ", "Europe/Prague", "5. 1. 2026 15:30"},
        FormCase{DateStyle::long_, TimeStyle::omitted, "en_US", "Europe/Prague", "January 5, 2026"},
        FormCase{DateStyle::long_, TimeStyle::omitted, "cs_CZ", "Europe/Prague", "5. ledna 2026"},
        FormCase{DateStyle::omitted, TimeStyle::shortened, "en_US", "Europe/Prague", "3:30\u202FPM"},
        FormCase{DateStyle::omitted, TimeStyle::shortened, "cs_CZ", "Europe/Prague", "15:30"},
        FormCase{DateStyle::omitted, TimeStyle::omitted, "en_US", "Europe/Prague", ""},
        FormCase{DateStyle::omitted, TimeStyle::omitted, "cs_CZ", "Europe/Prague", ""},
        // The zone moves the hour, not the locale's form.
        FormCase{DateStyle::abbreviated, TimeStyle::shortened, "en_US", "UTC", "Jan 5, 2026, 2:30\u202FPM"},
        FormCase{DateStyle::abbreviated, TimeStyle::shortened, "cs_CZ", "UTC", "5. 1. 2026 14:30"},
        FormCase{DateStyle::omitted, TimeStyle::shortened, "en_US", "UTC", "2:30\u202FPM"},
        // The remaining styles, so that no two of them share a form by mistake.
        FormCase{DateStyle::numeric, TimeStyle::omitted, "en_US", "Europe/Prague", "1/5/2026"},
        FormCase{DateStyle::numeric, TimeStyle::omitted, "cs_CZ", "Europe/Prague", "5. 1. 2026"},
        FormCase{DateStyle::complete, TimeStyle::omitted, "en_US", "Europe/Prague", "Monday, January 5, 2026"},
        FormCase{DateStyle::complete, TimeStyle::omitted, "cs_CZ", "Europe/Prague", "pondělí 5. ledna 2026"},
        FormCase{DateStyle::omitted, TimeStyle::standard, "en_US", "Europe/Prague", "3:30:00\u202FPM"},
        FormCase{DateStyle::omitted, TimeStyle::standard, "cs_CZ", "Europe/Prague", "15:30:00"},
        FormCase{DateStyle::omitted, TimeStyle::complete, "en_US", "Europe/Prague", "3:30:00\u202FPM GMT+1"},
        FormCase{DateStyle::omitted, TimeStyle::complete, "cs_CZ", "Europe/Prague", "15:30:00 SEČ"},
        FormCase{DateStyle::omitted, TimeStyle::complete, "en_US", "UTC", "2:30:00\u202FPM UTC"}));

// Month and day alone; the zone decides the day near midnight.
TEST(LocalizedDate, SkeletonGivesOnlyItsFieldsInTheLocalesForm) {
    const Date newYear = Date::fromUnix(1704067200); // 2024-01-01 00:00 UTC
    EXPECT_EQ(formatDate(newYear, "MMMd", "en_US", std::string("UTC")), "Jan 1");
    EXPECT_EQ(formatDate(newYear, "MMMd", "cs_CZ", std::string("UTC")), "1. 1.");
    // New York is five hours behind UTC in January, so midnight on 1 January is still 19:00 on 31
    // December there.
    EXPECT_EQ(formatDate(newYear, "MMMd", "en_US", std::string("America/New_York")), "Dec 31");
    // A skeleton without fields gives no text, not some default form of the locale.
    EXPECT_EQ(formatDate(newYear, "", "en_US", std::string("UTC")), "");
    Date never{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(formatDate(never, "MMMd", "en_US", std::string("UTC")), "");
}

// NaN and infinity name no moment, so the result is empty even though both styles ask for output.
TEST(LocalizedDate, NonFiniteDateGivesNothing) {
    Date never{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(formatDate(never, DateStyle::long_, TimeStyle::shortened, "en_US", std::string("UTC")), "");
    Date endless{std::numeric_limits<double>::infinity()};
    EXPECT_EQ(formatDate(endless, DateStyle::long_, TimeStyle::shortened, "cs_CZ", std::string("UTC")), "");
}

// Formatters are kept between calls; without a zone each call still takes
// the default zone as it is at that moment.
TEST(LocalizedDate, WithoutAZoneEachCallTakesTheDefaultZoneOfTheMoment) {
    // createDefault returns a copy the caller owns. It has to be taken before the first
    // adoptDefault below, which replaces the process-wide zone.
    std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    auto inZone = [](const char *id) {
        // adoptDefault takes ownership of the new zone, so nothing is deleted here.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
        return formatDate(afternoon, DateStyle::omitted, TimeStyle::shortened, "cs_CZ");
    };
    // The three calls run from left to right. Going back to Prague shows that neither a formatter
    // kept from the first call nor one from the second is reused with a stale zone.
    std::string prague = inZone("Europe/Prague"), utc = inZone("UTC"), again = inZone("Europe/Prague");
    // setDefault copies its argument, so saved still owns its zone. Restoring comes before the
    // checks, which only read the stored strings.
    icu::TimeZone::setDefault(*saved);
    EXPECT_EQ(prague, "15:30");
    EXPECT_EQ(utc, "14:30");
    EXPECT_EQ(again, "15:30");
    // A given zone is part of what is kept: two zones, two formatters.
    EXPECT_EQ(formatDate(afternoon, DateStyle::omitted, TimeStyle::shortened, "cs_CZ", std::string("UTC")), "14:30");
    // Tokyo is nine hours ahead of UTC: 14:30 becomes 23:30.
    EXPECT_EQ(formatDate(afternoon, DateStyle::omitted, TimeStyle::shortened, "cs_CZ", std::string("Asia/Tokyo")),
              "23:30");
}

// Restores the process-wide locale other tests rely on.
class LocalizedDateInterface : public testing::Test {
protected:
    // Runs even when an ASSERT ends the test body early, so cs_CZ does not leak into later tests
    // of the same process.
    void TearDown() override { setInterfaceLocale("en_US"); }
};

TEST_F(LocalizedDateInterface, LocalizedFollowsTheLocaleAtTheMomentOfTheCall) {
    // The default zone is the machine's, so compare with explicit-locale forms in that zone.
    const std::string english = formatDate(afternoon, DateStyle::abbreviated, TimeStyle::shortened, "en_US");
    const std::string czech = formatDate(afternoon, DateStyle::abbreviated, TimeStyle::shortened, "cs_CZ");
    // If both locales gave the same text, the comparisons below would pass whichever locale was in
    // use, so the test stops here.
    ASSERT_NE(english, czech);

    setInterfaceLocale("en_US");
    EXPECT_EQ(afternoon.localized(DateStyle::abbreviated, TimeStyle::shortened), english);
    setInterfaceLocale("cs_CZ");
    EXPECT_EQ(interfaceLocale(), "cs_CZ");
    EXPECT_EQ(afternoon.localized(DateStyle::abbreviated, TimeStyle::shortened), czech);
    // Switching back catches a form that was kept from the Czech call.
    setInterfaceLocale("en_US");
    EXPECT_EQ(afternoon.localized(DateStyle::abbreviated, TimeStyle::shortened), english);
}

// The expected long form comes from formatDate itself, so this checks that the styles and the
// locale are passed on; the wording is pinned by the table above.
TEST_F(LocalizedDateInterface, LocalizedOmitsWhatItIsToldTo) {
    setInterfaceLocale("cs_CZ");
    EXPECT_EQ(afternoon.localized(DateStyle::omitted, TimeStyle::omitted), "");
    EXPECT_EQ(afternoon.localized(DateStyle::long_, TimeStyle::omitted),
              formatDate(afternoon, DateStyle::long_, TimeStyle::omitted, "cs_CZ"));
}

} // namespace
} // namespace caldrix
