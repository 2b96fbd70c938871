// The feedback window: made once, hidden on close, reached through the
// application's "Send feedback" command once the scenes are registered.

#include "app/cloud/views/CloudWindows.h"
#include "app/cloud/views/FeedbackView.h"
#include "app/scenes/SceneRegistry.h"
#include "app/shell/AppCommands.h"
#include "app/shell/RegisterScenes.h"
#include "app/text/AppLocalization.h"
#include "RenderingApplication.h"
#include "StoreFakes.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QLineEdit>

namespace caldrix {
namespace {

// One test: the window lives as long as the process, so the order of the
// steps is the point.
TEST(FeedbackWindow, OneWindowKeepsItsFormAndTheMenuCommandOpensIt) {
    renderingApplication();
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    CloudWindows::feedback();
    AppLocalization::shared().setLanguage(AppLanguage::english);
    QWidget *window = CloudWindows::window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Poslat zp\u011btnou vazbu") << "looked up once, when made";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->size(), QSize(520, 580));

    CloudWindows::feedback();
    EXPECT_EQ(CloudWindows::window(), window) << "a second call brings the same window forward";

    CloudWindows::form()->titleField()->setText("Typed before closing");
    window->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(CloudWindows::window(), window) << "closing hides, never deletes";
    EXPECT_FALSE(window->isVisible());

    ActionStoreHarness harness;
    SceneRegistry scenes;
    registerScenes(scenes);
    AppCommands commands(*harness.store, scenes);
    QAction *action = commands.sendFeedback();
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(CloudWindows::window(), window);
    EXPECT_EQ(CloudWindows::form()->titleField()->text(), "Typed before closing");
    window->hide();
}

} // namespace
} // namespace caldrix
