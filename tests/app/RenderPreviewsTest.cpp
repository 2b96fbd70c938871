// caldrix --render-previews run as a program in a temporary working folder
// of its own, with settings and runtime folders of its own and no display.

#include "DesktopLocale.h"
#include "FixtureTree.h"
#include "RenderedImages.h"
#include "RenderModeRun.h"
#include "TestOutput.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <QImage>
#include <QString>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The extra arguments are copied so that the flag and folder can go in front. The empty braces in
// the call leave the home path empty; the environment comes after it.
RenderModeOutcome renderPreviews(const FixtureTree &work, const std::string &folder, std::vector<std::string> more = {},
                                 const std::vector<std::string> &environment = {}) {
    more.insert(more.begin(), {"--render-previews", folder});
    return runRenderMode(work, CALDRIX_PATH, more, {}, environment);
}

// The 71 names, in the order the mode writes them.
std::vector<std::string> expectedNames() {
    // These seven follow no common naming scheme, so they are spelled out. The rest adds 26 names
    // for each scheme, then 1, 8, 1 and 2: 7 + 52 + 12 = 71.
    std::vector<std::string> names = {"overview-calm", "panel-calm",    "roast-calm",   "overview-takeoff",
                                      "panel-takeoff", "overview-dark", "roast-takeoff"};
    for (const char *scheme : {"light", "dark"}) {
        std::string suffix = std::string("-") + scheme;
        for (const char *cpu : {"half", "zero", "full", "unavailable"})
            names.push_back(std::string("cpu-help-") + cpu + suffix);
        for (const char *fans :
             {"two", "stopped", "unknown-maximum", "fanless", "unavailable", "stale", "cooling-needed"})
            names.push_back(std::string("fans-help-") + fans + suffix);
        // Each memory state gives three files. For "swapping" in light they are
        // memory-swapping-light, memory-tiles-swapping-compact-light and
        // memory-tiles-swapping-expanded-light.
        for (const char *memory : {"swapping", "zero-swap", "swap-unavailable", "large-capacity", "unavailable"}) {
            names.push_back(std::string("memory-") + memory + suffix);
            names.push_back(std::string("memory-tiles-") + memory + "-compact" + suffix);
            names.push_back(std::string("memory-tiles-") + memory + "-expanded" + suffix);
        }
    }
    names.push_back("overview-unavailable");
    for (const char *flame : {"mark", "body", "calm", "busy", "warm", "takeoff", "unknown", "relieved"})
        names.push_back(std::string("flame-") + flame);
    names.push_back("expressions");
    names.push_back("cpu-scales-light");
    names.push_back("cpu-scales-dark");
    // The loop takes references, as the extension has to be added to the stored names and not to
    // copies.
    for (std::string &name : names)
        name += ".png";
    return names;
}

TEST(PreviewRenders, WritesTheSeventyOneImagesAndAgainOverThem) {
    FixtureTree work;
    // The root is resolved because the closing line is compared as text, and "out/./a/b/" must
    // come back as this plain path.
    fs::path folder = fs::canonical(work.root()) / "out/a/b";
    std::vector<std::string> names = expectedNames();
    // Guards the list built above; a slip there should not be read as a fault in the program.
    ASSERT_EQ(names.size(), 71u);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "into a new folder" : "over the first run");
        // The later size check on flame-calm.png fails if the second run leaves this text in
        // place.
        if (run == 1)
            work.write("out/a/b/flame-calm.png", "not a picture");
        RenderModeOutcome outcome = renderPreviews(work, "out/./a/b/");
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        EXPECT_EQ(outcome.output, "Rendered native previews to " + folder.string() + "\n");
        EXPECT_EQ(outcome.errors, "");
        // Compared as sets, so a missing or an extra file fails but the order of writing is not
        // tested.
        EXPECT_EQ(namesIn(folder), std::set<std::string>(names.begin(), names.end()));
    }
    EXPECT_EQ(sizeOf(folder / "overview-calm.png"), QSize(1700, 2280));
    EXPECT_EQ(sizeOf(folder / "overview-dark.png"), QSize(1700, 2280));
    EXPECT_EQ(sizeOf(folder / "overview-unavailable.png"), QSize(1700, 2000));
    EXPECT_EQ(sizeOf(folder / "flame-mark.png"), QSize(1104, 1360));
    EXPECT_EQ(sizeOf(folder / "flame-calm.png"), QSize(1000, 1280));
    EXPECT_EQ(sizeOf(folder / "flame-body.png"), QSize(1000, 1280));
    // From here on the width alone is pinned, so a change in the height of these pictures passes.
    EXPECT_EQ(sizeOf(folder / "memory-tiles-swapping-compact-light.png").width(), 1640);
    EXPECT_EQ(sizeOf(folder / "cpu-scales-light.png").width(), 580);
    EXPECT_EQ(sizeOf(folder / "panel-calm.png").width(), 800);

    // The dark overview is the hot one in the dark; the light ones are light.
    QImage dark(QString::fromStdString((folder / "overview-dark.png").string()));
    QImage takeoff(QString::fromStdString((folder / "overview-takeoff.png").string()));
    // Lightness runs from 0 to 255, and the pixel lies close to the top left corner. The wide gap
    // between 80 and 200 lets the shades shift a little without failing the test.
    EXPECT_LT(dark.pixelColor(4, 4).lightness(), 80);
    EXPECT_GT(takeoff.pixelColor(4, 4).lightness(), 200);
    // Different bytes show that the calm and the takeoff state really reach the drawing.
    EXPECT_NE(fileText(folder / "overview-calm.png"), fileText(folder / "overview-takeoff.png"));

    // For a person to look at.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().stem().string();
        // A name of neither scheme is filed as light: flame-calm becomes flame-calm-light.png,
        // while overview-dark stays as it is.
        bool schemed = name.ends_with("-light") || name.ends_with("-dark");
        fs::copy_file(entry.path(), testOutputPath("previews/" + name + (schemed ? "" : "-light") + ".png"),
                      fs::copy_options::overwrite_existing);
    }
}

