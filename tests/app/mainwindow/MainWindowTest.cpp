// The main window over a store of fakes and stand-in views: appearing and
// hiding, the page switch, banners, the detail column, sheets, the toolbar,
// and pictures of every built page.

#include "app/mainwindow/views/MainWindow.h"

#include "app/components/Buttons.h"
#include "app/components/EmptyState.h"
#include "app/components/ImageExport.h"
#include "app/components/LostSheets.h"
#include "app/components/SearchField.h"
#include "app/lists/views/GroupListView.h"
#include "app/lists/views/ServersView.h"
#include "app/mainwindow/views/AppSidebar.h"
#include "app/mainwindow/views/WindowBanners.h"
#include "app/mainwindow/views/WindowSheets.h"
#include "app/stop/StopSelection.h"
#include "app/stop/views/BatchStopSheet.h"
#include "core/base/WallClock.h"
#include "core/text/DateFormatting.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "PixelChecks.h"
#include "platform/WindowLoss.h"
#include "WindowFixtures.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QtTest/qtestspontaneevent.h>

namespace caldrix::window {
namespace {

// Delivers the press straight to target, without the window system, and returns once it has been
// handled, so a test can check the outcome on the next line. A press that target ignores climbs to
// its parents, up to its window.
void pressEscape(QWidget &target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
}

class MainWindowTest : public ::testing::Test {
protected:
    // A window of store over the stand-ins, shown and laid out.
    std::unique_ptr<MainWindow> windowOf(CaldrixStore &store) {
        // The null stands where the picture tests pass a settings action: the window has to work
        // without one.
        auto made = std::make_unique<MainWindow>(store, scenes, nullptr);
        settle(*made);
        drain();
        return made;
    }

