/*
 * Checks the texts shown for CPU load, RPM, memory, file sizes and elapsed time, and the numbers
 * that rows are sorted by. Most figures have a table of cases that one parameterised body formats
 * and compares. The number locale is an override shared by the whole process, so tests that depend
 * on it set it first, then format, and leave clearing it to DisplayLocaleTest. The last two tests
 * sweep long ranges to hold shownCPU and shownMemory to the same rounding as cpu and memory;
 * changing one side of a pair means changing the other.
 */
#include "core/monitor/Display.h"

#include "core/base/LocaleNumbers.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace monitor_display {
namespace {

// Not a number and the infinities stand for readings that exist but cannot be shown; the
// formatters must treat them like absent ones.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The text for a missing or unusable figure. This and the next constant must stay above the
// tables, which copy them while the file's globals are initialised in order.
const std::string dash = "—";
// The Czech grouping sign. Being a std::string, it also lets the table rows join literals with a
// plus.
const std::string nbsp = "\u00A0";

// Every case names its locale; the override is cleared after each test.
class DisplayLocaleTest : public ::testing::Test {
protected:
    // Runs even when an assertion has ended the test early, so a failing case cannot hand its
    // locale on to the next one.
    void TearDown() override { localeNumbers::setLocaleOverride(std::nullopt); }
};

// cpu -----------------------------------------------------------------------

struct CPUCase {
    // Used as the test's name, so only letters, digits and underscores are possible and duplicates
    // are rejected.
    const char *name;
    std::optional<double> value;
    std::string expected;
};

// The number of decimals is chosen from the value before rounding: 9.96 is below ten and prints as
// 10.0%, while 10.0 prints as 10%. Negative values are below ten too, so -12 keeps its decimal.
// Exact halves go to the even digit, which gives 7.2 for 7.25 and 64 for 64.5.
const CPUCase kCPUCases[] = {
    {"OneDecimalBelowTen", 7.46, "7.5%"},
    {"ExactHalfRoundsToEvenAsPrintf", 7.25, "7.2%"},
    {"WholeHalfRoundsToEvenAsPrintf", 64.5, "64%"},
    {"RoundsUpToTenWithDecimal", 9.96, "10.0%"},
    {"TenHasNoDecimal", 10.0, "10%"},
    {"LargeValueNoDecimal", 153.4, "153%"},
    {"Zero", 0.0, "0.0%"},
    {"NegativeSmallPrintsAsIs", -5.0, "-5.0%"},
    {"NegativeLargePrintsAsIs", -12.0, "-12.0%"},
    {"Absent", std::nullopt, dash},
    {"NaN", nan, dash},
    {"Infinity", inf, dash},
    {"NegativeInfinity", -inf, dash},
};

// Has no locale clean-up, because the percentage does not follow the number locale.
class DisplayCPU : public ::testing::TestWithParam<CPUCase> {};

TEST_P(DisplayCPU, Formats) {
    EXPECT_EQ(Display::cpu(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayCPU, ::testing::ValuesIn(kCPUCases),
                         [](const ::testing::TestParamInfo<CPUCase> &info) { return info.param.name; });

class DisplayCPULocale : public DisplayLocaleTest {};

TEST_F(DisplayCPULocale, KeepsFullStopUnderCommaCLocale) {
    // A C library locale with a decimal comma must not leak into the text.
    ASSERT_NE(std::setlocale(LC_ALL, "cs_CZ.UTF-8"), nullptr) << "cs_CZ.UTF-8 must be generated";
    // Both texts are made while the Czech C locale is in force, and the checks wait until it has
    // been reset.
    std::string small = Display::cpu(7.46);
    std::string large = Display::cpu(153.4);
    // The C locale belongs to the whole process and TearDown resets only the number override, so
    // it must be put back here, before a check can fail.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(small, "7.5%");
    EXPECT_EQ(large, "153%");
}

TEST_F(DisplayCPULocale, IgnoresNumberLocale) {
    // Czech numbers would use a decimal comma and group the thousands; neither may appear in a
    // percentage.
    localeNumbers::setLocaleOverride("cs_CZ");
    EXPECT_EQ(Display::cpu(7.46), "7.5%");
    EXPECT_EQ(Display::cpu(1234.0), "1234%");
}

// rpm -----------------------------------------------------------------------

struct RPMCase {
    const char *name;
    std::optional<double> value;
    // Stated in each row, so the results do not depend on the locale of the machine.
    const char *locale;
    std::string expected;
};

// Halves round away from zero, unlike the percentages: 1799.5 gives 1,800 and 2.5 gives 3. The
// sign is judged before rounding, so -0.4 shows a dash although it would round to zero, while
// negative zero counts as zero.
const RPMCase kRPMCases[] = {
    {"EnglishGrouping", 1799.5, "en_US", "1,800\u00A0RPM"},
    {"CzechGrouping", 1799.5, "cs_CZ", "1" + nbsp + "800\u00A0RPM"},
    {"Zero", 0.0, "en_US", "0\u00A0RPM"},
    {"NegativeZero", -0.0, "en_US", "0\u00A0RPM"},
    {"SmallFractionRoundsDown", 0.4, "en_US", "0\u00A0RPM"},
    {"HalfRoundsAwayFromZero", 0.5, "en_US", "1\u00A0RPM"},
    {"OneAndHalfRoundsUp", 1.5, "en_US", "2\u00A0RPM"},
    // Half-even would give 2 here.
    {"TwoAndHalfRoundsUp", 2.5, "en_US", "3\u00A0RPM"},
    {"BelowThousandNoGrouping", 999.0, "en_US", "999\u00A0RPM"},
    {"Negative", -1.0, "en_US", dash},
    {"SmallNegative", -0.4, "en_US", dash},
    {"Infinity", inf, "en_US", dash},
    {"NaN", nan, "en_US", dash},
    {"Absent", std::nullopt, "en_US", dash},
};

// Adds only the parameter interface. Deriving from TestWithParam as well would bring in a second
// Test base beside the one in DisplayLocaleTest.
class DisplayRPM : public DisplayLocaleTest, public ::testing::WithParamInterface<RPMCase> {};

TEST_P(DisplayRPM, Formats) {
    // Must come before the call below, which reads the override while it formats.
    localeNumbers::setLocaleOverride(GetParam().locale);
    EXPECT_EQ(Display::rpm(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayRPM, ::testing::ValuesIn(kRPMCases),
                         [](const ::testing::TestParamInfo<RPMCase> &info) { return info.param.name; });

class DisplayRPMLocale : public DisplayLocaleTest {};

// A formatter kept from the first call would fail at the second step, and one replaced only once
// would fail at the third, where the locale goes back.
TEST_F(DisplayRPMLocale, FollowsLaterLocaleChanges) {
    localeNumbers::setLocaleOverride("en_US");
    EXPECT_EQ(Display::rpm(2400.0), "2,400\u00A0RPM");
    localeNumbers::setLocaleOverride("cs_CZ");
    EXPECT_EQ(Display::rpm(2400.0), "2" + nbsp + "400\u00A0RPM");
    localeNumbers::setLocaleOverride("en_US");
    EXPECT_EQ(Display::rpm(2400.0), "2,400\u00A0RPM");
}

// memory --------------------------------------------------------------------

struct MemoryCase {
    const char *name;
    // Empty when the figure is unknown, which differs from zero: the one shows a dash, the other 0
    // bytes.
    std::optional<std::uint64_t> bytes;
    const char *locale;
    std::string expected;
};

// Memory is counted in powers of 1024 although the texts say KB, MB and GB.
constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = KiB * 1024;
constexpr std::uint64_t GiB = MiB * 1024;
constexpr std::uint64_t TiB = GiB * 1024;

// Decimals depend on the unit: none for KB, one for MB, two for GB, with trailing zeros dropped.
// So 13000000000 bytes are 12.107 GB and read 12.11. A figure that rounds up to 1024 moves to the
// next unit: one byte less than a MB reads 1 MB. Counts above the signed 64-bit maximum are
// clamped to it, which gives 8 EB instead of 16. Bytes are not grouped, but 1,000 KB is.
const MemoryCase kMemoryCases[] = {
    {"ZeroBytes", 0, "en_US", "0\u00A0bytes"},
    {"OneByte", 1, "en_US", "1\u00A0byte"},
    {"TwoBytes", 2, "en_US", "2\u00A0bytes"},
    {"LargestByteCountUngrouped", 1023, "en_US", "1023\u00A0bytes"},
    {"OneKB", KiB, "en_US", "1\u00A0KB"},
    {"KBHasNoDecimals", 1536, "en_US", "2\u00A0KB"},
    {"KBGrouped", 1000 * KiB, "en_US", "1,000\u00A0KB"},
    {"RoundsToNextUnitFromKB", MiB - 1, "en_US", "1\u00A0MB"},
    {"OneMB", MiB, "en_US", "1\u00A0MB"},
    {"MBOneDecimal", MiB + MiB / 2, "en_US", "1.5\u00A0MB"},
    {"MBTrailingZeroDropped", 2 * MiB + 10, "en_US", "2\u00A0MB"},
    {"RoundsToNextUnitFromMB", GiB - 1, "en_US", "1\u00A0GB"},
    {"GBTwoDecimals", 13000000000ULL, "en_US", "12.11\u00A0GB"},
    {"OneTB", TiB, "en_US", "1\u00A0TB"},
    {"OnePB", TiB * 1024, "en_US", "1\u00A0PB"},
    {"UnsignedMaximumClamped", std::numeric_limits<std::uint64_t>::max(), "en_US", "8\u00A0EB"},
    {"SignedMaximum", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), "en_US", "8\u00A0EB"},
    {"CzechDecimalComma", GiB + GiB / 2, "cs_CZ", "1,5\u00A0GB"},
    {"CzechMB", MiB + MiB / 2, "cs_CZ", "1,5\u00A0MB"},
    {"CzechBytesUngrouped", 1023, "cs_CZ", "1023\u00A0bytes"},
    {"Absent", std::nullopt, "en_US", dash},
};

class DisplayMemory : public DisplayLocaleTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(DisplayMemory, Formats) {
    // Needed for the English rows too, since the locale changes the decimal sign and the grouping.
    localeNumbers::setLocaleOverride(GetParam().locale);
    EXPECT_EQ(Display::memory(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayMemory, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase> &info) { return info.param.name; });

// One format per panel: a count under 1 KB reads in the unit of the figure
// beside it; other counts keep their own.
using DisplayMemoryBeside = DisplayLocaleTest;

TEST_F(DisplayMemoryBeside, SmallCountsTakeTheUnitBesideThem) {
    localeNumbers::setLocaleOverride("en_US");
    struct Case {
        // Used only in the failure trace, so it may contain spaces, unlike the names in the
        // tables.
        const char *name;
        std::optional<std::uint64_t> bytes;
        std::optional<std::uint64_t> beside;
        std::string expected;
    };
    // The small count is converted to the neighbour's unit and then rounded: 512 bytes are next to
    // nothing in GB and read 0 GB, while 1000 bytes are 0.98 KB and read 1 KB. A neighbour that is
    // absent or itself under 1 KB leaves the text in bytes, and an absent count stays a dash
    // whatever stands beside it.
    const Case cases[] = {
        {"zero beside gigabytes", 0, 16 * GiB, "0\u00A0GB"},
        {"bytes beside gigabytes", 512, 16 * GiB, "0\u00A0GB"},
        {"bytes beside kilobytes round", 1000, 2 * KiB, "1\u00A0KB"},
        {"zero beside bytes", 0, 500, "0\u00A0bytes"},
        {"zero beside nothing", 0, std::nullopt, "0\u00A0bytes"},
        {"megabytes keep their unit", 512 * MiB, 16 * GiB, "512\u00A0MB"},
        {"absent", std::nullopt, 16 * GiB, dash},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Display::memory(c.bytes, c.beside), c.expected);
    }
}

// fileSize ------------------------------------------------------------------

struct FileSizeCase {
    const char *name;
    // Not optional, unlike a memory figure, so there is no dash among the expected texts.
    std::uint64_t bytes;
    const char *locale;
    std::string expected;
};

// File sizes use powers of 1000, so 999 is the last count shown in bytes. Rounding can still lift
// a figure into the next unit: 999499 reads 999 KB, but 999999 would be 1000 KB and reads 1 MB.
// Halves go to even, so 2500 gives 2 KB. The clamp to the signed 64-bit maximum gives 9.22 EB
// here, where memory shows 8.
const FileSizeCase kFileSizeCases[] = {
    {"ZeroBytes", 0, "en_US", "0\u00A0bytes"},
    {"OneByte", 1, "en_US", "1\u00A0byte"},
    {"LargestByteCount", 999, "en_US", "999\u00A0bytes"},
    {"OneKB", 1000, "en_US", "1\u00A0KB"},
    {"KBHasNoDecimals", 4096, "en_US", "4\u00A0KB"},
    {"KBHalfRoundsToEven", 2500, "en_US", "2\u00A0KB"},
    {"RoundsToNextUnitFromKB", 999999, "en_US", "1\u00A0MB"},
    {"LargestKB", 999499, "en_US", "999\u00A0KB"},
    {"MBOneDecimal", 1234567, "en_US", "1.2\u00A0MB"},
    {"WholeMB", 350000000, "en_US", "350\u00A0MB"},
    {"GBOneDecimalAfterTrailingZero", 1500000000, "en_US", "1.5\u00A0GB"},
    {"GBTrailingZeroDropped", 2400000000ULL, "en_US", "2.4\u00A0GB"},
    {"GBRoundsToTwoDecimals", 12345678901ULL, "en_US", "12.35\u00A0GB"},
    {"MBTrailingZeroDropped", 630000000, "en_US", "630\u00A0MB"},
    {"RoundsToNextUnitFromMB", 999960000, "en_US", "1\u00A0GB"},
    {"GBTwoDecimals", 2910004096ULL, "en_US", "2.91\u00A0GB"},
    {"OneTB", 1000000000000ULL, "en_US", "1\u00A0TB"},
    {"PB", 1500000000000000ULL, "en_US", "1.5\u00A0PB"},
    {"UnsignedMaximumClamped", std::numeric_limits<std::uint64_t>::max(), "en_US", "9.22\u00A0EB"},
    {"SignedMaximum", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), "en_US", "9.22\u00A0EB"},
    {"CzechDecimalComma", 2910004096ULL, "cs_CZ", "2,91\u00A0GB"},
    {"CzechBytes", 999, "cs_CZ", "999\u00A0bytes"},
    {"CzechGBTrailingZeroDropped", 2400000000ULL, "cs_CZ", "2,4\u00A0GB"},
};

// Combines the locale clean-up with the parameter, as DisplayRPM does.
class DisplayFileSize : public DisplayLocaleTest, public ::testing::WithParamInterface<FileSizeCase> {};

TEST_P(DisplayFileSize, Formats) {
    localeNumbers::setLocaleOverride(GetParam().locale);
    EXPECT_EQ(Display::fileSize(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayFileSize, ::testing::ValuesIn(kFileSizeCases),
                         [](const ::testing::TestParamInfo<FileSizeCase> &info) { return info.param.name; });

// A size beside the disk's total reads in the total's unit when under 1 KB.
using DisplayFileSizeBeside = DisplayLocaleTest;

TEST_F(DisplayFileSizeBeside, SmallCountsTakeTheUnitBesideThem) {
    localeNumbers::setLocaleOverride("en_US");
    struct Case {
        const char *name;
        std::uint64_t bytes;
        // The disk's total, which lends its unit only to sizes under 1000 bytes.
        std::uint64_t beside;
        std::string expected;
    };
    // Here 999 bytes beside 2 TB read 0 TB, while 21 GB beside 500 GB keep their own figure. Under
    // a total that is itself in bytes, zero stays in bytes.
    const Case cases[] = {
        {"zero beside gigabytes", 0, 500'000'000'000ULL, "0\u00A0GB"},
        {"bytes beside terabytes", 999, 2'000'000'000'000ULL, "0\u00A0TB"},
        {"zero beside bytes", 0, 999, "0\u00A0bytes"},
        {"gigabytes keep their unit", 21'000'000'000ULL, 500'000'000'000ULL, "21\u00A0GB"},
        {"equal", 500'000'000'000ULL, 500'000'000'000ULL, "500\u00A0GB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Display::fileSize(c.bytes, c.beside), c.expected);
    }
}

// duration ------------------------------------------------------------------

struct DurationCase {
    const char *name;
    // Subtracted from the fixed present, so a negative value is a start in the future.
    double secondsAgo;
    std::string expected;
};

// Whole minutes are cut and not rounded: 7325 seconds are two hours and 125 seconds, which leaves
// 2 minutes and drops 5 seconds. Hours keep counting past a day, and a start in the future reads
// 0m instead of a negative time.
const DurationCase kDurationCases[] = {
    {"HoursAndMinutes", 7325, "2h 2m"},
    {"ExactHour", 3600, "1h 0m"},
    {"HourAndHalf", 90 * 60, "1h 30m"},
    {"FiftyHoursNoDays", 50 * 3600, "50h 0m"},
    {"UnderOneMinute", 59, "0m"},
    {"JustUnderHour", 3599, "59m"},
    {"FractionTruncated", 3599.99, "59m"},
    {"Zero", 0, "0m"},
    {"Future", -30, "0m"},
    {"FarFuture", -7200, "0m"},
};

class DisplayDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DisplayDuration, Formats) {
    // A fixed moment instead of the clock, so the difference is the same on every run.
    Date now{700000000};
    EXPECT_EQ(Display::duration(now - GetParam().secondsAgo, now), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayDuration, ::testing::ValuesIn(kDurationCases),
                         [](const ::testing::TestParamInfo<DurationCase> &info) { return info.param.name; });

// Comparisons with a NaN are false, so a plain test for a negative difference would let it through
// to the conversion into whole minutes.
TEST(DisplayDurationEdge, NotANumberIsNoTime) {
    Date now{700000000};
    EXPECT_EQ(Display::duration(Date{nan}, now), "0m");
    EXPECT_EQ(Display::duration(now, Date{nan}), "0m");
}

// shown figures ---------------------------------------------------------------

// The numbers rows sort by: equal exactly where the texts read the same
// figure, and in the texts' order, across a sweep of each figure's range.
using DisplayShownFigures = DisplayLocaleTest;

TEST_F(DisplayShownFigures, CPUFiguresAreEqualWhereTheyReadTheSame) {
    EXPECT_EQ(Display::shownCPU(0.04), Display::shownCPU(0.03));
    EXPECT_EQ(Display::shownCPU(0.04), 0.0);
    EXPECT_GT(Display::shownCPU(0.05), Display::shownCPU(0.04)) << "0.1% against 0.0%";
    EXPECT_EQ(Display::shownCPU(7.25), 7.2) << "rounds as the text does";
    // The one place where two different texts stand for the same figure; the sweep below has to
    // make an exception for it.
    EXPECT_EQ(Display::shownCPU(9.96), Display::shownCPU(10.4)) << "10.0% and 10% are one figure";
    for (std::optional<double> none : {std::optional<double>(), std::optional<double>(nan), std::optional<double>(inf)})
        EXPECT_EQ(Display::shownCPU(none), std::nullopt);
    // The sweep compares each value with the one before, so it needs a figure and a text for zero
    // to start from.
    std::optional<double> previous = Display::shownCPU(0.0);
    std::string previousText = Display::cpu(0.0);
    for (int step = 1; step <= 150000; ++step) {
        // Divided afresh from a whole number, since adding 0.001 repeatedly would pile up rounding
        // errors. The range runs from 0.001 to 150 percent.
        double percent = step / 1000.0;
        std::optional<double> shown = Display::shownCPU(percent);
        std::string text = Display::cpu(percent);
        // Tests for a value before dereferencing it, and stops at the first fault instead of
        // reporting thousands.
        ASSERT_TRUE(shown && *previous <= *shown) << percent;
        // At step 9999 the text is 10.0% and at step 10000 it is 10%: the texts differ but the
        // figure does not.
        bool sameText = text == previousText || (previousText == "10.0%" && text == "10%");
        // Checks both directions: equal figures need equal texts, and a new text needs a new
        // figure. Otherwise rows that look alike would be sorted by digits nobody sees.
        ASSERT_EQ(*shown == *previous, sameText) << percent << ": " << previousText << " then " << text;
        previous = shown;
        previousText = text;
    }
}

TEST_F(DisplayShownFigures, MemoryFiguresAreEqualWhereTheyReadTheSame) {
    localeNumbers::setLocaleOverride("en_US");
    // The shown figure is given in bytes, not in the unit of the text, so figures in different
    // units can be compared directly.
    EXPECT_EQ(Display::shownMemory(MiB + MiB / 2), 1.5 * MiB);
    EXPECT_EQ(Display::shownMemory(1310720), 1.2 * MiB) << "1.25 MB reads 1.2 MB: halves to even";
    // These are 300.02 and 300.04 MB, which one decimal cannot tell apart.
    EXPECT_EQ(Display::shownMemory(300 * MiB + 20000), Display::shownMemory(300 * MiB + 40000)) << "both 300 MB";
    // Under 1 KB the text shows the exact count, so nothing is rounded away.
    EXPECT_EQ(Display::shownMemory(1023), 1023.0);
    EXPECT_EQ(Display::shownMemory(std::nullopt), std::nullopt);
    // Every few bytes around each unit's start and its halves, and a spread
    // of counts up to 2 TB.
    std::vector<std::uint64_t> counts;
    // The step grows with the unit: 1 byte for KB, 513 bytes for MB. The first run starts a
    // twentieth below the unit, so it crosses the change from the smaller one, where rounding up
    // to the next unit is most likely to disagree.
    for (std::uint64_t unit : {KiB, MiB, GiB, TiB})
        for (std::uint64_t at : {unit - unit / 20, unit + unit / 8, 2 * unit, 300 * unit})
            for (std::uint64_t step = 0; step < 4000; ++step)
                counts.push_back(at + step * (unit / 2048 + 1));
    // A fixed seed gives the same counts on every run, so a failure can be repeated. The
    // multiplication is meant to overflow, which for unsigned numbers wraps around.
    std::uint64_t seed = 12345;
    for (int index = 0; index < 40000; ++index) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat quickly, so 23 of them are dropped. The 41 bits
        // left span exactly 2 TB in units of 1024.
        counts.push_back((seed >> 23) % (2 * TiB));
    }
    // The loop below compares neighbours only, so the counts must be in ascending order.
    // Duplicates do no harm, as they give equal figures and equal texts.
    std::sort(counts.begin(), counts.end());
    for (std::size_t index = 1; index < counts.size(); ++index) {
        std::uint64_t before = counts[index - 1], after = counts[index];
        std::optional<double> shownBefore = Display::shownMemory(before), shownAfter = Display::shownMemory(after);
        ASSERT_TRUE(shownBefore && shownAfter && *shownBefore <= *shownAfter) << before << " then " << after;
        // Comparing the texts themselves means that a change to the rounding in memory alone is
        // caught here; both counts and texts are printed to show where they part.
        ASSERT_EQ(*shownBefore == *shownAfter, Display::memory(before) == Display::memory(after))
            << before << " (" << Display::memory(before) << ") then " << after << " (" << Display::memory(after) << ")";
    }
}

} // namespace
} // namespace monitor_display
} // namespace caldrix
