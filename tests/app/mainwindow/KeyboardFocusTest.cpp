// Tab through the main window: every stop shows where the keyboard is.

#include "app/mainwindow/views/MainWindow.h"
#include "EventLoop.h"
#include "WindowFixtures.h"

#include <QKeyEvent>
#include <QPointer>
#include <set>

namespace caldrix::window {
namespace {

// Whether the window looks different around control with the focus on it
// than with the focus nowhere: a focus indication a person can see.
bool focusShows(QWidget &window, QWidget *control) {
    QRect around = QRect(control->mapTo(&window, QPoint(0, 0)), control->size()).adjusted(-3, -3, 3, 3);
    control->setFocus(Qt::TabFocusReason);
    drain();
    QImage focused = window.grab(around).toImage();
    control->clearFocus();
    drain();
    QImage unfocused = window.grab(around).toImage();
    control->setFocus(Qt::TabFocusReason);
    drain();
    return focused != unfocused;
}

std::string described(QWidget *widget) {
    return std::string(widget->metaObject()->className()) + " \"" + widget->accessibleName().toStdString() + "\" in " +
           (widget->parentWidget() ? widget->parentWidget()->metaObject()->className() : "none");
}

TEST(KeyboardFocus, EveryTabStopOfTheMainWindowShowsWhereTheKeyboardIs) {
    AppData::overridePrivatePreview(true);
    WindowStore preview{fixtureSnapshot()};
    CaldrixStore &store = *preview.store;
    store.setHasOnboarded(true);
    store.setActionMessage(std::string("Stopped vite."));
    QAction settings;
    MainWindow window(store, applicationScenes(), &settings);
    settle(window);
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    drain();
    ASSERT_NE(window.messageBanner(), nullptr);
    QWidget *start = window.messageBanner()->closeButton();
    start->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == start; }));
    std::vector<std::string> unseen;
    std::set<QWidget *> visited;
    for (int step = 0; step < 60; ++step) {
        QWidget *at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        if (!visited.insert(at).second)
            break;
        if (!focusShows(window, at))
            unseen.push_back(described(at));
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(at, &tab);
        drain();
    }
    // The banner, the toolbar, the sidebar and the overview's controls.
    EXPECT_GT(visited.size(), 10u);
    EXPECT_TRUE(unseen.empty()) << ::testing::PrintToString(unseen);
    AppData::overridePrivatePreview(std::nullopt);
}

} // namespace
} // namespace caldrix::window
