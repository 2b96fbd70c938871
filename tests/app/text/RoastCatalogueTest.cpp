/*
 * Checks the Czech translations of the roast lines in resources/cs.json. SetUp() parses the file
 * as plain JSON, while czech() puts the app's own lookup over the same file, so a test can compare
 * an entry as written with the text a view would get. The first tests look at the entries' form,
 * the next fill in "{app}" by hand and through RoastEngine, and the last writes all lines to a
 * text file for reading.
 */
#include "app/text/AppLocalization.h"
#include "core/roast/RoastEngine.h"
#include "core/roast/RoastLibrary.h"
#include "core/text/DateFormatting.h"
#include "core/text/TranslationCatalog.h"
#include "FixtureTree.h"
#include "platform/UserDefaults.h"
#include "TestOutput.h"
#include "TextChecks.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <vector>

namespace caldrix {
namespace {

using testing::codePoints;
using testing::hasControlCharacter;
using testing::occurrences;

const std::filesystem::path cataloguePath = std::filesystem::path(CALDRIX_SOURCE_DIR) / "resources" / "cs.json";

// A file that cannot be opened gives an empty string. The JSON parse then fails, and the assertion
// in SetUp() names the path.
std::string readFile(const std::filesystem::path &path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

// An accented letter can be one code point or a letter plus a combining mark; NFC is the composed
// form. The normalizer is ICU's shared instance and must not be deleted.
bool isNFC(const std::string &text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    bool normalized = nfc->isNormalized(icu::UnicodeString::fromUTF8(text), status);
    return U_SUCCESS(status) && normalized;
}

// Replaces the first occurrence and returns the text unchanged when there is none. That is enough,
// since an "app" line holds its placeholder exactly once.
std::string replaced(std::string text, const std::string &token, const std::string &with) {
    if (std::size_t at = text.find(token); at != std::string::npos)
        text.replace(at, token.size(), with);
    return text;
}

struct BankLine {
    std::string bank;
    std::string english;
};

// Every bank line, read through the library's own splitting.
std::vector<BankLine> bankLines() {
    std::vector<BankLine> lines;
    for (const std::string &bank : RoastLibrary::bankNames()) {
        for (const std::string &line : RoastLibrary::entries(RoastLibrary::text(bank)))
            lines.push_back({bank, line});
    }
    return lines;
}

class RoastCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // With exceptions turned off, malformed JSON gives a discarded value that is not an
        // object, so the next line reports it instead of a parse error being thrown.
        document = nlohmann::json::parse(readFile(cataloguePath), nullptr, false);
        ASSERT_TRUE(document.is_object()) << cataloguePath;
        lines = bankLines();
        // An exact count, so the loops below cannot pass over an empty or shortened list. Adding
        // or removing a bank line means changing this number.
        ASSERT_EQ(lines.size(), 900u);
    }

    // The lookup the views use, in Czech, over this checkout's catalogue.
    AppLocalization &czech() {
        // Built on the first call, so tests that read only the JSON never switch the interface
        // locale. The settings file must be written before the localization is created, as the
        // language is read then.
        if (!m_localization) {
            // Shared with the translate function below, which keeps the catalogue alive after this
            // block ends.
            auto catalogue =
                std::make_shared<TranslationCatalog>(TranslationCatalog::fromJson(readFile(cataloguePath)));
            tree.write("Caldrix.conf", "[General]\nappLanguage=cs\n");
            m_defaults = std::make_unique<UserDefaults>(QString::fromStdString(tree.path("Caldrix.conf").string()));
            m_localization = std::make_unique<AppLocalization>(
                std::vector<std::string>{}, *m_defaults,
                [catalogue](std::string_view english) { return catalogue->translate(english); });
        }
        return *m_localization;
    }

    // Czech sets the interface locale; later suites expect English.
    void TearDown() override { setInterfaceLocale("en_US"); }

    // at() throws for a missing key, so the tests assert contains() before they ask for a line
    // that may be absent.
    std::string value(const std::string &english) const { return document.at(english).get<std::string>(); }

