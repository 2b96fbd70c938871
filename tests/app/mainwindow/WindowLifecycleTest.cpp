// The main window's lifecycle in a real main window with the application's
// registry: the taskbar flame's steps are recorded in place of the desktop's,
// and the saved frame lives in a settings file of the test's own.

#include "app/shell/WindowLifecycle.h"

#include "app/mainwindow/views/MainWindow.h"
#include "FixtureTree.h"
#include "platform/UserDefaults.h"
#include "WindowFixtures.h"

#include <memory>
#include <QCloseEvent>
#include <QPointer>

namespace caldrix::window {
namespace {

// Holds one log that the visibility observer and both lifecycle callbacks write to, so a test can
// compare the order of steps across the store and the lifecycle.
class WindowLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerScenes(scenes);
        live->store->setHasOnboarded(true);
        // The subscription has to outlive SetUp, so it is kept in a member. Its observer reads
        // live->store, so a test that drops the store resets the subscription first.
        visible = live->store->mainVisible.observe(
            [this] { log.push_back(live->store->mainVisible.get() ? "visible" : "hidden"); });
        // Replaces the entry registerScenes has just filled in; called in the other order,
        // registerScenes would put the application's own lifecycle back.
        scenes.windowLifecycle = [this](CaldrixStore &, QWidget *parent) -> QWidget * {
            return new WindowLifecycle(parent, {[this] { log.push_back("redraw"); },
                                                [this] {
                                                    log.push_back("refresh");
                                                    // Sampled at the moment of the refresh, because by
                                                    // the time a test looks, both pointers could have
                                                    // changed again.
                                                    refreshSawWindow = window != nullptr;
                                                    refreshSawStore = live != nullptr;
                                                },
                                                &defaults});
        };
    }

    // A window as the main scene makes it: deleted on close, 1040 x 720.
    void open() {
        window = new MainWindow(*live->store, scenes, nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(1040, 720);
        window->show();
        drain();
    }

    // Held by pointer so that a test can destroy the store before the fixture ends.
    std::unique_ptr<WindowStore> live = std::make_unique<WindowStore>();
    FixtureTree tree;
    UserDefaults defaults{settingsAt(tree.path("Frames.conf"))};
    SceneRegistry scenes;
    std::vector<std::string> log;
    Subscription visible;
    // Turns null when the window is destroyed, which is how the tests tell a deleted window from
    // one merely hidden.
    QPointer<MainWindow> window;
    bool refreshSawWindow = false;
    bool refreshSawStore = false;
};

TEST_F(WindowLifecycleTest, TheApplicationsRegistryMakesOneHiddenLifecycle) {
    SceneRegistry real;
    registerScenes(real);
    ASSERT_TRUE(real.windowLifecycle);
    MainWindow made(*live->store, real, nullptr);
    QList<WindowLifecycle *> found = made.findChildren<WindowLifecycle *>();
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.front()->isHidden());
}

TEST_F(WindowLifecycleTest, TheFirstShowRedrawsOnceAndAnotherShowNot) {
    open();
    // Both steps come from one show: the redraw is logged ahead of the visibility signal.
    EXPECT_EQ(log, (std::vector<std::string>{"redraw", "visible"}));
    window->hide();
    window->show();
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"redraw", "visible", "hidden", "visible"}));
    window->close();
    drain();
}

TEST_F(WindowLifecycleTest, AClosedWindowReopensWhereItWas) {
    open();
    EXPECT_FALSE(defaults.data(WindowLifecycle::frameKey)) << "nothing saved before a close";
    // As small as its content lets it be: no smaller than the split view.
    window->setGeometry(40, 60, 700, 500);
    drain();
    // Read back rather than assumed, since the minimum size may have widened the 700 x 500 asked
    // for.
    QRect closedAt = window->geometry();
    EXPECT_EQ(closedAt.topLeft(), QPoint(40, 60));
    EXPECT_NE(closedAt.size(), QSize(1040, 720));
    window->close();
    drain();
    // The first window is destroyed by now, so the second is a new object and can learn its place
    // only from the settings file.
    ASSERT_EQ(window, nullptr);
    EXPECT_TRUE(defaults.data(WindowLifecycle::frameKey));

    open();
    EXPECT_EQ(window->geometry(), closedAt);
    window->close();
    drain();
}

TEST_F(WindowLifecycleTest, ACloseRefreshesPresenceOnceOnALaterTurnOnceTheWindowIsGone) {
    open();
    // Drops the redraw and visible entries of opening, so that the log holds only what the close
    // causes.
    log.clear();
    window->close();
    EXPECT_EQ(log, (std::vector<std::string>{"hidden"})) << "nothing within the close itself";
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"hidden", "refresh"}));
    EXPECT_FALSE(refreshSawWindow);
    // Another turn of the event loop would expose a second refresh still queued.
    drain();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(WindowLifecycleTest, WithTheStoreGoneFirstPresenceIsStillRefreshed) {
    open();
    window->close();
    // The window goes, then the store, before the follow-up's turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window, nullptr);
    // Observer first, then store: the observer reaches through live.
    visible.reset();
    live.reset();
    log.clear();
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"refresh"}));
    EXPECT_FALSE(refreshSawStore);
}

// Refuses every close it sees.
class Refusal : public QObject {
public:
    // Returning true ends delivery. Qt runs the filter installed last first, so neither the window
    // nor a filter installed earlier sees this close.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

TEST_F(WindowLifecycleTest, ARefusedCloseOrAnotherWindowsCloseDoesNothing) {
    open();
    log.clear();
    Refusal refusal;
    window->installEventFilter(&refusal);
    EXPECT_FALSE(window->close());
    drain();
    window->removeEventFilter(&refusal);
    EXPECT_TRUE(window->isVisible());

    // A close the window's own handler refuses, after the lifecycle saw it.
    QObject *lifecycle = window->findChild<WindowLifecycle *>();
    ASSERT_NE(lifecycle, nullptr);
    // Handed straight to the filter, the event never reaches the window, which stays open. The
    // drain that follows gives any queued follow-up its turn with the window still there.
    QCloseEvent refused;
    lifecycle->eventFilter(window, &refused);
    drain();

    QWidget settings;
    settings.show();
    drain();
    settings.close();
    drain();
    EXPECT_TRUE(log.empty()) << log.front();
    window->close();
    drain();
}

} // namespace
} // namespace caldrix::window
