// The wordings of the Hall of Flame: byte totals, badge progress and record
// values, in English as the views compose them before the lookup.

#include "app/flame/HallFigures.h"

#include "app/flame/HallTab.h"
#include "app/flame/views/BadgeDetail.h"
#include "app/flame/views/HallOfFlameView.h"
#include "core/base/LocaleNumbers.h"
#include "core/flame/FlameArchive.h"
#include "core/flame/FlameBadge.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace caldrix {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The no-break space that stands between a number and its unit. An ordinary space looks the same
// in a failure message but does not compare equal.
const std::string nbsp = "\u00A0";

// English numbers unless a case says otherwise.
class EnglishNumbers : public ::testing::Test {
protected:
    void SetUp() override { localeNumbers::setLocaleOverride("en_US"); }
    // Lifts the override again, so that the language of one test does not reach those that run
    // after it.
    void TearDown() override { localeNumbers::setLocaleOverride(std::nullopt); }
};

using DisplayFileSizeHelper = EnglishNumbers;

TEST_F(DisplayFileSizeHelper, NothingReadsInGigabytesAndOutOfRangeCountsAreChecked) {
    struct Case {
        const char *name;
        double bytes;
        std::string expected;
    };
    // The upper cases meet one ceiling: the largest signed 64-bit count, 9223372036854775807, is
    // 9.22 EB in decimal units. The unsigned maximum, about 18.4 EB, reads the same as infinity.
    // At the other end, whatever is below one byte or not a number reads as zero, and zero is
    // worded in GB.
    const Case cases[] = {
        {"zero", 0, "0" + nbsp + "GB"},
        {"below one byte", 0.5, "0" + nbsp + "GB"},
        {"negative", -1, "0" + nbsp + "GB"},
        {"not a number", nan, "0" + nbsp + "GB"},
        {"one byte", 1, "1" + nbsp + "byte"},
        {"unsigned maximum", 18446744073709551615.0, "9.22" + nbsp + "EB"},
        {"beyond every count", 1e30, "9.22" + nbsp + "EB"},
        {"infinite", std::numeric_limits<double>::infinity(), "9.22" + nbsp + "EB"},
        {"decimal units", 1'500'000'000, "1.5" + nbsp + "GB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hallBytes(c.bytes), c.expected);
    }
    // Integer arguments keep to the same ceiling and the same zero as doubles.
    EXPECT_EQ(hallBytes(std::numeric_limits<std::uint64_t>::max()), "9.22" + nbsp + "EB");
    EXPECT_EQ(hallBytes(std::uint64_t{0}), "0" + nbsp + "GB");
}

// --- Badge progress -----------------------------------------------------------

const FlameBadge &badge(const std::string &id) {
    // The reference points into the list that all() returns. An unknown id throws, so a mistyped
    // case fails with the id in its message.
    for (const FlameBadge &each : FlameBadge::all())
        if (each.id == id)
            return each;
    throw std::runtime_error("no badge " + id);
}

struct ProgressCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores only.
    const char *name;
    const char *badge;
    std::optional<double> metric; // absent: the archive lacks the key
    std::string expected;
};