    WindowStore live;
    StandIns made;
    // Built from made, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    SceneRegistry scenes = standInScenes(made);
};

TEST_F(MainWindowTest, IsCaldrixAt1040By720WithASplitViewOfAtLeast840By560) {
    auto window = windowOf(*live.store);
    EXPECT_EQ(window->windowTitle(), "Caldrix");
    EXPECT_EQ(window->size(), QSize(1040, 720));
    EXPECT_EQ(window->splitView()->minimumSize(), QSize(840, 560));
    EXPECT_FALSE(window->toolbar()->isMovable());
    EXPECT_EQ(window->shareButton()->text(), "Share report");
    EXPECT_EQ(window->shareButton()->toolTip(), "Preview your computer\u2019s roast, then save or share it");
    // It opens with the focus on the page, no control ringed.
    EXPECT_EQ(window->focusWidget(), window->pageArea());
    EXPECT_EQ(made.made["lifecycle"], 1);
    EXPECT_FALSE(window->findChild<QWidget *>("lifecycle")->isVisible());
    // The toast floats over the bottom-right corner, 20 in.
    QWidget *toast = window->toast();
    ASSERT_NE(toast, nullptr);
    // QRect::right() is the last column inside the rectangle, not the one after it. In a window
    // 1040 wide the toast ends at column 1019, which leaves columns 1020 to 1039, 20 of them,
    // free. The bottom works the same way: row 699 of 720.
    EXPECT_EQ(toast->geometry().right(), window->width() - 21);
    EXPECT_EQ(toast->geometry().bottom(), window->height() - 21);
}

TEST_F(MainWindowTest, APageSwitchLeavesTheFocusOnThePageNotOnTheToolbar) {
    CaldrixStore &store = *live.store;
    store.setHasOnboarded(true);
    store.setSnapshot(fixtureSnapshot());
    store.setPage(Page::apps);
    auto window = windowOf(store);
    window->activateWindow();
    // Qt gives a widget the keyboard focus only in the active window, so the hasFocus() checks
    // below would fail before activation is through.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    auto *apps = dynamic_cast<GroupListView *>(window->pageView());
    ASSERT_NE(apps, nullptr);
    // The focus goes into a control of the page about to be replaced. When a focused widget goes
    // away, Qt may hand the focus to the next one in the tab order, which could be a toolbar
    // button.
    apps->searchField()->lineEdit()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(apps->searchField()->lineEdit()->hasFocus());

    store.showPage(Page::servers);
    // Checked with no drain in between: the focus has to be on the page area by the time showPage
    // returns.
    EXPECT_FALSE(window->shareButton()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), window->pageArea());
}

TEST_F(MainWindowTest, AppearingMarksItVisibleThenPublishesThenStartsAndHidingClearsIt) {
    CaldrixStore &store = *live.store;
    // Kept by the store but not yet published, so the first change of store.snapshot seen below is
    // the one that showing the window causes.
    store.setLatestSnapshot(SharedSnapshot(fixtureSnapshot()));
    std::vector<std::string> steps;
    // Notes with each step whether the store was already running at that moment, which is how the
    // order of starting is checked without an observer for it.
    auto step = [&](std::string name) { steps.push_back(name + (store.started() ? " (started)" : "")); };
    Subscription visible = store.mainVisible.observe([&] { step(store.mainVisible.get() ? "visible" : "hidden"); });
    Subscription published = store.snapshot.observe([&] { step("published"); });
    MainWindow window(store, scenes, nullptr);
    // Building the window alone marks nothing visible and publishes nothing; observing a value
    // does not call back at once either.
    EXPECT_TRUE(steps.empty());
    window.show();
    // Neither step carries "(started)", so both came before the store was started.
    EXPECT_EQ(steps, (std::vector<std::string>{"visible", "published"}));
    EXPECT_TRUE(store.started()); // started last

    window.hide();
    EXPECT_FALSE(store.mainVisible.get());
    // Shown again: visible and published at once.
    store.setLatestSnapshot(SharedSnapshot(snapshotOf({pictureData().groups[0]})));
    // Drops the "hidden" step that hide() recorded, leaving only the steps of the second showing.
    steps.clear();
    window.show();
    // This time both steps carry the mark, because hiding the window did not stop the store.
    EXPECT_EQ(steps, (std::vector<std::string>{"visible (started)", "published (started)"}));
    // One group shows that the snapshot set while the window was hidden is the one published, not
    // the fixture's from the first showing.
    EXPECT_EQ(store.snapshot.get().groups.size(), 1u);
}

TEST_F(MainWindowTest, TheListViewStaysAmongTheListPagesAndIsNewAfterAnyOtherPage) {
    CaldrixStore &store = *live.store;
    fixtures::PictureData data = pictureData();
    store.setSnapshot(snapshotOf(data.groups, data.services));
    store.setPage(Page::apps);
    auto window = windowOf(store);
    auto *apps = dynamic_cast<GroupListView *>(window->pageView());
    ASSERT_NE(apps, nullptr);
    StopSelection *selection = window->listSelection();
    // The selection needs something in it, or the check that a page change empties it would pass
    // without proving anything.
    selection->toggle(data.groups[0].id, store.batchRequests(data.groups[0]));
    ASSERT_FALSE(selection->empty());

    store.setPage(Page::projects);
    // Apps and projects share one view object and one selection object; only the contents change
    // with the page.
    EXPECT_EQ(window->pageView(), apps);
    EXPECT_EQ(window->listSelection(), selection);
    EXPECT_TRUE(selection->empty()); // the view's own rule on a page change
    // Filled again, so the empty selection found after the visit to servers has to be a new one.
    selection->toggle(data.groups[2].id, store.batchRequests(data.groups[2]));

    // A QPointer turns null when its widget is deleted, which lets the test follow the old view
    // without keeping it alive.
    QPointer<QWidget> kept = apps;
    store.setPage(Page::servers);
    EXPECT_NE(dynamic_cast<ServersView *>(window->pageView()), nullptr);
    EXPECT_EQ(window->listSelection(), nullptr);
    store.setPage(Page::apps);
    auto *again = dynamic_cast<GroupListView *>(window->pageView());
    ASSERT_NE(again, nullptr);
    // Compares addresses before the drain. The old view is either still awaiting its deletion, and
    // so cannot share its address with the new one, or already gone and null here.
    EXPECT_NE(again, kept.data());
    ASSERT_NE(window->listSelection(), nullptr);
    EXPECT_TRUE(window->listSelection()->empty());
    // The replaced view may be deleted only once events are processed, so its end is checked after
    // the drain.
    drain();
    EXPECT_TRUE(kept.isNull());
}

TEST_F(MainWindowTest, PagesComeFromTheRegistryElseSayTheyAreNotBuilt) {
    scenes.pages[Page::storage] = [this](CaldrixStore &, QWidget *parent) { return made.view("storage", parent); };
    auto window = windowOf(*live.store);
    auto *overview = dynamic_cast<EmptyState *>(window->pageView());
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->shownText(), "This page is not built yet.");
    EXPECT_EQ(overview->shownTitle(), "Overview");

