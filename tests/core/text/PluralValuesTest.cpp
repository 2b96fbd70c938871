/*
 * Checks how a catalogue value with a plural block picks the word form for a number. translate
 * matches the English text against a key, the text captured for the placeholder selects a form by
 * exact selector or by the locale's plural category, and "#" in that form becomes the number as it
 * was written. Further tests ask PluralRule for bare categories, feed in odd and malformed blocks,
 * and combine plural values with pieces and composed names. The catalogues are built from small
 * entry maps inside the tests. countedText is separate: it builds the English text from a count
 * and two words.
 */
#include "core/text/PluralForms.h"
#include "core/text/TranslationCatalog.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace caldrix {
namespace {

using Entries = std::map<std::string, std::string>;

// "složka" has one form for 2–4 and fractions alike; "soubor" tells them
// apart (2 soubory, 1,5 souboru), so a wrong category shows.
const Entries czechEntries{
    {"{1} folders", "{1, plural, one {# složka} few {# složky} many {# složky} other {# složek}}"},
    {"{1} files", "{1, plural, one {# soubor} few {# soubory} many {# souboru} other {# souborů}}"},
};

// The catalogue is built without a locale and uses Czech categories. "2" is "few" and gives "2
// soubory", "1.5" is "many" and gives "1.5 souboru", and "22" is "other", because "few" covers
// only 2 to 4 and not numbers that end in them. A sign, a decimal comma or an exponent makes the
// text no number, so "-1" gets "other" and not "one". An empty capture still matches the key.
TEST(PluralValues, CzechFormForEachNumber) {
    TranslationCatalog catalogue(czechEntries);
    struct Case {
        const char *number, *folders, *files;
    };
    const Case cases[] = {
        {"0", "0 složek", "0 souborů"},       {"1", "1 složka", "1 soubor"},
        {"2", "2 složky", "2 soubory"},       {"3", "3 složky", "3 soubory"},
        {"4", "4 složky", "4 soubory"},       {"5", "5 složek", "5 souborů"},
        {"11", "11 složek", "11 souborů"},    {"21", "21 složek", "21 souborů"},
        {"22", "22 složek", "22 souborů"},    {"25", "25 složek", "25 souborů"},
        {"100", "100 složek", "100 souborů"}, {"1.5", "1.5 složky", "1.5 souboru"},
        {"1.0", "1.0 složky", "1.0 souboru"}, // a written fraction is a fraction
        {"abc", "abc složek", "abc souborů"}, // no number: the "other" form
        {"-1", "-1 složek", "-1 souborů"},    {"1,5", "1,5 složek", "1,5 souborů"},
        {"1e3", "1e3 složek", "1e3 souborů"}, {"", " složek", " souborů"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(catalogue.translate(std::string(c.number) + " folders"), c.folders);
        EXPECT_EQ(catalogue.translate(std::string(c.number) + " files"), c.files);
    }
}

// The key says "items" while the value says "folder", so a text that merely came back untranslated
// cannot pass. In English only a plain 1 is "one": "1.0" has a written fraction and takes "other",
// as does 21.
TEST(PluralValues, EnglishFormForEachNumber) {
    TranslationCatalog catalogue(Entries{{"{1} items", "{1, plural, one {# folder} other {# folders}}"}}, "en_US");
    struct Case {
        const char *number, *expected;
    };
    for (const Case &c : {Case{"0", "0 folders"}, Case{"1", "1 folder"}, Case{"2", "2 folders"},
                          Case{"1.0", "1.0 folders"}, Case{"21", "21 folders"}}) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(catalogue.translate(std::string(c.number) + " items"), c.expected);
    }
}

// category works on the text of the number, so the 23-digit row must give "other" although it fits
// no 64-bit integer. "1." would be "one" if its loose point were dropped; expecting "other" shows
// that digits must follow the point.
TEST(PluralValues, CategoriesOfBothLanguages) {
    struct Case {
        const char *locale, *number, *category;
    };
    const Case cases[] = {
        {"cs_CZ", "1", "one"},      {"cs_CZ", "2", "few"},
        {"cs_CZ", "4", "few"},      {"cs_CZ", "5", "other"},
        {"cs_CZ", "0", "other"},    {"cs_CZ", "0.5", "many"},
        {"cs_CZ", "12.25", "many"}, {"cs_CZ", "99999999999999999999999", "other"},
        {"en_US", "1", "one"},      {"en_US", "0", "other"},
        {"en_US", "1.5", "other"},  {"en_US", "abc", "other"},
        {"en_US", "1.", "other"},   {"en_US", ".5", "other"},
        {"en_US", "1..2", "other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.number);
        EXPECT_EQ(PluralRule(c.locale).category(c.number), c.category);
    }
}

// "=2" compares values, not spelling: "2.0" takes the "=2" form yet is shown as "2.0". By category
// it would be "many", which this value lacks, and would fall to "other" with "z" in place of "ze".
// The same goes for 7, whose category is "other".
TEST(PluralValues, ExactSelectorsWinOverCategories) {
    TranslationCatalog catalogue(
        Entries{{"Fastest of {1} fans", "Nejrychlejší {1, plural, =2 {ze # ventilátorů} =7 {ze # ventilátorů} "
                                        "one {z # ventilátoru} other {z # ventilátorů}}"}});
    struct Case {
        const char *english, *czech;
    };
    for (const Case &c : {Case{"Fastest of 1 fans", "Nejrychlejší z 1 ventilátoru"},
                          Case{"Fastest of 2 fans", "Nejrychlejší ze 2 ventilátorů"},
                          Case{"Fastest of 2.0 fans", "Nejrychlejší ze 2.0 ventilátorů"},
                          Case{"Fastest of 5 fans", "Nejrychlejší z 5 ventilátorů"},
                          Case{"Fastest of 7 fans", "Nejrychlejší ze 7 ventilátorů"}}) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(catalogue.translate(c.english), c.czech);
    }
}

// A row gives the block, an English text and the whole expected result. The row with the unknown
// name {3} uses "x" as its text because {1} is then unused in the value and takes letters only; a
// number there would not match the key at all.
TEST(PluralValues, SyntaxAndMalformedValues) {
    struct Case {
        const char *name, *value, *text, *expected;
    };
    const Case cases[] = {
        {"no spaces", "{1,plural,one{#x}other{#y}}", "1 boxes", "1x"},
        {"line breaks", "{1, plural,\n one {# x}\n other {# y}\n}", "2 boxes", "2 y"},
        {"missing category takes other", "{1, plural, one {# krabice} other {# krabic}}", "3 boxes", "3 krabic"},
        {"only other", "{1, plural, other {# krabic}}", "1 boxes", "1 krabic"},
        {"beside other placeholders", "{2:text}: {1, plural, one {# krabice} other {# krabic}} ({2})", "Shelf: 1 boxes",
         "Police: 1 krabice (Shelf)"},
        {"two blocks", "{1, plural, one {# a} other {# b}}/{2, plural, one {# c} other {# d}}", "1/2 boxes", "1 a/2 d"},
        {"no hash", "{1, plural, one {jedna} other {více}}", "1 boxes", "jedna"},
        {"capture is never expanded", "{1, plural, one {# x} other {# y}}", "{2}# boxes", "{2}# y"},
        {"a name the key lacks stays", "{3, plural, one {# x} other {# y}}", "x boxes",
         "{3, plural, one {# x} other {# y}}"},
        // Malformed blocks are plain text: the key's placeholder then takes
        // letters only, so a number no longer matches and the text stays.
        {"no other", "{1, plural, one {# x}}", "2 boxes", "2 boxes"},
        {"unknown category", "{1, plural, several {# x} other {# y}}", "2 boxes", "2 boxes"},
        {"nested braces", "{1, plural, one {{#} x} other {# y}}", "2 boxes", "2 boxes"},
        {"unclosed", "{1, plural, one {# x} other {# y}", "2 boxes", "2 boxes"},
        {"not plural", "{1, select, one {# x} other {# y}}", "2 boxes", "2 boxes"},
        {"bad exact", "{1, plural, =x {# x} other {# y}}", "2 boxes", "2 boxes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One value serves three keys, so a row can use one or two placeholders. "1/2 boxes"
        // matches the first two keys; the second has more literal characters (7 against 6) and
        // wins, otherwise "1/2" would be captured as a single number.
        TranslationCatalog catalogue(Entries{
            {"{1} boxes", c.value}, {"{1}/{2} boxes", c.value}, {"{2}: {1} boxes", c.value}, {"Shelf", "Police"}});
        EXPECT_EQ(catalogue.translate(c.text), c.expected);
    }
}

// Text joined by middle dots is split first, and each piece picks a form for its own number.
TEST(PluralValues, PiecesAndComposedNames) {
    TranslationCatalog catalogue(czechEntries);
    EXPECT_EQ(catalogue.translate("main \u00B7 2 files"), "main \u00B7 2 soubory");
    EXPECT_EQ(catalogue.translate("5 files \u00B7 1 folders"), "5 souborů \u00B7 1 složka");
    // The number is shown through the same filter as any captured name.
    std::string composed = catalogue.compose(
        "3 files", AppLanguage::czech, [](std::string_view name) { return "<" + std::string(name) + ">"; },
        [](std::string_view unknown) { return "?" + std::string(unknown); });
    // The form is chosen from the bare "3", which is "few". Were it chosen after the filter, "<3>"
    // would be no number and give "souborů".
    EXPECT_EQ(composed, "<3> soubory");
}

// Only a count of exactly 1 takes the singular, so 21 is "folders". The digits are written without
// grouping: 1000000, not 1,000,000.
TEST(PluralValues, CountedEnglishTexts) {
    struct Case {
        std::size_t count;
        const char *expected;
    };
    for (const Case &c : {Case{0, "0 folders"}, Case{1, "1 folder"}, Case{2, "2 folders"}, Case{21, "21 folders"},
                          Case{1000000, "1000000 folders"}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(countedText(c.count, "folder", "folders"), c.expected);
    }
}

} // namespace
} // namespace caldrix