const ProgressCase kProgressCases[] = {
    {"SecondsBelowTarget", "first-light", 12, "12 / 60 seconds"},
    {"SecondsClampedToTarget", "first-light", 75, "60 / 60 seconds"},
    {"SecondsCutTowardZero", "first-light", 59.9, "59 / 60 seconds"},
    {"QuietInMinutes", "quiet", 240, "4 / 10 minutes"},
    {"QuietMinutesCutTowardZero", "quiet", 599, "9 / 10 minutes"},
    {"ZenInMinutes", "zen", 3600, "60 / 60 minutes"},
    {"CountBelowTarget", "ghost-patrol", 2, "2 / 5"},
    {"CountAbsent", "ghost-patrol", std::nullopt, "0 / 5"},
    {"CountNotANumber", "ghost-patrol", nan, "0 / 5"},
    {"CountNegative", "ghost-patrol", -3, "0 / 5"},
    {"BytesInDecimalUnits", "light-pack", 350'000'000, "350\u00A0MB / 1\u00A0GB moved"},
    {"BytesAbsentReadGigabytes", "light-pack", std::nullopt, "0\u00A0GB / 1\u00A0GB moved"},
    {"BytesAboveTargetClamped", "light-pack", 4e9, "1\u00A0GB / 1\u00A0GB moved"},
    {"LargeBytesTarget", "big-move", 2'400'000'000, "2.4\u00A0GB / 25\u00A0GB moved"},
};

class BadgeProgressText : public EnglishNumbers, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(BadgeProgressText, Words) {
    FlameArchive archive;
    const ProgressCase &c = GetParam();
    // An absent metric leaves its key out of the archive; storing 0 instead would test a different
    // case.
    if (c.metric)
        archive.metrics[badge(c.badge).metric] = *c.metric;
    EXPECT_EQ(BadgeDetail::progressText(badge(c.badge), archive), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Hall, BadgeProgressText, ::testing::ValuesIn(kProgressCases),
                         [](const ::testing::TestParamInfo<ProgressCase> &info) { return info.param.name; });

using BadgeProgressTextEdges = EnglishNumbers;

// A target at or below zero reads the target on both sides.
TEST_F(BadgeProgressTextEdges, TargetAtOrBelowZeroReadsTheTarget) {
    // A copy, so that changing the target leaves the catalogue's badge as it is for other tests.
    FlameBadge odd = badge("ghost-patrol");
    FlameArchive archive;
    archive.metrics[odd.metric] = 3;
    odd.target = 0;
    EXPECT_EQ(BadgeDetail::progressText(odd, archive), "0 / 0");
    // The metric of 3 is held down to the target even when that is negative, so both sides read
    // -5.
    odd.target = -5;
    EXPECT_EQ(BadgeDetail::progressText(odd, archive), "-5 / -5");
}

// --- Record values ------------------------------------------------------------

struct RecordCase {
    const char *name;
    const char *id;
    double value;
    std::string expected;
};

// Hours do not roll over into days, and left-over seconds are dropped: 93,784 s is 26 hours
// (93,600 s) and 184 s, which gives 3 minutes. An id without a wording of its own takes the
// duration form, so 3660 reads "1h 1m".
const RecordCase kRecordCases[] = {
    {"AppBelowTenOneDecimal", "app", 7.25, "7.2%"}, // printf rounds the exact half to even
    {"AppFromTenNoDecimal", "app", 64.4, "64%"},
    {"FanRounded", "fan", 543.6, "544\u00A0RPM"},
    {"CleanupZero", "cleanup", 0, "0\u00A0GB"},
    {"CleanupNegative", "cleanup", -1, "0\u00A0GB"},
    {"CleanupDecimalUnits", "cleanup", 1'500'000'000, "1.5\u00A0GB"},
    {"LeftoverMinutesOnly", "leftover", 600, "0h 10m"},
    {"LeftoverJustUnderAnHour", "leftover", 3599, "0h 59m"},
    {"LeftoverADay", "leftover", 86'400, "24h 0m"},
    {"LeftoverHoursAndMinutes", "leftover", 93'784, "26h 3m"},
    {"LeftoverNotANumber", "leftover", nan, "\u2014"},
    {"UnknownIdReadsAsDuration", "something-else", 3660, "1h 1m"},
};

class HallRecordValue : public EnglishNumbers, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(HallRecordValue, Words) {
    // The id picks the wording and the value fills it; the label and the date are there only to
    // complete the record.
    FlameRecord record{GetParam().id, "label", GetParam().value, Date{0}};
    EXPECT_EQ(HallOfFlameView::recordValue(record), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Hall, HallRecordValue, ::testing::ValuesIn(kRecordCases),
                         [](const ::testing::TestParamInfo<RecordCase> &info) { return info.param.name; });

TEST_F(DisplayFileSizeHelper, CzechSeparators) {
    // Replaces the English override from SetUp for this test; TearDown clears either one.
    localeNumbers::setLocaleOverride("cs_CZ");
    EXPECT_EQ(hallBytes(2'400'000'000.0), "2,4" + nbsp + "GB");
}

// The tabs come back from their titles, and only from those.
TEST(HallTabs, TitlesNameTheirTabs) {
    for (HallTab tab : allHallTabs)
        EXPECT_EQ(hallTab(rawValue(tab)), tab) << rawValue(tab);
    EXPECT_EQ(rawValue(HallTab::week), "Weekly Roast");
    // Near misses in letter case or with a trailing space must not match: the lookup takes the
    // exact title.
    for (const char *other : {"", "collection", "Weekly roast", "Records "})
        EXPECT_EQ(hallTab(other), std::nullopt) << other;
}

} // namespace
} // namespace caldrix
