#include "DesktopSession.h"
#include "EventLoop.h"
#include "WindowManagerRole.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace desktop;

// A later launch waits at most 2 s for the first to answer, after its own start.
std::chrono::milliseconds handOver() {
    return generous(8s);
}

class AppLaunchX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "runs under xvfb-run";
        ASSERT_TRUE(serverAnswers());
    }

    std::unique_ptr<ProgramRun> start(const std::vector<std::string> &arguments, const std::string &output) {
        return launch(tree, CALDRIX_PATH, arguments, output);
    }

    // Ends run with SIGTERM and expects status 0.
    static void terminate(ProgramRun &run) {
        kill(run.pid(), SIGTERM);
        ASSERT_TRUE(run.reapedWithin(generous(10s))) << run.output();
        EXPECT_TRUE(exitedWith(run, 0)) << describeStatus(run.status()) << "\n" << run.output();
    }

    FixtureTree tree;
};

TEST_F(AppLaunchX11, ShowWindowMapsTheMainWindow) {
    auto first = start({"--show-window"}, "first");
    ASSERT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(30s))) << first->output();
    terminate(*first);
    EXPECT_TRUE(waitUntil([] { return mainWindows() == 0; }, generous(10s)));
}

// Windows titled "Caldrix" narrower than the main window: the welcome sheet.
int welcomeSheets() {
    return mappedWindows("Caldrix", 500) - mainWindows();
}

// The numbers of a window's _MOTIF_WM_HINTS (flags, functions, decorations,
// input mode, status), as xprop reads them; empty when it has none.
std::vector<unsigned long> motifHints(const std::string &id) {
    std::string said = runCommand({"xprop", "-id", id, "_MOTIF_WM_HINTS"}).output;
    std::vector<unsigned long> numbers;
    std::size_t at = said.find(" = ");
    if (at == std::string::npos)
        return numbers;
    std::istringstream values(said.substr(at + 3));
    std::string value;
    while (std::getline(values, value, ','))
        numbers.push_back(std::stoul(value, nullptr, 16));
    return numbers;
}

// A sheet is a dialog whose hints let the window manager move, resize and
// close it, never minimise or maximise it.
void expectSheetHints(const std::string &id) {
    constexpr unsigned long functionsGiven = 1, decorationsGiven = 2;
    constexpr unsigned long allFunctions = 1, minimise = 8, maximise = 16;
    constexpr unsigned long minimiseButton = 0x20, maximiseButton = 0x40;
    std::vector<unsigned long> hints = motifHints(id);
    ASSERT_GE(hints.size(), 3u) << runCommand({"xprop", "-id", id}).output;
    EXPECT_TRUE(hints[0] & functionsGiven);
    EXPECT_EQ(hints[1] & (allFunctions | minimise | maximise), 0u) << hints[1];
    if (hints[0] & decorationsGiven) {
        EXPECT_EQ(hints[2] & (minimiseButton | maximiseButton), 0u) << hints[2];
    }
    EXPECT_NE(runCommand({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).output.find("_NET_WM_WINDOW_TYPE_DIALOG"),
              std::string::npos);
}

TEST_F(AppLaunchX11, AFreshProfileMapsTheWelcomeSheetOverTheMainWindowAndAnOnboardedOneDoesNot) {
    auto fresh = start({}, "fresh");
    ASSERT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(30s))) << fresh->output();
    EXPECT_TRUE(waitUntil([] { return welcomeSheets() == 1; }, generous(10s))) << fresh->output();
    for (const std::string &id : mappedWindowIds("Caldrix", 500)) {
        if (id != mainWindowId())
            expectSheetHints(id);
    }
    terminate(*fresh);
    ASSERT_TRUE(waitUntil([] { return mappedWindows("Caldrix", 500) == 0; }, generous(10s)));

    FixtureTree onboarded;
    onboard(onboarded);
    auto known = launch(onboarded, CALDRIX_PATH, {}, "onboarded");
    ASSERT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(30s))) << known->output();
    // Nothing more may appear: watched for a while, not timed.
    EXPECT_FALSE(waitUntil([] { return welcomeSheets() > 0; }, 2s));
    terminate(*known);
}

