// The words of resources/cs.json. Rules for whoever adds or edits an entry:
//
// - One voice. The Czech interface addresses the person informally ("ty"):
//   "tvůj počítač", "zkus to znovu", "otevři aplikaci", "můžeš". Never the
//   formal "vy": no imperatives or verbs in -te/-ete/-ěte addressed to the
//   person ("Zkuste", "Otevřete", "můžete"), no "Váš/Vaše/vás/vám". Texts that
//   address nobody stay impersonal ("Nic nebylo přesunuto."). CzechVoice
//   checks this, with the few exceptions it names.
// - Counted texts. A text with a number of things is composed in English with
//   countedText ("1 server", "2 servers"); the catalogue holds the one-form
//   ("1 server") and the template ("{1} servers") whose value words the count
//   with ICU's plural argument, all four Czech categories written out:
//   "{1, plural, one {# server} few {# servery} many {# serveru} other {# serverů}}"
//   (many is the form for fractions). No "label: N" or exact entries for 2–4.
//   Add each new counted key to the table of CountedTexts in the same change.

#include "core/monitor/Display.h"
#include "core/text/PluralForms.h"
#include "core/text/TranslationCatalog.h"
#include "SourceCatalogue.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace caldrix {
namespace {

// Holds cs.json in two forms for the tests below: the catalogue, which translates whole texts as
// the program would ask for them, and the parsed document, whose bare keys and values the tests
// can walk. A test needs the document to see an entry as it was written, such as a plural block
// before a count has picked its branch.
class CatalogueFile : public ::testing::Test {
protected:
    // gtest calls this once for each test suite that inherits it, so the file is read once for
    // CountedTexts and once for CzechVoice, not for each test.
    static void SetUpTestSuite() {
        // The text must be in place before the next line, which builds the catalogue from it;
        // SetUp parses the same text again for each test.
        raw = new std::string(readWholeFile(sourceCataloguePath()));
        catalogue = new TranslationCatalog(TranslationCatalog::fromJson(*raw));
    }
    // Suites run one after another, so this frees the objects of one suite before the next
    // SetUpTestSuite puts new ones into the same two pointers.
    static void TearDownTestSuite() {
        delete catalogue;
        delete raw;
    }
    void SetUp() override {
        // Stops a test on an empty catalogue, since a loop over no entries would find nothing
        // wrong. The failure is fatal, so gtest skips the test body, and the message gives the
        // path that was read.
        ASSERT_GT(catalogue->size(), 0u) << sourceCataloguePath();
        // Malformed JSON throws here, which gtest reports as a failed test. Each test gets its own
        // parsed copy, so a change made to it in one test can't reach another.
        document = nlohmann::json::parse(*raw);
    }

