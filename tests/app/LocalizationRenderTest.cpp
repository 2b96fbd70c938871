// caldrix --render-localization run as a program in a temporary working
// folder, with settings, data, runtime and temporary folders of its own and
// no display.

#include "DBusTestSupport.h"
#include "DesktopLocale.h"
#include "FixtureTree.h"
#include "RenderedImages.h"
#include "RenderModeRun.h"
#include "TestOutput.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <QColor>
#include <QImage>
#include <QString>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Keys are file stems exactly as the program writes them, with capitals and spaces kept, as in
// "All sources". Each stem is expected once per scheme, so these 11 entries stand for 22 files.
// Both the expected names and the expected pixel sizes come from this map, so a screen added,
// renamed or resized is changed here.
const std::map<std::string, QSize> sizes = {{"welcome", {510, 760}},     {"welcome-login-approval", {510, 860}},
                                            {"settings", {500, 650}},    {"menu", {400, 600}},
                                            {"All sources", {780, 600}}, {"Apps", {780, 600}},
                                            {"Projects", {780, 600}},    {"servers", {780, 600}},
                                            {"overview", {820, 760}},    {"hall", {820, 700}},
                                            {"report", {660, 720}}};
// Each entry must also be a key of sizes, spelled the same, because the canvas check builds its
// file names from it.
const std::vector<std::string> listPages = {"All sources", "Apps", "Projects", "servers"};
const std::vector<std::string> schemes = {"light", "dark"};

// Returned as a set so that it compares directly with a folder's names, whatever order the folder
// is read in.
std::set<std::string> allNames() {
    std::set<std::string> names;
    for (const auto &[stem, size] : sizes)
        for (const std::string &scheme : schemes)
            names.insert(stem + "-" + scheme + ".png");
    return names;
}

// A run with a home of its own for settings, data and temporary folders.
struct Rendered {
    RenderModeOutcome outcome;
    // The output folder under the work root, which is the full path the closing line is expected
    // to print, although the program was given only the relative name.
    fs::path folder;
};

// Taking more by value lets the render flag and its folder go in front of the caller's arguments:
// {"--preview-language", "cs"} with folder "cs/out" becomes --render-localization cs/out
// --preview-language cs. The folder must be relative, since the outcome is looked up below the
// work root.
Rendered renderLocalized(const FixtureTree &work, const fs::path &home, const std::string &folder,
                         std::vector<std::string> more = {}, const std::vector<std::string> &environment = {}) {
    more.insert(more.begin(), {"--render-localization", folder});
    return {runRenderMode(work, CALDRIX_PATH, more, home, environment), work.root() / folder};
}

// The whole of standard output for a run. Callers compare it for equality, so any further line
// fails them. The language is its own name for itself, such as "Čeština", not its code.
std::string closing(const std::string &language, const fs::path &folder) {
    return "Rendered " + language + " fixtures to " + folder.string() + "\n";
}

// Names of folder's entries that start with prefix.
std::vector<std::string> startingWith(const fs::path &folder, const std::string &prefix) {
    std::vector<std::string> found;
    // A folder that was never created counts as holding nothing, so a caller need not check for it
    // first.
    if (fs::is_directory(folder))
        for (const std::string &name : namesIn(folder))
            if (name.starts_with(prefix))
                found.push_back(name);
    return found;
}

// The config folder may exist but must be empty, so this suits only homes where the test saved no
// setting before the run. The temporary folder is searched by prefix, so entries under other names
// there do not fail it.
void expectNothingLeftBehind(const fs::path &home) {
    EXPECT_TRUE(!fs::exists(home / "config") || fs::is_empty(home / "config")) << "a setting was written";
    EXPECT_FALSE(fs::exists(home / "data/Caldrix")) << "the live data folder was created";
    EXPECT_EQ(startingWith(home / "tmp", "CaldrixPreview-"), std::vector<std::string>{});
}

void expectTheTwentyTwo(const fs::path &folder) {
    // Set equality catches a missing file and a surplus one alike. The assertion leaves only this
    // helper, before it opens pictures that may not exist; the calling test goes on.
    ASSERT_EQ(namesIn(folder), allNames());
    for (const auto &[stem, size] : sizes)
        for (const std::string &scheme : schemes)
            EXPECT_EQ(imageAt(folder / (stem + "-" + scheme + ".png")).size(), size) << stem << "-" << scheme;
}

// "All sources-dark.png" as "LANG-all-sources-dark.png", for a person to look at.
void keepForAPerson(const fs::path &folder, const std::string &language) {
    for (const std::string &name : allNames()) {
        std::string shown = name;
        // The cast to unsigned char matters because std::tolower is undefined for negative values,
        // which a plain char can hold.
        std::transform(shown.begin(), shown.end(), shown.begin(),
                       [](unsigned char c) { return c == ' ' ? '-' : static_cast<char>(std::tolower(c)); });
        // Without overwrite_existing, copy_file would throw when a picture from an earlier run is
        // still there.
        fs::copy_file(folder / name, testOutputPath("localization/" + language + "-" + shown),
                      fs::copy_options::overwrite_existing);
    }
}

