// Caldrix with and without a StatusNotifier host, on its own X server and
// session bus: without a host its window is the program, with one the tray
// item stays when the window closes.
#include "DesktopSession.h"
#include "EventLoop.h"
#include "TrayItemProbe.h"
#include "TrayWatcher.h"
#include "WindowManagerRole.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <string>
#include <xcb/xcb.h>

namespace {

using namespace desktop;

class TrayHostFallback : public ::testing::Test {
protected:
    void SetUp() override {
        if (!displayAndBus())
            GTEST_SKIP() << "runs under xvfb-run and dbus-run-session";
        ASSERT_TRUE(serverAnswers());
        coreApplication();
        onboard(tree);
    }
    void TearDown() override {
        if (m_watching)
            leaveTray();
    }

    // The test's watcher on the bus, with a host registered or not.
    void watch(bool host) {
        if (!host)
            watcher.setHost(false);
        ASSERT_TRUE(hostTray(watcher));
        m_watching = true;
    }

    std::unique_ptr<ProgramRun> start(const std::vector<std::string> &arguments) {
        return launch(tree, CALDRIX_PATH, arguments, "output");
    }

    // The window maps.
    static void windowShows(ProgramRun &run) {
        ASSERT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(30s))) << run.output();
    }

    // Sends the close until the window unmaps, resent only while the window
    // is still there.
    static void closeWindow(ProgramRun &run) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<std::string> window = mainWindowId();
            if (!window)
                return;
            ASSERT_TRUE(sendDeleteWindow(static_cast<xcb_window_t>(std::stoul(*window, nullptr, 16))));
            if (waitUntil([] { return mainWindows() == 0; }, generous(3s)))
                return;
        }
        ADD_FAILURE() << "the window stayed: " << run.output();
    }

    // Reaps run while turning the loop; whether it ended in time.
    static bool endsWithin(ProgramRun &run, std::chrono::milliseconds limit) {
        return waitUntil([&run] { return run.reapedWithin(0ms); }, limit);
    }

    // The window closes, the program stays: watched for a while, not timed.
    void windowClosesAndProgramStays(ProgramRun &run) {
        closeWindow(run);
        EXPECT_FALSE(endsWithin(run, 2s)) << "it ended: " << run.output();
    }

    void endsWithStatusZero(ProgramRun &run) {
        ASSERT_TRUE(endsWithin(run, generous(10s))) << run.output();
        EXPECT_TRUE(exitedWith(run, 0)) << describeStatus(run.status()) << "\n" << run.output();
    }

    static void terminate(ProgramRun &run) {
        kill(run.pid(), SIGTERM);
        ASSERT_TRUE(endsWithin(run, generous(10s))) << run.output();
        EXPECT_TRUE(exitedWith(run, 0)) << describeStatus(run.status()) << "\n" << run.output();
    }

    // The program heard of a host that came or went and asked the watcher.
    void programAsksAfter(bool host) {
        int asked = watcher.hostQuestions();
        watcher.setHost(host);
        ASSERT_TRUE(waitUntil([&] { return watcher.hostQuestions() > asked; }, generous(10s)));
        // Its answer travels back on the bus, the close on the X connection.
        turnEventsFor(500ms);
    }

    FixtureTree tree;
    Watcher watcher;

protected:
    bool m_watching = false;
};

TEST_F(TrayHostFallback, WithoutAHostClosingTheWindowEndsTheProgram) {
    auto run = start({"--show-window"});
    windowShows(*run);
    closeWindow(*run);
    endsWithStatusZero(*run);
}

// A watcher alone shows nothing: it needs a host.
TEST_F(TrayHostFallback, AWatcherWithoutAHostCountsAsNoTray) {
    watch(false);
    auto run = start({"--show-window"});
    windowShows(*run);
    closeWindow(*run);
    endsWithStatusZero(*run);
}

TEST_F(TrayHostFallback, ALoginLaunchWithoutAHostOpensTheWindowAndSaysWhyOnce) {
    auto run = start({"--login-item"});
    windowShows(*run);
    std::string said = run->output();
    std::size_t first = said.find("no tray");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("no tray", first + 1), std::string::npos) << said;
    terminate(*run);
}

TEST_F(TrayHostFallback, WithAHostTheWindowClosesAndTheItemStays) {
    watch(true);
    auto run = start({"--show-window"});
    windowShows(*run);
    ASSERT_TRUE(waitUntil([this] { return !watcher.services().isEmpty(); }, generous(30s))) << run->output();
    windowClosesAndProgramStays(*run);
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(watcher.services().first()).value());
    terminate(*run);
}

// Decided at each close: a host that arrives keeps the program, one that
// leaves lets the next close end it.
TEST_F(TrayHostFallback, AHostThatComesOrGoesChangesTheNextClose) {
    watch(false);
    auto run = start({"--show-window"});
    windowShows(*run);
    programAsksAfter(true);
    windowClosesAndProgramStays(*run);

    // A second launch hands over to the first, which opens its window again.
    auto again = start({});
    EXPECT_TRUE(endsWithin(*again, generous(10s))) << again->output();
    windowShows(*run);
    programAsksAfter(false);
    closeWindow(*run);
    endsWithStatusZero(*run);
}

// The panel quits while the window is closed: the window comes back, and a
// panel that starts again gets the item again.
TEST_F(TrayHostFallback, TrayHostLostBringsTheWindowBackAndAReturningHostGetsTheItem) {
    watch(true);
    auto run = start({"--show-window"});
    windowShows(*run);
    ASSERT_TRUE(waitUntil([this] { return !watcher.services().isEmpty(); }, generous(30s))) << run->output();
    windowClosesAndProgramStays(*run);

    leaveTray();
    m_watching = false;
    EXPECT_TRUE(waitUntil([] { return mainWindows() == 1; }, generous(2s))) << run->output();
    EXPECT_NE(run->output().find("went away"), std::string::npos) << run->output();

    Watcher returning;
    ASSERT_TRUE(hostTray(returning));
    m_watching = true;
    EXPECT_TRUE(waitUntil([&returning] { return !returning.services().isEmpty(); }, generous(10s))) << run->output();
    terminate(*run);
}

// "Keep in taskbar when the window closes": on, the close minimises the
// window (the request a window manager acts on) and it stays; off, it goes
// into the tray.
TEST_F(TrayHostFallback, KeepInTaskbarMinimisesOnCloseAndOffClosesIntoTheTray) {
    watch(true);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        tree.write("config/Caldrix/Caldrix.conf",
                   std::string("[General]\nonboarded=true\nkeepInDock=") + (keep ? "true" : "false") + "\n");
        auto run = start({"--show-window"});
        windowShows(*run);
        std::optional<std::string> window = mainWindowId();
        ASSERT_TRUE(window);
        auto id = static_cast<xcb_window_t>(std::stoul(*window, nullptr, 16));
        RootListener root;
        ASSERT_TRUE(sendDeleteWindow(id));
        if (keep) {
            EXPECT_TRUE(root.iconicRequestFrom(id, generous(5s))) << run->output();
            // Without a window manager nothing unmaps it: it stays.
            EXPECT_FALSE(waitUntil([] { return mainWindows() == 0; }, 1s));
        } else {
            EXPECT_TRUE(waitUntil([] { return mainWindows() == 0; }, generous(5s))) << run->output();
        }
        EXPECT_FALSE(endsWithin(*run, 1s)) << run->output();
        terminate(*run);
    }
}

} // namespace