    live.store->setPage(Page::storage);
    EXPECT_EQ(window->pageView()->objectName(), "storage");
    // A page with no entry falls back to the empty state. Going there also takes the storage view
    // down, so the return below has to build a second one.
    live.store->setPage(Page::hall);
    EXPECT_NE(dynamic_cast<EmptyState *>(window->pageView()), nullptr);
    live.store->setPage(Page::storage);
    EXPECT_EQ(made.made["storage"], 2); // made anew on every arrival

    // Added after the window was built and still honoured: the window looks in the registry itself
    // on arrival at a page, not in a copy taken at the start. The registry must therefore outlive
    // the window.
    scenes.pages[Page::overview] = [this](CaldrixStore &, QWidget *parent) { return made.view("overview", parent); };
    live.store->setPage(Page::overview);
    EXPECT_EQ(window->pageView()->objectName(), "overview");
}

TEST_F(MainWindowTest, TheToolbarTitleFollowsThePageAndShareReportOpensTheReport) {
    live.store->setHasOnboarded(true);
    auto window = windowOf(*live.store);
    EXPECT_EQ(window->pageTitle(), "Overview");
    live.store->showPage(Page::hall);
    EXPECT_EQ(window->pageTitle(), "Hall of Flame");
    window->shareButton()->click();
    EXPECT_TRUE(live.store->showRoast.get());
    EXPECT_EQ(window->sheets().shownRole(), WindowSheets::Role::report);
    // The title follows the language at once, without a page change and while the report sheet is
    // open.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(window->pageTitle(), "Síň plamene");
}

TEST_F(MainWindowTest, BannersShowTheErrorThenTheMessageAndClosingTheMessageClearsOnlyIt) {
    CaldrixStore &store = *live.store;
    auto window = windowOf(store);
    EXPECT_FALSE(window->errorBanner()->isVisible());
    EXPECT_FALSE(window->messageBanner()->isVisible());
    // The update banner only has to exist here, since its position is compared further down;
    // whether it is visible is not checked.
    ASSERT_NE(window->updateBanner(), nullptr);

    // The two banners have different sources: the error travels in the snapshot, the message is a
    // value of the store. That is why closing one can leave the other alone.
    MonitorSnapshot failed = fixtureSnapshot();
    failed.error = "Could not read the process list.";
    store.setSnapshot(failed);
    store.setActionMessage(std::string("Stopped vite."));
    // A page and a search other than the defaults, so that the checks after the click would notice
    // if closing the message reset them.
    store.setPage(Page::apps);
    store.setSearch(std::string("edit"));
    drain();
    EXPECT_TRUE(window->errorBanner()->isVisible());
    EXPECT_EQ(window->errorBanner()->text(), "Could not read the process list.");
    EXPECT_EQ(window->errorBanner()->time(),
              QString::fromStdString(failed.date.localized(DateStyle::omitted, TimeStyle::shortened)));
    // Without this, two empty strings would satisfy the comparison above.
    EXPECT_FALSE(window->errorBanner()->time().isEmpty());
    EXPECT_TRUE(window->messageBanner()->isVisible());
    EXPECT_EQ(window->messageBanner()->text(), "Stopped vite.");
    // Update banner, error, message, page, top to bottom.
    EXPECT_LT(window->updateBanner()->geometry().top(), window->errorBanner()->geometry().top());
    EXPECT_LT(window->errorBanner()->geometry().bottom(), window->messageBanner()->geometry().top());
    EXPECT_LE(window->messageBanner()->geometry().bottom(), window->pageView()->geometry().top());

    window->messageBanner()->closeButton()->click();
    EXPECT_EQ(store.actionMessage.get(), std::nullopt);
    drain();
    EXPECT_FALSE(window->messageBanner()->isVisible());
    EXPECT_TRUE(window->errorBanner()->isVisible());
    EXPECT_EQ(store.page.get(), Page::apps);
    EXPECT_EQ(store.search.get(), "edit");
    EXPECT_TRUE(store.snapshot.get().error.has_value());

    // The error banner has no state of its own to clear: a snapshot without an error is enough to
    // hide it.
    store.setSnapshot(fixtureSnapshot());
    EXPECT_FALSE(window->errorBanner()->isVisible());
}

