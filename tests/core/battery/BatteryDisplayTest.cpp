/*
 * Checks the text BatteryDisplay produces for percentages, watts, times and scores, and which
 * locale shapes the numbers. A table of cases runs through one parameterized test, where show()
 * picks the formatter and the locale is forced by an override. A second group changes the override
 * between calls, and a third clears it and drives the choice through environment variables. Both
 * the override and the environment outlive a single test, so each fixture puts them back in
 * TearDown.
 */
#include "core/battery/BatteryDisplay.h"

#include "BatteryTestNumbers.h"
#include "core/base/LocaleNumbers.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace caldrix {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const std::string kDash = "\u2014";
// Stands in for a time that is missing or out of range; the other three formatters give kDash
// instead.
const std::string kEstimating = "Estimating\u2026";

enum class Text { percent, watts, time, score };

// Score is returned after the switch, so the function ends in a return whatever value text holds.
std::string show(Text text, std::optional<double> value) {
    switch (text) {
    case Text::percent:
        return BatteryDisplay::percent(value);
    case Text::watts:
        return BatteryDisplay::watts(value);
    case Text::time:
        return BatteryDisplay::time(value);
    case Text::score:
        break;
    }
    return BatteryDisplay::score(value);
}

struct DisplayCase {
    // Becomes part of the generated test name, so it must be unique in the table and made of
    // letters, digits or underscores.
    std::string name;
    Text text;
    std::optional<double> value;
    std::string locale;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const DisplayCase &c, std::ostream *out) {
    *out << c.name;
}

// Percent, watts and score round halves to even, so 2.5 gives 2% and 3.5 gives 4%, while time
// rounds halves away from zero, so 2.5 gives 3 min. Time is rounded before it is split into hours:
// 59.5 becomes 60 and shows as 1 hr 0 min. A positive time below one minute shows as 1 min, but
// zero, negative values and anything over 2880 count as no estimate. Watts drop the sign, and
// percentages are not clamped.
const DisplayCase kDisplayCases[] = {
    {"PercentRoundsDown", Text::percent, 80.4, "en_US", "80%"},
    {"PercentRoundsUp", Text::percent, 99.6, "en_US", "100%"},
    {"PercentHundred", Text::percent, 100.0, "en_US", "100%"},
    {"PercentHalfToEvenDown", Text::percent, 2.5, "en_US", "2%"},
    {"PercentHalfToEvenUp", Text::percent, 3.5, "en_US", "4%"},
    {"PercentNotClamped", Text::percent, 150.0, "en_US", "150%"},
    {"PercentNegativeKept", Text::percent, -3.0, "en_US", "-3%"},
    {"PercentGroupsDigits", Text::percent, 1234.0, "en_US", "1,234%"},
    {"PercentGroupsDigitsGerman", Text::percent, 1234.0, "de_DE", "1.234%"},
    {"PercentMissing", Text::percent, std::nullopt, "en_US", kDash},
    {"PercentNaN", Text::percent, kNaN, "en_US", kDash},
    {"PercentInfinity", Text::percent, kInf, "en_US", kDash},

    {"WattsNegative", Text::watts, -12.34, "en_US", "12.3\u00A0W"},
    {"WattsPositive", Text::watts, 8.0, "en_US", "8.0\u00A0W"},
    {"WattsNegativeWhole", Text::watts, -8.0, "en_US", "8.0\u00A0W"},
    {"WattsTinyNegativeHasNoSign", Text::watts, -0.04, "en_US", "0.0\u00A0W"},
    {"WattsHalfToEvenDown", Text::watts, 0.25, "en_US", "0.2\u00A0W"},
    {"WattsHalfToEvenUp", Text::watts, 0.75, "en_US", "0.8\u00A0W"},
    {"WattsGerman", Text::watts, 8.0, "de_DE", "8,0\u00A0W"},
    {"WattsCzech", Text::watts, -8.0, "cs_CZ", "8,0\u00A0W"},
    {"WattsMissing", Text::watts, std::nullopt, "en_US", kDash},
    {"WattsNaN", Text::watts, kNaN, "en_US", kDash},
    {"WattsNegativeInfinity", Text::watts, -kInf, "en_US", kDash},

    {"ScoreOneDigit", Text::score, 7.24, "en_US", "7.2"},
    {"ScoreHalfToEven", Text::score, 7.25, "en_US", "7.2"},
    {"ScoreWhole", Text::score, 3.0, "en_US", "3.0"},
    {"ScoreGerman", Text::score, 7.24, "de_DE", "7,2"},
    {"ScoreMissing", Text::score, std::nullopt, "en_US", kDash},
    {"ScoreNaN", Text::score, kNaN, "en_US", kDash},
    {"ScoreInfinity", Text::score, kInf, "en_US", kDash},

    {"TimeHoursAndMinutes", Text::time, 125.0, "en_US", "2\u00A0hr 5\u00A0min"},
    {"TimeBelowOneMinuteIsOne", Text::time, 0.4, "en_US", "1\u00A0min"},
    {"TimeRoundsDown", Text::time, 59.4, "en_US", "59\u00A0min"},
    {"TimeHalfAwayFromZero", Text::time, 2.5, "en_US", "3\u00A0min"},
    {"TimeHalfReachesAnHour", Text::time, 59.5, "en_US", "1\u00A0hr 0\u00A0min"},
    {"TimeOneHour", Text::time, 60.0, "en_US", "1\u00A0hr 0\u00A0min"},
    {"TimeMinutesNotPadded", Text::time, 61.0, "en_US", "1\u00A0hr 1\u00A0min"},
    {"TimeLongest", Text::time, 2880.0, "en_US", "48\u00A0hr 0\u00A0min"},
    {"TimeZero", Text::time, 0.0, "en_US", kEstimating},
    {"TimeNegative", Text::time, -5.0, "en_US", kEstimating},
    {"TimeBeyondLongest", Text::time, 2880.5, "en_US", kEstimating},
    {"TimeNaN", Text::time, kNaN, "en_US", kEstimating},
    {"TimeInfinity", Text::time, kInf, "en_US", kEstimating},
    {"TimeMissing", Text::time, std::nullopt, "en_US", kEstimating},
    // Plain digits whatever the locale, even where ICU would use other digits.
    {"TimeCzech", Text::time, 125.0, "cs_CZ", "2\u00A0hr 5\u00A0min"},
    {"TimeGerman", Text::time, 1439.0, "de_DE", "23\u00A0hr 59\u00A0min"},
    {"TimeArabic", Text::time, 125.0, "ar_EG", "2\u00A0hr 5\u00A0min"},
};