    // Static because gtest builds a new fixture object for each test, while these two have to
    // outlast the single test and be reachable from the static set-up.
    static std::string *raw;
    static TranslationCatalog *catalogue;
    // The tests expect one flat object with the English text as key and a string as value; reading
    // any other kind of value as a string throws and fails the test.
    nlohmann::json document;
};

std::string *CatalogueFile::raw = nullptr;
TranslationCatalog *CatalogueFile::catalogue = nullptr;

// Adds nothing to the fixture; TEST_F takes the suite's name from the class, so two names let the
// counted texts and the voice be run and reported apart.
class CountedTexts : public CatalogueFile {};
class CzechVoice : public CatalogueFile {};

// --- Counted texts ------------------------------------------------------------

using Compose = std::function<std::string(std::size_t)>;

// The composer for a text that is a count and its noun and nothing else: counted("app", "apps")
// gives "1 app" for 1 and "5 apps" for 5.
Compose counted(const char *one, const char *other) {
    // The lambda keeps the two pointers, not copies of the words, so the arguments must outlive
    // it. String literals do; the c_str() of a temporary string would not.
    return [one, other](std::size_t n) { return countedText(n, one, other); };
}

// For a count inside a sentence: around("Show all ", "finding", "findings", "") gives "Show all 2
// findings" for 2. A fixed first number can sit in before: with "0 / ", "second" and "seconds", 5
// gives "0 / 5 seconds", where {1} of the key stands for the 0 and {2} for the 5.
Compose around(std::string before, const char *one, const char *other, std::string after) {
    // before and after are strings and are copied into the lambda, so a temporary may be passed
    // for them; one and other stay pointers.
    return [=](std::size_t n) { return before + countedText(n, one, other) + after; };
}

// For "so many of so many" texts, with the same n on both sides. The noun goes with the total: for
// 5, "reviewed process", "reviewed processes" and " exited." give "5 of 5 reviewed processes
// exited."
Compose ofTotal(const char *one, const char *other, std::string after) {
    return [=](std::size_t n) { return std::to_string(n) + " of " + countedText(n, one, other) + after; };
}

// The roast's counts line; a count of 0 stands for "the same n" in place.
Compose entourage(std::size_t servers, std::size_t tools) {
    return [=](std::size_t n) {
        // As 0 is taken to mean n, a side can't be fixed at a real count of zero; a row for such a
        // text would need its own composer.
        return countedText(servers ? servers : n, "local server", "local servers") + " \u00B7 " +
               countedText(tools ? tools : n, "recognized tool", "recognized tools") + ". Quite the entourage.";
    };
}

// The report card's counts line; a count of 0 stands for "the same n".
Compose cardCounts(std::size_t servers, std::size_t tools) {
    // The same two counts as entourage without its closing sentence. The catalogue matches whole
    // texts, so these are keys of their own and need their own three rows in the table.
    return [=](std::size_t n) {
        return countedText(servers ? servers : n, "local server", "local servers") + " \u00B7 " +
               countedText(tools ? tools : n, "recognized tool", "recognized tools");
    };
}

// Shared by the keys, the composer and the expected English of one row, so the three can't drift
// apart. A change of wording here has to be made in cs.json too, or the keys are no longer found
// there.
const std::string movedTail = " to Trash. Space is freed when you empty Trash. Reinstall dependencies before using "
                              "that project again.";
// Starts with the full stop because the Czech sentence names the Trash first and ends with the
// folders: "Do koše byla přesunuta 1 složka" and then this tail.
const std::string movedCzechTail = ". Místo se uvolní, až koš vyprázdníš. Než projekt znovu použiješ, znovu "
                                   "nainstaluj závislosti.";

// One row ties three things together: the keys in cs.json, the English text that is looked up, and
// the Czech that must come back. The table fills the fields by position, so a new or moved field
// means changing all the rows.
struct CountedText {
    // Needs at least one key, as the first names the row in failure messages. A row has a single
    // key where English has no separate one-form, or where another row already lists the text for
    // 1.
    std::vector<std::string> keys; // the catalogue keys this text uses
    Compose english;               // as the code composes it
    // The English that composing 1 and 2 must give, written out by hand. It shows at once when the
    // wording of a composer, or of countedText behind it, moves away from the keys.
    std::string english1, english2;
    // The numbers 1, 2 and 5 stand for three Czech plural categories: 1 is "one", 2 is "few" (2 to
    // 4) and 5 is "other". The category "many" is for fractions, which a whole n never gives;
    // PluralValuesAreWholeAndNameTheirCount checks that this form is at least present.
    std::string czech1, czech2, czech5;
};

// Both the test of the wording and the test that looks for unlisted keys read this table, so a row
// added here lists its keys and has its forms checked in one step.
const std::vector<CountedText> &countedTexts() {
    static const std::vector<CountedText> table{
        {{"{1} apps", "1 app"}, counted("app", "apps"), "1 app", "2 apps", "1 aplikace", "2 aplikace", "5 aplikací"},
        {{"{1} background processes", "1 background process"},
         counted("background process", "background processes"),
         "1 background process",
         "2 background processes",
         "1 proces na pozadí",
         "2 procesy na pozadí",
         "5 procesů na pozadí"},
        {{"{1} days", "1 day"}, counted("day", "days"), "1 day", "2 days", "1 den", "2 dny", "5 dní"},
        {{"{1} fans", "1 fan"},
         counted("fan", "fans"),
         "1 fan",
         "2 fans",
         "1 ventilátor",
         "2 ventilátory",
         "5 ventilátorů"},
        {{"{1} groups", "1 group"},
         counted("group", "groups"),
         "1 group",
         "2 groups",
         "1 skupina",
         "2 skupiny",
         "5 skupin"},
        {{"{1} more items", "1 more item"},
         counted("more item", "more items"),
         "1 more item",
         "2 more items",
         "1 další položka",
         "2 další položky",
         "5 dalších položek"},
        {{"{1} ports", "1 port"}, counted("port", "ports"), "1 port", "2 ports", "1 port", "2 porty", "5 portů"},
        // Sizes below 1,000 bytes, as Display::fileSize and Display::memory write them.
        {{"{1}\u00A0bytes", "1\u00A0byte"},
         [](std::size_t n) { return Display::fileSize(n); },
         "1\u00A0byte",
         "2\u00A0bytes",
         "1\u00A0bajt",
         "2\u00A0bajty",
         "5\u00A0bajtů"},
        {{"{1} processes", "1 process"},
         counted("process", "processes"),
         "1 process",
         "2 processes",
         "1 proces",
         "2 procesy",
         "5 procesů"},
        {{"{1} servers", "1 server"},
         counted("server", "servers"),
         "1 server",
         "2 servers",
         "1 server",
         "2 servery",
         "5 serverů"},
        {{"{1} similar servers", "1 similar server"},
         counted("similar server", "similar servers"),
         "1 similar server",
         "2 similar servers",
         "1 podobný server",
         "2 podobné servery",
         "5 podobných serverů"},
        {{"{1} sources", "1 source"},
         counted("source", "sources"),
         "1 source",
         "2 sources",
         "1 zdroj",
         "2 zdroje",
         "5 zdrojů"},
        {{"{1} worktrees", "1 worktree"},
         counted("worktree", "worktrees"),
         "1 worktree",
         "2 worktrees",
         "1 pracovní strom",
         "2 pracovní stromy",
         "5 pracovních stromů"},
        // The storage legend's caption, shown from seven rows on: English
        // never needs the one-form.
        {{"{1} folders \u00B7 Largest first"},
         [](std::size_t n) { return std::to_string(n) + " folders \u00B7 Largest first"; },
         "1 folders \u00B7 Largest first",
         "2 folders \u00B7 Largest first",
         "1 složka \u00B7 Od největších",
         "2 složky \u00B7 Od největších",
         "5 složek \u00B7 Od největších"},
        // The weekly tiles' details: English has one form for the forgotten.
        {{"{1} possibly forgotten"},
         [](std::size_t n) { return std::to_string(n) + " possibly forgotten"; },
         "1 possibly forgotten",
         "2 possibly forgotten",
         "1 možná zapomenutý",
         "2 možná zapomenuté",
         "5 možná zapomenutých"},
        {{"{1} reviewed folders", "1 reviewed folder"},
         counted("reviewed folder", "reviewed folders"),
         "1 reviewed folder",
         "2 reviewed folders",
         "1 zkontrolovaná složka",
         "2 zkontrolované složky",
         "5 zkontrolovaných složek"},
        {{"{1} unpushed commits", "1 unpushed commit"},
         counted("unpushed commit", "unpushed commits"),
         "1 unpushed commit",
         "2 unpushed commits",
         "1 neodeslaný commit",
         "2 neodeslané commity",
         "5 neodeslaných commitů"},
        {{"Project \u00B7 {1} running servers", "Project \u00B7 1 running server"},
         around("Project \u00B7 ", "running server", "running servers", ""),
         "Project \u00B7 1 running server",
         "Project \u00B7 2 running servers",
         "Projekt \u00B7 1 běžící server",
         "Projekt \u00B7 2 běžící servery",
         "Projekt \u00B7 5 běžících serverů"},
        {{"{1} processes running", "1 process running"},
         around("", "process", "processes", " running"),
         "1 process running",
         "2 processes running",
         "1 proces běží",
         "2 procesy běží",
         "5 procesů běží"},
        {{"Share of CPU time across all {1} cores, averaged over the last 30 seconds. 100% means all cores are fully "
          "used.",
          "Share of CPU time across all 1 core, averaged over the last 30 seconds. 100% means all cores are fully "
          "used."},
         around("Share of CPU time across all ", "core", "cores",
                ", averaged over the last 30 seconds. 100% means all cores are fully used."),
         "Share of CPU time across all 1 core, averaged over the last 30 seconds. 100% means all cores are fully "
         "used.",
         "Share of CPU time across all 2 cores, averaged over the last 30 seconds. 100% means all cores are fully "
         "used.",
         "Podíl času procesoru z\u00A01 jádra, v\u00A0průměru za posledních 30 sekund. 100 % znamená, že všechna "
         "jádra jsou plně vytížená.",
         "Podíl času procesoru ze všech 2 jader, v\u00A0průměru za posledních 30 sekund. 100 % znamená, že všechna "
         "jádra jsou plně vytížená.",
         "Podíl času procesoru ze všech 5 jader, v\u00A0průměru za posledních 30 sekund. 100 % znamená, že všechna "
         "jádra jsou plně vytížená."},
        {{"Caldrix {1} findings", "Caldrix 1 finding"},
         around("Caldrix ", "finding", "findings", ""),
         "Caldrix 1 finding",
         "Caldrix 2 findings",
         "Caldrix – 1 zjištění",
         "Caldrix – 2 zjištění",
         "Caldrix – 5 zjištění"},
        {{"Show all {1} findings", "Show all 1 finding"},
         around("Show all ", "finding", "findings", ""),
         "Show all 1 finding",
         "Show all 2 findings",
         "Zobrazit 1 zjištění",
         "Zobrazit všechna 2 zjištění",
         "Zobrazit všech 5 zjištění"},
        // The toggle names no noun: English has one form.
        {{"Show all {1}"},
         [](std::size_t n) { return "Show all " + std::to_string(n); },
         "Show all 1",
         "Show all 2",
         "Zobrazit 1",
         "Zobrazit všechny 2",
         "Zobrazit všech 5"},
        {{"View all {1} findings", "View all 1 finding"},
         around("View all ", "finding", "findings", ""),
         "View all 1 finding",
         "View all 2 findings",
         "Zobrazit 1 zjištění",
         "Zobrazit všechna 2 zjištění",
         "Zobrazit všech 5 zjištění"},
        {{"Fastest of {1} fans", "Fastest of 1 fan"},
         around("Fastest of ", "fan", "fans", ""),
         "Fastest of 1 fan",
         "Fastest of 2 fans",
         "Nejrychlejší z\u00A01 ventilátoru",
         "Nejrychlejší ze 2 ventilátorů",
         "Nejrychlejší z\u00A05 ventilátorů"},
        {{"{1}/{2} folders measured", "{1}/1 folder measured"},
         [](std::size_t n) { return "0/" + countedText(n, "folder measured", "folders measured"); },
         "0/1 folder measured",
         "0/2 folders measured",
         "Změřeno 0/1 složky",
         "Změřeno 0/2 složek",
         "Změřeno 0/5 složek"},
        {{"{1} items read \u00B7 Shared file-system blocks may overlap",
          "1 item read \u00B7 Shared file-system blocks may overlap"},
         around("", "item read", "items read", " \u00B7 Shared file-system blocks may overlap"),
         "1 item read \u00B7 Shared file-system blocks may overlap",
         "2 items read \u00B7 Shared file-system blocks may overlap",
         "Přečtena 1 položka \u00B7 Sdílené bloky souborového systému se můžou překrývat",
         "Přečteny 2 položky \u00B7 Sdílené bloky souborového systému se můžou překrývat",
         "Přečteno 5 položek \u00B7 Sdílené bloky souborového systému se můžou překrývat"},
        {{"CPU readings: {1}/{2} processes.", "CPU readings: {1}/1 process."},
         [](std::size_t n) { return "CPU readings: 0/" + countedText(n, "process", "processes") + "."; },
         "CPU readings: 0/1 process.",
         "CPU readings: 0/2 processes.",
         "Údaje procesoru: 0/1 procesu.",
         "Údaje procesoru: 0/2 procesů.",
         "Údaje procesoru: 0/5 procesů."},
        {{"{1} of {2} reviewed apps and processes stopped.", "{1} of 1 reviewed app or process stopped."},
         ofTotal("reviewed app or process", "reviewed apps and processes", " stopped."),
         "1 of 1 reviewed app or process stopped.",
         "2 of 2 reviewed apps and processes stopped.",
         "Zastaveno 1 z\u00A01 zkontrolované aplikace či procesu.",
         "Zastaveno 2 z\u00A02 zkontrolovaných aplikací a\u00A0procesů.",
         "Zastaveno 5 z\u00A05 zkontrolovaných aplikací a\u00A0procesů."},
        {{"{1} of {2} reviewed processes exited.", "{1} of 1 reviewed process exited."},
         ofTotal("reviewed process", "reviewed processes", " exited."),
         "1 of 1 reviewed process exited.",
         "2 of 2 reviewed processes exited.",
         "Ukončeno 1 z\u00A01 zkontrolovaného procesu.",
         "Ukončeno 2 z\u00A02 zkontrolovaných procesů.",
         "Ukončeno 5 z\u00A05 zkontrolovaných procesů."},
        {{"{1} local servers \u00B7 {2} recognized tools. Quite the entourage.",
          "1 local server \u00B7 1 recognized tool. Quite the entourage."},
         entourage(0, 0),
         "1 local server \u00B7 1 recognized tool. Quite the entourage.",
         "2 local servers \u00B7 2 recognized tools. Quite the entourage.",
         "1 místní server \u00B7 1 rozpoznaný nástroj. Pěkná družina.",
         "2 místní servery \u00B7 2 rozpoznané nástroje. Pěkná družina.",
         "5 místních serverů \u00B7 5 rozpoznaných nástrojů. Pěkná družina."},
        {{"{1} local servers \u00B7 1 recognized tool. Quite the entourage."},
         entourage(0, 1),
         "1 local server \u00B7 1 recognized tool. Quite the entourage.",
         "2 local servers \u00B7 1 recognized tool. Quite the entourage.",
         "1 místní server \u00B7 1 rozpoznaný nástroj. Pěkná družina.",
         "2 místní servery \u00B7 1 rozpoznaný nástroj. Pěkná družina.",
         "5 místních serverů \u00B7 1 rozpoznaný nástroj. Pěkná družina."},
        {{"1 local server \u00B7 {1} recognized tools. Quite the entourage."},
         entourage(1, 0),
         "1 local server \u00B7 1 recognized tool. Quite the entourage.",
         "1 local server \u00B7 2 recognized tools. Quite the entourage.",
         "1 místní server \u00B7 1 rozpoznaný nástroj. Pěkná družina.",
         "1 místní server \u00B7 2 rozpoznané nástroje. Pěkná družina.",
         "1 místní server \u00B7 5 rozpoznaných nástrojů. Pěkná družina."},
        {{"{1} local servers \u00B7 {2} recognized tools", "1 local server \u00B7 1 recognized tool"},
         cardCounts(0, 0),
         "1 local server \u00B7 1 recognized tool",
         "2 local servers \u00B7 2 recognized tools",
         "1 místní server \u00B7 1 rozpoznaný nástroj",
         "2 místní servery \u00B7 2 rozpoznané nástroje",
         "5 místních serverů \u00B7 5 rozpoznaných nástrojů"},
        {{"{1} local servers \u00B7 1 recognized tool"},
         cardCounts(0, 1),
         "1 local server \u00B7 1 recognized tool",
         "2 local servers \u00B7 1 recognized tool",
         "1 místní server \u00B7 1 rozpoznaný nástroj",
         "2 místní servery \u00B7 1 rozpoznaný nástroj",
         "5 místních serverů \u00B7 1 rozpoznaný nástroj"},
        {{"1 local server \u00B7 {1} recognized tools"},
         cardCounts(1, 0),
         "1 local server \u00B7 1 recognized tool",
         "1 local server \u00B7 2 recognized tools",
         "1 místní server \u00B7 1 rozpoznaný nástroj",
         "1 místní server \u00B7 2 rozpoznané nástroje",
         "1 místní server \u00B7 5 rozpoznaných nástrojů"},
        // The report card's project line past three names.
        {{" \u00B7 +{1} more"},
         [](std::size_t n) { return " \u00B7 +" + std::to_string(n) + " more"; },
         " \u00B7 +1 more",
         " \u00B7 +2 more",
         " \u00B7 +1 další",
         " \u00B7 +2 další",
         " \u00B7 +5 dalších"},
        // Badge progress: the figure reached over the target, a fixed count.
        {{"{1} / {2} seconds", "{1} / 1 second"},
         around("0 / ", "second", "seconds", ""),
         "0 / 1 second",
         "0 / 2 seconds",
         "0 / 1 sekunda",
         "0 / 2 sekundy",
         "0 / 5 sekund"},
        {{"{1} / {2} minutes", "{1} / 1 minute"},
         around("4 / ", "minute", "minutes", ""),
         "4 / 1 minute",
         "4 / 2 minutes",
         "4 / 1 minuta",
         "4 / 2 minuty",
         "4 / 5 minut"},
        {{"Moved {1} folders" + movedTail, "Moved 1 folder" + movedTail},
         around("Moved ", "folder", "folders", movedTail),
         "Moved 1 folder" + movedTail,
         "Moved 2 folders" + movedTail,
         "Do koše byla přesunuta 1 složka" + movedCzechTail,
         "Do koše byly přesunuty 2 složky" + movedCzechTail,
         "Do koše bylo přesunuto 5 složek" + movedCzechTail},
        // The whole-disk walk's progress; the count in the user's digit grouping.
        {{"Mapping \u00B7 {1} items checked", "Mapping \u00B7 1 item checked"},
         around("Mapping \u00B7 ", "item checked", "items checked", ""),
         "Mapping \u00B7 1 item checked",
         "Mapping \u00B7 2 items checked",
         "Mapuji \u00B7 zkontrolována 1 položka",
         "Mapuji \u00B7 zkontrolovány 2 položky",
         "Mapuji \u00B7 zkontrolováno 5 položek"},
        // English says "remaining" alike for every count.
        {{"Show more ({1} remaining)"},
         [](std::size_t n) { return "Show more (" + std::to_string(n) + " remaining)"; },
         "Show more (1 remaining)",
         "Show more (2 remaining)",
         "Zobrazit další (zbývá 1)",
         "Zobrazit další (zbývají 2)",
         "Zobrazit další (zbývá 5)"},
    };
    return table;
}

// Keys that hold a fixed count the interface states as it is (goals of
// badges, a chart's span), or a text said only of exactly one.
const std::set<std::string> fixedCounts{
    "1 hour",
    "24 hours",
    "7 days",                        // the charge chart's ranges
    "1 fan \u00B7 Turns per minute", // the fan tile's detail with exactly one fan
    "1 fan \u00B7 measured speed",
    "Badges and records are stored locally. Optional cloud backup keeps a copy in your account. Daily local "
    "summaries cover 90 days.",
    "Complete reviewed cleanups on 3 different days.",
    "Charge readings stay for 7 days. Daily capacity estimates stay for a year, and up to 30 battery sessions from "
    "the last 30 days are kept.",
    "Confirm stops for 25 different forgotten servers.",
    "Confirm stops for 5 different forgotten servers.",
    "High CPU, thermal pressure and fast fans. Silent, at most once per incident every 30 minutes.",
    "How much of your computer\u2019s CPU this item uses, averaged over 30 seconds.",
    "Its observed agent exited over 30 minutes ago. The server is still running.",
    "Monitor at least 10 minutes on 3 different days.",
    "Monitor at least 10 minutes on 30 different days. No streak needed.",
    "Monitor at least 10 minutes on 7 different days. No streak needed.",
    "Now averages the last 30 seconds. \u201COn battery\u201D averages the monitored time of the selected session, "
    "including apps that have since closed.",
    "Observe 10 continuous minutes below 15% whole machine CPU with nominal thermal pressure.",
    "Observe local processes with verified origins from 3 different supported tools.",
    "Observe verified local process origins from 5 different supported tools.",
    "Running for 4 hours. Claude Code exited 45 minutes ago. Still need it?", // the marketing sample's notice
    "Stop a forgotten server that has been running for at least 24 hours.",
    "The last 15 minutes",
    // A name in the place of the number, not a count.
    "Show {1} in the file manager",
    "{1} reads folders with your account\u2019s permissions. For a fuller map, ask the folder\u2019s owner or an "
    "administrator for read access, then rescan. Some system folders may still stay locked.",
    "Waiting for confirmed exits (up to 10 seconds)\u2026",
    "Witness a confirmed fan takeoff state: 85% of a valid maximum for 10 seconds.",
};

// A placeholder or a number, up to two words, then a noun that changes with it.
const std::regex countedNoun(
    R"((\{\d+\}|\b\d+) (?:[a-z-]+ ){0,2}(?:app|server|process|folder|item|file|day|hour|minute|second|fan|finding|source|commit|badge|project|group|port|tool|worktree|agent|session|week|entr|result|core|thread|window|cleanup|stop|user|line)(?:s|es|ies|y)?\b)");

// Follows each row from the number to the Czech text. For the first row, 5 is composed as "5
// apps", which has to find the key "{1} apps" and come back as "5 aplikací", while 1 is composed
// as "1 app", a key of its own.
TEST_F(CountedTexts, ReadRightForEachCount) {
    for (const CountedText &text : countedTexts()) {
        // The checks below show just the two texts that differ; this adds the row's first key to
        // their failure messages. It lasts for one pass of the loop.
        SCOPED_TRACE(text.keys.front());
        // All keys of a row are looked up, also those the numbers 1, 2 and 5 might not reach.
        // These checks don't end the test, so one run reports the missing keys of all rows.
        for (const std::string &key : text.keys)
            EXPECT_TRUE(document.contains(key)) << key << " is not in cs.json";
        // English comes first so that a failure tells its own cause: if these two fail, the
        // composed text has changed; if they hold and the Czech ones fail, look at the entry in
        // cs.json.
        EXPECT_EQ(text.english(1), text.english1);
        EXPECT_EQ(text.english(2), text.english2);
        // The catalogue gets the finished text, not the key and the number, so it has to recognise
        // the template in "5 apps" and take the count back out of it. A change of one space or
        // sign in the English breaks this.
        EXPECT_EQ(catalogue->translate(text.english(1)), text.czech1);
        EXPECT_EQ(catalogue->translate(text.english(2)), text.czech2);
        EXPECT_EQ(catalogue->translate(text.english(5)), text.czech5);
    }
}

// Looks from the other side: it walks the file, not the table, and so catches an entry added to
// cs.json without a row in countedTexts() or a place in fixedCounts.
TEST_F(CountedTexts, EveryCountedKeyIsListed) {
    // Starts as a copy of fixedCounts and takes in the keys of the table, so either place is
    // enough to list a key.
    std::set<std::string> listed(fixedCounts);
    for (const CountedText &text : countedTexts())
        listed.insert(text.keys.begin(), text.keys.end());
    for (const auto &[key, value] : document.items()) {
        // Two signs of a count, as neither finds all. The pattern sees "{1} unpushed commits" by
        // its noun, but "{1} possibly forgotten" has no noun it knows and shows up through its
        // plural value. The pattern also takes "Show {1} in the file manager" for a count, with
        // "in the" as the two words and "file" as the noun, so such keys must be in fixedCounts.
        bool counts = std::regex_search(key, countedNoun) || !PluralBlock::find(value.get<std::string>()).empty();
        EXPECT_TRUE(!counts || listed.contains(key))
            << "\"" << key << "\" holds a count: give it a plural value and a row in countedTexts()";
    }
    // Keeps the list of exceptions current: when a key is reworded or removed in cs.json, its old
    // entry here fails until it is changed too.
    for (const std::string &key : fixedCounts)
        EXPECT_TRUE(document.contains(key)) << key;
}

// Checks the plural values of the whole file by their structure, where ReadRightForEachCount
// checks the words they give. An entry without a plural has no blocks and no ", plural" in its
// text, so it passes with 0 against 0.
TEST_F(CountedTexts, PluralValuesAreWholeAndNameTheirCount) {
    const std::regex keyToken(R"(\{(\d+|app)\})");
    for (const auto &[key, value] : document.items()) {
        std::string text = value.get<std::string>();
        std::vector<PluralBlock> blocks = PluralBlock::find(text);
        // Counts the plural arguments by their plain text, apart from the parser. A block with a
        // missing brace that the parser leaves out is still counted here, and the two numbers
        // differ: 1 found against 2 written.
        std::size_t written = 0;
        // The search goes on one character past the last hit; starting at the hit itself would
        // find the same one without end. The text looked for has exactly one space after the
        // comma, so values must be written that way.
        for (std::size_t at = text.find(", plural"); at != std::string::npos; at = text.find(", plural", at + 1))
            ++written;
        // Names the entry for the checks below, whose own messages don't say which key they are
        // about.
        SCOPED_TRACE(key);
        EXPECT_EQ(blocks.size(), written) << "a plural value does not parse";
        for (const PluralBlock &block : blocks) {
            // The number in a block has to come from a placeholder of the same name in the English
            // key. For "{1}/{2} folders measured" a block may use 1 or 2; a block named 3 would
            // have no number to work with.
            EXPECT_NE(key.find("{" + block.name + "}"), std::string::npos) << "the key has no {" << block.name << "}";
            std::set<std::string> categories;
            // Takes just the selectors, as the words of the forms don't matter here. Further
            // selectors beside the four required ones are allowed.
            for (const auto &[selector, form] : block.branches)
                categories.insert(selector);
            // All four are asked for even where two forms read alike, as in "2 zjištění" and "5
            // zjištění". The form for "many" is checked nowhere else here, because the table uses
            // whole numbers.
            for (const char *category : {"one", "few", "many", "other"})
                EXPECT_TRUE(categories.contains(category)) << "no \"" << category << "\" form";
        }
    }
}

// --- One voice -----------------------------------------------------------------

// Values spoken to a group the text names, not to the person.
const std::set<std::string> addressedToOthers{
    "Cabin crew, prepare for localhost.",  // "Posádko, připravte se": the crew
    "Flight attendants, arm the doors.",   // "zajistěte": the attendants
    "You and your computer have history.", // "Ty a tvůj počítač máte": the two of you
};

// In lower case, as words() delivers them, and compared as whole words, so "vysoký" isn't taken
// for "vy". They need a list because the ending -te, by which isFormal knows the verbs, doesn't
// find them.
const std::set<std::u16string> formalPronouns{u"vy",    u"vás",    u"vám",    u"vámi",  u"váš",
                                              u"vaše",  u"vašeho", u"vašemu", u"vaši",  u"vaší",
                                              u"vaším", u"vašem",  u"vašich", u"vašim", u"vašimi"};

// Names of programs that read like Czech words.
const std::set<std::u16string> programNames{u"vite"};

// The words of text in lower case, split at anything that is no letter.
std::vector<icu::UnicodeString> words(const std::string &text) {
    // Works on UTF-16 so that an accented Czech letter such as "ě" is a single unit. Split into
    // bytes, it would be no letter to u_isalpha and would cut the word in two.
    icu::UnicodeString all = icu::UnicodeString::fromUTF8(text);
    std::vector<icu::UnicodeString> found;
    icu::UnicodeString word;
    // Runs one step past the last character on purpose: that extra pass ends the last word.
    // Without it a text that ends in a letter, as "Otevřete aplikaci", would lose its final word.
    for (int32_t index = 0; index <= all.length(); ++index) {
        // The length is tested first, so the extra pass reads no character and goes on to the code
        // that stores the word.
        if (index < all.length() && u_isalpha(all.charAt(index))) {
            word += all.charAt(index);
            continue;
        }
        // Signs in a row, as the full stop and space in "znovu. Nic", reach this with nothing
        // collected, and no empty word is stored.
        if (!word.isEmpty())
            found.push_back(word.toLower(icu::Locale("cs")));
        // toLower changed the word in place and push_back stored a copy, so the variable can be
        // emptied and used for the next word.
        word.remove();
    }
    return found;
}

// Expects one word in lower case, as words() gives it; "Vaše" with its capital would not be found
// in the list.
bool isFormal(const icu::UnicodeString &word) {
    // Copied with its length, because the buffer of a UnicodeString need not end in a zero. The
    // copy has the type the sets hold.
    std::u16string plain(reinterpret_cast<const char16_t *>(word.getBuffer()), static_cast<std::size_t>(word.length()));
    // Has to come before the test of the ending: "vite" has four letters and ends in -te, so it
    // would count as formal.
    if (programNames.contains(plain))
        return false;
    // Imperatives and the second person plural end in -te ("zkuste",
    // "otevřete", "můžete", "abyste"); short words ("čte") are third persons.
    return formalPronouns.contains(plain) || (plain.size() >= 4 && plain.ends_with(u"te"));
}

// Looks at each word by itself, without its sentence. A correct value with a harmless word of four
// or more letters in -te fails too; then reword it, or name the word or the key in one of the two
// lists above.
TEST_F(CzechVoice, NoValueIsFormal) {
    for (const auto &[key, value] : document.items()) {
        // Excuses the whole value by its English key, so a formal word added to it later would
        // pass as well. Keep that list to texts that really speak to others.
        if (addressedToOthers.contains(key))
            continue;
        for (const icu::UnicodeString &word : words(value.get<std::string>())) {
            // Has to be new for each word, since toUTF8String appends to the string it is given;
            // kept outside the loop, the message would show all the words so far.
            std::string shown;
            word.toUTF8String(shown);
            EXPECT_FALSE(isFormal(word)) << "\"" << shown << "\" in the value of \"" << key << "\"";
        }
    }
    // An exception whose text has gone from cs.json or was reworded fails here, so the list can't
    // keep entries that excuse nothing.
    for (const std::string &key : addressedToOthers)
        EXPECT_TRUE(document.contains(key)) << key;
}

// Tries words() and isFormal together on sentences with a known answer. Without this,
// NoValueIsFormal would also pass if the two had stopped finding formal words at all.
TEST_F(CzechVoice, FormalWordsAreFound) {
    struct Case {
        const char *text;
        bool formal;
    };
    // "chcete-li" is split at the hyphen into "chcete" and "li", and the first part is formal by
    // its ending. "čte" ends in -te too but has three letters, so it stays under the limit of
    // four.
    const Case cases[] = {
        {"Zkuste to znovu.", true},   {"Otevřete aplikaci", true},
        {"Povolit je můžete.", true}, {"Vaše aplikace", true},
        {"abyste viděli", true},      {"chcete-li", true},
        {"Zkus to znovu.", false},    {"Procesor si čte knížku.", false},
        {"Tvoje aplikace", false},    {"Nic nebylo přesunuto.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Set back for each sentence. One formal word is enough to make it formal, which is also
        // how NoValueIsFormal judges a value.
        bool formal = false;
        for (const icu::UnicodeString &word : words(c.text))
            formal = formal || isFormal(word);
        EXPECT_EQ(formal, c.formal);
    }
}

} // namespace
} // namespace caldrix
