/*
 * Checks how an English interface text becomes Czech by way of a catalogue of entries. A text is
 * tried as an exact entry, then as a duration such as "15m", then against templates made from keys
 * with placeholders, and at last it is split at line breaks and middle dots, with the pieces going
 * through the same steps; what nothing matches comes back in English. The later tests cover
 * composing texts that contain outside names, decoding the JSON, and limits on size, depth and
 * matching effort. Nearly all tests build a small catalogue of their own, so their results do not
 * depend on the shipped entries.
 */
#include "core/text/TranslationCatalog.h"

#include "core/text/AppLanguage.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {
namespace {

using Entries = std::map<std::string, std::string>;

// An English input and the complete text expected for it; a row with two equal strings says that
// the input must come back unchanged.
struct Translation {
    const char *english;
    const char *czech;
};

// The check uses EXPECT, so one wrong row does not hide the rows after it. A failure is reported
// at the line in this helper whichever test called it; the trace with the English text tells which
// row it was.
void expectTranslations(const TranslationCatalog &catalogue, std::initializer_list<Translation> cases) {
    for (const Translation &c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(catalogue.translate(c.english), c.czech);
    }
}

// Repeats piece count times with the separator between repeats and none at the end; a count of 0
// gives an empty string. The reserved size is one separator more than needed.
std::string joined(const std::string &piece, std::string_view separator, std::size_t count) {
    std::string out;
    out.reserve((piece.size() + separator.size()) * count);
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0)
            out += separator;
        out += piece;
    }
    return out;
}

// --- AppLanguage -----------------------------------------------------------

TEST(AppLanguage, CasesAreEnglishThenCzech) {
    // An ASSERT, because the next two lines index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(allLanguages.size(), 2u);
    EXPECT_EQ(allLanguages[0], AppLanguage::english);
    EXPECT_EQ(allLanguages[1], AppLanguage::czech);
}

