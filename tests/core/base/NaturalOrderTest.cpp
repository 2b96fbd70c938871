/*
 * Checks the sort keys made by NaturalOrder and the folding done by unicode::caseFolded. A
 * NaturalOrder is built for one locale and turns a name into a key; comparing two keys gives the
 * order of the names, so the tests compare keys and not the names themselves. Keys are only
 * compared with others from the same object here.
 */
#include "core/base/NaturalOrder.h"

#include "core/base/UnicodeText.h"

#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

struct OrderCase {
    const char *locale;
    const char *first;
    const char *second;
    const char *why;
};

// first must order strictly before second in locale.
TEST(NaturalOrder, OrdersLikeAFileBrowser) {
    // Compared as plain text, "x10" would come before "x2" because 1 sorts before 2; by value 2
    // comes before 10. The pairs čaj/cukr and chata/hrad appear in both directions, which shows
    // that the locale decides and not the bytes.
    const OrderCase cases[] = {
        {"en_US", "x2", "x10", "digit runs compare by value"},
        {"en_US", "file9", "file10", "digit runs compare by value"},
        {"en_US", "v1.9", "v1.10", "each digit run on its own"},
        {"en_US", "Zeta 2", "zeta 10", "numbers still win over a case difference"},
        {"en_US", "apple", "Banana", "case does not put capitals first"},
        {"en_US", "cafe", "café", "the accent breaks the tie"},
        {"en_US", "café", "cafg", "the accent is weaker than a letter"},
        {"en_US", "čaj", "cukr", "English: č sorts as c"},
        {"cs_CZ", "cukr", "čaj", "Czech: č is a letter after c"},
        {"en_US", "chata", "hrad", "English: ch is two letters"},
        {"cs_CZ", "hrad", "chata", "Czech: ch comes after h"},
        {"xx_XX", "x2", "x10", "an unknown locale still orders numerically"},
        {"en_US", "", "a", "the empty name first"},
    };
    for (const OrderCase &c : cases) {
        // Carries the reason of the case into the failure message, since the keys themselves are
        // not readable.
        SCOPED_TRACE(std::string(c.locale) + ": " + c.first + " < " + c.second + " (" + c.why + ")");
        NaturalOrder order(c.locale);
        EXPECT_LT(order.key(c.first), order.key(c.second));
        EXPECT_FALSE(order.key(c.second) < order.key(c.first));
    }
}

TEST(NaturalOrder, EqualTextsHaveEqualKeys) {
    NaturalOrder order("en_US");
    // Letter case alone never separates two names: a stable sort keeps them in place.
    EXPECT_EQ(order.key("Code"), order.key("code"));
    EXPECT_EQ(order.key("XCODE 15"), order.key("xcode 15"));
    // Composed and decomposed spellings are one text.
    EXPECT_EQ(order.key("café"), order.key("cafe\u0301"));
    // Accents are kept.
    EXPECT_NE(order.key("cafe"), order.key("café"));
}

TEST(NaturalOrder, LongKeysAreNotCut) {
    // U+FDFA is three bytes of UTF-8 but expands to a whole phrase of
    // collation elements: its key outgrows any estimate from the byte length.
    std::string ligatures;
    // The 200 characters make 600 bytes, so the size check below asks for a key of more than 600 *
    // 2 + 16 = 1216 bytes.
    for (int i = 0; i < 200; ++i)
        ligatures += "\uFDFA";
    NaturalOrder order("en_US");
    std::string a = order.key(ligatures + "a");
    std::string b = order.key(ligatures + "b");
    EXPECT_GT(a.size(), ligatures.size() * 2 + 16);
    // The two texts differ only in their last letter, so a key cut off anywhere before its end
    // could make them equal.
    EXPECT_LT(a, b) << "the difference at the end must survive";
    EXPECT_EQ(a.find('\0'), std::string::npos) << "no terminator inside the key";
}

TEST(NaturalOrder, InvalidUtf8StillGetsAKey) {
    // The byte FF occurs nowhere in valid UTF-8. Such a name must get the same key as its spelling
    // with the replacement character, so that it still has a fixed place in a list.
    NaturalOrder order("en_US");
    // Stray bytes read as U+FFFD, which sorts after the letters.
    EXPECT_EQ(order.key("a\xFF"), order.key("a\uFFFD"));
    EXPECT_LT(order.key("az"), order.key("a\xFF"));
}

struct FoldCase {
    const char *input;
    const char *folded;
    const char *why;
};

TEST(CaseFolded, FoldsFullyAndKeepsAccents) {
    // The stray byte is written in octal because a hex escape takes in all hex digits that follow:
    // "\xFFB" would be read as one number, B included.
    const FoldCase cases[] = {
        {"Claude", "claude", "ASCII"},
        {"STRASSE", "strasse", "ASCII capitals"},
        {"Straße", "strasse", "ß folds to ss"},
        {"STRAẞE", "strasse", "capital ẞ folds to ss"},
        {"ÉCOLE", "école", "É keeps its accent"},
        {"E\u0301COLE", "école", "decomposed input comes out composed"},
        {"ΣΑΣ", "σασ", "Greek capital sigma"},
        {"ς", "σ", "Greek final sigma folds to sigma"},
        {"İ", "i\u0307", "dotted capital I: locale-independent"},
        {"ČAJ", "čaj", "Č"},
        {"a\377B", "a\uFFFDb", "a stray byte becomes U+FFFD"},
        {"", "", "empty"},
        {"  ", "  ", "blanks stay"},
    };
    for (const FoldCase &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(unicode::caseFolded(c.input), c.folded);
    }
}

TEST(CaseFolded, SpellingsThatDifferOnlyInCaseFoldAlike) {
    // Full folding can change the length: the six letters of Straße become the seven of strasse,
    // so a comparison letter by letter would not find these two alike.
    EXPECT_EQ(unicode::caseFolded("Straße"), unicode::caseFolded("STRASSE"));
    EXPECT_EQ(unicode::caseFolded("École"), unicode::caseFolded("e\u0301COLE"));
    EXPECT_NE(unicode::caseFolded("café"), unicode::caseFolded("CAFE")) << "accents are significant";
}

} // namespace
} // namespace caldrix
