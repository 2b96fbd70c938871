// The tray panel's frame over a live store: the body's height rule, the
// pinned rows, what coming on screen and leaving it do, the title row's
// more-menu, the footer, and the still parts of a render.

#include "app/components/DetailsButton.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SourceRows.h"
#include "app/components/SymbolMark.h"
#include "app/mascot/views/FlameMark.h"
#include "app/menubar/views/MenuBarLabel.h"
#include "app/menubar/views/TrayItem.h"
#include "app/shell/RegisterScenes.h"
#include "app/stop/views/StopSheet.h"
#include "EventLoop.h"
#include "PanelFixtures.h"

#include <cmath>
#include <limits>
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace caldrix::panel {
namespace {

// The application's tray panel over the store, as the shell hands it to the
// tray item.
TrayItem::PanelMaker applicationPanel(CaldrixStore &store, AppCommands &commands) {
    // The registry is local, so the returned maker holds its own copy. The store and the commands
    // are captured by reference and must outlive the maker and any tray item that keeps it.
    SceneRegistry real;
    registerScenes(real);
    return [real, &store, &commands](QWidget *parent) { return real.trayPanel(store, commands, parent); };
}

// Keeps the order of the groups, so a comparison of the names checks their places as well as which
// groups are there.
std::vector<std::string> namesOf(const std::vector<ApplicationGroup> &groups) {
    std::vector<std::string> names;
    for (const ApplicationGroup &group : groups)
        names.push_back(group.name);
    return names;
}

// --- The body's height ---------------------------------------------------------

struct LimitCase {
    const char *name;
    // Empty stands for no screen to measure, which is a different case from a height that is not a
    // number.
    std::optional<double> visibleHeight;
    double limit;
};

// googletest finds this function through the namespace of its argument, so it has to stay beside
// the struct; failures then print the case's name instead of raw bytes.
void PrintTo(const LimitCase &row, std::ostream *out) {
    *out << row.name;
}

class MenuPanelHeight : public PanelTest, public ::testing::WithParamInterface<LimitCase> {};

// The expected limits are the visible height less 150, kept between 180 and 535. A height of 600
// gives 450, 1200 would give 1050 and is held at 535, and 300 would give 150 and is raised to 180.
TEST_P(MenuPanelHeight, TheLimitFollowsTheVisibleFrame) {
    const LimitCase &row = GetParam();
    EXPECT_EQ(MenuPanel::heightLimit(row.visibleHeight), row.limit);
    setVisibleHeight(row.visibleHeight);
    auto panel = panelOf();
    // A content of 2000 is taller than any limit in the table, so the body's height shows the
    // limit alone.
    panel->reportContentHeight(2000);
    EXPECT_EQ(panel->bodyHeight(), std::lround(row.limit));
    EXPECT_EQ(panel->scrollArea()->height(), std::lround(row.limit));
}

// The cases sit on the edges: 685 is the height at which 535 is just reached, and 331 gives 181,
// one above the floor. Not a number takes the floor, while no screen takes the ceiling. The last
// argument turns the names into test names, so they must be unique and hold only characters that
// googletest accepts.
INSTANTIATE_TEST_SUITE_P(MenuPanel, MenuPanelHeight,
                         ::testing::Values(LimitCase{"frame600", 600, 450}, LimitCase{"frame1200", 1200, 535},
                                           LimitCase{"frame685", 685, 535}, LimitCase{"frame331", 331, 181},
                                           LimitCase{"frame300", 300, 180},
                                           LimitCase{"frameNaN", std::numeric_limits<double>::quiet_NaN(), 180},
                                           LimitCase{"noScreen", std::nullopt, 535}),
                         [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

using MenuPanelBody = PanelTest;

// A report counts only when it is positive and differs from the current height by more than one
// point. From 440, both 439 and 441 are ignored and 442 is taken. This keeps rounding in the
// layout from resizing the panel again and again.
TEST_F(MenuPanelBody, TakesReportsAboveZeroAndMoreThanOnePointOff) {
    auto panel = panelOf();
    // Before the content has reported: the initial height.
    EXPECT_EQ(panel->contentHeight(), 440);
    EXPECT_EQ(panel->scrollArea()->height(), 440);
    for (double ignored : {0.0, -5.0, 441.0, 439.0, std::numeric_limits<double>::quiet_NaN()})
        panel->reportContentHeight(ignored);
    EXPECT_EQ(panel->contentHeight(), 440);
    panel->reportContentHeight(442);
    EXPECT_EQ(panel->contentHeight(), 442);
    EXPECT_EQ(panel->scrollArea()->height(), 442);
    // The visible height changes after the panel exists, and the next report has to use it: 600
    // allows 450, so a content of 500 is cut to that.
    setVisibleHeight(600);
    panel->reportContentHeight(500);
    EXPECT_EQ(panel->scrollArea()->height(), 450) << "the limit, not the content";
}

TEST_F(MenuPanelBody, TheContentReportsItsOwnHeightAfterLayout) {
    auto panel = panelOf();
    settle(*panel);
    int measured = panel->content()->layout()->totalHeightForWidth(MenuPanel::panelWidth);
    // One point of slack matches the rule for reports, under which a difference of up to one point
    // is not taken.
    EXPECT_NEAR(panel->contentHeight(), measured, 1);
    EXPECT_EQ(panel->scrollArea()->height(), panel->bodyHeight());
    EXPECT_EQ(panel->width(), MenuPanel::panelWidth);
}

// The popup at the tray icon takes each new height and is placed again.
TEST_F(MenuPanelBody, ThePopupGrowsWithTheContentAndStaysAtTheIcon) {
    LaunchPresentation presentation;
    // The label's callbacks do nothing here, because the test is about the popup alone.
    MenuBarLabel label(store, harness.updater, {[] {}, [](ActivationPolicy) {}, [] {}}, presentation);
    // An icon without geometry: the popup opens at the pointer, here low on
    // the screen, so it opens above it.
    QCursor::setPos(300, 560);
    TrayItem tray(label, store, applicationPanel(store, application), [](QMenu &) {});
    tray.activate();
    ASSERT_NE(tray.panel(), nullptr);
    QWidget &popup = *tray.panel();
    // What the tray item hands out is the popup; the panel is looked up inside it.
    auto *panel = popup.findChild<MenuPanel *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return popup.isVisible(); }));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    // Measured only after a few turns of the event loop, so that the panel's own first height
    // reports are not counted as part of the growth below.
    int before = popup.height();
    int bottom = popup.geometry().bottom();
    // Twelve points are well over the one-point threshold, so the report is taken and the popup
    // has to grow by exactly that much.
    panel->reportContentHeight(panel->contentHeight() + 12);
    ASSERT_TRUE(waitUntil([&] { return popup.height() == before + 12; })) << popup.height() << " from " << before;
    // With the lower edge fixed, the 12 points must go upwards. A popup that was resized but not
    // placed again would keep its top and grow down over the pointer.
    EXPECT_EQ(popup.geometry().bottom(), bottom) << "placed again above the pointer";
    popup.close();
    EXPECT_FALSE(store.panelVisible.get());
}

// The program can end with the popup open (a termination signal): the panel
// still redraws its closed state as it hides, before anything is destroyed.
TEST_F(MenuPanelBody, EndingWithThePopupOpenHidesItFirst) {
    LaunchPresentation presentation;
    MenuBarLabel label(store, harness.updater, {[] {}, [](ActivationPolicy) {}, [] {}}, presentation);
    store.setLatestSnapshot(SharedSnapshot(snapshotOf({groupNamed(1, "A", 40)}, {}, findingsOf(3))));
    {
        // The inner block ends the tray item's life while its popup is still open, and the label
        // and presentation it was built with outlive it. The visible flag is then read from the
        // store, which is still alive.
        TrayItem tray(label, store, applicationPanel(store, application), [](QMenu &) {});
        tray.activate();
        ASSERT_NE(tray.panel(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return tray.panel()->isVisible(); }));
        ASSERT_TRUE(store.panelVisible.get());
    }
    EXPECT_FALSE(store.panelVisible.get());
}