TEST(AppLanguage, IdNameAndLocaleOfEachCase) {
    struct Case {
        AppLanguage language;
        const char *id, *name, *locale;
    };
    const Case cases[] = {
        {AppLanguage::english, "en", "English", "en_US"},
        {AppLanguage::czech, "cs", "Čeština", "cs_CZ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(id(c.language), c.id);
        EXPECT_EQ(name(c.language), c.name);
        EXPECT_EQ(locale(c.language), c.locale);
        // Parsing must be the inverse of id, so an id written by one is read back by the other as
        // the same language.
        EXPECT_EQ(parseAppLanguage(c.id), std::optional(c.language));
    }
}

// Parsing neither trims, folds case nor accepts a locale or a display name. "cz" is the country
// code; the language id is "cs".
TEST(AppLanguage, ParsingAcceptsOnlyTheExactIds) {
    for (const char *raw : {"EN", "Cs", "", " en", "en ", "en_US", "cs_CZ", "cz", "english", "Čeština"}) {
        SCOPED_TRACE(raw);
        EXPECT_FALSE(parseAppLanguage(raw).has_value());
    }
}

// --- Entry point and exact lookups -------------------------------------------

TEST(TranslationCatalogText, EmptyTextAndEnglishComeBackUnchanged) {
    EXPECT_EQ(TranslationCatalog::text("", AppLanguage::czech), "");
    EXPECT_EQ(TranslationCatalog::text("", AppLanguage::english), "");
    // Includes texts that Czech would change without any entry, such as "15m", and one with a
    // placeholder, to show that English bypasses every step.
    for (const char *english : {"Apps", "15m", "Apps \u00B7 Running", "Copy of {1}", "a\nb", "Charging"}) {
        SCOPED_TRACE(english);
        EXPECT_EQ(TranslationCatalog::text(english, AppLanguage::english), english);
    }
}

TEST(TranslationCatalogText, CzechGoesThroughTheCatalogue) {
    // Whatever catalogue the process found, the minute shorthand applies.
    EXPECT_EQ(TranslationCatalog::text("15m", AppLanguage::czech), "15\u00A0min");
}

// "Copy of x" fits both entries; "Copy of y" fits only the template and shows that it works.
TEST(TranslationCatalogExact, ExactEntryBeatsMatchingTemplate) {
    TranslationCatalog catalogue(Entries{{"Copy of x", "Přesně"}, {"Copy of {1}", "Kopie {1}"}});
    expectTranslations(catalogue, {{"Copy of x", "Přesně"}, {"Copy of y", "Kopie y"}});
}

// The entries "Apps" and "a\nb" make both outcomes visible: a joined text with its own entry is
// taken whole, while "Apps · x" has none and is translated piece by piece, leaving the unknown "x"
// as it is.
TEST(TranslationCatalogExact, ExactEntryBeatsSplitting) {
    TranslationCatalog catalogue(Entries{{"Apps \u00B7 Running", "Celé"}, {"Apps", "Aplikace"}, {"a\nb", "AB"}});
    expectTranslations(catalogue,
                       {{"Apps \u00B7 Running", "Celé"}, {"a\nb", "AB"}, {"Apps \u00B7 x", "Aplikace \u00B7 x"}});
}

// Lookup is exact to the byte: a small first letter or a trailing space already makes a different,
// unknown text.
TEST(TranslationCatalogExact, UnknownTextStaysEnglish) {
    TranslationCatalog catalogue(Entries{{"Apps", "Aplikace"}});
    expectTranslations(catalogue, {{"apps", "apps"}, {"Apps ", "Apps "}, {"/home/user/project", "/home/user/project"}});
}

// --- Minute shorthand --------------------------------------------------------

TEST(TranslationCatalogMinutes, DigitsFollowedByMAreMinutes) {
    // The catalogue is empty, so the shorthand is a built-in rule and needs no entry. It wants
    // digits and a final "m" with nothing around them: a sign, a point or a space stops it.
    // "15m\n" works only because the line break is split off first.
    TranslationCatalog catalogue(Entries{});
    expectTranslations(catalogue, {
                                      {"90m", "90\u00A0min"},
                                      {"0m", "0\u00A0min"},
                                      {"15m\n", "15\u00A0min\n"},
                                      {"15m \u00B7 90m", "15\u00A0min \u00B7 90\u00A0min"},
                                      {"m", "m"},
                                      {"1.5m", "1.5m"},
                                      {"-5m", "-5m"},
                                      {"15M", "15M"},
                                      {"15mm", "15mm"},
                                      {"15 m", "15 m"},
                                      {" 15m", " 15m"},
                                      {"15m ", "15m "},
                                      {"m15", "m15"},
                                  });
}

// The running times of servers and processes, hours and minutes.
TEST(CzechDurations, HoursAndMinutesReadAsACzechReaderWritesThem) {
    // Hours and minutes count as a duration only together and with one ordinary space between
    // them, so "1h" alone stays. In "Running 1h 35m" the template captures "1h 35m", and the
    // ":text" in its value sends that capture through translation, where it becomes a duration.
    TranslationCatalog catalogue(Entries{{"Running {1}", "Běží {1:text}"}});
    expectTranslations(catalogue,
                       {
                           {"1h 35m", "1\u00A0h 35\u00A0min"},
                           {"120h 0m", "120\u00A0h 0\u00A0min"},
                           {"Running 1h 35m", "Běží 1\u00A0h 35\u00A0min"},
                           {"Running 30m", "Běží 30\u00A0min"},
                           {"vite \u00B7 :5173 \u00B7 1h 5m", "vite \u00B7 :5173 \u00B7 1\u00A0h 5\u00A0min"},
                           {"1h", "1h"},
                           {"1h35m", "1h35m"},
                           {"1h  35m", "1h  35m"},
                           {"h 35m", "h 35m"},
                           {"1h 35", "1h 35"},
                       });
}

// "16m" has no entry and shows that the built-in rule still applies beside an entry for "15m".
TEST(TranslationCatalogMinutes, OwnEntryWins) {
    TranslationCatalog catalogue(Entries{{"15m", "čtvrthodina"}});
    expectTranslations(catalogue, {{"15m", "čtvrthodina"}, {"16m", "16\u00A0min"}});
}

TEST(TranslationCatalogMinutes, ShorthandIsTriedBeforeTemplates) {
    TranslationCatalog catalogue(Entries{{"{1}m", "T{1}"}});
    // Proves that the key did become a template, so the result for "15m" below comes from the
    // order of the steps and not from a missing rival.
    EXPECT_EQ(catalogue.templateCount(), 1u);
    expectTranslations(catalogue, {{"15m", "15\u00A0min"}, {"xm", "Tx"}});
}

// --- Which keys become templates -----------------------------------------------

TEST(TranslationCatalogTemplates, OnlyKeysWithAPlaceholderAndALetteredAnchorCompile) {
    // The anchor is the longest literal piece of a key, counted in characters, with the first one
    // winning a tie; the key becomes a template only if that piece holds a letter. In "{1} 12:30
    // {2}x" the pieces are " 12:30 " with 7 characters and "x" with 1, so the anchor has no
    // letter. A placeholder name is digits or "app"; other braces are literal text, which can
    // leave a key with no placeholder at all.
    struct Case {
        const char *key;
        std::size_t templates;
    };
    const Case cases[] = {
        {"Copy of {1}", 1},
        {"{app} is running", 1},
        {"{01} items", 1},
        {"{1} 数", 1}, // a CJK ideograph is a letter
        {"{1} ß", 1},
        {"ab{1}12", 1}, // equal lengths: the first piece is the anchor
        {"12{1}ab", 0}, // ... so here it is "12"
        {"{1}", 0},
        {"{1}{2}", 0},
        {"{1} \u00B7 {2}", 0},
        {"12:{1}", 0},
        {"{1} 12:30 {2}x", 0},        // a letter elsewhere does not help
        {"{1} \u216B\u216B", 0},      // roman numerals are numbers, not letters
        {"{1}\u00B7\u00B7{2}abc", 1}, // anchor "abc": three characters beat two (four bytes)
        {"{1:text} of x", 0},         // ":text" is no placeholder in a key
        {"{} of x", 0},
        {"{-1} of x", 0},
        {"{ap} of x", 0},
        {"{apps} of x", 0},
        {"Plain text", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TranslationCatalog(Entries{{c.key, "v {1}"}}).templateCount(), c.templates);
    }
}

// If "{1}" were compiled it would match every text, and "{1} · {2}" would swallow joined texts
// before they are split. Such keys therefore count in size but not in templateCount, and only the
// literal key finds them.
TEST(TranslationCatalogTemplates, KeysThatMakeNoTemplateStillServeExactLookups) {
    TranslationCatalog catalogue(Entries{{"{1}", "jedna"}, {"{1} \u00B7 {2}", "dvě"}, {"12:{1}", "dvanáct"}});
    EXPECT_EQ(catalogue.templateCount(), 0u);
    EXPECT_EQ(catalogue.size(), 3u);
    expectTranslations(catalogue, {
                                      {"{1}", "jedna"},
                                      {"{1} \u00B7 {2}", "dvě"},
                                      {"12:{1}", "dvanáct"},
                                      {"anything", "anything"},
                                      {"a \u00B7 b", "a \u00B7 b"},
                                      {"12:30", "12:30"},
                                  });
}

// The two middle dots are 2 characters but 4 bytes. Counted in bytes they would be the anchor,
// which holds no letter, and the text would come back unchanged.
TEST(TranslationCatalogTemplates, AnchorLengthCountsCharacters) {
    TranslationCatalog catalogue(Entries{{"{1}\u00B7\u00B7{2}abc", "T{1}/{2}"}});
    expectTranslations(catalogue, {{"x\u00B7\u00B7yabc", "Tx/y"}});
}

TEST(TranslationCatalogTemplates, LiteralPiecesMatchOnlyThemselves) {
    // The anchor " matches only itself" is the longest piece, so near misses
    // reach the regular expression instead of failing the substring test.
    struct Case {
        // Text with characters that mean something in a regular expression; it is placed at the
        // start of the key.
        const char *literal;
        const char *nearMiss; // what the piece would match if taken as a pattern
    };
    const Case cases[] = {
        {"(a)", "a"},  {"[ab]", "b"},     {"a.c", "abc"},   {"a*b", "aab"},   {"a+b", "aab"},
        {"a?b", "b"},  {"^a", "a"},       {"a|b", "b"},     {"a\\d", "a5"},   {"a\\", "a"},
        {"a\\b", "a"}, {"a\\E(b)", "ab"}, {"\\Qa\\E", "a"}, {"a{2,3}", "aa"}, {"{x}", "x"},
        {"a$", ""},    {"a}b", "ab"},     {"a\tb", "a b"},  {"#a", "a"},      {"a-z", "a-y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.literal);
        std::string key = std::string(c.literal) + " {1} matches only itself";
        TranslationCatalog catalogue(Entries{{key, "ok {1}"}});
        // Without a template the near miss below would come back unchanged for the wrong reason,
        // so the test stops here.
        ASSERT_EQ(catalogue.templateCount(), 1u);
        EXPECT_EQ(catalogue.translate(std::string(c.literal) + " Z matches only itself"), "ok Z");
        // Pattern characters in the captured text are copied to the result as they are.
        EXPECT_EQ(catalogue.translate(std::string(c.literal) + " (.*) matches only itself"), "ok (.*)");
        std::string nearMiss = std::string(c.nearMiss) + " Z matches only itself";
        // For "a.c" the near miss is "abc": an unescaped point would accept it and return "ok Z"
        // where the English text is expected.
        EXPECT_EQ(catalogue.translate(nearMiss), nearMiss);
    }
}

// The braces with ":text" are part of the key's fixed text, so the key has one placeholder, {2},
// and matches only a text that spells out "{1:text}".
TEST(TranslationCatalogTemplates, TextSuffixInAKeyIsLiteral) {
    TranslationCatalog catalogue(Entries{{"Say {1:text} to {2}", "Řekni {2}"}});
    expectTranslations(catalogue, {{"Say {1:text} to Bob", "Řekni Bob"}, {"Say hi to Bob", "Say hi to Bob"}});
}

// --- Matching -------------------------------------------------------------------

TEST(TranslationCatalogMatching, HigherSpecificityFirstAndLazyCaptures) {
    // Specificity is the number of literal characters: "Copy of " has 8 and " of " has 4, so "Copy
    // of x" is not read as "Copy" and "x". The first capture takes as little as it can, which
    // splits "a of b of c" at the first " of ". Captures may be empty, as in " of ".
    TranslationCatalog catalogue(Entries{{"{1} of {2}", "{1} z {2}"}, {"Copy of {1}", "Kopie {1}"}});
    expectTranslations(catalogue, {
                                      {"Copy of x", "Kopie x"},
                                      {"a of b of c", "a z b of c"},
                                      {" of ", " z "},
                                      {"of", "of"},
                                  });
}

// Both keys have two literal characters and both match "abab". The order is not that of the keys,
// where "a" would sort before "{", so "{1}ab" wins here.
TEST(TranslationCatalogMatching, EqualSpecificityGoesByPatternText) {
    TranslationCatalog catalogue(Entries{{"ab{1}", "A:{1}"}, {"{1}ab", "B:{1}"}});
    expectTranslations(catalogue, {{"abab", "B:ab"}, {"abx", "A:x"}, {"xab", "B:x"}});
}

TEST(TranslationCatalogMatching, SpecificityCountsCharactersNotBytes) {
    // "ééé " is 4 characters but 7 bytes; " abcde" is 6 of each.
    TranslationCatalog catalogue(Entries{{"ééé {1}", "A:{1}"}, {"{1} abcde", "B:{1}"}});
    // Both keys match "ééé abcde". Counted in bytes, 7 against 6, the first key would win and give
    // "A:abcde".
    expectTranslations(catalogue, {{"ééé abcde", "B:ééé"}, {"ééé x", "A:x"}});
}

// {2} is in the key but not in the value, so whatever it captures vanishes from the result.
// Limiting it to ASCII letters, or to nothing at all as in "1 file", keeps text such as "-s" or
// "2" from being dropped silently; those rows stay English.
TEST(TranslationCatalogMatching, UnusedPlaceholderTakesOnlyAsciiLetters) {
    TranslationCatalog catalogue(Entries{{"{1} file{2}", "{1} soubor"}});
    expectTranslations(catalogue, {
                                      {"3 files", "3 soubor"},
                                      {"1 file", "1 soubor"},
                                      {"3 fileS", "3 soubor"},
                                      {"3 file-s", "3 file-s"},
                                      {"3 filés", "3 filés"},
                                      {"3 file s", "3 file s"},
                                      {"3 file2", "3 file2"},
                                      {"3 files\n", "3 soubor\n"},
                                  });
}

// A ":text" use counts as a use, so {2} is free to take "-s". That has no entry of its own and
// reappears unchanged in the result.
TEST(TranslationCatalogMatching, PlaceholderUsedOnlyWithTextSuffixTakesAnything) {
    TranslationCatalog catalogue(Entries{{"{1} file{2}", "{1} soubor{2:text}"}});
    expectTranslations(catalogue, {{"3 file-s", "3 soubor-s"}});
}

// A template has to cover the text from start to end, so "A Copy of x" fails. A placeholder at the
// end may take in a line break, while a key that ends in fixed text, like " end", cannot match
// past one.
TEST(TranslationCatalogMatching, WholeTextMustMatchAndDotTakesLineBreaks) {
    TranslationCatalog catalogue(Entries{{"Copy of {1}", "Kopie {1}"}, {"Note: {1} end", "Pozn. {1}"}});
    expectTranslations(catalogue, {
                                      {"Copy of x\n", "Kopie x\n"},
                                      {"A Copy of x", "A Copy of x"},
                                      {"Note: a\nb end", "Pozn. a\nb"},
                                      {"Note: a end\n", "Pozn. a\n"}, // split, then matched
                                      {"Note: a end\nx", "Pozn. a\nx"},
                                  });
}

// --- Replacement --------------------------------------------------------------

TEST(TranslationCatalogReplacement, TextSuffixTranslatesTheCapture) {
    TranslationCatalog translated(Entries{{"Open {1}", "Otevřít {1:text}"}, {"Settings", "Nastavení"}});
    expectTranslations(translated, {{"Open Settings", "Otevřít Nastavení"}, {"Open {2}", "Otevřít {2}"}});
    // The same key without ":text" is the counterpart: the capture is inserted as it stands,
    // although "Settings" has an entry.
    TranslationCatalog plain(Entries{{"Open {1}", "Otevřít {1}"}, {"Settings", "Nastavení"}});
    expectTranslations(plain, {{"Open Settings", "Otevřít Settings"}, {"Open {2}", "Otevřít {2}"}});
}

// The value is filled in one pass. For "{2} to x" the capture "{2}" lands in the place of {1} and
// stays; replacing {1} and then {2} in turn would give "x ← x". The last text is the key itself
// and is found as an exact entry.
TEST(TranslationCatalogReplacement, CapturedPlaceholdersAreNeverExpanded) {
    TranslationCatalog catalogue(Entries{{"{1} to {2}", "{2} ← {1}"}});
    expectTranslations(catalogue, {{"a to b", "b ← a"}, {"{2} to x", "x ← {2}"}, {"{1} to {2}", "{2} ← {1}"}});
}

// A placeholder in the value that the key does not define stays visible, and so does a suffix
// other than ":text". A defined one may be used more than once.
TEST(TranslationCatalogReplacement, UnknownPlaceholderStaysLiteral) {
    TranslationCatalog catalogue(Entries{{"{1} items", "{1} položek {3}"}, {"Hi {1}", "{1}, {1}! {app} {1:x}"}});
    expectTranslations(catalogue, {{"5 items", "5 položek {3}"}, {"Hi Bob", "Bob, Bob! {app} {1:x}"}});
}

// {app} captures and inserts like a numbered placeholder, and takes ":text" as well: "Foo" stays
// in the first value and becomes "Fú" in the second.
TEST(TranslationCatalogReplacement, AppIsAnOrdinaryName) {
    TranslationCatalog catalogue(
        Entries{{"{app} is running", "{app} běží"}, {"Quit {app}", "Ukončit {app:text}"}, {"Foo", "Fú"}});
    expectTranslations(catalogue, {{"Foo is running", "Foo běží"}, {"Quit Foo", "Ukončit Fú"}});
}

// When a key repeats a name, the first capture counts. {10} is a name of its own and not {1}
// followed by a zero.
TEST(TranslationCatalogReplacement, NamesMapToTheirOwnCaptures) {
    TranslationCatalog catalogue(Entries{{"{1} and {1} x", "{1}"}, {"{10} or {2} y", "{2}/{10}"}});
    expectTranslations(catalogue, {{"a and b x", "a"}, {"p or q y", "q/p"}});
}

// --- Assembled texts -------------------------------------------------------------

TEST(TranslationCatalogPieces, SplitsAtLineBreaksThenMiddleDots) {
    // Empty pieces are kept, so leading, trailing and doubled separators survive as written. Only
    // a middle dot with an ordinary space on both sides separates; without them the text is one
    // unknown piece and stays English.
    TranslationCatalog catalogue(Entries{{"Apps", "Aplikace"}, {"Running", "Běží"}});
    expectTranslations(
        catalogue, {
                       {"Apps \u00B7 Running", "Aplikace \u00B7 Běží"},
                       {"Apps\nApps \u00B7 Running", "Aplikace\nAplikace \u00B7 Běží"},
                       {"Apps \u00B7 ", "Aplikace \u00B7 "},
                       {" \u00B7 Apps", " \u00B7 Aplikace"},
                       {"Apps \u00B7 Running \u00B7 15m \u00B7 x", "Aplikace \u00B7 Běží \u00B7 15\u00A0min \u00B7 x"},
                       {"Apps\n\nRunning\n", "Aplikace\n\nBěží\n"},
                       {"\n", "\n"},
                       {"Apps \u00B7 Running\nRunning", "Aplikace \u00B7 Běží\nBěží"},
                       {"Apps \u00B7Running", "Apps \u00B7Running"},
                       {"Apps\u00B7Running", "Apps\u00B7Running"},
                       {"Apps - Running", "Apps - Running"},
                   });
}

// Here the key itself contains the separator, so it can match the joined text whole. "Foo · Apps"
// does not fit it and is split.
TEST(TranslationCatalogPieces, TemplateIsTriedBeforeSplitting) {
    TranslationCatalog catalogue(Entries{{"Apps \u00B7 {1}", "Aplikace: {1}"}, {"Apps", "A"}});
    expectTranslations(catalogue, {{"Apps \u00B7 Foo", "Aplikace: Foo"}, {"Foo \u00B7 Apps", "Foo \u00B7 A"}});
}

// Could {1} take in "main · 2", the template would match the whole text and give "main · 2 portů",
// and the exact entry for "2 ports" would not be reached.
TEST(TranslationCatalogPieces, PlaceholdersNeverSpanTheMiddleDot) {
    TranslationCatalog catalogue(Entries{{"{1} ports", "{1} portů"}, {"2 ports", "2 porty"}, {"Apps", "Aplikace"}});
    expectTranslations(catalogue, {
                                      {"main \u00B7 2 ports", "main \u00B7 2 porty"},
                                      {"main \u00B7 5 ports", "main \u00B7 5 portů"},
                                      {"5 ports", "5 portů"},
                                      {"a\nb ports", "a\nb portů"}, // a line break may still be taken in
                                  });
}

// The whole text is at depth 0, and each ":text" capture goes one deeper. In "x x x 15m" the
// duration is reached at depth 3 and still becomes minutes; with one more "x" it sits at depth 4
// and stays "15m".
TEST(TranslationCatalogPieces, RecursionStopsAtDepthFour) {
    TranslationCatalog catalogue(Entries{{"x {1}", "X {1:text}"}, {"Apps", "Aplikace"}});
    expectTranslations(catalogue, {
                                      {"x x x 15m", "X X X 15\u00A0min"},
                                      {"x x x x 15m", "X X X X 15m"},
                                      // depth 4 pieces still get exact entries, nothing else
                                      {"x x x x Apps", "X X X X Aplikace"},
                                      {"x x x x x Apps", "X X X X x Apps"},
                                      // a middle dot splits first, so its parts start at depth 1
                                      {"x x x Apps \u00B7 15m", "X X X Aplikace \u00B7 15\u00A0min"},
                                      {"x x x x Apps \u00B7 Apps", "X X X x Apps \u00B7 Aplikace"},
                                  });
}

// --- Composing with outside names ----------------------------------------------

// Names come back in angle brackets, unknown parts after a question mark.
std::string composed(const TranslationCatalog &catalogue, std::string_view text, AppLanguage language) {
    // The two callbacks mark their input differently, so the result shows which parts were taken
    // as names, which as unknown text, and which came from the catalogue with no mark.
    return catalogue.compose(
        text, language, [](std::string_view name) { return "<" + std::string(name) + ">"; },
        [](std::string_view unknown) { return "?" + std::string(unknown); });
}

// English goes through the same matching as Czech, so both mark the same names. A capture used as
// plain {1} is a name, while one used as {2:text} is first looked up: "Apps" is translated and
// left unmarked, and only "a while", which the catalogue does not know, becomes a name. A text or
// piece that matches nothing goes to the callback for unknown parts.
TEST(TranslationCatalogCompose, NamesAreFoundInEnglishAndCzechAlike) {
    TranslationCatalog catalogue(Entries{{"{1} is working overtime", "{1} pracuje přesčas"},
                                         {"{1} exited {2} ago.", "{1} skončil před {2:text}."},
                                         {"Ignore", "Ignorovat"},
                                         {"Apps", "Aplikace"}});
    struct Case {
        const char *name;
        const char *text;
        std::string english;
        std::string czech;
    };
    const Case cases[] = {
        {"template", "evil is working overtime", "<evil> is working overtime", "<evil> pracuje přesčas"},
        {"exact entry untouched", "Ignore", "Ignore", "Ignorovat"},
        {"catalogue piece translated, not a name", "Codex exited Apps ago.", "<Codex> exited Apps ago.",
         "<Codex> skončil před Aplikace."},
        {"unknown text in a catalogue place is a name", "Codex exited a while ago.", "<Codex> exited <a while> ago.",
         "<Codex> skončil před <a while>."},
        {"a duration in a catalogue place is the catalogue's", "Codex exited 5h 2m ago.", "<Codex> exited 5h 2m ago.",
         "<Codex> skončil před 5\u00A0h 2\u00A0min."},
        {"unknown text", "Started by Codex", "?Started by Codex", "?Started by Codex"},
        {"pieces one by one", "a \u00B7 b is working overtime", "?a \u00B7 <b> is working overtime",
         "?a \u00B7 <b> pracuje přesčas"},
        {"minute shorthand", "15m", "15m", "15\u00A0min"},
        {"empty", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(composed(catalogue, c.text, AppLanguage::english), c.english);
        EXPECT_EQ(composed(catalogue, c.text, AppLanguage::czech), c.czech);
    }
}

// --- Decoding -----------------------------------------------------------------

TEST(TranslationCatalogDecoding, ObjectOfStrings) {
    // The JSON escapes are resolved on loading, so entries are found by the real characters. Of
    // the four keys only "{1} of {2}" makes a template.
    TranslationCatalog catalogue = TranslationCatalog::fromJson(
        R"({"Apps": "Aplikace", "Dot \u00b7": "Te\u010dka", "{1} of {2}": "{1} z {2}", "Quote \"q\"": "Uvozovky"})");
    EXPECT_EQ(catalogue.size(), 4u);
    EXPECT_EQ(catalogue.templateCount(), 1u);
    expectTranslations(catalogue, {
                                      {"Apps", "Aplikace"},
                                      {"Dot \u00B7", "Tečka"},
                                      {"Quote \"q\"", "Uvozovky"},
                                      {"a of b", "a z b"},
                                  });
}

// One value that is not a string rejects the whole document and not just its own entry: "Apps"
// stays English even where its pair is valid. No exception reaches the caller, and the built-in
// durations and the splitting go on working without entries.
TEST(TranslationCatalogDecoding, AnythingElseGivesAnEmptyCatalogue) {
    const char *documents[] = {
        "",
        "not json",
        R"(["Apps", "Aplikace"])",
        R"("Apps")",
        "42",
        "null",
        R"({"Apps": "Aplikace", "Count": 1})",
        R"({"Apps": "Aplikace", "Other": null})",
        R"({"Apps": "Aplikace", "Other": {"x": "y"}})",
        R"({"Apps": "Aplikace", "Other": ["y"]})",
        R"({"Apps": "Aplikace", "Flag": true})",
        R"({"Apps": "Aplikace"} trailing)",
        R"({"Apps": "Aplikace")",
    };
    for (const char *document : documents) {
        SCOPED_TRACE(document);
        TranslationCatalog catalogue = TranslationCatalog::fromJson(document);
        EXPECT_EQ(catalogue.size(), 0u);
        EXPECT_EQ(catalogue.templateCount(), 0u);
        EXPECT_EQ(catalogue.translate("Apps"), "Apps");
        EXPECT_EQ(catalogue.translate("15m"), "15\u00A0min");
        EXPECT_EQ(catalogue.translate("Apps \u00B7 15m"), "Apps \u00B7 15\u00A0min");
    }
}

// Templates have to survive a change of the catalogue's address, by move construction as well as
// by move assignment over a catalogue that had none. Only the object moved into is read
// afterwards.
TEST(TranslationCatalogDecoding, MovedCatalogueKeepsItsTemplates) {
    TranslationCatalog source(Entries{{"Copy of {1}", "Kopie {1}"}});
    TranslationCatalog moved(std::move(source));
    EXPECT_EQ(moved.translate("Copy of x"), "Kopie x");
    TranslationCatalog assigned(Entries{});
    assigned = std::move(moved);
    EXPECT_EQ(assigned.templateCount(), 1u);
    EXPECT_EQ(assigned.translate("Copy of y"), "Kopie y");
}

// --- Large and hostile inputs ------------------------------------------------------

class TranslationCatalogLimits : public ::testing::Test {
protected:
    // GoogleTest creates a new fixture object for each test, so every test starts with a freshly
    // built catalogue.
    TranslationCatalog catalogue{{{"Copy of {1}", "Kopie {1}"}, {"Running", "Běží"}}};
};

// The depth limit counts nesting and not pieces, so a long flat text is translated to its end. A
// piece with its separator is 11 bytes, about 1.1 million in all.
TEST_F(TranslationCatalogLimits, ManyPiecesAreAllTranslated) {
    constexpr std::size_t count = 100'000;
    std::string text = joined("Running", " \u00B7 ", count);
    ASSERT_GT(text.size(), 1'000'000u);
    std::string result = catalogue.translate(text);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not two strings of a
    // megabyte each.
    EXPECT_TRUE(result == joined("Běží", " \u00B7 ", count)) << "size " << result.size();
}

TEST_F(TranslationCatalogLimits, TemplatesAreTriedOnlyUpTo4096Bytes) {
    // "Copy of " is 8 bytes, so this text is exactly 4096 bytes long and is still matched; one
    // more byte leaves it in English.
    std::string fits = "Copy of " + std::string(4096 - 8, 'a');
    EXPECT_EQ(catalogue.translate(fits), "Kopie " + std::string(4096 - 8, 'a'));
    std::string tooLong = fits + "a";
    EXPECT_EQ(catalogue.translate(tooLong), tooLong);
    std::string wide = "Copy of ";
    for (int index = 0; index < 2045; ++index) // 2,053 characters, 4,098 bytes
        wide += "é";
    EXPECT_EQ(catalogue.translate(wide), wide);
}

TEST_F(TranslationCatalogLimits, HugeTextHoldingAnAnchorIsReturnedOrSplit) {
    std::string huge = "Copy of " + std::string(100'000, 'a');
    EXPECT_TRUE(catalogue.translate(huge) == huge);
    // The whole text is over the limit but is still split. The first piece is itself too long and
    // stays, while "Running" gets its entry.
    EXPECT_TRUE(catalogue.translate(huge + "\nRunning") == huge + "\nBěží");
    // Splitting can bring a piece back under the limit: "Copy of x" is matched although the whole
    // text was too long. Ten bytes show the first line, the break and the start of the second
    // piece.
    EXPECT_EQ(catalogue.translate("Copy of x\n" + std::string(100'000, 'b')).substr(0, 10), "Kopie x\nbb");
}

// The text holds the anchor " of " more than a thousand times and, at about 4,000 bytes, is short
// enough for templates to be tried. It does not end in " end", so no match exists, but three
// places for " of " can be chosen in hundreds of millions of ways. The call has to return the text
// unchanged without trying them all.
TEST(TranslationCatalogLimitsRunaway, BacktrackingMatchGivesUp) {
    TranslationCatalog catalogue(Entries{{"{1} of {2} of {3} of {4} end", "{1}|{2}|{3}|{4}"}});
    std::string text;
    while (text.size() < 4000)
        text += "of ";
    text += "x";
    EXPECT_EQ(catalogue.translate(text), text);
    // The same template still matches an ordinary text after the failed attempt.
    EXPECT_EQ(catalogue.translate("a of b of c of d end"), "a|b|c|d");
}

} // namespace
} // namespace caldrix