    nlohmann::json document;
    std::vector<BankLine> lines;

private:
    // The order matters on destruction: the localization goes first, then the settings it refers
    // to, then the tree with the file.
    FixtureTree tree;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AppLocalization> m_localization;
};

TEST_F(RoastCatalogue, EveryLineHasItsOwnEntry) {
    for (const BankLine &line : lines) {
        SCOPED_TRACE(line.bank + ": " + line.english);
        ASSERT_TRUE(document.contains(line.english));
        std::string czech = value(line.english);
        // The placeholder is "{app}" in English and "{app:text}" in Czech. Counting the single
        // braces as well catches a second or misspelled placeholder that the exact search would
        // miss.
        if (line.bank == "app") {
            EXPECT_EQ(occurrences(line.english, "{app}"), 1u);
            EXPECT_EQ(occurrences(czech, "{app:text}"), 1u);
            EXPECT_EQ(occurrences(czech, "{"), 1u);
            EXPECT_EQ(occurrences(czech, "}"), 1u);
        } else {
            EXPECT_EQ(czech.find_first_of("{}"), std::string::npos);
        }
    }
}

TEST_F(RoastCatalogue, EveryValueIsAShortCleanCzechLine) {
    // The word boundaries limit the first part to "Mac" as a whole word, so a longer word that
    // begins with it passes.
    const std::regex platformWord(R"(\bMac\b|macOS)");
    std::set<std::string> values;
    for (const BankLine &line : lines) {
        SCOPED_TRACE(line.bank + ": " + line.english);
        ASSERT_TRUE(document.contains(line.english));
        std::string czech = value(line.english);
        EXPECT_TRUE(isNFC(czech));
        // The placeholder is measured as "{app}", 5 characters instead of the 10 of "{app:text}".
        // A value of 68 code points that contains it therefore counts as 63 and just fits.
        EXPECT_LE(codePoints(replaced(czech, "{app:text}", "{app}")), 63u) << czech;
        EXPECT_FALSE(czech.empty());
        EXPECT_FALSE(hasControlCharacter(czech)) << czech;
        EXPECT_NE(czech.front(), ' ');
        EXPECT_NE(czech.back(), ' ');
        EXPECT_EQ(czech.find_first_of("'\""), std::string::npos) << czech;
        EXPECT_NE(czech, line.english);
        EXPECT_FALSE(std::regex_search(czech, platformWord)) << czech;
        // A set keeps equal texts once, so a size below the number of lines means that two lines
        // have the same translation.
        values.insert(czech);
    }
    EXPECT_EQ(values.size(), lines.size()) << "two lines share a translation";
}

TEST_F(RoastCatalogue, HeadlinesComeBackInCzechThroughTheLookup) {
    AppLocalization &localization = czech();
    ASSERT_EQ(localization.language(), AppLanguage::czech);
    // Unlike a real application name, this subject has a translation of its own. The assertion
    // below makes sure of that, or the "A process" check would not differ from the "Firefox" one.
    const std::string processSubject = localization.text("A process");
    ASSERT_NE(processSubject, "A process");
    for (const BankLine &line : lines) {
        SCOPED_TRACE(line.bank + ": " + line.english);
        std::string czech = value(line.english);
        if (line.bank != "app") {
            EXPECT_EQ(localization.text(line.english), czech);
            continue;
        }
        // A filled-in headline is not a key in the catalogue. The lookup has to match it against
        // the "{app}" entry and carry the name over, while "A process" is translated on the way.
        EXPECT_EQ(localization.text(replaced(line.english, "{app}", "Firefox")),
                  replaced(czech, "{app:text}", "Firefox"));
        EXPECT_EQ(localization.text(replaced(line.english, "{app}", "A process")),
                  replaced(czech, "{app:text}", processSubject));
    }
}

ProcessSample roastProcess(std::string name, double cpu) {
    ProcessSample::Fields fields;
    fields.name = std::move(name);
    fields.cpu = cpu;
    return ProcessSample(fields);
}

// A calm machine by default: 12% CPU, nominal thermal state and one small process. Each case adds
// only the group or the thermal state it is about.
MonitorSnapshot machine(std::vector<ApplicationGroup> groups = {}, Thermal thermal = Thermal::nominal) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(1'700'000'000);
    fields.systemCPU = 12;
    fields.logicalCores = 8;
    fields.thermal = thermal;
    fields.processes = {roastProcess("bash", 1)};
    fields.groups = std::move(groups);
    return MonitorSnapshot(std::move(fields));
}

ApplicationGroup busyGroup(std::string name, GroupKind kind) {
    ApplicationGroup group;
    // The id is copied before the name is moved from. Below, the process takes its name from
    // group.name, because the parameter no longer holds it.
    group.id = name;
    group.name = std::move(name);
    group.kind = kind;
    group.processes = {roastProcess(group.name, 90)};
    return group;
}

TEST_F(RoastCatalogue, HeadlinesTheEngineMakesComeBackInCzech) {
    AppLocalization &localization = czech();
    struct Case {
        const char *name;
        MonitorSnapshot snapshot;
        std::string subject; // what "{app}" became, if anything
    };
    // An empty subject expects a line without a placeholder. If the engine chose one with "{app}"
    // there, filling in nothing would not match the translated headline.
    const Case cases[] = {
        {"quiet", machine(), ""},
        {"application at 90%", machine({busyGroup("Firefox", GroupKind::application)}), "Firefox"},
        {"project at 90%", machine({busyGroup("api", GroupKind::project)}), ""},
        {"thermal serious", machine({}, Thermal::serious), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int seed : {1, 2, 3}) {
            RoastEngine engine;
            // Gives every choice key the same seed, so the line the engine picks is repeatable.
            // The three seeds let each case try more than one choice.
            for (auto &[key, value] : RoastEngine::fixedSeeds())
                engine.choices[key] = seed;
            Roast roast = engine.make(c.snapshot, true);
            // Takes what follows the second colon of the id, which is the English bank line with
            // its placeholder still in it: "a:b:Go, {app}" gives "Go, {app}". Later colons stay
            // part of the line.
            std::string line = roast.id.substr(roast.id.find(':', roast.id.find(':') + 1) + 1);
            ASSERT_TRUE(document.contains(line)) << line;
            std::string expected = replaced(value(line), "{app:text}", c.subject);
            EXPECT_EQ(localization.text(roast.headline), expected) << roast.headline;
            EXPECT_NE(localization.text(roast.headline), roast.headline);
        }
    }
}

TEST_F(RoastCatalogue, WritesTheBanksSideBySide) {
    std::filesystem::path path = testOutputPath("roast/lines-cs.txt");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const BankLine &line : lines)
        out << line.bank << '\t' << line.english << '\t' << value(line.english) << '\n';
    // Closed before the check, because buffered text is written only now and a failed write would
    // otherwise go unnoticed.
    out.close();
    EXPECT_TRUE(out.good()) << path;
}

} // namespace
} // namespace caldrix