// Each way into the main window takes the popup away; Ignore keeps it.
TEST_F(MenuPanelBody, OpeningTheMainWindowClosesThePopup) {
    // Every case opens the popup anew, clicks one button and compares two results: whether the
    // main window was asked for and whether the popup went away. One expected value serves for
    // both, since the two must go together.
    LaunchPresentation presentation;
    MenuBarLabel label(store, harness.updater, {[] {}, [](ActivationPolicy) {}, [] {}}, presentation);
    TrayItem tray(label, store, applicationPanel(store, application), [](QMenu &) {});
    int opened = 0;
    store.setOpenMain(std::function<void()>([&] { ++opened; }));
    store.setLatestSnapshot(SharedSnapshot(snapshotOf({groupNamed(1, "A", 40)}, {}, findingsOf(3))));
    struct Case {
        const char *name;
        // The button is found through a function because it belongs to the panel of the current
        // opening; a pointer stored in the table could outlive its widget.
        std::function<QAbstractButton *(MenuPanel &)> button;
        bool closes;
    };
    const Case cases[] = {
        {"group row", [](MenuPanel &panel) { return panel.content()->groupButtons().front(); }, true},
        {"finding", [](MenuPanel &panel) { return panel.content()->findingRows().front()->detailsButton(); }, true},
        {"ignore", [](MenuPanel &panel) { return panel.content()->findingRows().front()->ignoreButton(); }, false},
        {"view all", [](MenuPanel &panel) { return panel.content()->viewAllButton(); }, true},
        {"overview", [](MenuPanel &panel) { return panel.overviewButton(); }, true},
        {"share", [](MenuPanel &panel) { return panel.shareButton(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tray.activate();
        // The popup may be destroyed as a result of the click. A QPointer turns null when that
        // happens, where a plain pointer would be left dangling.
        QPointer<QWidget> popup = tray.panel();
        ASSERT_FALSE(popup.isNull());
        ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
        auto *panel = popup->findChild<MenuPanel *>();
        ASSERT_NE(panel, nullptr);
        int before = opened;
        c.button(*panel)->click();
        EXPECT_EQ(opened > before, c.closes);
        // Hidden and already destroyed both count as gone, since the deletion may come later than
        // the hiding.
        EXPECT_EQ(popup.isNull() || !popup->isVisible(), c.closes);
        if (!popup.isNull())
            popup->close();
        // Gives the old popup time to be destroyed, so that the next case starts from a fresh
        // opening.
        waitUntil([&] { return popup.isNull(); });
    }
}

// --- Pinned rows -------------------------------------------------------------

class MenuPanelPinning : public PanelTest {
protected:
    // CPU falls from A to D, so the first three by load are A, B and C, and D is the one left out.
    ApplicationGroup a = groupNamed(1, "A", 40), b = groupNamed(10, "B", 30), c = groupNamed(20, "C", 20),
                     d = groupNamed(30, "D", 10);
};

TEST_F(MenuPanelPinning, OpeningPinsTheFirstThreeWhoseOrderHoldsWhileFiguresMove) {
    store.setLatestSnapshot(SharedSnapshot(snapshotOf({a, b, c, d})));
    auto panel = panelOf();
    settle(*panel);
    EXPECT_EQ(panel->pinnedOrder(), (std::vector<std::string>{"app:A", "app:B", "app:C"}));
    // Kept to check later that a new sample changes the rows' figures and not the widgets.
    std::vector<GroupRow *> rows = panel->content()->groupRows();
    ASSERT_EQ(rows.size(), 3u);

    // B rises from 30 to 90 and now leads the snapshot, yet its row must stay second.
    ApplicationGroup faster = groupNamed(10, "B", 90);
    store.setSnapshot(snapshotOf({faster, a, c, d}));
    EXPECT_EQ(namesOf(panel->topGroups()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(panel->content()->groupRows(), rows) << "updated in place";
    // The row's text is compared with the formatter's result for 8 cores, over which a load of 90
    // comes to 11.25 percent. This shows that the figures keep moving while the places are fixed.
    EXPECT_EQ(rows[1]->fields().cpu, GroupRow::cpu(faster, 8));

    // When B leaves, its place is not given to D: the pin only filters and orders, and A and C
    // remain.
    store.setSnapshot(snapshotOf({a, c, d}));
    EXPECT_EQ(namesOf(panel->topGroups()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(panel->content()->groupRows().size(), 2u);

    // The snapshot still has a group, but none that is pinned, so the placeholder appears although
    // something is running.
    store.setSnapshot(snapshotOf({d}));
    EXPECT_TRUE(panel->topGroups().empty()) << "D is not pinned";
    EXPECT_TRUE(panel->content()->placeholder()->isVisible());
    EXPECT_EQ(panel->content()->placeholder()->text(), "Finding your apps and processes\u2026");

    // Hiding drops the pin. That is what lets the next opening choose D, which the earlier pin had
    // kept out.
    panel->hide();
    EXPECT_TRUE(panel->pinnedOrder().empty());
    // Reopened over the newest sample, which holds D alone.
    store.setLatestSnapshot(SharedSnapshot(snapshotOf({d})));
    panel->show();
    EXPECT_EQ(panel->pinnedOrder(), (std::vector<std::string>{"app:D"}));
    EXPECT_FALSE(panel->content()->placeholder()->isVisible());
}

TEST_F(MenuPanelPinning, OpeningWithoutGroupsPinsTheFirstThreeThatArrive) {
    auto panel = panelOf();
    settle(*panel);
    EXPECT_TRUE(panel->pinnedOrder().empty());
    // The first snapshot with groups sets the pin that the opening had to leave empty. From then
    // on it holds just like one made on opening, even when every other group overtakes A.
    store.setSnapshot(snapshotOf({a, b, c, d}));
    EXPECT_EQ(panel->pinnedOrder(), (std::vector<std::string>{"app:A", "app:B", "app:C"}));
    // D, C and B overtake A.
    MonitorSnapshot overtaken =
        snapshotOf({groupNamed(30, "D", 90), groupNamed(20, "C", 80), groupNamed(10, "B", 70), a});
    store.setSnapshot(overtaken);
    EXPECT_EQ(namesOf(panel->topGroups()), (std::vector<std::string>{"A", "B", "C"}));
    // Back to none and on again: the pin holds.
    store.setSnapshot(snapshotOf({}));
    // An empty sample in between must not clear the pin; otherwise D, C and B would be pinned when
    // the groups return.
    store.setSnapshot(overtaken);
    EXPECT_EQ(namesOf(panel->topGroups()), (std::vector<std::string>{"A", "B", "C"}));

    panel->hide();
    EXPECT_TRUE(panel->pinnedOrder().empty());
    // Closed, the rows follow the live figures.
    EXPECT_EQ(namesOf(panel->topGroups()), (std::vector<std::string>{"D", "C", "B"}));
}

// Each opening pins the busiest rows by the figures they show: two that read
// "0.0%" go by name, whichever is ahead beneath, so a reopened panel shows
// the same rows in the same places.
using SteadyRows = PanelTest;

TEST_F(SteadyRows, EachOpeningPinsTheSameRowsWhileTheirFiguresReadTheSame) {
    auto panel = panelOf();
    // The same panel is opened three times with the two smallest groups changing places, so a
    // result that depended on the raw order would differ between passes.
    for (bool webAhead : {true, false, true}) {
        SCOPED_TRACE(webAhead ? "web ahead" : "api ahead");
        // 0.04 % and 0.03 % of 8 cores, in the engine's raw order.
        ApplicationGroup web = groupNamed(20, "web", webAhead ? 0.32 : 0.24),
                         api = groupNamed(30, "api", webAhead ? 0.24 : 0.32);
        std::vector<ApplicationGroup> groups = {groupNamed(1, "Editor", 40), groupNamed(10, "Shell", 24), web, api};
        if (!webAhead)
            std::swap(groups[2], groups[3]);
        store.setLatestSnapshot(SharedSnapshot(snapshotOf(groups)));
        panel->show();
        settle(*panel);
        // Over 8 cores Editor and Shell read 5 and 3 percent and lead clearly. The other two both
        // read 0.0%, so the name decides and api takes the last place in each pass, even when web
        // has the larger raw load.
        EXPECT_EQ(panel->pinnedOrder(), (std::vector<std::string>{"app:Editor", "app:Shell", "app:api"}));
        std::vector<GroupRow *> rows = panel->content()->groupRows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[2]->fields().cpu, "0.0%");
        // Clears the pin, so that the next pass really chooses its rows again.
        panel->hide();
    }
}

// --- Coming on screen and leaving it -----------------------------------------

using MenuPanelSteps = PanelTest;

TEST_F(MenuPanelSteps, OpeningMarksItVisiblePublishesPinsThenStarts) {
    store.setLatestSnapshot(SharedSnapshot(snapshotOf({groupNamed(1, "A", 40)})));
    auto panel = panelOf();
    std::vector<std::string> steps;
    // Each entry records the event together with the state at that moment: the suffixes tell
    // whether the store had started and whether rows were pinned.
    auto step = [&](std::string name) {
        steps.push_back(name + (store.started() ? " (started)" : "") +
                        (panel->pinnedOrder().empty() ? "" : " (pinned)"));
    };
    Subscription visible = store.panelVisible.observe([&] { step(store.panelVisible.get() ? "visible" : "hidden"); });
    Subscription published = store.snapshot.observe([&] { step("published"); });
    panel->show();
    // Neither entry has a suffix, so at the time of publishing nothing was pinned and the store
    // had not started. Both must come afterwards, since rows can only be pinned from a sample that
    // has been published.
    EXPECT_EQ(steps, (std::vector<std::string>{"visible", "published"}));
    EXPECT_EQ(panel->pinnedOrder(), (std::vector<std::string>{"app:A"}));
    EXPECT_TRUE(store.started()) << "started last";

    steps.clear();
    panel->hide();
    // On closing, the flag drops first, while the pin is still held and the store is running; the
    // pin is cleared after that. Anything that observes the flag can still read the pinned rows.
    EXPECT_EQ(steps, (std::vector<std::string>{"hidden (started) (pinned)"}));
    EXPECT_TRUE(panel->pinnedOrder().empty());
}

TEST_F(MenuPanelSteps, TheMainWindowOpensThroughTheStoreOnly) {
    std::vector<std::string> opened;
    // Notes the page, and whether the roast was already asked for, at the moment the window opens.
    // The order of the steps can then be read from the text.
    store.setOpenMain(std::function<void()>([&] {
        opened.push_back(std::string(rawValue(store.page.get())) + (store.showRoast.get() ? " + roast" : ""));
    }));
    store.setPage(Page::apps);
    auto panel = panelOf();
    settle(*panel);
    // Opening by itself does not choose a page, so the one set before is kept.
    panel->openMain();
    EXPECT_EQ(opened, (std::vector<std::string>{"Apps"}));

    // The more-menu's "Open overview" keeps the page; the footer's shows the
    // overview first.
    application.openOverview()->trigger();
    panel->overviewButton()->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"Apps", "Apps", "Overview"}));
    EXPECT_EQ(store.page.get(), Page::overview);

    // The roast is asked for once the window is open.
    panel->shareButton()->click();
    // The entry has no " + roast" although the flag is set by the time the click returns, so the
    // request must have followed the opening.
    EXPECT_EQ(opened.back(), "Overview");
    EXPECT_TRUE(store.showRoast.get());
    EXPECT_EQ(panel->shareButton()->toolTip(), "Preview your computer\u2019s roast, then save or share it");

    // Calling an empty std::function throws, so the panel has to check for one. There is nothing
    // to compare afterwards; getting past the call is the test.
    store.setOpenMain(std::function<void()>());
    panel->openMain(); // nothing to open with: nothing happens
}

TEST_F(MenuPanelSteps, TheMoreMenuHoldsTheApplicationsOwnActions) {
    auto panel = panelOf();
    ASSERT_NE(panel->moreMenu(), nullptr);
    QList<QAction *> items = panel->moreMenu()->actions();
    ASSERT_EQ(items.size(), 5);
    // The entries are compared as pointers: the menu shares the application's own actions, so a
    // change to an action's text or enabled state reaches this menu without any copying.
    EXPECT_EQ(items[0], application.checkForUpdates());
    EXPECT_EQ(items[1], application.settings());
    EXPECT_EQ(items[2], application.openOverview());
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4], application.quit());
    EXPECT_FALSE(items[0]->isEnabled()) << "until updates are registered";
    EXPECT_EQ(items[4]->text(), "Quit Caldrix");
    EXPECT_EQ(panel->moreButton()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(MenuPanelSteps, QuitEndsTheRunningLoopWhileAStopIsUnderway) {
    // A plan with a single target is enough to get a stop underway; what matters is the state it
    // leaves in the store.
    StopPlan plan;
    plan.id = Uuid::random();
    plan.name = "web";
    plan.targets = {StopTarget{ProcessIdentity{boot, pidAt(50), 1}, ownUid(), "web"}};
    store.setStopPlan(plan);
    StopSheet sheet(store, store, plan);
    sheet.open();
    sheet.quitButton()->click();
    // Without a stop in progress the rest would only show an ordinary quit.
    ASSERT_TRUE(store.isStopping.get());
    auto panel = panelOf();
    settle(*panel);
    // Owns both timers: when the test ends they go with it, so the guard cannot fire into a later
    // test.
    QObject context;
    // Quitting has an effect only on a running loop, so the trigger is queued here and fires once
    // exec has started. Quit is the last entry of the menu.
    QTimer::singleShot(0, &context, [&] { panel->moreMenu()->actions().back()->trigger(); });
    // Deadline guard only: a quit that never ends the loop fails the case.
    QTimer::singleShot(std::chrono::seconds(20), &context, [] { QCoreApplication::exit(7); });
    // The exit code tells the two ways out apart: 0 comes from the quit action, 7 from the guard.
    EXPECT_EQ(QApplication::exec(), 0);
    // The sheet is still open, so the loop ended without waiting for it to close.
    EXPECT_TRUE(sheet.isVisible()) << "the sheet had no say";
}

// --- A render's panel ----------------------------------------------------------

using MenuPanelRendering = PanelTest;

TEST_F(MenuPanelRendering, IsStillAndRunsTheSameSteps) {
    // The live panel is the contrast: its mascot moves and its body scrolls, so the checks on the
    // still one are not met by every panel.
    auto live = panelOf(false);
    EXPECT_TRUE(live->content()->mascot()->animated());
    EXPECT_NE(live->scrollArea(), nullptr);

    auto still = panelOf(true);
    // A render has no menu to open, so a plain symbol stands in place of the button. The accessors
    // then return null, which callers have to expect.
    EXPECT_EQ(still->moreButton(), nullptr);
    EXPECT_EQ(still->moreMenu(), nullptr);
    EXPECT_NE(dynamic_cast<SymbolMark *>(still->moreImage()), nullptr);
    EXPECT_EQ(still->scrollArea(), nullptr);
    // Searches the whole tree as well, in case a scroll area exists that the accessor does not
    // report.
    EXPECT_EQ(still->findChild<QScrollArea *>(), nullptr);
    EXPECT_FALSE(still->content()->mascot()->animated());
    EXPECT_EQ(still->content()->mascot()->size(), QSize(90, 110));
    EXPECT_EQ(still->flameMark()->size(), QSize(15, 17));
    EXPECT_NE(dynamic_cast<FlameMark *>(still->flameMark()), nullptr);

    // No height limit: a long content stands whole.
    setVisibleHeight(300);
    store.setLatestSnapshot(SharedSnapshot(snapshotOf({groupNamed(1, "A", 40)}, {}, findingsOf(3))));
    // Showing a still panel sets the visible flag and pins rows just as for a live one; only the
    // moving and interactive parts are left out.
    still->show();
    EXPECT_TRUE(store.panelVisible.get());
    EXPECT_EQ(still->pinnedOrder().size(), 1u);
    still->adjustSize();
    // A visible height of 300 would limit a live body to 180. The content has to be taller than
    // that, or the check would not tell whether a limit was applied.
    EXPECT_GT(still->content()->height(), MenuPanel::heightLimit(300));
    still->hide();
    EXPECT_FALSE(store.panelVisible.get());
}

} // namespace
} // namespace caldrix::panel
