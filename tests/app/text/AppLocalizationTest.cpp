/*
 * Exercises how AppLocalization picks its language, caches translations and writes settings,
 * against a temporary settings file. The language is decided when the object is created, so a test
 * first calls storeLanguage(), then make(), and compares texts, cache size and the fake
 * catalogue's call count. A cache hit shows as a count that stays put. The parameterized start
 * cases cross command-line arguments with a stored language, and the last test runs this same
 * binary again as a child to read the settings in a fresh process.
 */
#include "app/text/AppLocalization.h"

#include "ChildProcess.h"
#include "core/text/DateFormatting.h"
#include "FixtureTree.h"
#include "platform/UserDefaults.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <QObject>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {
namespace {

using Arguments = std::vector<std::string>;
using namespace std::string_view_literals;

// A temporary settings file and a catalogue fake that counts its calls.
class AppLocalizationTest : public ::testing::Test {
protected:
    // Creating a Czech localization or switching to Czech sets the interface locale to cs_CZ for
    // the whole process. Without this reset the next test would start with Czech dates.
    void TearDown() override { setInterfaceLocale("en_US"); }

    // Writes the file before any settings object reads it.
    void storeLanguage(const std::string &code) {
        // Keys under [General] are read back without a group prefix, so storeLanguage("cs") is
        // what text("appLanguage") later returns as "cs".
        tree.write("Caldrix/Caldrix.conf", "[General]\nappLanguage=" + code + "\n");
    }

    // Opened on first use, not in the constructor, so that storeLanguage() can put the file in
    // place beforehand. Later calls return the same object, which lets a test see what the
    // localization wrote through it.
    UserDefaults &defaults() {
        if (!m_defaults)
            m_defaults = std::make_unique<UserDefaults>(QString::fromStdString(settingsPath()));
        return *m_defaults;
    }

    // A test that needs another catalogue answer assigns countingTranslate before calling this.
    // The result refers to the fixture's settings, so it must not outlive the fixture.
    std::unique_ptr<AppLocalization> make(const Arguments &arguments) {
        return std::make_unique<AppLocalization>(arguments, defaults(), countingTranslate);
    }

    // The path must stay the same as the one storeLanguage() writes to, or the settings object
    // would open an empty file beside it.
    std::string settingsPath() const { return tree.path("Caldrix/Caldrix.conf").string(); }

