/*
 * Checks when the main window opens at launch, and what the application delegate does, and in what
 * order, from launch to quitting. Some tests drive LaunchPresentation alone and count how often
 * its window action runs; others build a DelegateRun, whose hooks write to one log so that the
 * order can be compared. A launch is willFinishLaunching followed by didFinishLaunching, while the
 * window action may be registered before or after it. Requests made before registration are held
 * and served as one. The last test attaches the delegate to a real QGuiApplication and lets that
 * drive it.
 */
#include "app/scenes/LaunchPresentation.h"
#include "app/shell/ApplicationDelegate.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <string>
#include <vector>

namespace caldrix {
namespace {

TEST(LaunchPolicy, OnlyAQuietLoginLaunchOfAnOnboardedUserKeepsTheWindowClosed) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        bool hasOnboarded;
        bool opens;
    };
    // The window stays closed in one combination only: the login marker, an onboarded user and no
    // "--show-window". "--login-item=1" is not the marker, so that row counts as an ordinary
    // launch.
    const Case cases[] = {
        {"ordinary launch", {}, true, true},
        {"login launch before onboarding", {"--login-item"}, false, true},
        {"login launch of an onboarded user", {"--login-item"}, true, false},
        {"login launch asked to show the window", {"--login-item", "--show-window"}, true, true},
        {"marker only as a whole argument", {"--login-item=1"}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool forceWindow = std::find(c.arguments.begin(), c.arguments.end(), "--show-window") != c.arguments.end();
        LaunchPresentation presentation;
        int opened = 0;
        // Registered before launching finishes, so a decision to open runs the action at once and
        // the count can be read straight after.
        presentation.registerWindowAction([&] { ++opened; });
        presentation.finishedLaunching(LaunchPresentation::isLoginItemLaunch(c.arguments), c.hasOnboarded, forceWindow);
        EXPECT_EQ(opened, c.opens ? 1 : 0);
    }
}

TEST(LaunchPolicy, WindowOpenedAtLaunchWaitsForTheAction) {
    LaunchPresentation presentation;
    // An ordinary launch of an onboarded user: it wants the window, but there is no action yet to
    // open it with.
    presentation.finishedLaunching(false, true, false);
    int opened = 0;
    presentation.registerWindowAction([&] { ++opened; });
    EXPECT_EQ(opened, 1) << "the launch's request opens once, at registration";
    presentation.requestOpen();
    EXPECT_EQ(opened, 2) << "later requests open at once";
}

TEST(LaunchPolicy, ReopenAfterAQuietLoginLaunchOpensOnceRegistered) {
    LaunchPresentation presentation;
    // A quiet login launch leaves no request of its own, so the single opening below comes from
    // the two clicks.
    presentation.finishedLaunching(true, true, false);
    presentation.requestOpen(); // a click on the icon before the label is up
    presentation.requestOpen();
    int opened = 0;
    presentation.registerWindowAction([&] { ++opened; });
    EXPECT_EQ(opened, 1);
}

// A delegate over hooks that write what they are asked to do into one log,
// with its own presentation whose window action also writes there.
struct DelegateRun {
    // The delegate is declared last and so is built last, when the presentation and the flags it
    // is given or may ask for already exist.
    explicit DelegateRun(std::vector<std::string> arguments, bool onboarded = true, bool dock = false)
        : hasOnboarded(onboarded), keepInDock(dock), delegate(std::move(arguments), hooks(), presentation) {}

    // Kept apart from launch() so a test can choose whether the action exists before, during or
    // after launching.
    void registerWindow() {
        presentation.registerWindowAction([this] { log.push_back("open"); });
    }
    void launch() {
        delegate.willFinishLaunching();
        delegate.didFinishLaunching();
    }
    // Matches whole entries, so "openMain installed" is not counted as an opening.
    long opened() const { return std::count(log.begin(), log.end(), "open"); }

