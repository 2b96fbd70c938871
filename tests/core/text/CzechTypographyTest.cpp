// Czech typography of resources/cs.json. Rules for whoever adds or edits an
// entry:
//
// - A one-letter preposition or conjunction (k, s, v, z, o, u, a, i) never
//   ends a line: the space after it is U+00A0 ("v\u00A0tomto počítači"), so
//   a wrapping label moves it down with the word it belongs to.
// - One Czech word per English term. "Scan" is "prohledat" everywhere, not
//   "skenovat" on one screen; "Review" is "zkontrolovat" as "reviewed" is
//   "zkontrolovaný". czechTerms() lists the terms and the stems their values
//   use; a key where the English word means something else (the verb
//   "finding", a desk fan) goes in termExceptions with the reason.

#include "SourceCatalogue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace caldrix {
namespace {

// --- One-letter words -------------------------------------------------------------

// Whether a letter at `at` starts a word: at the start, after a space of any
// kind, or after an opening bracket or quote ("(s chutí)", "„k dispozici“").
// After a number's no-break space it is a unit ("30\u00A0s"), no word.
bool opensWord(const icu::UnicodeString &text, int32_t at) {
    if (at == 0)
        return true;
    int32_t previous = text.moveIndex32(at, -1);
    UChar32 before = text.char32At(previous);
    if (before == 0x00A0 && previous > 0) {
        UChar32 number = text.char32At(text.moveIndex32(previous, -1));
        return !(u_isdigit(number) || number == u'}');
    }
    if (u_isUWhiteSpace(before))
        return true;
    int8_t kind = u_charType(before);
    return kind == U_START_PUNCTUATION || kind == U_INITIAL_PUNCTUATION || before == u'"' || before == u'\'';
}

// Every one-letter preposition or conjunction followed by an ordinary space,
// with the word after it ("v tomto"): places where a line may break.
std::vector<std::string> looseOneLetterWords(const std::string &text) {
    static const icu::UnicodeString oneLetterWords(u"ksvzouaiKSVZOUAI");
    icu::UnicodeString all = icu::UnicodeString::fromUTF8(text);
    std::vector<std::string> found;
    for (int32_t at = 0; at + 1 < all.length(); ++at) {
        if (oneLetterWords.indexOf(all.charAt(at)) < 0 || all.charAt(at + 1) != u' ' || !opensWord(all, at))
            continue;
        int32_t end = all.indexOf(u' ', at + 2);
        std::string shown;
        all.tempSubStringBetween(at, end < 0 ? all.length() : end).toUTF8String(shown);
        found.push_back(shown);
    }
    return found;
}

TEST(CzechTypographyScanner, FindsOneLetterWordsBeforeAnOrdinarySpace) {
    struct Case {
        const char *text;
        std::vector<std::string> loose;
    };
    const Case cases[] = {
        {"Zobrazit v koši", {"v koši"}},
        {"Zobrazit v\u00A0koši", {}},
        {"Aplikace a procesy", {"a procesy"}},
        {"A pěkně hodně.", {"A pěkně"}},
        {"počítej s hlukem", {"s hlukem"}},
        {"Ukonči aplikaci v seznamu", {"v seznamu"}},
        {"Pomalu a s rozvahou.", {"a s", "s rozvahou."}},
        {"a\u00A0s rozvahou", {"s rozvahou"}},
        {"(s chutí)", {"s chutí)"}},
        {"\u201Ek dispozici\u201C", {"k dispozici\u201C"}},
        {"Staženo {1} z {2}", {"z {2}"}},
        {"{1, plural, one {z # ventilátoru} other {z\u00A0# ventilátorů}}", {"z #"}},
        {"Odpojeno.\nI tak", {"I tak"}},
        // Longer words, words that end in the letter, the letter last, units.
        {"ve tvém počítači, ke kořenu, se zálohou", {}},
        {"Server a", {}},
        {"Vite v", {}},
        {"průměr za 30\u00A0s · celý počítač", {}},
        {"{1}\u00A0s zbývá", {}},
        {"80 %+ jádra", {}},
        {"SSD swap", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(looseOneLetterWords(c.text), c.loose);
    }
}

// --- One word per term ------------------------------------------------------------

struct CzechTerm {
    std::vector<const char *> english; // the forms of the term, whole words in any case
    std::vector<const char *> stems;   // the value holds one of these, in any case
};

// The terms the interface uses, each with the one Czech word it has, as stems
// that let it inflect ("koš", "koše", "koši").
const std::vector<CzechTerm> &czechTerms() {
    static const std::vector<CzechTerm> terms{
        {{"scan", "scans", "scanned", "scanning", "rescan", "rescanning"}, {"prohled"}},
        {{"stop", "stopped", "stopping"}, {"zastav"}},
        {{"quit", "quitting"}, {"ukonč"}},
        {{"force quit"}, {"vynut", "vynuc"}},
        {{"process", "processes"}, {"proces"}},
        {{"project", "projects"}, {"projekt"}},
        {{"worktree", "worktrees"}, {"strom"}},
        {{"workspace", "workspaces"}, {"prostor"}},
        {{"storage"}, {"úložišt", "úložn"}},
        {{"battery"}, {"bateri"}},
        {{"finding", "findings"}, {"zjištění"}},
        {{"cleanup", "cleanups"}, {"úklid"}},
        {{"trash"}, {"koš"}},
        {{"sign in", "sign-in"}, {"přihl"}},
        {{"backup", "back up"}, {"zálo"}},
        {{"restore", "restored"}, {"obnov"}},
        {{"review", "reviewed"}, {"kontrol"}},
        {{"badge", "badges"}, {"odzna"}},
        {{"settings"}, {"nastaven"}},
        {{"overview"}, {"přehled"}},
        {{"history"}, {"histori"}},
        {{"cpu", "processor"}, {"procesor"}},
        {{"core", "cores"}, {"jád", "jad"}},
        {{"fan", "fans"}, {"ventilátor"}},
        {{"thermal"}, {"tepel", "tepl"}},
        {{"memory"}, {"pamě"}},
        {{"compressed"}, {"komprim"}},
        {{"folder", "folders"}, {"slož"}},
        {{"readings"}, {"údaj"}},
        {{"preview"}, {"náhled"}},
        {{"update", "updates"}, {"aktualiz"}},
        {{"account"}, {"účet", "účt"}},
        {{"session", "sessions"}, {"relac"}},
        {{"capacity"}, {"kapacit"}},
        {{"health"}, {"zdrav"}},
        {{"charge"}, {"nabi", "nabí"}},
        {{"charger"}, {"nabíječ"}},
        {{"impact"}, {"dopad"}},
        {{"whole machine"}, {"cel"}},
        {{"tray"}, {"oznamovací oblast"}},
        {{"file manager"}, {"správc"}},
        {{"notification", "notifications"}, {"oznámení"}},
        {{"sensor"}, {"senzor"}},
        {{"collection"}, {"sbír"}},
        {{"statistics"}, {"statisti"}},
        {{"feedback"}, {"zpětn"}},
        {{"dependency", "dependencies"}, {"závislost"}},
        {{"cache", "caches"}, {"mezipam"}},
        {{"only on this computer"}, {"jen v\u00A0tomto počítači"}},
    };
    return terms;
}

// Keys where a term's English word means something else, with the Czech
// word that says it.
const std::set<std::string> termExceptions{
    "Boarding pass scanned. Fans engaged.", // a boarding pass is read at the gate: "načtena"
    "Next stop: the stratosphere.",         // a stop on a journey: "zastávka"
    // The verb "find": "Hledám".
    "Finding the biggest files\u2026",
    "Finding workspaces\u2026",
    "Finding your apps and processes\u2026",
    "Finding your apps, agents and development servers.",
    "Your project is serving with backup singers.",              // backing vocals: "doprovodné vokály"
    "The thermal budget is under review.",                       // a budget's audit: "prochází revizí"
    "You and your computer have history.",                       // a shared past: "společnou minulost"
    "Some background work is now background history.",           // "is over": "je minulostí"
    "Your machine doubles as a desk fan.",                       // a room's fan: "stolní větrák"
    "Preview and share your weekly roast",                       // the verb, look before sharing: "Prohlédni si"
    "Preview your computer\u2019s roast, then save or share it", // the same
    // Menus switch language after a restart; nothing is downloaded: "se změní".
    "App text changes immediately. Standard dialogs and menus update after restarting the app.",
};

icu::UnicodeString lowered(const std::string &text) {
    return icu::UnicodeString::fromUTF8(text).toLower(icu::Locale("cs"));
}

// Whether lowered text holds the lowered term as a word of its own: "scan
// all" does, "rescan" and "scanned" do not, nor "fact-finding" "finding".
bool holdsTerm(const icu::UnicodeString &text, const icu::UnicodeString &term) {
    auto joins = [&](int32_t at) {
        UChar32 c = text.char32At(at);
        return u_isalnum(c) || c == u'-';
    };
    for (int32_t at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + 1)) {
        int32_t end = at + term.length();
        if ((at == 0 || !joins(text.moveIndex32(at, -1))) && (end >= text.length() || !joins(end)))
            return true;
    }
    return false;
}

// The English form of term that key holds, or "" for none.
std::string heldTerm(const std::string &key, const CzechTerm &term) {
    icu::UnicodeString text = lowered(key);
    for (const char *english : term.english) {
        if (holdsTerm(text, icu::UnicodeString::fromUTF8(english)))
            return english;
    }
    return "";
}

bool usesStem(const std::string &value, const CzechTerm &term) {
    icu::UnicodeString text = lowered(value);
    for (const char *stem : term.stems) {
        if (text.indexOf(icu::UnicodeString::fromUTF8(stem)) >= 0)
            return true;
    }
    return false;
}

TEST(CzechTypographyTerms, MatchWholeWordsAndInflectedStems) {
    const CzechTerm scan{{"scan", "rescan"}, {"prohled"}};
    const CzechTerm signIn{{"sign in"}, {"přihl"}};
    const CzechTerm trash{{"trash"}, {"koš"}};
    struct Case {
        const CzechTerm &term;
        const char *key;
        std::string held;
    };
    const Case held[] = {
        {scan, "Scan all", "scan"},
        {scan, "Stop scan", "scan"},
        {scan, "The folder changed since the scan. Rescan before cleaning.", "scan"},
        {scan, "RESCAN", "rescan"},
        {scan, "Scanned {1}", ""},
        {scan, "Boarding pass scanner", ""},
        {scan, "Déjàscan", ""},
        {scan, "pre-scan", ""},
        {signIn, "Finish sign in, then go", "sign in"},
        {signIn, "Sign-in expired.", ""},
        {signIn, "Sign inside", ""},
        {trash, "the Trash\u2019s size", "trash"},
    };
    for (const Case &c : held) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(heldTerm(c.key, c.term), c.held);
    }
    EXPECT_TRUE(usesStem("Zobrazit v\u00A0koši", trash));
    EXPECT_TRUE(usesStem("KOŠ", trash));
    EXPECT_TRUE(usesStem("Prohledávání zastaveno", scan));
    EXPECT_FALSE(usesStem("Naskenováno {1}", scan));
}

