// make install into a temporary prefix: the program, its catalogue, its
// desktop entry and icon; then the installed program on the test's X server
// with its icon on the window.
#include "DesktopSession.h"
#include "EventLoop.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <QGuiApplication>
#include <QImage>
#include <sstream>

namespace {

using namespace desktop;
namespace fs = std::filesystem;

std::string contents(const fs::path &file) {
    // Binary mode keeps the bytes as they are, so two files can be compared exactly. A file that
    // cannot be opened gives an empty string, not an error.
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The [Desktop Entry] group's keys and values.
std::map<std::string, std::string> entryKeys(const fs::path &file) {
    std::istringstream lines(contents(file));
    std::map<std::string, std::string> keys;
    std::string line;
    // Switched at each group header, so keys of other groups, or any before the first header, are
    // left out. A line is split at its first "=", and the value may hold more of them;
    // "Categories=System;Monitor;" gives "System;Monitor;". A repeated key keeps its last value.
    bool inGroup = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("["))
            inGroup = line == "[Desktop Entry]";
        else if (std::size_t equals = line.find('='); inGroup && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

class InstalledEntry : public ::testing::Test {
protected:
    void SetUp() override {
        // cmake --install only copies, so the build directory must already be built. It runs again
        // for each test, into that test's own tree, and a failure here keeps the test body from
        // running.
        CommandResult installed = runCommand({"cmake", "--install", CALDRIX_BUILD_DIR, "--prefix", prefix().string()});
        ASSERT_EQ(installed.status, 0) << installed.output;
    }

    fs::path prefix() const { return tree.path("prefix"); }

    FixtureTree tree;
};

TEST_F(InstalledEntry, InstallsTheProgramItsCatalogueEntryAndIcons) {
    fs::path program = prefix() / "bin/caldrix";
    ASSERT_TRUE(fs::is_regular_file(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(contents(prefix() / "share/caldrix/cs.json"),
              contents(fs::path(CALDRIX_SOURCE_DIR) / "resources/cs.json"))
        << "where the catalogue looks beside bin";

    fs::path entry = prefix() / "share/applications/caldrix.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    std::map<std::string, std::string> keys = entryKeys(entry);
    // Looking up a missing key yields an empty string, so an absent entry fails as a plain
    // mismatch.
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Caldrix");
    EXPECT_EQ(keys["Exec"], "caldrix");
    EXPECT_EQ(keys["Icon"], "caldrix");
    EXPECT_EQ(keys["Categories"], "System;Monitor;");
    EXPECT_EQ(keys["StartupWMClass"], "Caldrix") << "the class Qt gives the window";
    CommandResult validated = runCommand({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_EQ(validated.output, "") << "not even a hint";

    for (int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE(side);
        // Side 16 gives "16x16", the name of the theme's folder for that size.
        std::string size = std::to_string(side) + "x" + std::to_string(side);
        QImage icon(QString::fromStdString((prefix() / "share/icons/hicolor" / size / "apps/caldrix.png").string()));
        // Stops at the first icon that is missing or unreadable, since its pixels could not be
        // read below.
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(side, side));
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << "the tile's rounded corner";
        EXPECT_EQ(icon.pixelColor(side / 2, side / 2).alpha(), 255) << "the flame in the middle";
    }
}

// The window carries the icon at its sizes and the class the entry names.
TEST_F(InstalledEntry, TheInstalledProgramsWindowHasItsIcon) {
    // Checked here and not in SetUp, so the test of the installed files still runs without a
    // display.
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "runs under xvfb-run";
    ASSERT_TRUE(serverAnswers());
    // Runs the copy under the prefix, not the one in the build directory, so its catalogue and
    // icon have to be found from the installed place.
    auto run = launch(tree, (prefix() / "bin/caldrix").string(), {"--show-window"}, "output");
    ASSERT_TRUE(waitUntil([] { return mainWindowId().has_value(); }, generous(30s))) << run->output();
    std::string id = *mainWindowId();
    // Only the sizes xprop lists: the pictures themselves run to many pages.
    std::string icon =
        runCommand({"sh", "-c", "xprop -id " + id + " _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)'"}).output;
    // Three of the nine installed sizes stand for the rest, written the way xprop prints them,
    // such as "Icon (16 x 16)".
    for (const char *size : {"16 x 16", "48 x 48", "128 x 128"})
        EXPECT_NE(icon.find(std::string("Icon (") + size + ")"), std::string::npos) << size << "\n" << icon;
    // WM_CLASS holds the instance name and then the class. The second, "Caldrix", must equal the
    // entry's StartupWMClass for a desktop to match the window to its entry.
    EXPECT_NE(runCommand({"xprop", "-id", id, "WM_CLASS"}).output.find("\"caldrix\", \"Caldrix\""), std::string::npos);
    // The program must end by itself with status 0 on SIGTERM; dying from the signal would not
    // count as an exit.
    kill(run->pid(), SIGTERM);
    ASSERT_TRUE(run->reapedWithin(generous(10s))) << run->output();
    EXPECT_TRUE(exitedWith(*run, 0)) << describeStatus(run->status()) << "\n" << run->output();
}

} // namespace
