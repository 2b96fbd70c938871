// Sheets whose X window another program destroys (xdotool windowclose), on a
// real X server with xfwm4 managing the windows: each ends as its Cancel
// would, and the main window takes input again.
#include "DesktopSession.h"
#include "EventLoop.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace desktop;

bool installed(const std::string &program) {
    return runCommand({"sh", "-c", "command -v " + program}).status == 0;
}

// The mapped windows over the main window: titled "Caldrix", narrower.
std::vector<std::string> sheets() {
    std::vector<std::string> ids = mappedWindowIds("Caldrix", 300);
    std::optional<std::string> main = mainWindowId();
    ids.erase(std::remove(ids.begin(), ids.end(), main.value_or("")), ids.end());
    return ids;
}

class SheetDestroyedFromOutside : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
            GTEST_SKIP() << "runs under xvfb-run and dbus-run-session";
        // The desktop is what this checks: scripts/deps.sh installs it.
        std::string settingsDaemon = xfconfd();
        ASSERT_FALSE(settingsDaemon.empty()) << "xfconfd is missing";
        ASSERT_TRUE(installed("xfwm4")) << "xfwm4 is missing";
        ASSERT_TRUE(installed("xdotool")) << "xdotool is missing";
        ASSERT_TRUE(serverAnswers());
        std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + tree.path("wm").string(),
                                                "XDG_CACHE_HOME=" + tree.path("wm-cache").string()};
        settings = std::make_unique<ChildProcess>(std::vector<std::string>{settingsDaemon}, environment);
        windowManager = std::make_unique<ChildProcess>(
            std::vector<std::string>{"xfwm4", "--compositor=off", "--sm-client-disable"}, environment);
        ASSERT_TRUE(waitUntil(
            [] {
                return runCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") !=
                       std::string::npos;
            },
            generous(20s)))
            << "xfwm4 never took the screen";
    }

    void TearDown() override {
        if (run && !run->reapedWithin(0ms)) {
            kill(run->pid(), SIGTERM);
            EXPECT_TRUE(run->reapedWithin(generous(10s))) << run->output();
        }
    }

    void startWithWindow() {
        run = launch(tree, CALDRIX_PATH, {}, "caldrix");
        ASSERT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(30s))) << run->output();
    }

    // What the reporter did: the X window destroyed by another client.
    static void destroyFromOutside(const std::string &id) {
        CommandResult closed = runCommand({"xdotool", "windowclose", id});
        ASSERT_EQ(closed.status, 0) << closed.output;
    }

    // Ctrl+R in the main window, as a person types it: its report sheet
    // opens only while the window takes input.
    bool mainWindowOpensTheReport() {
        std::string main = mainWindowId().value_or("");
        runCommand({"xdotool", "windowactivate", "--sync", main});
        runCommand({"xdotool", "key", "--clearmodifiers", "ctrl+r"});
        return waitUntil([] { return sheets().size() == 1; }, generous(10s));
    }

    std::string settingsFile() const {
        std::ifstream file(tree.path("config/Caldrix/Caldrix.conf"));
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    FixtureTree tree;
    std::unique_ptr<ChildProcess> settings;
    std::unique_ptr<ChildProcess> windowManager;
    std::unique_ptr<ProgramRun> run;
};

// The platform's dismissal of the welcome sheet: onboarded, and it does not
// come back.
TEST_F(SheetDestroyedFromOutside, TheWelcomeSheetEndsOnboardedAndTheWindowTakesInput) {
    startWithWindow();
    ASSERT_TRUE(waitUntil([] { return sheets().size() == 1; }, generous(10s))) << run->output();
    destroyFromOutside(sheets().front());
    EXPECT_TRUE(waitUntil([this] { return settingsFile().find("onboarded=true") != std::string::npos; }, generous(10s)))
        << settingsFile();
    EXPECT_TRUE(sheets().empty());
    EXPECT_TRUE(mainWindowOpensTheReport()) << run->output();
}

// The report sheet ends as its close button would: the window takes input,
// and asking for the report again opens it again.
TEST_F(SheetDestroyedFromOutside, TheReportSheetEndsAsItsCloseAndTheWindowTakesInput) {
    onboard(tree);
    startWithWindow();
    ASSERT_TRUE(mainWindowOpensTheReport()) << run->output();
    destroyFromOutside(sheets().front());
    ASSERT_TRUE(waitUntil([] { return sheets().empty(); }, generous(10s)));
    EXPECT_TRUE(mainWindowOpensTheReport()) << run->output();
}

} // namespace