TEST(LocalizationRender, WritesElevenScreensTwiceInEnglishAndInCzech) {
    // The runs share a working folder but not a home, so settings or data left by one cannot
    // affect the other, and each home can be checked by itself.
    FixtureTree work, englishHome, czechHome;
    Rendered english = renderLocalized(work, englishHome.root(), "en");
    // Neither "cs" nor "out" exists yet, so this run must also create the parent of its output
    // folder.
    Rendered czech = renderLocalized(work, czechHome.root(), "cs/out", {"--preview-language", "cs"},
                                     caldrix::czechDesktopEnvironment());
    EXPECT_EQ(english.outcome.status, 0) << english.outcome.errors;
    EXPECT_EQ(english.outcome.output, closing("English", english.folder));
    EXPECT_EQ(english.outcome.errors, "");
    EXPECT_EQ(czech.outcome.status, 0) << czech.outcome.errors;
    EXPECT_EQ(czech.outcome.output, closing("Čeština", czech.folder));
    EXPECT_EQ(czech.outcome.errors, "");
    expectTheTwentyTwo(english.folder);
    expectTheTwentyTwo(czech.folder);
    expectNothingLeftBehind(englishHome.root());
    expectNothingLeftBehind(czechHome.root());

    const std::map<std::string, QColor> canvas = {{"light", QColor("#F2F2F6")}, {"dark", QColor("#1B1C20")}};
    for (const Rendered *run : {&english, &czech}) {
        for (const std::string &scheme : schemes) {
            // Pixel (2, 2) lies just inside the top left corner, where list pages show the bare
            // canvas. Its colour proves that the scheme in the file name is the one drawn. QColor
            // equality includes alpha, so the pixel must be opaque as well.
            for (const std::string &page : listPages)
                EXPECT_EQ(imageAt(run->folder / (page + "-" + scheme + ".png")).pixelColor(2, 2), canvas.at(scheme))
                    << page << "-" << scheme;
            EXPECT_NE(imageAt(run->folder / ("welcome-login-approval-" + scheme + ".png")),
                      imageAt(run->folder / ("welcome-" + scheme + ".png")))
                << "the refused login item shows only in the second welcome image";
        }
    }
    // Compared picture by picture, so a single screen that ignores the language is named even when
    // the others are translated.
    for (const std::string &name : allNames())
        EXPECT_NE(imageAt(czech.folder / name), imageAt(english.folder / name)) << name << " is not translated";

    // The expectations above do not stop the test on failure, so the pictures are kept for viewing
    // even when a comparison fails, as long as the files exist.
    keepForAPerson(english.folder, "en");
    keepForAPerson(czech.folder, "cs");
}

TEST(LocalizationRender, ARerunReplacesEveryFileAndLeavesNothingElse) {
    FixtureTree work, home;
    // The first run creates the folder, so the second one meets a folder that is already full. An
    // assertion, because the rerun means nothing if this fails.
    ASSERT_EQ(renderLocalized(work, home.root(), "out").outcome.status, 0);
    // Plain text under a .png name cannot give a picture of the expected size, so a file the rerun
    // skipped is caught by the size check.
    for (const std::string &name : allNames())
        work.write("out/" + name, "an older file");
    Rendered again = renderLocalized(work, home.root(), "out");
    EXPECT_EQ(again.outcome.status, 0) << again.outcome.errors;
    expectTheTwentyTwo(again.folder);
    expectNothingLeftBehind(home.root());
}

struct LanguageCase {
    const char *name;
    std::vector<std::string> arguments;
    const char *saved; // "appLanguage" in the settings before the run, or none
    // The name the closing line must show, not the code passed or saved.
    std::string language;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const LanguageCase &c, std::ostream *os) {
    *os << c.name;
}

class LocalizationRenderLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(LocalizationRenderLanguage, ClosingLineNamesTheRunsLanguage) {
    const LanguageCase &c = GetParam();
    FixtureTree work, home;
    // Must be written before the run, which reads it at start. A null saved leaves the home
    // without a settings file.
    if (c.saved != nullptr)
        home.write("config/Caldrix/Caldrix.conf", std::string("[General]\nappLanguage=") + c.saved + "\n");
    Rendered run = renderLocalized(work, home.root(), "out", c.arguments);
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.errors;
    EXPECT_EQ(run.outcome.output, closing(c.language, run.folder));
    if (c.saved != nullptr) {
        // The saved file must stay the only entry, so the run may not add another beside it. Only
        // names are compared here, not the file's text.
        EXPECT_EQ(namesIn(home.path("config/Caldrix")), std::set<std::string>{"Caldrix.conf"});
    }
}

// An unknown code falls back to English, a saved language counts when no flag is given, and the
// flag wins over a saved language. The last argument turns each case name into the test's suffix,
// so names must be unique and valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    LocalizationRender, LocalizationRenderLanguage,
    testing::Values(LanguageCase{"UnknownCodeIsEnglish", {"--preview-language", "de"}, nullptr, "English"},
                    LanguageCase{"SavedCzechWithoutFlag", {}, "cs", "Čeština"},
                    LanguageCase{"FlagOverSavedCzech", {"--preview-language", "en"}, "cs", "English"}),
    [](const testing::TestParamInfo<LanguageCase> &info) { return std::string(info.param.name); });

