// GCC 12 warns falsely inside std::string's compare when Observed<std::string>
// is assigned in this file (its inlined copy of the string is initialised).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/ApplicationDelegate.h"
#include "ShellFixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <set>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using AppCommandsTest = ShellFixture;

// Every action a menu shows, submenus included, separators left out.
void collect(const QList<QAction *> &actions, std::set<QAction *> &found) {
    // Submenus are walked recursively and only their leaves are stored, so the action that opens a
    // submenu is not in the result. The set drops order and repeats, which lets two menus laid out
    // differently compare equal. Nothing is cleared first: found keeps what earlier calls put
    // there.
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        if (QMenu *menu = action->menu())
            collect(menu->actions(), found);
        else
            found.insert(action);
    }
}

TEST_F(AppCommandsTest, PageActionsCarryTheirShortcutsAndShowTheirPages) {
    struct Case {
        Page page;
        const char *shortcut;
        const char *title;
    };
    // The table is written out by hand instead of being read from allPages, so a new page is
    // checked here only once it has a row.
    const Case cases[] = {
        {Page::overview, "Ctrl+1", "Overview"},   {Page::apps, "Ctrl+2", "Apps"},
        {Page::projects, "Ctrl+3", "Projects"},   {Page::servers, "Ctrl+4", "Servers"},
        {Page::storage, "Ctrl+5", "Storage"},     {Page::hall, "Ctrl+6", "Hall of Flame"},
        {Page::sources, "Ctrl+7", "All sources"}, {Page::battery, "Ctrl+8", "Battery"},
    };
    launch(false);
    int opened = 0;
    // The callback counts instead of showing a window. It refers to a local, so it is good only
    // while this test body runs.
    store->setOpenMain([&opened] { ++opened; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QAction *action = commands->page(c.page);
        EXPECT_EQ(action->shortcut(), QKeySequence(c.shortcut));
        EXPECT_EQ(action->text(), c.title);
        // Each case must start on some other page, because triggering the action of the page
        // already open takes the clearing path tested below. Overview therefore starts from
        // Battery, and the other seven start from Overview.
        store->setPage(c.page == Page::overview ? Page::battery : Page::overview);
        // Read after setPage, so the difference of one belongs to the trigger alone.
        int before = opened;
        action->trigger();
        EXPECT_EQ(store->page.get(), c.page);
        EXPECT_EQ(opened, before + 1) << "the window comes forward";
    }
}

TEST_F(AppCommandsTest, TheCurrentPageAgainClearsSearchFilterAndSelection) {
    launch(false);
    // Apps is made current before the fields are filled, so the trigger finds its own page open
    // with something to clear in each of them.
    store->setPage(Page::apps);
    store->setSearch(std::string("node"));
    store->setAgentFilter(std::string("Claude"));
    store->setSelectedGroup(std::string("group"));
    store->setSelectedService(std::string("service"));
    store->setSort(SortOrder::name);
    commands->page(Page::apps)->trigger();
    EXPECT_EQ(store->page.get(), Page::apps);
    EXPECT_EQ(store->search.get(), "");
    // Cleared means something different for each field: the filter goes back to its "All agents"
    // entry, the search to an empty string, and the two selections to no value.
    EXPECT_EQ(store->agentFilter.get(), "All agents");
    EXPECT_FALSE(store->selectedGroup.get());
    EXPECT_FALSE(store->selectedService.get());
    EXPECT_EQ(store->sort.get(), SortOrder::name) << "the sort order stays";
}

TEST_F(AppCommandsTest, SearchMovesFromTheOverviewToAllSourcesElseOnlyAsksForFocus) {
    launch(false);
    int opened = 0;
    store->setOpenMain([&opened] { ++opened; });
    EXPECT_EQ(commands->search()->shortcut(), QKeySequence("Ctrl+F"));

    store->setPage(Page::overview);
    // Text typed earlier must not narrow the list the user is moved to, so the move to All sources
    // has to drop it.
    store->setSearch(std::string("left over"));
    commands->search()->trigger();
    EXPECT_EQ(store->page.get(), Page::sources);
    EXPECT_EQ(store->search.get(), "");
    // The request is a count, not a flag: 1 here and 2 after the second search. Each search thus
    // changes the value, even when the one before left everything else as it was.
    EXPECT_EQ(store->searchFocusRequest.get(), 1);
    EXPECT_EQ(opened, 1);

    // On a page other than the overview the page, the search text and the selection must all
    // survive; only the focus count and the count of window openings go up.
    store->setPage(Page::servers);
    store->setSearch(std::string("vite"));
    store->setSelectedService(std::string("service"));
    commands->search()->trigger();
    EXPECT_EQ(store->page.get(), Page::servers);
    EXPECT_EQ(store->search.get(), "vite");
    EXPECT_EQ(store->selectedService.get(), std::optional<std::string>("service"));
    EXPECT_EQ(store->searchFocusRequest.get(), 2);
    EXPECT_EQ(opened, 2);
}

TEST_F(AppCommandsTest, OpenOverviewReopensAClosedWindowOnItsLastPage) {
    launch();
    ASSERT_NE(scene->window(), nullptr) << "the launch opens the window";
    EXPECT_TRUE(scene->window()->isVisible());
    EXPECT_EQ(commands->openOverview()->shortcut(), QKeySequence("Ctrl+O"));
    // Storage is chosen because it is not the overview: the check at the end then shows that the
    // command brings the window back without changing the page, whatever its name suggests.
    commands->page(Page::storage)->trigger();
    closeWindow();
    EXPECT_FALSE(store->mainVisible.get());

    commands->openOverview()->trigger();
    // The window is asked for again, not kept from before the close, so the test holds whether the
    // scene shows the same object or a new one.
    ASSERT_NE(scene->window(), nullptr);
    EXPECT_TRUE(scene->window()->isVisible());
    EXPECT_TRUE(store->mainVisible.get());
    EXPECT_EQ(store->page.get(), Page::storage);
    EXPECT_EQ(scene->window()->windowTitle(), "Caldrix");
}

TEST_F(AppCommandsTest, ShareReportOpensTheClosedWindowWithTheReport) {
    // Registered before the launch because the share action is disabled in commands built without
    // a report sheet, as the test of unregistered commands shows. The label is given the parent,
    // which then owns it.
    scenes.reportSheet = [](CaldrixStore &, QWidget *parent) { return new QLabel("stand-in report", parent); };
    launch();
    closeWindow();
    EXPECT_EQ(commands->shareReport()->shortcut(), QKeySequence("Ctrl+R"));
    commands->shareReport()->trigger();
    ASSERT_NE(scene->window(), nullptr);
    EXPECT_TRUE(scene->window()->isVisible());
    EXPECT_TRUE(store->showRoast.get());
    EXPECT_TRUE(store->frozenRoast.get().has_value());
}

TEST_F(AppCommandsTest, TheWindowsMenuBarAndTheTrayMenuHoldTheSameActions) {
    launch();
    ASSERT_NE(scene->window(), nullptr);
    // The sets hold pointers, so equality means the very same QAction objects in both menus, not
    // copies with equal titles. A change to an action's text or enabled state therefore shows in
    // both places.
    std::set<QAction *> onBar;
    collect(scene->window()->menuBar()->actions(), onBar);
    QMenu tray;
    commands->fillTrayMenu(tray);
    std::set<QAction *> inTray;
    collect(tray.actions(), inTray);
    EXPECT_EQ(onBar, inTray);
    // Comparing the two menus alone would miss an action absent from both or added to both. This
    // list catches either, so a new command has to be added here as well.
    std::set<QAction *> expected{commands->search(),       commands->sendFeedback(), commands->checkForUpdates(),
                                 commands->openOverview(), commands->shareReport(),  commands->settings(),
                                 commands->quit()};
    for (Page page : allPages)
        expected.insert(commands->page(page));
    EXPECT_EQ(onBar, expected);

    QStringList menus;
    for (QAction *action : scene->window()->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, QStringList({"Caldrix", "Navigate"}));
}

TEST_F(AppCommandsTest, CommandsOfOtherPartsAreDisabledUntilRegistered) {
    launch(false);
    EXPECT_FALSE(commands->sendFeedback()->isEnabled());
    EXPECT_FALSE(commands->checkForUpdates()->isEnabled());
    EXPECT_FALSE(commands->settings()->isEnabled());
    EXPECT_FALSE(commands->shareReport()->isEnabled());
    // Triggering the disabled action must leave no settings window behind, so the pointer stays
    // null.
    commands->settings()->trigger();
    EXPECT_EQ(commands->settingsWindow(), nullptr);

    std::vector<std::string> calls;
    scenes.sendFeedback = [&calls] { calls.push_back("feedback"); };
    scenes.checkForUpdates = [&calls] { calls.push_back("updates"); };
    // Counts how often the content is built: 1 after the first trigger, still 1 after the second,
    // which reuses the window, and 2 after the change of language.
    int built = 0;
    scenes.settings = [&built](CaldrixStore &, QWidget *parent) {
        ++built;
        return new QLabel("stand-in settings", parent);
    };
    scenes.reportSheet = [](CaldrixStore &, QWidget *parent) { return new QLabel("stand-in report", parent); };
    // The commands are built anew so that they start out with the handlers just registered. The
    // new object is complete before the old one is destroyed, and the checks below ask the new one
    // for each action.
    commands = std::make_unique<AppCommands>(*store, scenes);
    EXPECT_TRUE(commands->shareReport()->isEnabled());
    EXPECT_TRUE(commands->sendFeedback()->isEnabled());
    EXPECT_TRUE(commands->checkForUpdates()->isEnabled());
    commands->sendFeedback()->trigger();
    commands->checkForUpdates()->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"feedback", "updates"}));

    EXPECT_EQ(commands->settings()->shortcut(), QKeySequence("Ctrl+,"));
    commands->settings()->trigger();
    QWidget *window = commands->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Settings");
    EXPECT_NE(window->findChild<QLabel *>(), nullptr);
    commands->settings()->trigger();
    EXPECT_EQ(commands->settingsWindow(), window) << "one settings window";

    AppLocalization::shared().setLanguage(AppLanguage::czech);
    // A widget given to deleteLater dies only when that event is delivered, and no event loop runs
    // in this test. Delivering it by hand lets the old label go before the labels are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->windowTitle(), "Nastavení");
    EXPECT_EQ(built, 2) << "the content, built anew";
    EXPECT_EQ(window->findChildren<QLabel *>().size(), 1) << "and the old one gone";
    // The language is shared by the whole process, so it is put back for the tests that follow. An
    // ASSERT placed between the two setLanguage calls could return early and leave Czech set.
    AppLocalization::shared().setLanguage(AppLanguage::english);
}