// A window's place and size on the screen, by xwininfo.
struct Place {
    int x, y, width, height;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

Place placeOf(const std::string &id) {
    std::string said = runCommand({"xwininfo", "-id", id}).output;
    auto number = [&said](const std::string &label) {
        std::size_t at = said.find(label);
        return at == std::string::npos ? -1 : std::stoi(said.substr(at + label.size()));
    };
    return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:")};
}

// The welcome sheet ignores the window manager's close and opens centred on
// the main window.
TEST_F(AppLaunchX11, WelcomeCannotBeDismissedByTheWindowManagerAndOpensCentred) {
    auto fresh = start({}, "fresh");
    ASSERT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(30s))) << fresh->output();
    ASSERT_TRUE(waitUntil([] { return welcomeSheets() == 1; }, generous(10s))) << fresh->output();
    std::string main = *mainWindowId();
    std::string sheet;
    for (const std::string &id : mappedWindowIds("Caldrix", 500))
        if (id != main)
            sheet = id;
    Place window = placeOf(main), welcome = placeOf(sheet);
    EXPECT_LE(std::abs(window.centreX() - welcome.centreX()), 2) << welcome.x << " in " << window.x;
    EXPECT_LE(std::abs(window.centreY() - welcome.centreY()), 2) << welcome.y << " in " << window.y;

    ASSERT_TRUE(sendDeleteWindow(static_cast<xcb_window_t>(std::stoul(sheet, nullptr, 16))));
    // It must stay: watched for a while, not timed.
    EXPECT_FALSE(waitUntil([] { return welcomeSheets() == 0; }, 2s)) << fresh->output();
    std::ifstream settings(tree.path("config/Caldrix/Caldrix.conf"));
    std::string written((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.find("onboarded=true"), std::string::npos) << written;
    terminate(*fresh);
}

TEST_F(AppLaunchX11, AnOnboardedLoginLaunchStaysInTheTrayUntilAPlainLaunchAsks) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "a tray needs a session bus: runs under dbus-run-session";
    // Staying hidden needs a tray to come back from.
    ChildProcess watcher({TRAY_WATCHER_PATH});
    ASSERT_EQ(watcher.readLine(generous(20s)), "watching");
    onboard(tree);
    auto first = start({"--login-item"}, "first");
    ASSERT_TRUE(first->waitUntilUp()) << first->output();
    ASSERT_TRUE(waitUntil([this] { return hasSocket(tree); }, generous(20s))) << first->output();
    // Nothing may appear: watched for a while, not timed.
    EXPECT_FALSE(waitUntil([] { return mappedWindows("Caldrix") > 0; }, 2s));

    auto second = start({"--login-item"}, "second");
    ASSERT_TRUE(second->reapedWithin(handOver())) << second->output();
    EXPECT_TRUE(exitedWith(*second, 0)) << describeStatus(second->status()) << "\n" << second->output();
    EXPECT_EQ(mappedWindows("Caldrix"), 0);

    auto third = start({}, "third");
    ASSERT_TRUE(third->reapedWithin(handOver())) << third->output();
    EXPECT_TRUE(exitedWith(*third, 0)) << describeStatus(third->status()) << "\n" << third->output();
    EXPECT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(30s))) << first->output();
    terminate(*first);
}

TEST_F(AppLaunchX11, LaterLaunchesHandOverToTheFirstAndATerminatedOneMakesRoom) {
    auto first = start({}, "first");
    // Up: it holds the lock (its first thread serves the socket) and is
    // still starting.
    ASSERT_TRUE(first->waitUntilUp()) << first->output();
    auto second = start({}, "second");
    ASSERT_TRUE(second->reapedWithin(handOver())) << second->output();
    EXPECT_TRUE(exitedWith(*second, 0)) << describeStatus(second->status()) << "\n" << second->output();
    ASSERT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(30s))) << first->output();

    auto third = start({}, "third");
    ASSERT_TRUE(third->reapedWithin(handOver())) << third->output();
    EXPECT_TRUE(exitedWith(*third, 0)) << describeStatus(third->status()) << "\n" << third->output();
    EXPECT_EQ(mainWindows(), 1) << "one window, brought forward";
    EXPECT_FALSE(first->reapedWithin(0ms));

    terminate(*first);
    auto fourth = start({}, "fourth");
    ASSERT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(30s))) << fourth->output();
    EXPECT_FALSE(fourth->reapedWithin(0ms)) << "it started as the first: " << fourth->output();
    terminate(*fourth);
}

} // namespace