    // The hooks capture this object, so it must stay where it was built; a copy's hooks would
    // still write to the first one's log. They read the flags when called, which lets a test
    // change trayShown after construction.
    DelegateHooks hooks() {
        DelegateHooks hooks;
        hooks.installOpenMain = [this](std::function<void()> action) {
            log.push_back("openMain installed");
            openMain = std::move(action);
        };
        hooks.startCloud = [this] { log.push_back("cloud start"); };
        hooks.startUsage = [this] { log.push_back("usage start"); };
        // Questions such as this one answer without logging, so the log holds actions only and
        // does not depend on how often the delegate asks.
        hooks.keepInDock = [this] { return keepInDock; };
        hooks.setActivationPolicy = [this](ActivationPolicy policy) {
            log.push_back(policy == ActivationPolicy::regular ? "policy regular" : "policy accessory");
        };
        hooks.startStore = [this] { log.push_back("store start"); };
        hooks.hasOnboarded = [this] { return hasOnboarded; };
        hooks.refreshLoginStatus = [this] { log.push_back("login status"); };
        hooks.saveCollection = [this] { log.push_back("save"); };
        hooks.cancelWholeDisk = [this] { log.push_back("cancel"); };
        hooks.discardIndex = [this] { log.push_back("discard"); };
        hooks.trayShown = [this] { return trayShown; };
        return hooks;
    }

    // Declared before the delegate and so destroyed after it: the hooks have a log to write to for
    // as long as the delegate lives.
    std::vector<std::string> log;
    std::function<void()> openMain; // as installed by willFinishLaunching
    LaunchPresentation presentation;
    bool hasOnboarded;
    bool keepInDock;
    bool trayShown = true;
    ApplicationDelegate delegate;
};

TEST(LaunchPolicy, LaunchStartsTheServicesInOrderAndThenDecidesOnTheWindow) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        bool hasOnboarded;
        bool opens;
    };
    // The last two rows show that neither the order of the arguments nor unknown ones around the
    // marker change the decision.
    const Case cases[] = {
        {"ordinary launch of an onboarded user", {}, true, true},
        {"ordinary launch before onboarding", {}, false, true},
        {"login launch before onboarding", {"--login-item"}, false, true},
        {"login launch of an onboarded user", {"--login-item"}, true, false},
        {"login launch asked to show the window", {"--show-window", "--login-item"}, true, true},
        {"login launch with other arguments around the marker", {"-x", "--login-item", "y"}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DelegateRun run(c.arguments, c.hasOnboarded);
        // Done first, so that "open" enters the log at the moment of the decision and its place
        // among the services can be checked.
        run.registerWindow();
        run.delegate.willFinishLaunching();
        EXPECT_EQ(run.log, std::vector<std::string>{"openMain installed"})
            << "nothing starts before launching finishes";
        run.delegate.didFinishLaunching();
        // The policy is accessory because DelegateRun leaves keepInDock false by default. "open"
        // may only come last, once the store has started.
        std::vector<std::string> expected{"openMain installed", "cloud start", "usage start", "policy accessory",
                                          "store start"};
        if (c.opens)
            expected.push_back("open");
        EXPECT_EQ(run.log, expected);
        EXPECT_EQ(run.delegate.activationPolicy(), ActivationPolicy::accessory);
    }
}

