/*
 * Runs the gallery program as a child process and checks the PNG files it leaves behind: their
 * names, their background colour and that reruns give the same bytes. The suite's setup renders
 * once into the folder "first", and each test begins by checking that this run exited with 0,
 * since the files mean little otherwise. The rerun test renders twice more into sibling folders of
 * the same tree and compares whole folders as maps from file name to contents.
 */
#include "ChildProcess.h"
#include "FixtureTree.h"
#include "TestOutput.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <QImage>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Keyed by the bare file name, so folders at different paths compare equal when their files do.
// The iterator throws if the folder does not exist.
std::map<std::string, std::string> filesIn(const fs::path &folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        std::ifstream stream(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }
    return files;
}

struct GalleryRun {
    int status;
    std::string output;
};

GalleryRun gallery(const fs::path &folder, std::vector<std::string> environment = {}) {
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    CommandResult result = runCommand({COMPONENT_GALLERY_PATH, folder.string()}, environment);
    // A child ended by a signal has no exit code; -1 cannot be mistaken for a real one, which lies
    // between 0 and 255.
    return {WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1, result.output};
}

// One run shared by the checks; the reruns compare against it.
class Gallery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree = new FixtureTree;
        first = new GalleryRun(gallery(tree->path("first")));
    }
    static void TearDownTestSuite() {
        delete first;
        delete tree;
    }
    static FixtureTree *tree;
    static GalleryRun *first;
};

FixtureTree *Gallery::tree = nullptr;
GalleryRun *Gallery::first = nullptr;

TEST_F(Gallery, WritesEveryPageInBothSchemesAndSaysWhere) {
    ASSERT_EQ(first->status, 0) << first->output;
    // The whole output is compared, so a stray warning fails here too. The path is expected with
    // links resolved, and canonical throws when the folder is missing.
    EXPECT_EQ(first->output, "Rendered component gallery to " + fs::canonical(tree->path("first")).string() + "\n");
    std::map<std::string, std::string> files = filesIn(tree->path("first"));
    for (const char *page : {"palette", "surfaces", "captions", "icons", "rows", "symbols", "fonts", "pickers",
                             "actions", "storage", "forms", "fields"})
        for (const char *scheme : {"light", "dark"})
            EXPECT_TRUE(files.contains(std::string(page) + "-" + scheme + ".png")) << page << " " << scheme;
    for (const char *page : {"captions", "rows", "pickers", "actions", "storage", "forms", "fields"})
        for (const char *scheme : {"light", "dark"}) {
            std::string english = std::string(page) + "-" + scheme + ".png";
            std::string czech = std::string(page) + "-" + scheme + "-cs.png";
            // Must stop the test: operator[] below would insert an empty entry for a missing name,
            // and that would differ from the English picture and pass.
            ASSERT_TRUE(files.contains(czech)) << czech;
            EXPECT_NE(files[czech], files[english]) << czech << " shows the English texts";
        }
    // For a person to look at: "components/gallery-rows-dark.png" and so on.
    for (const fs::directory_entry &entry : fs::directory_iterator(tree->path("first")))
        fs::copy_file(entry.path(), testOutputPath("components/gallery-" + entry.path().filename().string()),
                      fs::copy_options::overwrite_existing);
}

TEST_F(Gallery, CanvasesHaveTheSchemesBackground) {
    ASSERT_EQ(first->status, 0) << first->output;
    for (const fs::directory_entry &entry : fs::directory_iterator(tree->path("first"))) {
        QImage image(QString::fromStdString(entry.path().string()));
        ASSERT_FALSE(image.isNull()) << entry.path();
        // Searched anywhere in the name, so "rows-dark-cs.png" counts as dark just as
        // "rows-dark.png" does.
        bool dark = entry.path().filename().string().find("-dark") != std::string::npos;
        EXPECT_EQ(image.pixelColor(2, 2).name(), dark ? "#1b1c20" : "#f2f2f6") << entry.path();
    }
}

TEST_F(Gallery, RerunsAreByteIdenticalAlsoWithoutTheMachinesFonts) {
    ASSERT_EQ(first->status, 0) << first->output;
    GalleryRun again = gallery(tree->path("again"));
    ASSERT_EQ(again.status, 0) << again.output;
    // Map equality covers the names as well, so a missing or extra picture fails. Comparing inside
    // EXPECT_TRUE keeps the image bytes out of the failure message.
    EXPECT_TRUE(filesIn(tree->path("first")) == filesIn(tree->path("again"))) << "a rerun differs";

    // With no fonts of the machine at all, the bundled ones draw the same.
    tree->write("fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>"
                              "<cachedir>" +
                                  tree->path("fontcache").string() + "</cachedir></fontconfig>\n");
    // The configuration names no font folder, so fontconfig finds none, and its cache folder lies
    // in the tree, apart from the machine's own.
    GalleryRun bare = gallery(tree->path("bare"), {"FONTCONFIG_FILE=" + tree->path("fonts.conf").string()});
    ASSERT_EQ(bare.status, 0) << bare.output;
    EXPECT_TRUE(filesIn(tree->path("first")) == filesIn(tree->path("bare"))) << "the machine's fonts leak in";
}

} // namespace
