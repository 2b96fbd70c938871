#include "base/LocaleNumbers.h"
#include "base/UnicodeText.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

TEST(UnicodeText, LowerCaseUsesTheFullMapping) {
    EXPECT_EQ(unicode::lowercased("Claude"), "claude");
    EXPECT_EQ(unicode::lowercased("ÉCOLE"), "école");
    EXPECT_EQ(unicode::lowercased("ẞ"), "ß");
    EXPECT_EQ(unicode::lowercased("İ"), "i\xCC\x87") << "root locale: dotted I keeps its dot";
}

TEST(UnicodeText, ScalarOrderComparesComposedForms) {
    const std::string composed = "\xC3\xA9";   // é
    const std::string decomposed = "e\xCC\x81"; // e + combining acute
    EXPECT_EQ(unicode::normalized(decomposed), composed);
    // Decomposed é would sort before "f" by bytes; composed it sorts after.
    EXPECT_TRUE(unicode::scalarLess("f", decomposed));
    EXPECT_TRUE(unicode::scalarLess("Z", "a")) << "upper case first";
    EXPECT_FALSE(unicode::scalarLess("a", "a"));
    // Canonically equal texts still order strictly, by their bytes.
    EXPECT_NE(unicode::scalarLess(composed, decomposed), unicode::scalarLess(decomposed, composed));
}

class UnicodeTextLocale : public ::testing::Test {
protected:
    void TearDown() override {
        localeNumbers::setLocaleOverride(std::nullopt);
        for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LANG"})
            unsetenv(variable);
    }
};

TEST_F(UnicodeTextLocale, LocaleComesFromTheEnvironmentWithoutCodeset) {
    struct Case {
        const char *all, *numeric, *lang, *expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "en_US"},
        {"", "", "", "en_US"},
        {"C", "de_DE.UTF-8", nullptr, "en_US"},
        {nullptr, "POSIX", "cs_CZ.UTF-8", "en_US"},
        {nullptr, "de_DE.UTF-8@euro", "cs_CZ.UTF-8", "de_DE"},
        {nullptr, nullptr, "cs_CZ.UTF-8", "cs_CZ"},
        {"fr_FR", "de_DE", "cs_CZ", "fr_FR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        const char *values[] = {c.all, c.numeric, c.lang};
        const char *names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
        for (int index = 0; index < 3; ++index) {
            if (values[index] == nullptr)
                unsetenv(names[index]);
            else
                setenv(names[index], values[index], 1);
        }
        EXPECT_EQ(localeNumbers::currentLocale(), c.expected);
    }
    localeNumbers::setLocaleOverride("cs_CZ");
    EXPECT_EQ(localeNumbers::currentLocale(), "cs_CZ");
}

TEST_F(UnicodeTextLocale, DecimalsFollowTheLocaleAndRoundHalfEven) {
    localeNumbers::setLocaleOverride("en_US");
    EXPECT_EQ(localeNumbers::decimal(1234.5, 1), "1,234.5");
    EXPECT_EQ(localeNumbers::decimal(0.25, 1), "0.2");
    EXPECT_EQ(localeNumbers::decimal(0.35, 1), "0.4");
    EXPECT_EQ(localeNumbers::decimal(2.5, 0), "2");
    localeNumbers::setLocaleOverride("de_DE");
    EXPECT_EQ(localeNumbers::decimal(1234.5, 1), "1.234,5");
    localeNumbers::setLocaleOverride("cs_CZ");
    EXPECT_EQ(localeNumbers::decimal(8, 1), "8,0");
}

} // namespace
} // namespace caldrix