TEST_F(MainWindowTest, ASelectionAddsThe320WideDetailColumnAndEscapeClearsIt) {
    CaldrixStore &store = *live.store;
    store.setSnapshot(fixtureSnapshot());
    store.setPage(Page::apps);
    auto window = windowOf(store);
    // Measured before anything is selected, as the reference for the width the column takes and
    // later gives back.
    int fullWidth = window->pageArea()->width();
    EXPECT_EQ(window->detailView(), nullptr);

    store.setSelectedGroup(std::string("app:/opt/Editor"));
    drain();
    ASSERT_NE(window->detailView(), nullptr);
    EXPECT_EQ(window->detailView()->width(), 320);
    // The page gives up one pixel more than the column's own 320.
    EXPECT_EQ(window->pageArea()->width(), fullWidth - 321);
    EXPECT_EQ(made.made["detail"], 1);
    // Moving to the other selection keeps the column.
    store.setSelectedService(std::string("1:2:3"));
    // Cleared only after the service is set, so at no moment is nothing selected. The other order
    // would pass through an empty selection, which closes the column, and the count below could
    // become 2.
    store.setSelectedGroup(std::nullopt);
    EXPECT_EQ(made.made["detail"], 1);

    // Sent to the page view, not to the window, as the page is where the focus normally rests. It
    // must clear the selection without leaving the page.
    pressEscape(*window->pageView());
    EXPECT_EQ(store.selectedGroup.get(), std::nullopt);
    EXPECT_EQ(store.selectedService.get(), std::nullopt);
    drain();
    EXPECT_EQ(window->detailView(), nullptr);
    EXPECT_EQ(window->pageArea()->width(), fullWidth);
    EXPECT_EQ(store.page.get(), Page::apps);
}

TEST_F(MainWindowTest, APreviewStoreShowsNoCloudBanner) {
    auto liveWindow = windowOf(*live.store);
    ASSERT_NE(liveWindow->cloudBanner(), nullptr);
    EXPECT_TRUE(liveWindow->cloudBanner()->isVisible());
    // It spans the page and the detail column.
    EXPECT_EQ(liveWindow->cloudBanner()->width(), liveWindow->splitView()->widget(1)->width());

    WindowStore preview(fixtureSnapshot());
    auto previewWindow = windowOf(*preview.store);
    EXPECT_EQ(previewWindow->cloudBanner(), nullptr);
    EXPECT_EQ(previewWindow->findChild<QWidget *>("cloud"), nullptr);
}

