// The commands' keys in the program's other windows, the main window closed:
// each key, sent as a person types it (through the shortcut map), does what
// its menu item does, and fires once with the main window open as well.

#include "app/cloud/views/CloudWindows.h"
#include "app/components/SearchField.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/RegisterScenes.h"
#include "app/storage/views/ProjectStorageView.h"
#include "app/storage/views/StorageView.h"
#include "app/storage/views/WholeDiskContent.h"
#include "app/updates/views/UpdateDialog.h"
#include "EventLoop.h"
#include "ShellFixture.h"

#include <map>
#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

namespace caldrix {
namespace {

class ShortcutsEverywhere : public ShellFixture {
protected:
    // The application's own windows and pages; the main window opened at
    // launch, then closed, and Settings open and active.
    void SetUp() override {
        registerScenes(scenes);
        launch();
        store->setHasOnboarded(true);
        for (QAction *action : everyAction())
            QObject::connect(action, &QAction::triggered, &m_context, [this, action] { ++m_fired[action]; });
        commands->settings()->trigger();
        settingsWindow = commands->settingsWindow();
        ASSERT_NE(settingsWindow, nullptr);
        mainClosed();
        fired();
    }

    void TearDown() override {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window == CloudWindows::window() || dynamic_cast<UpdateDialog *>(window) != nullptr)
                window->hide();
    }

    std::vector<QAction *> everyAction() const {
        std::vector<QAction *> actions{commands->search(), commands->openOverview(), commands->shareReport(),
                                       commands->settings(), commands->quit()};
        for (Page page : allPages)
            actions.push_back(commands->page(page));
        return actions;
    }

    // The main window closed and the key going to window, the active one.
    void mainClosed(QWidget *window = nullptr) {
        if (scene->window() != nullptr)
            closeWindow();
        activate(window != nullptr ? window : settingsWindow.data());
    }

    void activate(QWidget *window) {
        window->show();
        window->raise();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([window] { return QApplication::activeWindow() == window; }))
            << "the active window: "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
    }

    // Ctrl and key, typed into the active window's focus.
    void type(Qt::Key key) {
        QWidget *window = QApplication::activeWindow();
        ASSERT_NE(window, nullptr);
        QWidget *focus = window->focusWidget() != nullptr ? window->focusWidget() : window;
        QTest::keyClick(focus, key, Qt::ControlModifier);
        drain();
    }

    // How often each command ran, since the last call.
    std::map<QAction *, int> fired() { return std::exchange(m_fired, {}); }

    MainWindow *mainWindow() const { return scene->window(); }
    bool mainShown() const { return mainWindow() != nullptr && mainWindow()->isVisible(); }

    template <class View> View *shown() const {
        if (mainWindow() == nullptr)
            return nullptr;
        for (QWidget *widget : mainWindow()->findChildren<QWidget *>())
            if (auto *view = dynamic_cast<View *>(widget); view != nullptr && view->isVisibleTo(mainWindow()))
                return view;
        return nullptr;
    }

    // Whether the keyboard is in field, its window active.
    static bool focused(SearchField *field) {
        return field != nullptr &&
               waitUntil([field] { return QApplication::focusWidget() == field->lineEdit(); }, std::chrono::seconds(5));
    }

    QPointer<QWidget> settingsWindow;

private:
    QObject m_context;
    std::map<QAction *, int> m_fired;
};

TEST_F(ShortcutsEverywhere, OpenOverviewReopensTheClosedWindowOnItsPage) {
    store->setPage(Page::storage);
    type(Qt::Key_O);
    ASSERT_TRUE(mainShown());
    EXPECT_EQ(store->page.get(), Page::storage);
    EXPECT_EQ(fired(), (std::map<QAction *, int>{{commands->openOverview(), 1}}));
}

TEST_F(ShortcutsEverywhere, EveryPageKeyShowsItsPageInTheReopenedWindow) {
    const std::pair<Page, Qt::Key> keys[] = {
        {Page::overview, Qt::Key_1}, {Page::apps, Qt::Key_2}, {Page::projects, Qt::Key_3}, {Page::servers, Qt::Key_4},
        {Page::storage, Qt::Key_5},  {Page::hall, Qt::Key_6}, {Page::sources, Qt::Key_7},  {Page::battery, Qt::Key_8},
    };
    for (auto [page, key] : keys) {
        SCOPED_TRACE(std::string(rawValue(page)));
        store->setPage(page == Page::battery ? Page::overview : Page::battery);
        store->setSearch(std::string("left over"));
        mainClosed();
        type(key);
        EXPECT_TRUE(mainShown()) << "the window comes back";
        EXPECT_EQ(store->page.get(), page);
        EXPECT_EQ(store->search.get(), "") << "as the menu item does";
        EXPECT_EQ(fired(), (std::map<QAction *, int>{{commands->page(page), 1}}));
    }
}

TEST_F(ShortcutsEverywhere, SearchFromTheOverviewOpensAllSourcesWithItsFieldFocused) {
    store->setPage(Page::overview);
    type(Qt::Key_F);
    ASSERT_TRUE(mainShown());
    EXPECT_EQ(store->page.get(), Page::sources);
    EXPECT_EQ(store->searchFocusRequest.get(), 1);
    EXPECT_EQ(fired(), (std::map<QAction *, int>{{commands->search(), 1}}));
}