class CzechTypography : public ::testing::Test {
protected:
    void SetUp() override {
        document = nlohmann::json::parse(readWholeFile(sourceCataloguePath()), nullptr, false);
        ASSERT_TRUE(document.is_object()) << sourceCataloguePath();
    }

    nlohmann::json document;
};

TEST_F(CzechTypography, OneLetterWordsStayWithTheNextWord) {
    for (const auto &[key, value] : document.items()) {
        std::string places;
        for (const std::string &loose : looseOneLetterWords(value.get<std::string>()))
            places += " \"" + loose + "\"";
        EXPECT_TRUE(places.empty()) << "\"" << key << "\":" << places
                                    << " (the space after a one-letter word is U+00A0)";
    }
}

TEST_F(CzechTypography, EachTermHasOneCzechWord) {
    std::set<std::string> needed;
    for (const auto &[key, value] : document.items()) {
        for (const CzechTerm &term : czechTerms()) {
            std::string english = heldTerm(key, term);
            if (english.empty() || usesStem(value.get<std::string>(), term))
                continue;
            if (termExceptions.contains(key)) {
                needed.insert(key);
                continue;
            }
            std::string stems;
            for (const char *stem : term.stems)
                stems += std::string(stems.empty() ? "" : " or ") + "\"" + stem + "\"";
            ADD_FAILURE() << "\"" << key << "\" says \"" << english << "\"; its value \"" << value.get<std::string>()
                          << "\" has no " << stems;
        }
    }
    for (const std::string &key : termExceptions) {
        EXPECT_TRUE(document.contains(key)) << "\"" << key << "\" is not in cs.json";
        EXPECT_TRUE(!document.contains(key) || needed.contains(key))
            << "\"" << key << "\" now uses the common word: drop it from termExceptions";
    }
}

} // namespace
} // namespace caldrix