TEST_F(MainWindowTest, SheetsShowOneAtATimeInOrderAndClosingOneClearsItsState) {
    CaldrixStore &store = *live.store;
    store.setHasOnboarded(true);
    auto window = windowOf(store);
    store.setStopPlan(stopPlanOf("vite"));
    // Set while the stop sheet is up. The report comes first when both wait, as the next test
    // shows, but it does not push aside a sheet already shown.
    store.setShowRoast(true);
    // The stop sheet came first and stays; the report waits for it.
    EXPECT_EQ(window->sheets().shownRole(), WindowSheets::Role::stop);
    // Escape rejects the dialog, which clears the stop plan, and the waiting report takes its
    // place before the call returns.
    pressEscape(*window->sheets().shown());
    EXPECT_EQ(store.stopPlan.get(), std::nullopt);
    EXPECT_TRUE(store.showRoast.get());
    EXPECT_EQ(window->sheets().shownRole(), WindowSheets::Role::report);
    ASSERT_NE(window->sheets().shown(), nullptr);
    // Window modality blocks the main window behind the sheet, not every window of the program.
    EXPECT_EQ(window->sheets().shown()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(window->sheets().shown()->isVisible());

    // Clearing the state closes the sheet.
    store.setShowRoast(false);
    EXPECT_EQ(window->sheets().shown(), nullptr);
    // Two entries, in this order: each sheet was built once, and the report was not built early
    // while it waited.
    EXPECT_EQ(made.shown, (std::vector<std::string>{"stop", "report"}));
}

TEST_F(MainWindowTest, BothAtOnceShowTheReportFirst) {
    CaldrixStore &store = *live.store;
    store.setHasOnboarded(true);
    // Both are set before the window exists, so the fixed order of the sheets decides and not
    // which state arrived first.
    store.setStopPlan(stopPlanOf("vite"));
    store.setShowRoast(true);
    auto window = windowOf(store);
    EXPECT_EQ(window->sheets().shownRole(), WindowSheets::Role::report);
    window->sheets().shown()->close(); // the window manager's close
    EXPECT_FALSE(store.showRoast.get());
    EXPECT_EQ(window->sheets().shownRole(), WindowSheets::Role::stop);

    // A plan replaced while shown rebuilds its sheet.
    QPointer<QDialog> first = window->sheets().shown();
    store.setStopPlan(stopPlanOf("next"));
    EXPECT_EQ(window->sheets().shownRole(), WindowSheets::Role::stop);
    // Holds whether the old sheet is still awaiting deletion or already gone, in which case the
    // pointer is null.
    EXPECT_NE(window->sheets().shown(), first.data());
    EXPECT_EQ(made.shown, (std::vector<std::string>{"report", "stop", "stop"}));
    ASSERT_TRUE(store.stopPlan.get().has_value());
    // Closing a sheet normally clears its state. Taking down the old sheet here must not wipe the
    // plan that has just replaced its own.
    EXPECT_EQ(store.stopPlan.get()->name, "next");
}

TEST_F(MainWindowTest, TheWelcomeSheetIgnoresEscapeAndTheWindowManagersCloseAndOnlyItsButtonsOnboard) {
    CaldrixStore &store = *live.store;
    ASSERT_FALSE(store.hasOnboarded().get());
    auto window = windowOf(store);
    ASSERT_EQ(window->sheets().shownRole(), WindowSheets::Role::welcome);
    QPointer<QDialog> welcome = window->sheets().shown();
    EXPECT_FALSE(welcome->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Tried on the content and on the dialog itself, since the press may reach the dialog by
    // either way.
    pressEscape(*welcome->findChild<QWidget *>("welcome"));
    pressEscape(*welcome);
    // The title bar's close, as the window manager delivers it.
    QCloseEvent close;
    // Qt marks events from the window system as spontaneous, and the sheet can tell the user's
    // close from the program's by that mark. The setter is reachable only through this helper
    // class of QtTest.
    QSpontaneKeyEvent::setSpontaneous(&close);
    // notify() is called directly because sendEvent() would reset the spontaneous mark.
    QCoreApplication::instance()->notify(welcome, &close);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(store.hasOnboarded().get());

    // The program's own close (a quit) takes it down without onboarding.
    welcome->close();
    EXPECT_FALSE(store.hasOnboarded().get());
    EXPECT_EQ(window->sheets().shown(), nullptr);
    store.setHasOnboarded(true);
}

// A sheet whose window another program destroyed ends as its Cancel would,
// the welcome sheet as the platform's dismissal (onboarded); a batch stop
// sheet goes even while its stop runs; nothing stays modal over the window.
TEST_F(MainWindowTest, ASheetLostFromOutsideEndsAsItsCancelAndReleasesTheWindow) {
    closeLostSheets();
    StandIns standIns;
    SceneRegistry real = standInScenes(standIns, true);
    CaldrixStore &store = *live.store;
    MainWindow window(store, real, nullptr);
    settle(window);
    ASSERT_EQ(window.sheets().shownRole(), WindowSheets::Role::welcome);
    // The loss is reported by the sheet's native window, which exists because the sheet is shown.
    WindowLoss::shared().report(window.sheets().shown()->windowHandle());
    EXPECT_TRUE(store.hasOnboarded().get());
    EXPECT_EQ(window.sheets().shown(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    store.setBatchStopPlan(batchPlanOf("watch.sh"));
    ASSERT_EQ(window.sheets().shownRole(), WindowSheets::Role::batchStop);
    QPointer<QDialog> batch = window.sheets().shown();
    // From here an ordinary close is refused, so the sheet's disappearance below can only come
    // from the reported loss.
    store.setIsBatchStopping(true);
    batch->close(); // the window manager's close is refused while it stops
    ASSERT_TRUE(batch->isVisible());
    WindowLoss::shared().report(batch->windowHandle());
    // The sheet may already be deleted or merely hidden; either counts as gone.
    EXPECT_TRUE(!batch || !batch->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    store.setIsBatchStopping(false);
    store.setBatchStopPlan(std::nullopt);
}

TEST_F(MainWindowTest, TheRealBatchStopSheetFollowsTheStoresPlanAfterAShownStopSheet) {
    StandIns standIns;
    // With true the registry builds the real BatchStopSheet, which the casts below rely on.
    SceneRegistry real = standInScenes(standIns, true);
    CaldrixStore &store = *live.store;
    store.setHasOnboarded(true);
    MainWindow window(store, real, nullptr);
    settle(window);
    store.setStopPlan(stopPlanOf("vite"));
    store.setBatchStopPlan(batchPlanOf("watch.sh"));
    // Both plans are set, but one sheet shows at a time; the batch waits until the stop sheet is
    // rejected.
    EXPECT_EQ(window.sheets().shownRole(), WindowSheets::Role::stop);

    window.sheets().shown()->reject();
    EXPECT_EQ(store.stopPlan.get(), std::nullopt);
    ASSERT_EQ(window.sheets().shownRole(), WindowSheets::Role::batchStop);
    QPointer<BatchStopSheet> sheet = dynamic_cast<BatchStopSheet *>(window.sheets().shown());
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet->plan().id, store.batchStopPlan.get()->id);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &window);

    // The sheet leaves the window's books at once, but the object is deleted only by the drain
    // that follows.
    store.setBatchStopPlan(std::nullopt);
    EXPECT_EQ(window.sheets().shown(), nullptr);
    drain();
    EXPECT_TRUE(sheet.isNull());

    // Its own cancel clears the plan.
    store.setBatchStopPlan(batchPlanOf("cargo"));
    ASSERT_NE(dynamic_cast<BatchStopSheet *>(window.sheets().shown()), nullptr);
    dynamic_cast<BatchStopSheet *>(window.sheets().shown())->dismissButton()->click();
    EXPECT_EQ(store.batchStopPlan.get(), std::nullopt);
    EXPECT_EQ(window.sheets().shown(), nullptr);
}

TEST_F(MainWindowTest, AClosedWindowIsNeverCalledBack) {
    CaldrixStore &store = *live.store;
    store.setHasOnboarded(true);
    fixtures::PictureData data = pictureData();
    {
        // The inner scope destroys the window while the store lives on. The page, column, sheet
        // and message are all in use, so each has a subscription that must end with the window.
        auto window = windowOf(store);
        store.setPage(Page::apps);
        store.setSelectedGroup(data.groups[0].id);
        store.setShowRoast(true);
        store.setActionMessage(std::string("Stopped vite."));
        drain();
        window->close();
        EXPECT_FALSE(store.mainVisible.get());
    }
    // Lets pending deletions run first, so that nothing of the window is left when the store
    // changes.
    drain();
    MonitorSnapshot failed = snapshotOf(data.groups, data.services);
    failed.error = "Could not read the process list.";
    // From here on each call changes something the window used to follow. A subscription left
    // behind would call into a destroyed object.
    store.setLatestSnapshot(SharedSnapshot(failed));
    store.publishLatest();
    store.setPage(Page::servers);
    store.setPage(Page::sources);
    store.setSelectedGroup(std::nullopt);
    store.setShowRoast(false);
    store.setStopPlan(stopPlanOf("vite"));
    store.setBatchStopPlan(batchPlanOf("cargo"));
    store.setActionMessage(std::nullopt);
    store.setHasOnboarded(false);
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    // The report was built once, while the window lived, and no stop sheet was built for the plan
    // set afterwards.
    EXPECT_EQ(made.made["report"], 1);
    EXPECT_EQ(made.made["stop"], 0);
}

TEST_F(MainWindowTest, ALanguageChangeRebuildsTheContent) {
    CaldrixStore &store = *live.store;
    store.setSnapshot(fixtureSnapshot());
    store.setPage(Page::servers);
    auto window = windowOf(store);
    QPointer<QWidget> before = window->pageView();
    // Read now, because the view is replaced when the language changes.
    QString english = dynamic_cast<ServersView *>(before.data())->title();
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    drain();
    EXPECT_TRUE(before.isNull());
    auto *servers = dynamic_cast<ServersView *>(window->pageView());
    ASSERT_NE(servers, nullptr);
    // Guards the next check: if the lookup gave back the English text, an untranslated title would
    // match it.
    EXPECT_NE(servers->title(), english);
    EXPECT_EQ(servers->title(), lookedUp(english.toStdString()));
    EXPECT_EQ(window->pageTitle(), "Servery");
}

// The fixture's pages at the window's size, as the preview store shows them.
class MainWindowPictures : public MainWindowTest {
protected:
    void picture(CaldrixStore &store, const std::string &name, bool bothSchemes = true) {
        // Declared before the window so that it outlives it, as the window holds a pointer to it.
        QAction settings;
        MainWindow window(store, pictureScenes, &settings);
        settle(window);
        drain();
        // A picture of another size is not written. ASSERT leaves only this helper, so a caller's
        // loop goes on to its next page.
        ASSERT_EQ(window.size(), QSize(1040, 720));
        writePictures(window, "main-window/" + name, bothSchemes);
    }

    SceneRegistry pictureScenes = [] {
        SceneRegistry registered;
        registerScenes(registered);
        return registered;
    }();
    WindowStore preview{fixtureSnapshot()};
    // Ages read against the fixture's own time.
    WallClock::Override clock{[] { return Date::fromUnix(fixtures::nowUnix); }};
};

TEST_F(MainWindowPictures, EveryBuiltPage) {
    CaldrixStore &store = *preview.store;
    store.setHasOnboarded(true);
    for (auto [page, name] : std::vector<std::pair<Page, std::string>>{{Page::overview, "overview"},
                                                                       {Page::sources, "sources"},
                                                                       {Page::apps, "apps"},
                                                                       {Page::projects, "projects"},
                                                                       {Page::servers, "servers"},
                                                                       {Page::storage, "storage"}}) {
        SCOPED_TRACE(name);
        // The page is set before picture() builds its window, so each picture shows a new window
        // that opens on that page.
        store.showPage(page);
        picture(store, name);
    }
}

// Window pictures are opaque wherever the window has a ground: nothing of
// what lies behind shows through, beside the sidebar included.
using OpaqueWindowPictures = MainWindowPictures;

// The alias gives this test a suite name of its own over the same fixture, so it can be run apart
// from the other pictures.
TEST_F(OpaqueWindowPictures, EveryPageInBothSchemes) {
    CaldrixStore &store = *preview.store;
    store.setHasOnboarded(true);
    for (Page page : {Page::overview, Page::sources, Page::apps, Page::projects, Page::servers, Page::storage}) {
        store.showPage(page);
        QAction settings;
        MainWindow window(store, pictureScenes, &settings);
        settle(window);
        drain();
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // One window serves both schemes; the drain lets it take on the new colours before the
            // image is made.
            Palette::setScheme(&window, scheme);
            drain();
            QImage image = ImageExport::image(window, 2);
            // An empty image has no pixels to find, so the search below would pass on it.
            ASSERT_FALSE(image.isNull());
            std::optional<QPoint> seen = firstTranslucentPixel(image);
            EXPECT_FALSE(seen.has_value())
                << window.pageTitle().toStdString() << (scheme == ColorScheme::dark ? ", dark" : ", light") << ": at "
                << seen.value_or(QPoint()).x() << "," << seen.value_or(QPoint()).y();
        }
    }
}

TEST_F(MainWindowPictures, Banners) {
    CaldrixStore &store = *preview.store;
    store.setHasOnboarded(true);
    MonitorSnapshot failed = fixtureSnapshot();
    failed.error = "Could not read the process list.";
    store.setSnapshot(failed);
    store.setActionMessage(std::string("Stopped vite."));
    store.showPage(Page::apps);
    picture(store, "banners");
}

TEST_F(MainWindowPictures, AppsInCzech) {
    CaldrixStore &store = *preview.store;
    store.setHasOnboarded(true);
    // Lives to the end of the test and comes before the window is built, so the window is Czech
    // from the start rather than rebuilt by a language change.
    CzechDesktop czech;
    store.showPage(Page::apps);
    picture(store, "apps-cs", false);
}

// The counts of the other lists ("2 servery", "5 serverů") in their Czech forms.
TEST_F(MainWindowPictures, OtherListsInCzech) {
    CaldrixStore &store = *preview.store;
    store.setHasOnboarded(true);
    CzechDesktop czech;
    for (auto [page, name] : std::vector<std::pair<Page, std::string>>{
             {Page::sources, "sources-cs"}, {Page::projects, "projects-cs"}, {Page::servers, "servers-cs"}}) {
        SCOPED_TRACE(name);
        store.showPage(page);
        picture(store, name, false);
    }
}

} // namespace
} // namespace caldrix::window