class BatteryDisplayText : public testing::TestWithParam<DisplayCase> {
protected:
    // The override stays set after a test ends, so leaving it would change the numbers in whatever
    // test runs next.
    void TearDown() override { localeNumbers::setLocaleOverride(std::nullopt); }
};

TEST_P(BatteryDisplayText, Formats) {
    const DisplayCase &c = GetParam();
    localeNumbers::setLocaleOverride(c.locale);
    EXPECT_EQ(show(c.text, c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(BatteryDisplay, BatteryDisplayText, testing::ValuesIn(kDisplayCases),
                         [](const testing::TestParamInfo<DisplayCase> &info) { return info.param.name; });

class BatteryDisplayLocale : public testing::Test {
protected:
    void TearDown() override { localeNumbers::setLocaleOverride(std::nullopt); }
};

// Each call must use the locale in force at that moment; a formatter kept from the first call
// would go on writing the German comma.
TEST_F(BatteryDisplayLocale, FollowsLaterChanges) {
    localeNumbers::setLocaleOverride("de_DE");
    EXPECT_EQ(BatteryDisplay::watts(8.0), "8,0\u00A0W");
    localeNumbers::setLocaleOverride("en_US");
    EXPECT_EQ(BatteryDisplay::watts(8.0), "8.0\u00A0W");
    localeNumbers::setLocaleOverride("cs_CZ");
    EXPECT_EQ(BatteryDisplay::score(7.24), "7,2");
}

// The locale taken from the environment when no override is set.
class BatteryDisplayEnvironment : public testing::Test {
protected:
    static constexpr const char *kVariables[] = {"LC_ALL", "LC_NUMERIC", "LANG"};

    void SetUp() override {
        // An override left in place would hide the environment variables these tests set.
        localeNumbers::setLocaleOverride(std::nullopt);
        for (int i = 0; i < 3; ++i) {
            const char *value = std::getenv(kVariables[i]);
            // Copied into a string because later setenv calls may invalidate the pointer from
            // getenv. An unset variable is kept as nullopt, distinct from one set to empty text.
            m_saved[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }

    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            set(kVariables[i], m_saved[i]);
        localeNumbers::setLocaleOverride(std::nullopt);
    }

    // An absent value removes the variable instead of setting it to empty text; the final 1 makes
    // setenv overwrite a value already there.
    static void set(const char *name, const std::optional<std::string> &value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    std::optional<std::string> m_saved[3];
};

// LC_ALL is consulted before LC_NUMERIC, and LC_NUMERIC before LANG. The search stops at the first
// one set, even if it is C or POSIX: LC_ALL=POSIX gives English 8.0 although LANG is German. An
// encoding or modifier after the name, as in de_DE.UTF-8@euro, does not get in the way.
TEST_F(BatteryDisplayEnvironment, FirstSetVariableWins) {
    struct Case {
        const char *name;
        std::optional<std::string> lcAll, lcNumeric, lang;
        const char *expected;
    };
    const Case cases[] = {
        {"LC_ALL German over English LANG", "de_DE.UTF-8", std::nullopt, "en_US.UTF-8", "8,0\u00A0W"},
        {"LC_ALL over LC_NUMERIC", "en_US.UTF-8", "de_DE.UTF-8", std::nullopt, "8.0\u00A0W"},
        {"LC_NUMERIC Czech over LANG", std::nullopt, "cs_CZ.UTF-8", "en_US.UTF-8", "8,0\u00A0W"},
        {"LANG with modifier", std::nullopt, std::nullopt, "de_DE.UTF-8@euro", "8,0\u00A0W"},
        {"LANG=C falls back to English", std::nullopt, std::nullopt, "C", "8.0\u00A0W"},
        {"LC_ALL=POSIX falls back to English", "POSIX", std::nullopt, "de_DE.UTF-8", "8.0\u00A0W"},
        {"nothing set falls back to English", std::nullopt, std::nullopt, std::nullopt, "8.0\u00A0W"},
    };
    // Every row sets or unsets all three variables, so nothing carries over from the row before or
    // from the machine running the test.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set("LC_ALL", c.lcAll);
        set("LC_NUMERIC", c.lcNumeric);
        set("LANG", c.lang);
        EXPECT_EQ(BatteryDisplay::watts(-8.0), c.expected);
    }
}

TEST_F(BatteryDisplayEnvironment, OverrideBeatsEnvironment) {
    set("LC_ALL", "de_DE.UTF-8");
    localeNumbers::setLocaleOverride("en_US");
    EXPECT_EQ(BatteryDisplay::score(7.24), "7.2");
    // Clearing the override brings LC_ALL back into effect, so the same score changes from 7.2 to
    // 7,2.
    localeNumbers::setLocaleOverride(std::nullopt);
    EXPECT_EQ(BatteryDisplay::score(7.24), "7,2");
}

} // namespace
} // namespace caldrix