TEST(LocalizationRender, AFileWhereTheFolderShouldBeIsToldAndNothingIsWritten) {
    FixtureTree work, home;
    // A regular file in the folder's place makes creating the folder fail, whatever the user's
    // permissions.
    work.write("out", "a regular file");
    Rendered run = renderLocalized(work, home.root(), "out");
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_EQ(run.outcome.output, closing("English", run.folder)) << "the closing line, and only it";
    // Searched for rather than compared whole, so further error lines may accompany this one.
    EXPECT_NE(run.outcome.errors.find("caldrix: could not create " + run.folder.string() + ": Not a directory\n"),
              std::string::npos)
        << run.outcome.errors;
    EXPECT_EQ(namesIn(work.root()), std::set<std::string>{"out"});
    // Checks that the file in the way was neither replaced nor truncated.
    EXPECT_EQ(fileText(work.path("out")), "a regular file");
}

TEST(LocalizationRender, AnImageThatCannotBeWrittenIsToldAndTheRestAreWritten) {
    FixtureTree work, home;
    // A directory with an image's name blocks exactly one of the 22 writes.
    fs::create_directories(work.path("out/menu-dark.png"));
    Rendered run = renderLocalized(work, home.root(), "out");
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_EQ(run.outcome.output, closing("English", run.folder));
    // Full equality here: one failed image gives one line, and the other 21 add none.
    EXPECT_EQ(run.outcome.errors,
              "caldrix: could not write " + (run.folder / "menu-dark.png").string() + ": Is a directory\n");
    // The blocking directory counts as an entry, so the full set of names is still expected.
    EXPECT_EQ(namesIn(run.folder), allNames());
    EXPECT_TRUE(fs::is_directory(run.folder / "menu-dark.png"));
    for (const std::string &name : allNames()) {
        if (name != "menu-dark.png") {
            EXPECT_FALSE(imageAt(run.folder / name).isNull()) << name;
        }
    }
}

// The program copied where no catalogue lies beside it: the Czech run still
// renders, in English, and says why in one line.
TEST(LocalizationRender, ACzechRunWithoutItsCatalogueSaysSo) {
    FixtureTree work, home;
    fs::path bin = work.path("bin");
    fs::create_directories(bin);
    fs::copy_file(CALDRIX_PATH, bin / "caldrix");
    // renderLocalized runs the built program at CALDRIX_PATH, so the copy is started directly and
    // the result's folder is filled in by hand.
    Rendered run{runRenderMode(work, (bin / "caldrix").string(),
                               {"--render-localization", "out", "--preview-language", "cs"}, home.root()),
                 work.root() / "out"};
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.errors;
    // The closing line names the language asked for, even though the pictures are in English, and
    // the missing catalogue does not change the exit status.
    EXPECT_EQ(run.outcome.output, closing("Čeština", run.folder));
    EXPECT_EQ(run.outcome.errors, "caldrix: the Czech catalogue is missing (neither " + bin.string() +
                                      "/../share/caldrix/cs.json nor " + bin.string() +
                                      "/cs.json exists); the interface stays in English\n");
    expectTheTwentyTwo(run.folder);
}

// A render draws the fixture's computer: a session bus that offers a Secret
// Service and one that does not give the same pictures, pixel for pixel.
TEST(RenderIgnoresTheMachine, SameSettingsPicturesWithAndWithoutAKeyring) {
    FixtureTree work, services, withHome, withoutHome;
    // Listed as startable is all the program asks of a keyring before it uses one.
    caldrix::testing::writeServiceFile(services.root(), "org.freedesktop.secrets", "/bin/false");
    // Only this bus is given the folder with the service file; the bare one has no such entry.
    // Both must be running before their addresses are passed on.
    caldrix::testing::PrivateBus keyring(services.root());
    caldrix::testing::PrivateBus bare;
    ASSERT_TRUE(keyring.running()) << keyring.error();
    ASSERT_TRUE(bare.running()) << bare.error();
    Rendered with =
        renderLocalized(work, withHome.root(), "with", {}, {"DBUS_SESSION_BUS_ADDRESS=" + keyring.address()});
    Rendered without =
        renderLocalized(work, withoutHome.root(), "without", {}, {"DBUS_SESSION_BUS_ADDRESS=" + bare.address()});
    ASSERT_EQ(with.outcome.status, 0) << with.outcome.errors;
    ASSERT_EQ(without.outcome.status, 0) << without.outcome.errors;
    for (const std::string &scheme : schemes) {
        std::string name = "settings-" + scheme + ".png";
        QImage first = imageAt(with.folder / name);
        // Two null images compare equal, so without this check two unreadable files would pass as
        // the same picture.
        ASSERT_FALSE(first.isNull()) << name;
        EXPECT_TRUE(first == imageAt(without.folder / name)) << name << " depends on the rendering machine's keyring";
    }
}

} // namespace
