// caldrix --render-storage run as a program in a temporary working folder of
// its own, with settings and runtime folders of its own and no display.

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

// The flag and folder are put before the extra arguments, which are taken by value for that
// reason. The home path is left empty.
RenderModeOutcome renderStorage(const FixtureTree &work, const std::string &folder, std::vector<std::string> more = {},
                                const std::vector<std::string> &environment = {}) {
    more.insert(more.begin(), {"--render-storage", folder});
    return runRenderMode(work, CALDRIX_PATH, more, {}, environment);
}

struct StorageImage {
    std::string name;
    // In pixels, compared directly with the size of the loaded image.
    QSize size;
};

// The ten files with their pixel sizes, light then dark.
std::vector<StorageImage> storageImages() {
    // Each scheme gives two scopes at two widths and one icon sheet, 2 * (2 * 2 + 1) = 10. The
    // failure test relies on this order for its messages.
    std::vector<StorageImage> files;
    for (const char *scheme : {"light", "dark"}) {
        std::string suffix = std::string("-") + scheme + ".png";
        // The parentheses below join "-" and the width into a std::string first, since two plain
        // character pointers cannot be added. The result is, for example, "disk-800-light.png".
        for (const char *scope : {"disk", "projects"})
            for (int width : {800, 600})
                files.push_back({scope + ("-" + std::to_string(width)) + suffix, QSize(width, 640)});
        files.push_back({"icons" + suffix, QSize(800, 200)});
    }
    return files;
}

// Leaves the sizes out, so the list can be compared with a folder listing, which has no order.
std::set<std::string> namesOf(const std::vector<StorageImage> &files) {
    std::set<std::string> names;
    for (const StorageImage &file : files)
        names.insert(file.name);
    return names;
}

TEST(StorageRenderMode, WritesTheTenImagesSilentlyAndAgainOverThem) {
    FixtureTree work;
    fs::path folder = fs::canonical(work.root()) / "out/a";
    const std::vector<StorageImage> files = storageImages();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "into a new folder" : "over the first run");
        // The second run has to turn this text back into a picture, or the null check after the
        // loop stops the test.
        if (run == 1)
            work.write("out/a/icons-dark.png", "not a picture");
        RenderModeOutcome outcome = renderStorage(work, "out/./a/");
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        // Success prints nothing on either stream, so the exit status and the files are the whole
        // result.
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(namesIn(folder), namesOf(files));
    }
    for (const StorageImage &file : files) {
        QImage image = imageAt(folder / file.name);
        ASSERT_FALSE(image.isNull()) << file.name;
        EXPECT_EQ(image.size(), file.size) << file.name;
        fs::copy_file(folder / file.name, testOutputPath("storage-render/" + file.name),
                      fs::copy_options::overwrite_existing);
    }
    for (const StorageImage &file : files) {
        // Starting from the light files alone compares each of the five pairs once.
        if (file.name.find("-light") == std::string::npos)
            continue;
        std::string dark = file.name;
        // Replaces the 6 characters of "-light", so "disk-600-light.png" leads to
        // "disk-600-dark.png".
        dark.replace(dark.find("-light"), 6, "-dark");
        EXPECT_NE(imageAt(folder / file.name), imageAt(folder / dark)) << file.name << " draws in one scheme only";
    }
}

TEST(StorageRenderMode, SpeaksTheChosenPreviewLanguage) {
    FixtureTree work;
    RenderModeOutcome outcome =
        renderStorage(work, "cs", {"--preview-language", "cs"}, caldrix::czechDesktopEnvironment());
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.output, "");
    fs::path folder = fs::canonical(work.root()) / "cs";
    // The language changes the drawn text but not the file names.
    EXPECT_EQ(namesIn(folder), namesOf(storageImages()));
    RenderModeOutcome english = renderStorage(work, "en");
    // The same name is taken from both folders, so the pair differs in language and not in width
    // or scheme.
    for (const char *name : {"projects-800-light.png", "disk-800-light.png"}) {
        EXPECT_NE(imageAt(folder / name), imageAt(fs::canonical(work.root()) / "en" / name)) << name;
        fs::copy_file(folder / name, testOutputPath(std::string("storage-render/cs-") + name),
                      fs::copy_options::overwrite_existing);
    }
}

TEST(StorageRenderMode, BelowARegularFileTriesEveryFileAndFails) {
    FixtureTree work;
    work.write("file", "x");
    // The folder cannot exist, so the root alone is resolved and the rest appended, to match the
    // path in the messages.
    std::string folder = (fs::canonical(work.root()) / "file/out").string();
    RenderModeOutcome outcome = renderStorage(work, "file/out");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "");
    // One line for the folder, then ten for the files: the failed creation does not end the run
    // early.
    std::string errors = "caldrix: could not create " + folder + ": Not a directory\n";
    for (const StorageImage &file : storageImages())
        errors += "caldrix: could not write " + folder + "/" + file.name + ": Not a directory\n";
    EXPECT_EQ(outcome.errors, errors);
    EXPECT_EQ(namesIn(work.root()), std::set<std::string>{"file"});
}

// With nothing after it the flag is passed over and the next flag runs.
TEST(StorageRenderMode, AsTheLastArgumentFallsThrough) {
    FixtureTree work;
    // Calls runRenderMode directly because renderStorage puts a folder after the flag, and here
    // the flag has to stand last.
    RenderModeOutcome outcome = runRenderMode(work, CALDRIX_PATH, {"--render-icon", "icon.png", "--render-storage"});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    // With icon.png as the sole entry, the icon was drawn and the storage flag made no folder of
    // its own.
    EXPECT_EQ(namesIn(work.root()), std::set<std::string>{"icon.png"});
}

} // namespace
