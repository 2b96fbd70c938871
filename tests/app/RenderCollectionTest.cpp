// caldrix --render-collection run as a program in a temporary working folder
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

// The extra arguments are taken by value so that the flag and its folder can be put in front of
// them: "cs" with a language becomes --render-collection cs --preview-language cs.
RenderModeOutcome renderCollection(const FixtureTree &work, const std::string &folder,
                                   std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"--render-collection", folder});
    return runRenderMode(work, CALDRIX_PATH, more);
}

// Names here and in the two lists below have no extension; the tests add ".png". The lists hold 6,
// 5 and 3 names, which makes the fourteen.
const std::vector<std::string> full = {"collection-light", "week-light", "records-light",
                                       "collection-dark",  "week-dark",  "records-dark"};
// These share one smaller size, 590 by 560, which the first test checks for the whole list, so a
// picture of another size belongs elsewhere.
const std::vector<std::string> minimum = {"collection-minimum", "week-minimum-empty", "week-minimum-sample",
                                          "records-minimum-empty", "records-minimum-sample"};
const std::vector<std::string> stills = {"earned-badges", "dock-faces", "weekly-roast"};

TEST(RenderCollection, WritesTheFourteenImagesIntoANewFolderAndAgainOverThem) {
    FixtureTree work;
    fs::path folder = work.path("out/a/b");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "into a new folder" : "over the first run");
        // The spoiled file must be a picture again after the second run, or the width check on
        // weekly-roast.png below fails.
        if (run == 1)
            work.write("out/a/b/weekly-roast.png", "not a picture");
        RenderModeOutcome outcome = renderCollection(work, "out/a/b");
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        // The folder is passed as a relative path but reported as an absolute one.
        EXPECT_EQ(outcome.output, "Rendered collection previews to " + folder.string() + "\n");
        EXPECT_EQ(outcome.errors, "");
        std::set<std::string> expected;
        for (const auto *names : {&full, &minimum, &stills})
            for (const std::string &name : *names)
                expected.insert(name + ".png");
        EXPECT_EQ(namesIn(folder), expected);
    }
    for (const std::string &name : full)
        EXPECT_EQ(sizeOf(folder / (name + ".png")), QSize(820, 660)) << name;
    for (const std::string &name : minimum)
        EXPECT_EQ(sizeOf(folder / (name + ".png")), QSize(590, 560)) << name;
    // Four 140-point columns 8 apart inside 30-point insets; seven 110-point
    // faces 20 apart inside 24-point ones; the 507-point card; all at scale 2.
    EXPECT_EQ(sizeOf(folder / "earned-badges.png").width(), 1288);
    // Worked out in points: 7 * 110 + 6 * 20 + 2 * 24 = 938, doubled to 1876 pixels.
    EXPECT_EQ(sizeOf(folder / "dock-faces.png").width(), 1876);
    EXPECT_EQ(sizeOf(folder / "weekly-roast.png").width(), 1014);

    // For a person to look at.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().stem().string();
        // A name of neither scheme is filed as light: weekly-roast becomes weekly-roast-light.png,
        // while week-dark keeps its name.
        bool schemed = name.ends_with("-light") || name.ends_with("-dark");
        fs::copy_file(entry.path(), testOutputPath("collection/" + name + (schemed ? "" : "-light") + ".png"),
                      fs::copy_options::overwrite_existing);
    }
}

TEST(RenderCollection, TheBadgeSheetKeepsTheCataloguesEnglishInCzech) {
    FixtureTree work;
    ASSERT_EQ(renderCollection(work, "en").status, 0);
    RenderModeOutcome czech = renderCollection(work, "cs", {"--preview-language", "cs"});
    ASSERT_EQ(czech.status, 0) << czech.errors;
    EXPECT_EQ(fileText(work.path("cs/earned-badges.png")), fileText(work.path("en/earned-badges.png")));
    // This is the control for the line above: it shows that the language switch took effect, so
    // the equal badge sheets are not just two English runs.
    EXPECT_NE(fileText(work.path("cs/collection-light.png")), fileText(work.path("en/collection-light.png")));
}

TEST(RenderCollection, AFolderBelowAFileIsToldAndFails) {
    FixtureTree work;
    work.write("plain", "a regular file");
    RenderModeOutcome outcome = renderCollection(work, "plain/x");
    std::string folder = work.path("plain/x").string();
    EXPECT_EQ(outcome.status, 1);
    // The message is searched for rather than compared whole, which leaves room for other error
    // lines.
    EXPECT_NE(outcome.errors.find("caldrix: could not create " + folder + ": Not a directory\n"), std::string::npos)
        << outcome.errors;
    // The closing line is printed even after a failure, so the exit status is what tells the two
    // outcomes apart. Text before that line is not checked.
    EXPECT_TRUE(outcome.output.ends_with("Rendered collection previews to " + folder + "\n")) << outcome.output;
}

} // namespace