    // The file as on disk after pending writes; absent when there is none.
    std::optional<std::string> fileOnDisk() {
        // Values set a moment ago may still be in memory only, so they are flushed before the file
        // is read. The call also opens the settings object, which means storeLanguage() has to
        // come first.
        defaults().sync();
        std::ifstream in(settingsPath(), std::ios::binary);
        if (!in)
            return std::nullopt;
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Members are destroyed in reverse order, so the settings object declared below goes before
    // the tree that holds its file.
    FixtureTree tree;
    int calls = 0;
    // The wrapper makes a translated text differ from its key: "Findings" gives "cz[Findings]".
    // Each real question to the catalogue adds one to calls, while an answer from the cache adds
    // nothing.
    AppLocalization::Translate countingTranslate = [this](std::string_view english) {
        ++calls;
        return "cz[" + std::string(english) + "]";
    };

private:
    std::unique_ptr<UserDefaults> m_defaults;
};

// With nothing stored the language is English, and a text is its own key. The fake would have
// returned "cz[Quit Caldrix]", so the plain text and the zero count both show that it was not
// asked.
TEST_F(AppLocalizationTest, EnglishReturnsTextsUnchangedWithoutCaching) {
    auto localization = make({});
    ASSERT_EQ(localization->language(), AppLanguage::english);
    EXPECT_EQ(localization->text("Quit Caldrix"sv), "Quit Caldrix");
    EXPECT_EQ(localization->text("Quit Caldrix"sv), "Quit Caldrix");
    EXPECT_EQ(localization->cacheSize(), 0u);
    EXPECT_EQ(calls, 0);
}

// The first lookup asks the fake and stores the answer, giving one call and one entry. The second
// gives the same text with both numbers unchanged.
TEST_F(AppLocalizationTest, CzechAsksTheCatalogueOncePerText) {
    storeLanguage("cs");
    auto localization = make({});
    ASSERT_EQ(localization->language(), AppLanguage::czech);
    EXPECT_EQ(localization->text("Findings"sv), "cz[Findings]");
    EXPECT_EQ(localization->cacheSize(), 1u);
    EXPECT_EQ(localization->text("Findings"sv), "cz[Findings]");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(localization->cacheSize(), 1u);
}

TEST_F(AppLocalizationTest, CzechKeepsUntranslatedTextsToo) {
    storeLanguage("cs");
    // Answers with the key itself, as for a text that has no translation. If such answers were not
    // cached, the second lookup would raise calls to 2.
    countingTranslate = [this](std::string_view english) {
        ++calls;
        return std::string(english);
    };
    auto localization = make({});
    EXPECT_EQ(localization->text("Caldrix"sv), "Caldrix");
    EXPECT_EQ(localization->text("Caldrix"sv), "Caldrix");
    EXPECT_EQ(calls, 1);
}

// Against the process's catalogue: an entry equal to its key ("0%") is no
// miss; the pieces of a split text are told one by one; a cached text is not
// told again, and English tells nothing.
TEST_F(AppLocalizationTest, MissObserverHearsWhatTheCatalogueLacks) {
    storeLanguage("cs");
    AppLocalization czech({}, defaults());
    std::vector<std::string> heard;
    czech.setMissObserver([&](const std::string &piece) { heard.push_back(piece); });
    struct Case {
        const char *text;
        std::vector<std::string> misses;
    };
    // The order of the rows matters, because one localization serves them all. "Zorblax
    // frobnicates" is a miss in the third row and cached by the last one, where nothing is
    // reported. A text is split at the middle dot and at line breaks, so "Settings · Wibble"
    // reports "Wibble" alone.
    const Case cases[] = {{"Settings", {}},
                          {"0%", {}},
                          {"Zorblax frobnicates", {"Zorblax frobnicates"}},
                          {"Settings \u00b7 Wibble", {"Wibble"}},
                          {"Wobble\nSettings\nWubble", {"Wobble", "Wubble"}},
                          {"Zorblax frobnicates", {}}};
    for (const Case &c : cases) {
        // Cleared for each row, so that a row is compared with its own misses and not with those
        // of the rows before it.
        heard.clear();
        czech.text(std::string_view(c.text));
        EXPECT_EQ(heard, c.misses) << c.text;
    }
    ASSERT_EQ(czech.text("Settings"sv), "Nastaven\u00ed") << "the catalogue was found";

    // The file still says "cs". English comes from the preview flag, which counts here because
    // "--render-test" makes this a render run.
    AppLocalization english({"--render-test", "--preview-language", "en"}, defaults());
    heard.clear();
    english.setMissObserver([&](const std::string &piece) { heard.push_back(piece); });
    english.text("Zorblax frobnicates"sv);
    EXPECT_EQ(heard, std::vector<std::string>{});
}

// Both overloads are tried in Czech, where any other text would go to the fake and into the cache.
TEST_F(AppLocalizationTest, EmptyTextNeverReachesTheCatalogue) {
    storeLanguage("cs");
    auto localization = make({});
    EXPECT_EQ(localization->text(std::string_view()), "");
    EXPECT_EQ(localization->text(QString()), QString());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(localization->cacheSize(), 0u);
}

// Starts each test with the cache exactly at its limit. The texts "text 0" to "text 1999" are all
// different, so they cost 2000 calls and leave 2000 entries; the next new text makes the cache
// empty itself.
class AppLocalizationFullCache : public AppLocalizationTest {
protected:
    void SetUp() override {
        storeLanguage("cs");
        localization = make({});
        for (int i = 0; i < 2000; ++i)
            localization->text("text " + std::to_string(i));
        ASSERT_EQ(localization->cacheSize(), 2000u);
        ASSERT_EQ(calls, 2000);
    }

