// caldrix --render-cloud run as a program in a temporary working folder of
// its own, with settings, data and runtime folders of its own and no display.

#include "FixtureTree.h"
#include "platform/UserDefaults.h"
#include "RenderedImages.h"
#include "RenderModeRun.h"
#include "TestOutput.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The files in the order written: light, then dark.
std::vector<std::string> cloudImages() {
    std::vector<std::string> files;
    for (const char *scheme : {"light", "dark"})
        for (const char *view : {"feedback-", "account-", "banner-signin-", "banner-backup-"})
            files.push_back(std::string(view) + scheme + ".png");
    return files;
}

// The size follows from the name's prefix, so "account-dark.png" gives 570 by 920. A name with
// neither of the first two prefixes is taken for a banner, so a new kind of picture needs a branch
// of its own here. The caller compares the result with the image's pixel size, which makes one
// point one pixel in these files.
QSize pointsOf(const std::string &name) {
    if (name.starts_with("feedback-"))
        return {520, 640};
    if (name.starts_with("account-"))
        return {570, 920};
    return {620, 250};
}

// Without a home an empty path is handed on. A test that inspects settings or data afterwards
// passes a tree it can look into.
RenderModeOutcome renderCloud(const FixtureTree &work, const std::string &folder, const FixtureTree *home = nullptr) {
    return runRenderMode(work, CALDRIX_PATH, {"--render-cloud", folder}, home ? home->root() : fs::path());
}

// Every entry below folder, as paths relative to it.
std::set<std::string> entriesBelow(const fs::path &folder) {
    std::set<std::string> entries;
    // The recursive iterator throws on a missing folder, so this check makes a missing folder and
    // an empty one compare equal.
    if (!fs::exists(folder))
        return entries;
    // Folders are listed as well as files: config/Caldrix/Caldrix.conf seen from config gives both
    // "Caldrix" and "Caldrix/Caldrix.conf".
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder))
        entries.insert(fs::relative(entry.path(), folder).string());
    return entries;
}

TEST(CloudRenders, WritesTheEightImagesQuietly) {
    FixtureTree work;
    fs::path folder = fs::canonical(work.root()) / "out/c";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run, parents made" : "rerun over old files");
        // Spoiling one file before the second run means the image checks after the loop pass only
        // if the rerun really replaced it.
        if (run == 1)
            work.write("out/c/feedback-light.png", "not a picture");
        RenderModeOutcome outcome = renderCloud(work, "out/./c/");
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.output, "");
        std::vector<std::string> files = cloudImages();
        // Equality of the whole sets also catches a stray file left beside the pictures.
        EXPECT_EQ(namesIn(folder), std::set<std::string>(files.begin(), files.end()));
    }

    for (const std::string &name : cloudImages()) {
        QImage image = imageAt(folder / name);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.size(), pointsOf(name)) << name;
        fs::copy_file(folder / name, testOutputPath("cloud-render/" + name), fs::copy_options::overwrite_existing);
        // The ending "-dark.png" is 9 characters, so "feedback-dark.png" is cut to "feedback" and
        // paired with "feedback-light.png".
        if (name.ends_with("-dark.png")) {
            std::string light = name.substr(0, name.size() - 9) + "-light.png";
            EXPECT_NE(imageAt(folder / light), image) << name << " draws in one scheme only";
        }
    }
    // Only the connected preview store makes the backup stage: without the
    // run's own command line the two banners would both ask to sign in.
    EXPECT_NE(imageAt(folder / "banner-signin-light.png"), imageAt(folder / "banner-backup-light.png"));
}

// A put-off prompt changes nothing in the pictures, and the run reads no
// secret and writes no setting.
TEST(CloudRenders, SnoozeSettingsAndSecretsStayOutOfIt) {
    // Both runs share the working folder but write to different subfolders, and what differs
    // between their homes is the stored snooze.
    FixtureTree work, plainHome, snoozedHome;
    ASSERT_EQ(renderCloud(work, "plain", &plainHome).status, 0);

    fs::path settings = snoozedHome.path("config/Caldrix/Caldrix.conf");
    fs::create_directories(settings.parent_path());
    {
        caldrix::UserDefaults defaults(QString::fromStdString(settings.string()));
        defaults.setText("cloudPrompt.snoozedStage", "sign-in");
        // The time is in seconds since the epoch, and 7 * 24 * 3600 adds 604800 of them, so the
        // snooze is still in force while the program runs.
        defaults.setNumber("cloudPrompt.snoozedUntil",
                           static_cast<double>(QDateTime::currentSecsSinceEpoch()) + 7 * 24 * 3600);
    }
    const std::string before = fileText(settings);
    // If the snooze had not reached this file, the comparisons below would hold without proving
    // anything.
    ASSERT_NE(before.find("snoozedStage"), std::string::npos);
    // Listed before the run, so whatever the home already holds is not blamed on the program.
    const std::set<std::string> dataBefore = entriesBelow(snoozedHome.path("data"));

    RenderModeOutcome outcome = renderCloud(work, "snoozed", &snoozedHome);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.output, "");
    for (const std::string &name : cloudImages())
        EXPECT_EQ(fileText(work.path("snoozed/" + name)), fileText(work.path("plain/" + name))) << name;

    EXPECT_EQ(fileText(settings), before);
    EXPECT_EQ(entriesBelow(snoozedHome.path("config")), std::set<std::string>({"Caldrix", "Caldrix/Caldrix.conf"}));
    EXPECT_EQ(entriesBelow(snoozedHome.path("data")), dataBefore) << "no secrets folder, nothing else";
    EXPECT_EQ(entriesBelow(plainHome.path("data")), std::set<std::string>());
}

TEST(CloudRenders, BelowARegularFileTriesEveryFileAndFails) {
    FixtureTree work;
    work.write("file", "x");
    // Only the root is resolved, because canonical throws on a path that does not exist and file/x
    // cannot exist below a regular file.
    std::string folder = (fs::canonical(work.root()) / "file/x").string();
    RenderModeOutcome outcome = renderCloud(work, "file/x");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "");
    std::string errors = "caldrix: could not create " + folder + ": Not a directory\n";
    // The whole text is compared, so the eight lines must come in the order cloudImages gives.
    for (const std::string &name : cloudImages())
        errors += "caldrix: could not write " + folder + "/" + name + ": Not a directory\n";
    EXPECT_EQ(outcome.errors, errors);
    EXPECT_EQ(namesIn(work.root()), std::set<std::string>{"file"});
}

} // namespace