// Without a tray a hidden program could not be reached: the quiet login
// launch opens the window too; every other launch stays as it was.
TEST(LaunchPolicy, WithoutATrayAQuietLoginLaunchOpensTheWindow) {
    struct Case {
        std::vector<std::string> arguments;
        bool tray;
        bool opens;
    };
    // The first two rows differ only in the tray, which shows that its absence alone turns a quiet
    // launch into one that opens.
    for (const Case &c : {Case{{"--login-item"}, true, false}, Case{{"--login-item"}, false, true},
                          Case{{}, false, true}, Case{{"--login-item", "--show-window"}, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.arguments.size() << " arguments, tray " << c.tray);
        DelegateRun run(c.arguments);
        run.trayShown = c.tray;
        run.registerWindow();
        run.launch();
        EXPECT_EQ(run.opened(), c.opens ? 1 : 0);
    }
}

TEST(LaunchPolicy, DockSettingChoosesTheActivationPolicy) {
    for (bool keepInDock : {false, true}) {
        SCOPED_TRACE(keepInDock ? "kept in the Dock" : "menu bar only");
        DelegateRun run({"--login-item"}, true, keepInDock);
        // No window action is registered here, so the log compared below holds the start sequence
        // alone.
        run.launch();
        ActivationPolicy expected = keepInDock ? ActivationPolicy::regular : ActivationPolicy::accessory;
        EXPECT_EQ(run.delegate.activationPolicy(), expected);
        EXPECT_EQ(run.log,
                  (std::vector<std::string>{"openMain installed", "cloud start", "usage start",
                                            keepInDock ? "policy regular" : "policy accessory", "store start"}));
    }
}

TEST(LaunchPolicy, ReopenAfterAQuietLoginLaunchOpensOnceTheActionIsRegistered) {
    DelegateRun run({"--login-item"});
    run.launch();
    // False even though nothing could open yet: the request is held, not handed back to the
    // platform.
    EXPECT_FALSE(run.delegate.shouldHandleReopen()) << "the platform has nothing more to do";
    EXPECT_FALSE(run.delegate.shouldHandleReopen());
    EXPECT_EQ(run.opened(), 0) << "no action to open with yet";
    run.registerWindow();
    EXPECT_EQ(run.opened(), 1) << "both clicks wait as one request";
    EXPECT_FALSE(run.delegate.shouldHandleReopen());
    EXPECT_EQ(run.opened(), 2) << "once registered, a reopen opens at once";
}

TEST(LaunchPolicy, OpenMainTakesTheSamePathAsReopen) {
    DelegateRun run({"--login-item"});
    run.launch();
    ASSERT_TRUE(run.openMain) << "willFinishLaunching installs openMain";
    // Made before registration, this request merges with the reopen that follows, so the two give
    // one opening, not two.
    run.openMain();
    EXPECT_FALSE(run.delegate.shouldHandleReopen());
    EXPECT_EQ(run.opened(), 0);
    run.registerWindow();
    EXPECT_EQ(run.opened(), 1) << "openMain and a reopen before registration open the window once";
    run.openMain();
    EXPECT_EQ(run.opened(), 2);
}

TEST(LaunchPolicy, OpenMainDuringLaunchOpensTheWindowWhenLaunchingFinishes) {
    // Even a quiet login launch opens when a view asked before it finished.
    DelegateRun run({"--login-item"});
    // With the action already registered, the zero count after openMain can only mean that the
    // request waits for launching to finish, not for an action.
    run.registerWindow();
    run.delegate.willFinishLaunching();
    ASSERT_TRUE(run.openMain);
    run.openMain();
    EXPECT_EQ(run.opened(), 0) << "launching has not finished";
    run.delegate.didFinishLaunching();
    EXPECT_EQ(run.opened(), 1);
    EXPECT_EQ(run.log.back(), "open") << "after the store started";
}

TEST(LaunchPolicy, BecomingActiveRefreshesTheLoginStatus) {
    DelegateRun run({});
    run.launch();
    // Drops the entries of the launch, so what remains comes from the two activations; each one
    // refreshes, and they are not merged.
    run.log.clear();
    run.delegate.didBecomeActive();
    run.delegate.didBecomeActive();
    EXPECT_EQ(run.log, (std::vector<std::string>{"login status", "login status"}));
}

TEST(LaunchPolicy, AttachedDelegateFollowsTheApplication) {
    EXPECT_FALSE(ApplicationDelegate::shouldTerminateAfterLastWindowClosed());

    // Qt picks its platform while the application object is constructed, so this has to come
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, which must stay valid for its whole life;
    // static storage outlives it.
    static int argc = 1;
    static char name[] = "app_launch_tests";
    static char *argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    // Set to true first, so that finding it false after attach proves that attach changed it.
    QGuiApplication::setQuitOnLastWindowClosed(true);

    // launch() is not called, so the log starts empty and receives only what the attached
    // application causes.
    DelegateRun run({});
    run.delegate.attach(application);
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());

    // An activated window makes the application active on a platform
    // without its own application state.
    QWindow window;
    window.show();
    window.requestActivate();
    // Activation arrives through the event loop. The limit of ten rounds makes a platform that
    // does not activate fail at the assertion below instead of looping for ever.
    for (int round = 0; round < 10 && QGuiApplication::applicationState() != Qt::ApplicationActive; ++round)
        QCoreApplication::processEvents();
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "login status"), 1);

    run.log.clear();
    // The timer fires once exec() is running its loop; a quit() called before exec() would have no
    // effect and the loop would not end.
    QTimer::singleShot(0, &application, [] { QCoreApplication::quit(); });
    EXPECT_EQ(application.exec(), 0);
    // Quitting saves the collection before it cancels the disk work, and discards the index last.
    EXPECT_EQ(run.log, (std::vector<std::string>{"save", "cancel", "discard"}));
}

} // namespace
} // namespace caldrix