    // Declared in the derived fixture, so it is destroyed before the base fixture's settings
    // object that it refers to.
    std::unique_ptr<AppLocalization> localization;
};

// The new text is call 2001, and the size drops from 2000 to 1. Asking for it again costs nothing,
// so it was stored after the emptying and not before. "text 0" has to be fetched again, as call
// 2002.
TEST_F(AppLocalizationFullCache, NewTextEmptiesItAndStaysAsTheOnlyEntry) {
    EXPECT_EQ(localization->text("one more"sv), "cz[one more]");
    EXPECT_EQ(localization->cacheSize(), 1u);
    EXPECT_EQ(calls, 2001);
    // The new text survived the emptying; an old one did not.
    localization->text("one more"sv);
    EXPECT_EQ(calls, 2001);
    localization->text("text 0"sv);
    EXPECT_EQ(calls, 2002);
}

// A hit must not count as a new entry even when the cache is full. The newest and the oldest text
// are both still there, and neither lookup adds a call.
TEST_F(AppLocalizationFullCache, CachedTextChangesNothing) {
    EXPECT_EQ(localization->text("text 1999"sv), "cz[text 1999]");
    EXPECT_EQ(localization->text("text 0"sv), "cz[text 0]");
    EXPECT_EQ(localization->cacheSize(), 2000u);
    EXPECT_EQ(calls, 2000);
}

TEST_F(AppLocalizationTest, QStringLookupMatchesTheStdStringOne) {
    storeLanguage("cs");
    // The answer and the text below hold characters outside ASCII, so a conversion between QString
    // and std::string that is not UTF-8 would break the comparison.
    countingTranslate = [this](std::string_view english) {
        ++calls;
        return "Zpráva · " + std::string(english);
    };
    auto localization = make({});
    const std::string english = "Don\u2019t stop · 3 servers";
    // The QString lookup goes first and fills the cache; the std::string lookup of the same text
    // must then find that entry, which keeps calls at 1.
    const QString viaQString = localization->text(QString::fromStdString(english));
    EXPECT_EQ(viaQString, QString::fromStdString(localization->text(english)));
    EXPECT_EQ(viaQString, QString::fromUtf8("Zpráva · Don\u2019t stop · 3 servers"));
    // Both share one cache entry.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(localization->cacheSize(), 1u);
}

TEST_F(AppLocalizationTest, SettingTheSameLanguageRewritesAndEmptiesButSignalsNothing) {
    storeLanguage("cs");
    auto localization = make({});
    int emissions = 0;
    QObject::connect(localization.get(), &AppLocalization::languageChanged, [&emissions] { ++emissions; });
    localization->text("Findings"sv);
    ASSERT_EQ(localization->cacheSize(), 1u);
    // Changes the stored values behind the localization's back. Only with "de" in place can the
    // test tell a rewrite to "cs" from settings that were left alone.
    defaults().setText("appLanguage", "de");
    defaults().setTextList("AppleLanguages", {"de"});

    // Choosing the current language again still writes both keys and empties the cache, but it
    // emits nothing because the language did not change.
    localization->setLanguage(AppLanguage::czech);

    EXPECT_EQ(emissions, 0);
    EXPECT_EQ(localization->language(), AppLanguage::czech);
    EXPECT_EQ(localization->cacheSize(), 0u);
    EXPECT_EQ(defaults().text("appLanguage"), QString("cs"));
    EXPECT_EQ(defaults().textList("AppleLanguages"), QStringList{"cs"});
    // The emptied cache asks the catalogue again.
    localization->text("Findings"sv);
    EXPECT_EQ(calls, 2);
}

TEST_F(AppLocalizationTest, SettingAnotherLanguageSignalsOnceAndSwitchesTheDateLocale) {
    // Nothing is stored, so this starts in English and the switch to Czech is a real change.
    auto localization = make({});
    ASSERT_EQ(interfaceLocale(), "en_US");
    int emissions = 0;
    QObject::connect(localization.get(), &AppLocalization::languageChanged, [&emissions] { ++emissions; });

    localization->setLanguage(AppLanguage::czech);
    EXPECT_EQ(emissions, 1);
    EXPECT_EQ(localization->language(), AppLanguage::czech);
    EXPECT_EQ(interfaceLocale(), "cs_CZ");
    EXPECT_EQ(defaults().text("appLanguage"), QString("cs"));
    EXPECT_EQ(defaults().textList("AppleLanguages"), QStringList{"cs"});

    // Puts one entry in the cache while the language is Czech. English adds none, so without this
    // line the size of 0 below would prove nothing about the switch.
    localization->text("Findings"sv);
    localization->setLanguage(AppLanguage::english);
    EXPECT_EQ(emissions, 2);
    EXPECT_EQ(interfaceLocale(), "en_US");
    EXPECT_EQ(localization->cacheSize(), 0u);
    EXPECT_EQ(defaults().text("appLanguage"), QString("en"));
    EXPECT_EQ(defaults().textList("AppleLanguages"), QStringList{"en"});
}

// No setLanguage() call is involved here: the constructor alone has to move the locale away from
// the en_US that TearDown() leaves behind.
TEST_F(AppLocalizationTest, CreationSetsTheDateLocale) {
    storeLanguage("cs");
    auto localization = make({});
    EXPECT_EQ(interfaceLocale(), "cs_CZ");
}

// One launch of the app: its arguments, the language stored before it, and what the localization
// must make of both.
struct StartCase {
    Arguments arguments;
    std::optional<std::string> stored; // "appLanguage" in the file
    AppLanguage expected;
    // Expected from rendering(). It also decides whether AppleLanguages is written to the file or
    // only registered.
    bool rendering;
};

// GoogleTest prints a parameter with this operator, so a failing case shows its arguments and
// stored language instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const StartCase &start) {
    for (const std::string &argument : start.arguments)
        out << argument << " ";
    return out << "stored " << start.stored.value_or("(none)");
}

class AppLocalizationStart : public AppLocalizationTest, public testing::WithParamInterface<StartCase> {};

TEST_P(AppLocalizationStart, DecidesTheLanguageAndWritesOnlyOutsideRenderRuns) {
    const StartCase &start = GetParam();
    if (start.stored)
        storeLanguage(*start.stored);
    // Taken after storeLanguage(), because reading opens the settings, and before the localization
    // exists. When no file is there it is empty, and a render run must leave it so.
    const std::optional<std::string> before = fileOnDisk();

    auto localization = make(start.arguments);

    EXPECT_EQ(localization->language(), start.expected);
    EXPECT_EQ(localization->rendering(), start.rendering);
    const QString code = start.expected == AppLanguage::czech ? "cs" : "en";
    // Registered in render runs, written otherwise; readable either way.
    EXPECT_EQ(defaults().textList("AppleLanguages"), QStringList{code});
    // contains() tells stored values from registered ones: in a render run textList() finds the
    // code although contains() is false.
    EXPECT_EQ(defaults().contains("AppleLanguages"), !start.rendering);
    // Creation never writes the chosen language itself.
    if (start.stored) {
        // A stored value that is not understood stays as it was. With "de" the app runs in
        // English, yet appLanguage still reads "de".
        EXPECT_EQ(defaults().text("appLanguage"), QString::fromStdString(*start.stored));
    } else {
        EXPECT_FALSE(defaults().contains("appLanguage"));
    }
    // Checked for render runs alone, since an ordinary start stores AppleLanguages and so changes
    // the file.
    if (start.rendering) {
        EXPECT_EQ(fileOnDisk(), before);
    }
}

// In a render run the flag's value beats the setting, and a value other than "cs" means English:
// "de" over a stored "cs" gives English. Outside render runs the setting alone decides, and it
// must be exactly "cs", as the "CS" row shows. "--rendering" does not start a render run, so a
// match on the prefix "--render" would be too wide.
INSTANTIATE_TEST_SUITE_P(
    AppLocalization, AppLocalizationStart,
    testing::Values(
        StartCase{{}, std::nullopt, AppLanguage::english, false}, StartCase{{}, "cs", AppLanguage::czech, false},
        StartCase{{}, "de", AppLanguage::english, false}, StartCase{{}, "CS", AppLanguage::english, false},
        StartCase{
            {"--render-localization", "folder", "--preview-language", "cs"}, std::nullopt, AppLanguage::czech, true},
        StartCase{{"--render-localization", "folder", "--preview-language", "cs"}, "en", AppLanguage::czech, true},
        // The flag may stand before the render argument.
        StartCase{
            {"--preview-language", "cs", "--render-localization", "folder"}, std::nullopt, AppLanguage::czech, true},
        // Outside render runs the flag is ignored.
        StartCase{{"--preview-language", "cs"}, std::nullopt, AppLanguage::english, false},
        StartCase{{"--preview-language", "cs"}, "en", AppLanguage::english, false},
        StartCase{{"--preview-language", "en"}, "cs", AppLanguage::czech, false},
        StartCase{{"--rendering", "--preview-language", "cs"}, std::nullopt, AppLanguage::english, false},
        // The flag without a value falls back to the setting.
        StartCase{{"--render-localization", "folder", "--preview-language"}, "cs", AppLanguage::czech, true},
        StartCase{{"--render-localization", "folder", "--preview-language"}, std::nullopt, AppLanguage::english, true},
        StartCase{{"--render-localization", "folder"}, "cs", AppLanguage::czech, true},
        StartCase{{"--render-localization", "folder", "--preview-language", "en"}, "cs", AppLanguage::english, true},
        StartCase{{"--render-localization", "folder", "--preview-language", "de"}, "cs", AppLanguage::english, true},
        // Only the first flag counts.
        StartCase{{"--render-localization", "--preview-language", "en", "--preview-language", "cs"},
                  std::nullopt,
                  AppLanguage::english,
                  true}));

// Even with no file at the start, the registered code can be read back, and flushing the settings
// leaves the disk without a file.
TEST_F(AppLocalizationTest, RenderRunCreatesNoSettingsFile) {
    auto localization = make({"--render-localization", "folder", "--preview-language", "cs"});
    ASSERT_TRUE(localization->rendering());
    EXPECT_EQ(defaults().textList("AppleLanguages"), QStringList{"cs"});
    EXPECT_FALSE(defaults().contains("AppleLanguages"));
    EXPECT_EQ(fileOnDisk(), std::nullopt);
}

TEST_F(AppLocalizationTest, RenderRunNeverWritesWhenTheLanguageIsSet) {
    storeLanguage("en");
    const std::optional<std::string> before = fileOnDisk();
    auto localization = make({"--render-localization", "folder", "--preview-language", "cs"});
    int emissions = 0;
    QObject::connect(localization.get(), &AppLocalization::languageChanged, [&emissions] { ++emissions; });
    localization->text("Findings"sv);

    // The preview flag already chose Czech, so this call empties the cache without a signal. The
    // two switches after it are real changes and make the two emissions.
    localization->setLanguage(AppLanguage::czech);
    EXPECT_EQ(localization->cacheSize(), 0u);
    localization->setLanguage(AppLanguage::english);
    localization->setLanguage(AppLanguage::czech);

    EXPECT_EQ(emissions, 2);
    EXPECT_FALSE(defaults().contains("AppleLanguages"));
    // The setting keeps "en" through all three calls, although the localization itself ends in
    // Czech.
    EXPECT_EQ(defaults().text("appLanguage"), QString("en"));
    EXPECT_EQ(fileOnDisk(), before);
}

// Runs in the child process only: the standard settings are read once per process.
TEST(AppLocalizationChild, DISABLED_PrintTheStoredLanguages) {
    // The DISABLED_ prefix keeps this out of ordinary runs, where it would read the settings of
    // whoever runs the tests. readInChild() enables it and points the configuration folder at the
    // fixture's tree.
    const UserDefaults &defaults = UserDefaults::standard();
    std::optional<QStringList> preferred = defaults.textList("AppleLanguages");
    std::optional<QString> chosen = defaults.text("appLanguage");
    // Each value ends with a line break, so the parent can search for "AppleLanguages=cs\n"
    // without also accepting a longer list such as "cs,en".
    std::cout << "AppleLanguages=" << (preferred ? preferred->join(",").toStdString() : "(absent)") << "\n"
              << "appLanguage=" << (chosen ? chosen->toStdString() : "(absent)") << "\n";
    std::cout.flush();
}

// /proc/self/exe is the running test binary, so the child is this program with the filter set to
// the one printing test. XDG_CONFIG_HOME makes the tree's root the configuration folder, where the
// standard settings find Caldrix/Caldrix.conf.
std::string readInChild(const FixtureTree &tree) {
    CommandResult child =
        runCommand({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=AppLocalizationChild.*"},
                   {"XDG_CONFIG_HOME=" + tree.root().string()});
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(child.status, 0) << child.output;
    return child.output;
}

TEST_F(AppLocalizationTest, StoredLanguagesReachAFreshProcess) {
    storeLanguage("cs");
    auto localization = make({});
    // The child sees only what is on disk, so pending writes are flushed before each of the two
    // runs.
    defaults().sync();
    std::string output = readInChild(tree);
    EXPECT_NE(output.find("AppleLanguages=cs\n"), std::string::npos) << output;
    EXPECT_NE(output.find("appLanguage=cs\n"), std::string::npos) << output;

    localization->setLanguage(AppLanguage::english);
    defaults().sync();
    output = readInChild(tree);
    EXPECT_NE(output.find("AppleLanguages=en\n"), std::string::npos) << output;
    EXPECT_NE(output.find("appLanguage=en\n"), std::string::npos) << output;
}

} // namespace
} // namespace caldrix