TEST_F(AppCommandsTest, TitlesFollowTheLanguage) {
    launch();
    // The window is already open, so its existing menus and actions have to change their titles in
    // place.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(commands->page(Page::overview)->text(), "Přehled");
    EXPECT_EQ(commands->quit()->text(), "Ukončit Caldrix");
    QStringList menus;
    for (QAction *action : scene->window()->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, QStringList({"Caldrix", "Přejít"}));
    AppLocalization::shared().setLanguage(AppLanguage::english);
    EXPECT_EQ(commands->page(Page::overview)->text(), "Overview");
}

TEST_F(AppCommandsTest, QuitEndsTheLoopWithZeroThroughTheTerminationStepsOnce) {
    launch();
    std::vector<std::string> log;
    DelegateHooks hooks;
    hooks.saveCollection = [&log] { log.push_back("save"); };
    hooks.cancelWholeDisk = [&log] { log.push_back("cancel"); };
    hooks.discardIndex = [&log] { log.push_back("discard"); };
    ApplicationDelegate delegate({}, hooks, presentation);
    delegate.attach(application);
    // Both timers are tied to this object. When it goes out of scope, the 20-second guard is
    // cancelled and cannot fire into a later test.
    QObject context;
    // A quit before exec() would have no loop to end, so it is posted to run as soon as the loop
    // starts. The second trigger checks that a repeated quit does not repeat the steps.
    QTimer::singleShot(0, &context, [this] {
        commands->quit()->trigger();
        commands->quit()->trigger();
    });
    // Deadline guard only: a quit that never ends the loop fails the case.
    QTimer::singleShot(std::chrono::seconds(20), &context, [] { QCoreApplication::exit(7); });
    // Zero can only come from the quit, as the guard would end the loop with 7.
    EXPECT_EQ(application.exec(), 0);
    // Called once more after the loop has ended: the log must still hold each step a single time,
    // in the order save, cancel, discard.
    delegate.willTerminate();
    EXPECT_EQ(log, (std::vector<std::string>{"save", "cancel", "discard"}));
    // The delegate, its hooks and the log are locals, so none of them may stay connected to the
    // application after the test. The null receiver matches every connection of the signal,
    // whoever made it.
    QObject::disconnect(&application, &QCoreApplication::aboutToQuit, nullptr, nullptr);
    QObject::disconnect(&application, &QGuiApplication::applicationStateChanged, nullptr, nullptr);
}

} // namespace
} // namespace caldrix