// Views in the run's language; the CPU scales' caption and labels, and the
// moods under the faces, as the code writes them.
TEST(PreviewRenders, CzechTextsButForTheScalesAndMoods) {
    FixtureTree work;
    // The English run comes first as the baseline; without its files every comparison below would
    // be meaningless, so a failure stops the test.
    ASSERT_EQ(renderPreviews(work, "en").status, 0);
    RenderModeOutcome czech =
        renderPreviews(work, "cs", {"--preview-language", "cs"}, caldrix::czechDesktopEnvironment());
    ASSERT_EQ(czech.status, 0) << czech.errors;
    EXPECT_EQ(czech.errors, "");
    // One or two pictures from each kind of translated view must differ from their English twins.
    for (const char *translated : {"overview-calm.png", "overview-unavailable.png", "cpu-help-half-light.png",
                                   "fans-help-two-light.png", "memory-swapping-light.png", "panel-calm.png"})
        EXPECT_NE(fileText(work.path(std::string("cs/") + translated)),
                  fileText(work.path(std::string("en/") + translated)))
            << translated;
    // Equal bytes here mean the language leaves these pictures alone. The differences found above
    // show that it was switched on at all.
    EXPECT_EQ(fileText(work.path("cs/expressions.png")), fileText(work.path("en/expressions.png")));
    EXPECT_EQ(fileText(work.path("cs/flame-calm.png")), fileText(work.path("en/flame-calm.png")));
    for (const char *name :
         {"overview-unavailable-light", "overview-calm-light", "cpu-scales-light", "memory-swapping-light"}) {
        std::string source = std::string(name);
        // The listed names are those of the copies. No overview-calm-light.png is rendered, so the
        // 6 characters of "-light" are cut to find overview-calm.png; cpu-scales-light is already
        // the rendered name and is kept.
        source = source.starts_with("overview-") ? source.substr(0, source.size() - 6) : source;
        fs::copy_file(work.path("cs/" + source + ".png"), testOutputPath(std::string("previews/cs-") + name + ".png"),
                      fs::copy_options::overwrite_existing);
    }
}

TEST(PreviewRenders, AFolderBelowAFileTriesEveryImageAndFails) {
    FixtureTree work;
    work.write("file", "a regular file");
    std::string folder = fs::canonical(work.root()).string() + "/file/x";
    RenderModeOutcome outcome = renderPreviews(work, "file/x");
    EXPECT_EQ(outcome.status, 1);
    std::string output;
    // The message names no file, so the 71 equal lines prove how many images were tried but not
    // which ones.
    for (int image = 0; image < 71; ++image)
        output += "Render error: Not a directory\n";
    EXPECT_EQ(outcome.output, output + "Rendered native previews to " + folder + "\n");
    // The folder error is the one line on standard error; the failed images are told on standard
    // output.
    EXPECT_EQ(outcome.errors, "caldrix: could not create " + folder + ": Not a directory\n");
}

} // namespace
