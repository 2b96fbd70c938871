/*
 * Checks text lower-casing, ordering, cluster counting and cutting, then the choice of locale and
 * the formatting of decimals. The text tests are plain calls on fixed strings, with many inputs
 * spelled as UTF-8 bytes so that composed and decomposed forms stay distinct. The locale tests
 * change process-wide state, three environment variables and an override, so they share a fixture
 * that clears both after each test.
 */
#include "core/base/UnicodeText.h"

#include "core/base/LocaleNumbers.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

TEST(UnicodeText, LowerCaseUsesTheFullMapping) {
    EXPECT_EQ(unicode::lowercased("Claude"), "claude");
    EXPECT_EQ(unicode::lowercased("ÉCOLE"), "école");
    EXPECT_EQ(unicode::lowercased("ẞ"), "ß");
    // One letter becomes two code points here, i and U+0307, so the result is longer than a
    // letter-by-letter mapping could make it.
    EXPECT_EQ(unicode::lowercased("İ"), "i\xCC\x87") << "root locale: dotted I keeps its dot";
}

TEST(UnicodeText, ScalarOrderComparesComposedForms) {
    const std::string composed = "\xC3\xA9";    // é
    const std::string decomposed = "e\xCC\x81"; // e + combining acute
    EXPECT_EQ(unicode::normalized(decomposed), composed);
    // Decomposed é would sort before "f" by bytes; composed it sorts after.
    EXPECT_TRUE(unicode::scalarLess("f", decomposed));
    EXPECT_TRUE(unicode::scalarLess("Z", "a")) << "upper case first";
    // A text must not sort before itself, or the function could not serve as a strict ordering for
    // sorting.
    EXPECT_FALSE(unicode::scalarLess("a", "a"));
    // Canonically equal texts still order strictly, by their bytes.
    EXPECT_NE(unicode::scalarLess(composed, decomposed), unicode::scalarLess(decomposed, composed));
}

// Mostly ASCII names take a shortcut; every pair must still order as their
// composed forms do, whatever mark follows the first difference.
TEST(UnicodeText, ScalarOrderShortcutAgreesWithComposedOrder) {
    // "ae" plus U+0301 against "af" is the telling pair: e is less than f at the first difference,
    // yet the composed é sorts after f. The Hangul entries cover letters that compose with each
    // other, U+1100 and U+1161 into U+AC00. The last literal is split because a hex escape takes
    // in all hex digits that follow, so the b would join it.
    const std::string texts[] = {"",
                                 "a",
                                 "af",
                                 "ae\xCC\x81",
                                 "a\xC3\xA9",
                                 "ae",
                                 "aeb",
                                 "ae\xCC\x81z",
                                 "Node",
                                 "node",
                                 "node\xCC\x81",
                                 "nod\xC3\xA9",
                                 "x\xE1\x84\x80",
                                 "x\xE1\x85\xA1",
                                 "\xEA\xB0\x80",
                                 "\xE1\x84\x80\xE1\x85\xA1",
                                 "a\xFF",
                                 "a\xFF"
                                 "b"};
    // The slow rule to compare with: order by the bytes of the composed forms, and by the original
    // bytes when those are equal.
    auto reference = [](const std::string &left, const std::string &right) {
        std::string a = unicode::normalized(left), b = unicode::normalized(right);
        return a != b ? a < b : left < right;
    };
    // Pairs run in both directions and include each text with itself.
    for (const std::string &left : texts)
        for (const std::string &right : texts)
            EXPECT_EQ(unicode::scalarLess(left, right), reference(left, right)) << left << " / " << right;
}

TEST(UnicodeText, GraphemeClustersCountAsOneCharacterEach) {
    struct Case {
        const char *name;
        std::string text;
        std::size_t count;
    };
    // The family is five code points, three people and two joiners, but one cluster. An invalid
    // byte counts as a cluster of its own, which gives 3 in the last case.
    const Case cases[] = {
        {"empty", "", 0},
        {"e with a combining acute", "e\xCC\x81", 1},
        {"family joined by ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
        {"flag of two regional indicators", "\U0001F1E8\U0001F1FF", 1},
        {"CR LF", "\r\n", 1},
        {"invalid byte between letters",
         "a\xFF"
         "b",
         3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unicode::graphemeCount(c.text), c.count) << c.name;
}

TEST(UnicodeText, GraphemePrefixKeepsWholeClustersAsValidText) {
    EXPECT_EQ(unicode::graphemePrefix("a\xFF"
                                      "b",
                                      2),
              "a\xEF\xBF\xBD")
        << "the bad byte becomes U+FFFD";
    std::string decomposed;
    for (int index = 0; index < 100; ++index)
        decomposed += "e\xCC\x81";
    // Each cluster is 3 bytes, so 80 of them make 240. Counting code points instead would stop
    // after 40 letters, at 120 bytes.
    std::string prefix = unicode::graphemePrefix(decomposed, 80);
    EXPECT_EQ(prefix.size(), 240u) << "no accent is cut from its letter";
    EXPECT_EQ(unicode::graphemeCount(prefix), 80u);
    EXPECT_EQ(unicode::graphemePrefix("Figma", 80), "Figma");
    EXPECT_EQ(unicode::graphemePrefix("Figma", 0), "");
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
    // The first variable that is set decides, in the order LC_ALL, LC_NUMERIC, LANG. C and POSIX
    // also decide: they give en_US and do not pass the choice on to the next variable.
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
            // Values from the previous case are still set, so an absent one has to be removed
            // explicitly.
            if (values[index] == nullptr)
                unsetenv(names[index]);
            else
                setenv(names[index], values[index], 1);
        }
        EXPECT_EQ(localeNumbers::currentLocale(), c.expected);
    }
    // LC_ALL still holds fr_FR from the last case, so this shows that the override wins over the
    // environment.
    localeNumbers::setLocaleOverride("cs_CZ");
    EXPECT_EQ(localeNumbers::currentLocale(), "cs_CZ");
}

TEST_F(UnicodeTextLocale, DecimalsFollowTheLocaleAndRoundHalfEven) {
    localeNumbers::setLocaleOverride("en_US");
    EXPECT_EQ(localeNumbers::decimal(1234.5, 1), "1,234.5");
    EXPECT_EQ(localeNumbers::decimal(0.25, 1), "0.2");
    // The double nearest 0.35 lies slightly below it and would round to 0.3 by its exact value.
    // Expecting 0.4 means that the short decimal form is rounded, where 0.35 is a tie and goes to
    // the even 4.
    EXPECT_EQ(localeNumbers::decimal(0.35, 1), "0.4");
    EXPECT_EQ(localeNumbers::decimal(2.5, 0), "2");
    localeNumbers::setLocaleOverride("de_DE");
    EXPECT_EQ(localeNumbers::decimal(1234.5, 1), "1.234,5");
    localeNumbers::setLocaleOverride("cs_CZ");
    // The digit count is also a minimum, so a whole number is padded with a zero.
    EXPECT_EQ(localeNumbers::decimal(8, 1), "8,0");
}

} // namespace
} // namespace caldrix