TEST_F(ShortcutsEverywhere, SearchFocusesTheStoragePagesFields) {
    store->setPage(Page::storage);
    type(Qt::Key_F);
    ASSERT_TRUE(mainShown());
    EXPECT_EQ(store->page.get(), Page::storage);
    auto *wholeDisk = shown<WholeDiskContent>();
    ASSERT_NE(wholeDisk, nullptr);
    EXPECT_TRUE(focused(wholeDisk->searchField())) << "the whole disk's field";

    // The other scope's field, shown after a search, takes the focus too.
    auto *page = shown<StorageView>();
    ASSERT_NE(page, nullptr);
    page->setScope("AI & projects");
    drain();
    auto *projects = shown<ProjectStorageView>();
    ASSERT_NE(projects, nullptr);
    EXPECT_TRUE(focused(projects->searchField())) << "the projects' field on arrival";

    // And again at the next search, typed in Settings, the main window open.
    activate(settingsWindow);
    type(Qt::Key_F);
    EXPECT_EQ(store->searchFocusRequest.get(), 2);
    EXPECT_TRUE(focused(projects->searchField())) << "the projects' field at the next search";
    EXPECT_EQ(fired(), (std::map<QAction *, int>{{commands->search(), 2}}));
}

TEST_F(ShortcutsEverywhere, ShareReportOpensTheWindowWithTheReport) {
    type(Qt::Key_R);
    ASSERT_TRUE(mainShown());
    EXPECT_TRUE(store->showRoast.get());
    EXPECT_TRUE(store->frozenRoast.get().has_value());
    EXPECT_EQ(fired(), (std::map<QAction *, int>{{commands->shareReport(), 1}}));
}

TEST_F(ShortcutsEverywhere, SettingsKeyBringsTheOneSettingsWindowForward) {
    QWidget *before = settingsWindow;
    type(Qt::Key_Comma);
    EXPECT_EQ(commands->settingsWindow(), before);
    EXPECT_TRUE(before->isVisible());
    EXPECT_FALSE(mainShown()) << "Settings alone";
    EXPECT_EQ(fired(), (std::map<QAction *, int>{{commands->settings(), 1}}));
}

// The quit ends the event loop with 0, as the existing quit test sees it.
TEST_F(ShortcutsEverywhere, QuitEndsTheLoopWithZero) {
    EXPECT_EQ(commands->quit()->shortcut(), QKeySequence("Ctrl+Q"));
    QObject context;
    QTimer::singleShot(0, &context, [this] { type(Qt::Key_Q); });
    // Deadline guard only: a key that never quits fails the case.
    QTimer::singleShot(std::chrono::seconds(20), &context, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(application.exec(), 0);
    EXPECT_EQ(fired(), (std::map<QAction *, int>{{commands->quit(), 1}}));
}

// The update window while it shows.
QWidget *updateWindow() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (dynamic_cast<UpdateDialog *>(widget) != nullptr && widget->isVisible())
            return widget;
    return nullptr;
}

// Settings, the feedback and update windows and, while it is open, the main
// window each answer every key once: with the main window open the menu
// bar's actions are the same ones, never a second copy.
TEST_F(ShortcutsEverywhere, EachWindowAnswersEachKeyOnceWithTheMainWindowClosedOrOpen) {
    CloudWindows::feedback();
    QPointer<QWidget> feedback = CloudWindows::window();
    ASSERT_NE(feedback, nullptr);
    // The presets build without a release host: the update command's window
    // then says why no check can run.
    commands->checkForUpdates()->trigger();
    QPointer<QWidget> update = updateWindow();
    ASSERT_NE(update, nullptr) << "no update window";
    std::vector<QWidget *> programWindows{settingsWindow.data(), feedback.data(), update.data()};
    fired();
    const std::pair<QAction *, Qt::Key> keys[] = {
        {commands->page(Page::apps), Qt::Key_2},
        {commands->search(), Qt::Key_F},
        {commands->openOverview(), Qt::Key_O},
        {commands->settings(), Qt::Key_Comma},
    };
    for (bool mainOpen : {false, true}) {
        SCOPED_TRACE(mainOpen ? "main window open" : "main window closed");
        std::vector<QWidget *> windows = programWindows;
        if (mainOpen) {
            commands->openOverview()->trigger();
            ASSERT_TRUE(mainShown());
            windows.push_back(mainWindow());
            fired();
        }
        for (QWidget *window : windows) {
            SCOPED_TRACE(window->windowTitle().toStdString());
            for (auto [action, key] : keys) {
                SCOPED_TRACE(action->text().toStdString());
                if (mainOpen)
                    activate(window);
                else
                    mainClosed(window);
                type(key);
                EXPECT_EQ(fired(), (std::map<QAction *, int>{{action, 1}}));
                EXPECT_EQ(mainShown(), mainOpen || action != commands->settings())
                    << "every command but Settings brings the main window";
            }
        }
    }
}

} // namespace
} // namespace caldrix
