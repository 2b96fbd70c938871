// caldrix --render-marketing run as a program in a temporary working folder
// of its own, with settings and runtime folders of its own and no display.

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

// One file, in the order written, and how it is written.
struct MarketingImage {
    // The extension is included, so the name can be compared directly with a folder listing.
    std::string name;
    bool native; // through the window writer, which reports on standard error
};

// Two files come first, then 13 for each of the two schemes, then 5, 12 and 4 stills: 2 + 26 + 21
// = 49. The order matters to the failure test, which builds the expected messages by walking this
// list.
std::vector<MarketingImage> marketingImages() {
    std::vector<MarketingImage> files = {{"mac-menu-bar.png", false}, {"app-panel.png", true}};
    // The light files carry no suffix, so the pairs are app-apps.png and app-apps-dark.png.
    for (const char *suffix : {"", "-dark"}) {
        for (const char *page : {"overview", "apps", "projects", "servers", "storage"})
            files.push_back({std::string("app-") + page + suffix + ".png", true});
        // Unlike the other app pages in this loop, the fans page is not native, so its failure is
        // expected on standard output.
        files.push_back({std::string("app-fans") + suffix + ".png", false});
        files.push_back({std::string("app-all-sources") + suffix + ".png", true});
        for (const char *kind : {"figma", "safari", "cursor", "system", "project", "server"})
            files.push_back({std::string("app-") + kind + "-detail" + suffix + ".png", true});
    }
    for (const char *still : {"app-detail", "favicon-v15", "flame-mark", "flame-menu", "brand-sizes"})
        files.push_back({std::string(still) + ".png", false});
    for (const char *face : {"smug", "focused", "sleepy", "suspicious", "sweating", "melting", "frazzled", "panic",
                             "confused", "delighted", "wink", "love"})
        files.push_back({std::string("flame-") + face + ".png", false});
    for (const char *still : {"expressions", "dmg-background", "dmg-background@2x", "social"})
        files.push_back({std::string(still) + ".png", false});
    return files;
}

RenderModeOutcome renderMarketing(const FixtureTree &work, const std::string &folder) {
    return runRenderMode(work, CALDRIX_PATH, {"--render-marketing", folder});
}

// Under the test output, "-light" added to a name of neither scheme.
std::string pictureName(std::string name) {
    // The last four characters are taken to be ".png". So "app-fans.png" becomes
    // "marketing/app-fans-light.png", and "app-fans-dark.png" keeps its stem.
    std::string stem = name.substr(0, name.size() - 4);
    if (!stem.ends_with("-light") && !stem.ends_with("-dark"))
        stem += "-light";
    return "marketing/" + stem + ".png";
}

TEST(MarketingRenders, WritesTheFortyNineImages) {
    FixtureTree work;
    RenderModeOutcome outcome = renderMarketing(work, "out/./m/");
    // The program was given "out/./m/"; the closing line below must show this path, with the dot
    // and the trailing slash gone.
    fs::path folder = fs::canonical(work.root()) / "out/m";
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.output, "Exported native app views and character expressions to " + folder.string() + "\n");

    std::set<std::string> names;
    for (const MarketingImage &file : marketingImages())
        names.insert(file.name);
    // A name listed twice would collapse in the set, so this count guards the table itself before
    // it is used to judge the folder.
    ASSERT_EQ(names.size(), 49u);
    EXPECT_EQ(namesIn(folder), names);

    // A sample, not the full list. The @2x background is the plain one doubled on both sides, 640
    // by 440 to 1280 by 880, and app-detail.png is likewise twice app-figma-detail.png.
    const std::pair<const char *, QSize> sizes[] = {
        {"mac-menu-bar.png", {840, 56}},        {"favicon-v15.png", {256, 256}},
        {"brand-sizes.png", {566, 250}},        {"flame-mark.png", {400, 512}},
        {"flame-wink.png", {400, 512}},         {"dmg-background.png", {640, 440}},
        {"dmg-background@2x.png", {1280, 880}}, {"social.png", {1200, 630}},
        {"app-overview.png", {1081, 1041}},     {"app-overview-dark.png", {1081, 1041}},
        {"app-figma-detail.png", {340, 710}},   {"app-detail.png", {680, 1420}},
        {"app-all-sources.png", {810, 640}},    {"flame-menu.png", {300, 384}},
    };
    for (const auto &[name, size] : sizes)
        EXPECT_EQ(imageAt(folder / name).size(), size) << name;

    for (const MarketingImage &file : marketingImages()) {
        ASSERT_FALSE(imageAt(folder / file.name).isNull()) << file.name;
        fs::copy_file(folder / file.name, testOutputPath(pictureName(file.name)), fs::copy_options::overwrite_existing);
        if (!file.name.ends_with("-dark.png"))
            continue;
        // Dropping the 9 characters of "-dark.png" and adding ".png" turns "app-apps-dark.png"
        // into "app-apps.png".
        std::string light = file.name.substr(0, file.name.size() - 9) + ".png";
        EXPECT_NE(imageAt(folder / light), imageAt(folder / file.name)) << file.name << " draws in one scheme only";
    }
}

// Every row is still attempted: the still images say so on standard output,
// the window writer's on standard error, and the closing line comes last.
TEST(MarketingRenders, BelowARegularFileTriesEveryFileAndFails) {
    FixtureTree work;
    work.write("file", "x");
    std::string folder = (fs::canonical(work.root()) / "file/x").string();
    RenderModeOutcome outcome = renderMarketing(work, "file/x");
    EXPECT_EQ(outcome.status, 1);
    // One walk fills both texts. Each stream's own order is checked, but not how the two
    // interleave.
    std::string output, errors = "caldrix: could not create " + folder + ": Not a directory\n";
    for (const MarketingImage &file : marketingImages()) {
        // The 25 native files are each named in their message. The 24 others give the same line
        // without a name, so for them the test pins the number of lines.
        if (file.native)
            errors += "caldrix: could not write " + folder + "/" + file.name + ": Not a directory\n";
        else
            output += "Render error: Not a directory\n";
    }
    output += "Exported native app views and character expressions to " + folder + "\n";
    EXPECT_EQ(outcome.output, output);
    EXPECT_EQ(outcome.errors, errors);
    // The regular file must still be the sole entry, so nothing was put beside it in place of the
    // folder.
    EXPECT_EQ(namesIn(work.root()), std::set<std::string>{"file"});
}

} // namespace
