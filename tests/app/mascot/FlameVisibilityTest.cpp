/*
 * Checks when a FlameVisibility probe tells its callback that it can or cannot be seen. Each test
 * puts a probe in a child widget of a window, changes the window and turns the event loop so that
 * queued checks run. It then compares the full list of reports so far, which catches a repeated
 * report as well as a wrong one. What the probe learns of its window comes from a reader that the
 * fixture installs.
 */
#include "app/components/mascot/FlameVisibility.h"

#include "MascotEvents.h"
#include "OffscreenApplication.h"

#include <gtest/gtest.h>
#include <memory>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <vector>

namespace caldrix {
namespace {

using mascottests::turn;

// The offscreen platform neither minimises nor exposes as a desktop does: the
// window's own flags stand in, and exposed follows a switch of the test's.
class FlameVisibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        offscreenApplication();
        FlameVisibility::setStateReader([this](const QWidget &window) {
            return FlameVisibility::WindowState{window.isVisible(), window.isMinimized(), exposed};
        });
    }
    // The installed reader captures this fixture; left in place, it would let a later probe read a
    // destroyed object.
    void TearDown() override { FlameVisibility::setStateReader({}); }

    // A window with a probe inside a plain child, recording what it says;
    // the record outlives the window, whose probe has a last word.
    struct Watched {
        // Members are destroyed in reverse order, so this vector must stay declared before window:
        // deleting the window deletes the probe, which can still push here.
        std::vector<bool> said;
        std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
        QWidget *holder = new QWidget(window.get());
        FlameVisibility *probe = nullptr;

        // The callback holds this, so a Watched must stay where it was built; a moved one would
        // leave the probe writing to the old object.
        Watched() {
            window->resize(200, 100);
            probe = new FlameVisibility([this](bool visible) { said.push_back(visible); }, holder);
        }
    };

    // Changing this raises no Qt event, so a test calls recheck() to have it noticed.
    bool exposed = true;
};

TEST_F(FlameVisibilityTest, FollowsTheWindowThroughShowHideMinimiseAndRestore) {
    Watched watched;
    turn();
    EXPECT_TRUE(watched.said.empty()) << "a window never shown reports nothing";
    watched.window->show();
    turn();
    EXPECT_EQ(watched.said, std::vector<bool>{true});
    watched.window->hide();
    turn();
    EXPECT_EQ(watched.said, (std::vector<bool>{true, false}));
    watched.window->show();
    // Lets the probe report true before the window is minimised; otherwise one check could see
    // only the final state.
    turn();
    watched.window->showMinimized();
    turn();
    EXPECT_EQ(watched.said, (std::vector<bool>{true, false, true, false}));
    watched.window->showNormal();
    turn();
    EXPECT_EQ(watched.said, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_TRUE(watched.probe->verdict());
}

TEST_F(FlameVisibilityTest, AnUnexposedWindowCannotShowMotion) {
    Watched watched;
    exposed = false;
    watched.window->show();
    turn();
    EXPECT_TRUE(watched.said.empty());
    exposed = true;
    watched.probe->recheck();
    turn();
    EXPECT_EQ(watched.said, std::vector<bool>{true});
}

TEST_F(FlameVisibilityTest, ClosingReportsFalseWhileTheWindowStillSaysVisible) {
    Watched watched;
    watched.window->show();
    turn();
    // Sending the event directly, unlike calling close(), does not hide the window. No turn
    // follows, so the false has to arrive during sendEvent itself.
    QCloseEvent close;
    QCoreApplication::sendEvent(watched.window.get(), &close);
    ASSERT_TRUE(watched.window->isVisible());
    EXPECT_EQ(watched.said, (std::vector<bool>{true, false}));
    // A later check of the same, still visible window keeps the verdict.
    watched.probe->recheck();
    turn();
    EXPECT_EQ(watched.said, (std::vector<bool>{true, false}));
}

TEST_F(FlameVisibilityTest, InsideAHiddenParentItIsNotVisible) {
    Watched watched;
    watched.window->show();
    turn();
    watched.holder->hide();
    turn();
    EXPECT_EQ(watched.said, (std::vector<bool>{true, false}));
    watched.holder->show();
    turn();
    EXPECT_EQ(watched.said, (std::vector<bool>{true, false, true}));
}

TEST_F(FlameVisibilityTest, MovedIntoAnotherWindowItWatchesThatOneOnly) {
    Watched watched;
    QWidget second;
    second.resize(200, 100);
    watched.window->show();
    second.show();
    turn();
    ASSERT_EQ(watched.said, std::vector<bool>{true});
    watched.holder->setParent(&second);
    // setParent() hides a widget, so the holder needs showing again in its new window.
    watched.holder->show();
    watched.probe->recheck();
    turn();
    EXPECT_EQ(watched.said, std::vector<bool>{true}) << "the second window is shown too";
    watched.window->hide();
    QCloseEvent close;
    QCoreApplication::sendEvent(watched.window.get(), &close);
    turn();
    EXPECT_EQ(watched.said, std::vector<bool>{true}) << "the first window no longer counts";
    second.showMinimized();
    turn();
    EXPECT_EQ(watched.said, (std::vector<bool>{true, false}));
}

TEST_F(FlameVisibilityTest, DestroyedAfterReportingTrueItSaysFalseOnce) {
    Watched watched;
    watched.window->show();
    turn();
    delete watched.probe;
    EXPECT_EQ(watched.said, (std::vector<bool>{true, false}));

    Watched quiet; // never reported true: nothing to withdraw
    delete quiet.probe;
    EXPECT_TRUE(quiet.said.empty());
}

// The first true is still queued when the probe goes, so the destructor has nothing to withdraw
// either.
TEST_F(FlameVisibilityTest, AQueuedCheckAfterDestructionDoesNothing) {
    Watched watched;
    watched.window->show();
    watched.probe->recheck(); // queued, not yet run
    delete watched.probe;
    turn();
    EXPECT_TRUE(watched.said.empty());
}

} // namespace
} // namespace caldrix
