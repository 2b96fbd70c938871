// A help panel's height limit comes from the screen its window is on, not
// the primary one: the offscreen platform given two screens, the second
// smaller. Runs in a process of its own (OWN_PROCESS), which makes its
// application with that platform.

#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricPopover.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"

#include <fstream>
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace caldrix {
namespace {

// Rows of a fixed height.
QWidget *tallRows(int height) {
    auto *widget = new QWidget;
    widget->setFixedHeight(height);
    return widget;
}

TEST(HelpPanelScreen, TakesItsLimitFromTheScreenItsWindowIsOn) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a process of its own: the platform is chosen at the start";
    FixtureTree folder;
    std::string config = folder.path("screens.json").string();
    // The primary screen is 1200 high (a limit of 700), the second 600 (520).
    std::ofstream(config) << R"({"screens": [
        {"name": "primary", "x": 0, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96,
         "dpr": 1},
        {"name": "small", "x": 1600, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96,
         "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config));
    offscreenApplication();
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the platform made one screen";
    QScreen *small = screens.at(1);
    ASSERT_EQ(small->availableGeometry().height(), 600);
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().height(), 1200);

    // A window on the small screen with a long panel in it.
    QWidget window;
    window.setScreen(small);
    window.setGeometry(small->geometry().adjusted(40, 40, -40, -40));
    auto *column = new QVBoxLayout(&window);
    auto *panel = new MetricHelpPanel(false, tallRows(1500));
    column->addWidget(panel);
    auto *anchor = new QWidget;
    anchor->setFixedSize(20, 20);
    column->addWidget(anchor);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && window.screen() == small; }));
    drain();
    EXPECT_EQ(panel->height(), 520) << "the limit of the window's screen";

    // A panel in a popover by that window's control: the same screen's limit.
    auto *content = new QWidget;
    MetricHelpPanel *popped = hostMetricHelpPanel(content, false, tallRows(1500));
    QPointer<MetricPopover> popover = new MetricPopover(content, {});
    popover->showBy(anchor);
    drain();
    EXPECT_EQ(popover->screen(), small);
    EXPECT_LE(popped->height(), 520);
    delete popover.data();
}

} // namespace
} // namespace caldrix
