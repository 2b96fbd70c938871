// The projects scope of the storage page on the offscreen platform: a live
// DiskStorageStore over a fixture home with a scripted scan, a fake snapshot,
// and pictures of the preview store's sample.

#include "app/storage/views/ProjectStorageView.h"

#include "app/components/Buttons.h"
#include "app/components/EmptyState.h"
#include "app/components/Hairline.h"
#include "app/components/LazyRowList.h"
#include "app/components/mascot/FlameMascot.h"
#include "app/components/mascot/FlameVisibility.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/SymbolMark.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/views/DiskTreemap.h"
#include "app/storage/views/ProjectStorageItems.h"
#include "app/storage/views/ProjectStoragePanels.h"
#include "app/storage/views/ProjectStorageRows.h"
#include "app/storage/views/StorageBar.h"
#include "app/storage/views/StorageMap.h"
#include "app/storage/views/StorageMapKey.h"
#include "app/storage/views/StorageView.h"
#include "app/text/AppLocalization.h"
#include "AppFixtures.h"
#include "core/base/LocaleNumbers.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "Pictures.h"
#include "platform/Appearance.h"
#include "StorageMapFixtures.h"
#include "StorageWorld.h"
#include "VisibleCards.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <QAbstractButton>
#include <QPointer>
#include <thread>

namespace caldrix::projectstoragetests {
namespace {

using namespace mapfixtures;

// A scan the test lets go: it publishes the partial scan it holds, then waits
// until released or cancelled.
struct ScriptedScan {
    // Held by run except while it waits, and by release and callCount. A test that reads calls or
    // related while a scan may be running takes it too.
    std::mutex lock;
    std::condition_variable changed;
    // Set once and not cleared again. After release each later run returns without waiting, so a
    // test can let several scans through with one call.
    bool released = false;
    std::optional<StorageScan> partial;
    StorageScan result;
    // Gains one entry per run, in the order of the runs. The entry at the same index in related
    // belongs to the same run.
    std::vector<std::vector<StorageLocation>> calls;
    std::vector<bool> related;

    // Stands in for the real scanner. It notes its arguments before it waits, so a test can see
    // through callCount that a scan has begun while that scan is still held open.
    StorageScan run(const std::shared_ptr<StorageCancellation> &token, const std::vector<StorageLocation> &locations,
                    bool withRelated, const StorageScanner::Update &update) {
        std::unique_lock held(lock);
        calls.push_back(locations);
        related.push_back(withRelated);
        if (partial)
            update(*partial);
        // Waiting gives up the lock, which lets release and callCount in. The timeout of 5 ms is
        // needed because cancelling the token does not notify this condition variable; without it
        // a cancelled scan would sleep on until released.
        while (!released && !token->cancelled())
            changed.wait_for(held, std::chrono::milliseconds(5));
        // Returned after a cancellation as well as after a release. It is copied while the lock is
        // still held.
        return result;
    }
    // Setting the flag under the lock keeps the wake-up from falling between the check in run and
    // its wait. Calling it again does no harm, and the fixture's destructor does so after tests
    // that have already released.
    void release() {
        std::lock_guard held(lock);
        released = true;
        changed.notify_all();
    }
    // Takes the lock because run may be adding an entry on another thread while the test polls
    // this from waitUntil.
    std::size_t callCount() {
        std::lock_guard held(lock);
        return calls.size();
    }
};

// Builds a finished scan unless partial is set. The flag covers the scan as a whole and is
// separate from the partial flag of each project.
StorageScan scanOf(std::vector<StorageProject> projects, bool partial = false) {
    StorageScan scan;
    scan.projects = std::move(projects);
    scan.partial = partial;
    // A fixed date keeps the results independent of the time at which the test runs.
    scan.date = Date::fromUnix(1767623400);
    return scan;
}

// The executable lies outside the test projects, so just the working folder can mark a project as
// in use. The project stays empty unless a test gives one.
ProcessSample workingIn(const std::string &cwd, std::optional<Project> project = std::nullopt) {
    ProcessSample process;
    process.executable = "/usr/bin/node";
    process.cwd = cwd;
    process.project = std::move(project);
    return process;
}

// A name as the views draw it: isolated from the text around it.
QString named(const std::string &name) {
    // Expected names go through the same wrapping as drawn ones. Comparing with the bare name
    // would fail on the isolating marks.
    return QString::fromStdString(outsideText(name));
}

// Sets the processes and leaves the other fields of the snapshot at their defaults.
MonitorSnapshot snapshotOf(std::vector<ProcessSample> processes) {
    MonitorSnapshot::Fields fields;
    fields.processes = std::move(processes);
    return MonitorSnapshot(std::move(fields));
}

// Builds a live store whose outside services are replaced by recorders, with a scan that the test
// controls. The view is not made here: tests first stage the state they need and then call show,
// because showing without a scan starts one.
class ProjectStorageViewTest : public ::testing::Test {
protected:
    ProjectStorageViewTest() {
        DiskStorageStore::Services services;
        services.home = world.home();
        // Copies the shared pointer into the callback, so a scan still in progress owns the script
        // it waits on and does not depend on the life of the fixture.
        services.scan = [script = script](std::shared_ptr<StorageCancellation> token,
                                          const std::vector<StorageLocation> &locations, bool related,
                                          const StorageScanner::Progress &, const StorageScanner::Update &update) {
            return script->run(token, locations, related, update);
        };
        // Takes the place of the folder dialog. It notes whether the locations popover was still
        // open at that moment; view is checked first because the store can exist without one. The
        // empty result means that no folder was chosen.
        services.chooseFolder = [this](const QString &, const QString &) {
            ++chooserOpened;
            chooserSawPopover = view && view->showLocations();
            return std::optional<std::string>();
        };
        // Records the paths instead of opening a file manager. Returning true reports the
        // hand-over as done.
        services.reveal = [this](const std::vector<std::string> &paths, HandOffFailed) {
            revealed.push_back(paths);
            return true;
        };
        // Kept apart from reveal, so a test can tell opening the trash from selecting an item in a
        // folder.
        services.showTrash = [this](const std::string &filesFolder, HandOffFailed) {
            trashesShown.push_back(filesFolder);
            return true;
        };
        // Made last, because the services move into it. The nullopt in place of a snapshot gives a
        // live store, unlike the preview harnesses below.
        harness = std::make_unique<fixtures::StoreHarness>(std::nullopt, std::move(services));
    }
    ~ProjectStorageViewTest() override {
        // The order matters here. A scan still waiting has to be let go before the store is taken
        // down, and the view goes before the harness because it refers to the store inside it.
        script->release();
        view.reset();
        harness.reset();
    }

    DiskStorageStore &disk() { return harness->store->diskStorage(); }

    // Replaces an earlier view with a new one, so references taken from the old view are no longer
    // valid after a second call. The store and its state carry over.
    ProjectStorageView &show(double width = 800) {
        view = std::make_unique<ProjectStorageView>(*harness->store, harness->store->diskStorage(), width,
                                                    [this] { ++navigations; });
        // The widget takes whole pixels while the view keeps the exact width it was given, so
        // 661.9 gives a widget of 661. The legend test relies on that difference.
        view->resize(int(width), 900);
        settle(*view);
        return *view;
    }
    // The scan, published as finished, with no scan running.
    void publish(StorageScan scan) {
        // Writes the scan into the store directly and leaves the scanning flag alone. Used while
        // the script is held, the same helper therefore serves for a partial result.
        disk().stage([&](auto &fields) { fields.scan = std::move(scan); });
        // Lets queued updates reach the view before the test reads its texts.
        QCoreApplication::processEvents();
    }
    void waitUntilIdle() {
        // A fatal assertion in a helper ends just the helper, so after a timeout the calling test
        // still goes on to its own checks.
        ASSERT_TRUE(waitUntil([&] { return !disk().scanning.get(); }));
    }

    StorageWorld world;
    std::shared_ptr<ScriptedScan> script = std::make_shared<ScriptedScan>();
    int chooserOpened = 0;
    // Starts as true so that a later false proves two things: the chooser was opened, and the
    // popover was closed by then.
    bool chooserSawPopover = true;
    std::vector<std::vector<std::string>> revealed;
    std::vector<std::string> trashesShown;
    std::unique_ptr<fixtures::StoreHarness> harness;
    int navigations = 0;
    std::unique_ptr<ProjectStorageView> view;
};

// --- Showing and scanning ----------------------------------------------------------

TEST_F(ProjectStorageViewTest, TheFirstShowingScansOnceWithTheLiveProjects) {
    const Project running(world.path("observed/b"), std::nullopt, "b", "main");
    // Two processes run in the same project and a third has none. The scan must get that project
    // once and nothing for /tmp.
    harness->store->setSnapshot(
        snapshotOf({workingIn(running.root, running), workingIn(running.root, running), workingIn("/tmp")}));
    script->result = scanOf({project(world.path("observed/b"), gigabyte)});
    show();
    // The scan starts away from the test's own flow, so its first call has to be awaited and not
    // just checked.
    ASSERT_TRUE(waitUntil([&] { return script->callCount() == 1; }));
    {
        // The script has not been released, so the scan is still inside run and the recorded calls
        // may be read only under its lock.
        std::lock_guard held(script->lock);
        // The running project comes after the default locations and carries the label "Observed
        // project".
        EXPECT_EQ(script->calls[0].back(), (StorageLocation{running.root, "Observed project"}));
        EXPECT_EQ(script->calls[0].size(), 4u) << "three defaults and the one running project";
        EXPECT_TRUE(script->related[0]) << "no focus";
    }
    EXPECT_FALSE(disk().focusedFolder.get());
    script->release();
    waitUntilIdle();

    // Hides the page and brings it up again. The scan has a result by now, so this second showing
    // must leave the call count at 1.
    view->hide();
    settle(*view);
    QCoreApplication::processEvents();
    EXPECT_EQ(script->callCount(), 1u) << "a scan is there: showing again starts nothing";
}

TEST_F(ProjectStorageViewTest, APreviewStoreStartsNothing) {
    // Handing the harness a snapshot gives a preview store, which holds sample data and does not
    // scan.
    fixtures::StoreHarness preview(MonitorSnapshot(MonitorSnapshot::Fields{}));
    ProjectStorageView page(*preview.store, preview.store->diskStorage(), 800, {});
    // Takes the sample scan away, since its absence is what makes a live page scan when first
    // shown. The flag staying false is then due to the store being a preview.
    preview.store->diskStorage().stage([&](auto &fields) { fields.scan = std::nullopt; });
    settle(page);
    EXPECT_FALSE(preview.store->diskStorage().scanning.get());
}

TEST_F(ProjectStorageViewTest, TheHeaderFollowsAScanFromIntroductionToResult) {
    disk().stage([&](auto &fields) { fields.scan = std::nullopt; });
    // Built without show, so the first showing cannot start a scan and the introduction can be
    // examined. isVisibleTo tells whether a child would be seen if the view were, which makes it
    // usable on a view that is not on screen.
    view = std::make_unique<ProjectStorageView>(*harness->store, harness->store->diskStorage(), 800, [] {});
    // Not shown yet: nothing has started a scan.
    EXPECT_TRUE(view->introduction()->isVisibleTo(view.get()));
    EXPECT_EQ(view->scanProjectsButton()->text(), "Scan projects");
    EXPECT_FALSE(view->results()->isVisibleTo(view.get()));
    EXPECT_EQ(view->scanButton()->text(), "Rescan");

    // This copy keeps partial at false, while the script's result below gets true. "Measured so
    // far" is thus due to the running scan at first, and to the result's own flag once the scan
    // has ended.
    StorageScan partial = scanOf({project("/p/web", gigabyte), project("/p/api", 2 * gigabyte)});
    script->result = partial;
    script->result.partial = true;
    view->scanProjectsButton()->click();
    // Read straight after the click without waiting, so the store must set the flag before the
    // scan itself gets anywhere.
    ASSERT_TRUE(disk().scanning.get());
    QCoreApplication::processEvents();
    // With a scan running and no result yet, neither the introduction nor the results show; the
    // progress line and the stop button are what remains.
    EXPECT_FALSE(view->introduction()->isVisibleTo(view.get())) << "scanning before the first result";
    EXPECT_FALSE(view->results()->isVisibleTo(view.get()));
    EXPECT_EQ(view->scanButton()->text(), "Stop scan");
    EXPECT_TRUE(view->progressLine()->isVisibleTo(view.get()));

    publish(partial); // a partial result while the scan runs
    EXPECT_TRUE(view->results()->isVisibleTo(view.get()));
    EXPECT_EQ(view->statusText(), "Scanning \u00B7 No automatic cleanup");
    EXPECT_EQ(view->captionText(), "Measured so far");
    std::vector<std::string> ids;
    for (const StorageFamily &family : view->items())
        ids.push_back(family.id);
    // The scan was given web before api. While it runs the families are in id order, so /p/api
    // comes first.
    EXPECT_EQ(ids, (std::vector<std::string>{"/p/api", "/p/web"}));

    script->release();
    waitUntilIdle();
    EXPECT_EQ(view->captionText(), "Measured so far");
    // The scan has ended but its result is partial, so the total is a lower bound and keeps its
    // sign.
    EXPECT_TRUE(view->totalText().startsWith(QStringLiteral("\u2265 ")));
    EXPECT_TRUE(view->partialLabel()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->progressLine()->isVisibleTo(view.get()));

    // Replaces the partial scan with a complete one. The caption, the sign on the total and the
    // partial label must all follow the new scan and not linger.
    publish(scanOf({project("/p/web", gigabyte)}));
    EXPECT_EQ(view->captionText(), "On disk");
    EXPECT_FALSE(view->totalText().startsWith(QStringLiteral("\u2265")));
    EXPECT_FALSE(view->partialLabel()->isVisibleTo(view.get()));
}

TEST_F(ProjectStorageViewTest, AFocusedScanOffersScanAll) {
    // Published before show, so showing the page finds a scan and does not start one that would
    // mix with the focused scan below.
    publish(scanOf({project("/p/web", gigabyte)}));
    show();
    script->result = scanOf({project(world.path("code/web"), gigabyte)});
    // Released ahead of time: both scans in this test return at once, and waitUntilIdle is all the
    // waiting they need.
    script->release();
    // The second argument limits the scan to one folder. The page then says so and offers to scan
    // everything.
    disk().refresh({}, StorageLocation{world.path("code/web"), "Added folder"});
    waitUntilIdle();
    EXPECT_EQ(view->focusText(), "Showing " + named("web") + " only \u00B7 Scan all to see other projects");
    EXPECT_EQ(view->scanButton()->text(), "Scan all");

    view->scanButton()->click();
    waitUntilIdle();
    {
        std::lock_guard held(script->lock);
        // The last recorded call is the one started by the button. It must be unfocused, which is
        // also what clears focusedFolder below.
        EXPECT_TRUE(script->related.back()) << "every location";
    }
    EXPECT_FALSE(disk().focusedFolder.get());
    EXPECT_EQ(view->scanButton()->text(), "Rescan");
    EXPECT_EQ(view->focusText(), "");

    // From here on the flags are staged directly, with no real cleanup or scan behind them.
    disk().stage([&](auto &fields) { fields.cleaning = true; });
    EXPECT_FALSE(view->scanButton()->isEnabled()) << "Rescan waits for the cleanup";
    disk().stage([&](auto &fields) {
        fields.cleaning = false;
        fields.scanning = true;
    });
    EXPECT_EQ(view->scanButton()->text(), "Stop scan");
    // Both flags are on now. The button acts as Stop scan, which must stay usable, whereas the
    // same cleaning flag disabled it as Rescan above.
    disk().stage([&](auto &fields) { fields.cleaning = true; });
    EXPECT_TRUE(view->scanButton()->isEnabled()) << "Stop scan never waits";
    // Puts both flags back, so the store is idle again when the fixture is taken down.
    disk().stage([&](auto &fields) {
        fields.cleaning = false;
        fields.scanning = false;
    });
}

TEST_F(ProjectStorageViewTest, StopScanCancelsEachTokenPresent) {
    // An empty scan is enough to keep the page from scanning when shown, so the one started below
    // is the only one with a token.
    publish(scanOf({}));
    show();
    script->result = scanOf({});
    // The script is not released in this test. Each scan ends because the cancelled token is
    // noticed by the polling loop in run.
    view->scanProjects();
    // Keeps a shared pointer of its own, so the token can still be asked after the store has
    // finished with it.
    std::shared_ptr<StorageCancellation> project = disk().cancellation();
    ASSERT_TRUE(project);
    view->stopScan();
    EXPECT_TRUE(project->cancelled()) << "without a whole-disk token";
    waitUntilIdle();

    auto whole = std::make_shared<StorageCancellation>();
    // No disk scan runs here. The token is put in place by hand, which is enough to see whether
    // stopScan reaches it.
    disk().wholeDisk.token = whole;
    view->stopScan();
    EXPECT_TRUE(whole->cancelled()) << "without a project token";

    auto both = std::make_shared<StorageCancellation>();
    // A fresh token is needed because the earlier one is already cancelled and would pass the
    // check without any call.
    disk().wholeDisk.token = both;
    view->scanProjects();
    project = disk().cancellation();
    ASSERT_TRUE(project);
    view->stopScan();
    EXPECT_TRUE(project->cancelled());
    EXPECT_TRUE(both->cancelled());
    waitUntilIdle();
    // Removes the token placed by hand, so the store does not keep one without a scan behind it.
    disk().wholeDisk.token = nullptr;
}

// --- Rows --------------------------------------------------------------------------

class ProjectStorageViewRows : public ProjectStorageViewTest {
protected:
    // Finds the row for a family id after pending changes have been laid out. Tests call it again
    // after changing the store and do not keep an old reference, since an update may put another
    // widget in its place.
    ProjectFamilyRow &rowOf(const std::string &id) {
        settle(*view);
        ProjectFamilyRow *row = view->familyRow(id);
        EXPECT_NE(row, nullptr) << id;
        return *row;
    }
};

// Families in the list: a divider before each but the first, the header's
// contents at the members' leading edge, and the header's hint to expand
// only while there is something to expand.
class StorageFamilies : public ProjectStorageViewRows {
protected:
    // A family of count members under container, each of bytes.
    static std::vector<StorageProject> members(const std::string &container, int count, std::uint64_t bytes) {
        // The common container is what joins the projects into one family. For "/c" and a count of
        // 2 the paths are /c/w0 and /c/w1, on branches b0 and b1.
        std::vector<StorageProject> made;
        for (int at = 0; at < count; ++at) {
            made.push_back(project(container + "/w" + std::to_string(at), bytes, "b" + std::to_string(at)));
            made.back().container = container;
        }
        return made;
    }
    // Hairline has no meta-object of its own: findChildren would take any
    // widget for one.
    static bool divided(const ProjectFamilyRow &row) {
        // Looks at direct children alone, so a hairline deeper inside a member's row is not taken
        // for the family's divider. A divider that exists but is hidden does not count either.
        for (QWidget *child : row.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (dynamic_cast<Hairline *>(child) != nullptr && child->isVisibleTo(&row))
                return true;
        return false;
    }
    // Walks all descendants as plain widgets and tests each by dynamic_cast, which works for
    // classes without a meta-object of their own. Without a name each descendant is tried; the
    // result is nullptr when none fits.
    template <class Kind> static Kind *firstOf(const QWidget &root, const QString &name = {}) {
        for (QWidget *child : root.findChildren<QWidget *>(name))
            if (auto *found = dynamic_cast<Kind *>(child))
                return found;
        return nullptr;
    }
};

TEST_F(StorageFamilies, ADividerBeforeEveryFamilyButTheFirst) {
    // The sizes put the families in a clear order: 2 x 3 = 6 GB for /c, 3 x 1 = 3 GB for /d and
    // half a gigabyte for the lone project.
    std::vector<StorageProject> all = members("/c", 2, 3 * gigabyte);
    for (StorageProject &member : members("/d", 3, gigabyte))
        all.push_back(member);
    all.push_back(project("/p/lone", gigabyte / 2));
    publish(scanOf(all));
    show().setLayoutName("List");
    ASSERT_EQ(view->items().size(), 3u);
    for (std::size_t at = 0; at < view->items().size(); ++at) {
        SCOPED_TRACE(view->items()[at].id);
        // At index 0 the expected value is false and at 1 and 2 it is true, so the lone project
        // gets a divider just as the families with members do.
        EXPECT_EQ(divided(rowOf(view->items()[at].id)), at > 0);
    }
    // A filter that drops the first family: the new first row has none.
    view->setQuery("/d/");
    settle(*view);
    ASSERT_EQ(view->items().size(), 1u);
    // /d had a divider as the second family and must lose it as the first, so the divider depends
    // on the current list and not on the row's first position.
    EXPECT_FALSE(divided(rowOf(view->items()[0].id)));
}

TEST_F(StorageFamilies, TheHeaderLinesUpWithItsMembersAndStopsAskingToExpandOnceOpen) {
    publish(scanOf(members("/c", 2, gigabyte)));
    show().setLayoutName("List");
    ASSERT_EQ(view->items().size(), 1u);
    // Kept across opening and closing, because setExpanded changes this row in place and nothing
    // is published in between.
    ProjectFamilyRow &row = rowOf(view->items()[0].id);
    ASSERT_NE(row.disclosure(), nullptr);
    EXPECT_EQ(row.statusText(), "Combined size \u00B7 Expand to see each folder");
    row.setExpanded(true);
    settle(*view);
    EXPECT_EQ(row.statusText(), "Combined size");
    row.setExpanded(false);
    // Closing brings the hint back at once, with no settling in between.
    EXPECT_EQ(row.statusText(), "Combined size \u00B7 Expand to see each folder");
}

// The family header stands 6 points in from the row's leading edge; its
// chevron ends the header's first line, so the family's bar ends where its
// members' bars end.
class FamilyEdges : public StorageFamilies {};

TEST_F(FamilyEdges, HeaderIndentedAndBarsEndTogether) {
    publish(scanOf(members("/c", 2, gigabyte)));
    show().setLayoutName("List");
    ProjectFamilyRow &row = rowOf(view->items()[0].id);
    ASSERT_NE(row.disclosure(), nullptr);
    // The members have to be open and laid out, or there would be no member bar to measure the
    // header against.
    row.setExpanded(true);
    settle(*view);
    QWidget &header = *row.disclosure()->header();
    auto *headerBar = firstOf<StorageBar>(header);
    auto *folder = firstOf<SymbolMark>(header);
    ASSERT_NE(headerBar, nullptr);
    ASSERT_NE(folder, nullptr);
    // Makes sure the first symbol found is the folder and not the chevron; the indent measured
    // below would otherwise mean something else.
    ASSERT_EQ(folder->symbol(), "folder.fill");
    ASSERT_FALSE(row.projectRows().empty());
    auto *memberBar = firstOf<StorageBar>(*row.projectRows()[0], "project-bar");
    ASSERT_NE(memberBar, nullptr);
    // Both bars are mapped into the coordinates of the same row. Their own positions are relative
    // to different parents and could not be compared.
    const QRectF family = storagecards::placedIn(row, *headerBar);
    const QRectF member = storagecards::placedIn(row, *memberBar);
    EXPECT_NEAR(storagecards::placedIn(row, *folder).left(), member.left() + 6, 1) << "the header's indent";
    // The indent holds for the bar as well as the folder symbol. Its right end, checked next, is
    // not moved, so the header's bar is shorter than a member's by the 6 points.
    EXPECT_NEAR(family.left(), member.left() + 6, 1);
    EXPECT_NEAR(family.right(), member.right(), 1) << "the chevron takes no room beside the bar";
    SymbolMark *chevron = nullptr;
    // Searches by the start of the symbol's name, so the test does not depend on which way the
    // chevron points.
    for (QWidget *child : header.findChildren<QWidget *>())
        if (auto *mark = dynamic_cast<SymbolMark *>(child); mark != nullptr && mark->symbol().starts_with("chevron"))
            chevron = mark;
    ASSERT_NE(chevron, nullptr);
    const QRectF chevronAt = storagecards::placedIn(row, *chevron);
    // With y growing downwards, a bottom smaller than the bar's top puts the chevron wholly above
    // the bar. That is how it can share the bar's right edge.
    EXPECT_LT(chevronAt.bottom(), family.top()) << "on the header's first line";
    EXPECT_NEAR(chevronAt.right(), family.right(), 1);
}

// A size that grows past a digit keeps its trailing edge, and digits of one
// count keep one width.
class FiguresKeepTheirWidth : public ProjectStorageViewRows {
protected:
    // The size figure of the only family's row, laid out after a scan of
    // members of bytes each.
    QRectF figureAfter(int count, std::uint64_t bytes) {
        std::vector<StorageProject> made;
        for (int at = 0; at < count; ++at) {
            // Splits the total evenly, so a lone row and a family header show the same sum: 9.9 GB
            // over two members is 4.95 GB each.
            made.push_back(project("/c/w" + std::to_string(at), bytes / std::uint64_t(count), "b"));
            made.back().container = "/c";
        }
        publish(scanOf(made));
        settle(*view);
        ProjectFamilyRow &row = rowOf(view->items().at(0).id);
        // With one project there is no disclosure and the figure lies in the row itself. With two,
        // the search is kept to the header so that a member's figure is not found instead.
        QWidget *holder = row.disclosure() != nullptr ? static_cast<QWidget *>(row.disclosure()->header()) : &row;
        auto *figure = holder->findChild<MetricFigure *>("size-figure");
        EXPECT_NE(figure, nullptr);
        // Measured against the whole view, because each publish may rebuild the row and shift the
        // coordinates inside it. A missing figure gives an empty rectangle after the failed
        // expectation, not a crash.
        return figure == nullptr ? QRectF() : storagecards::placedIn(*view, *figure);
    }
};

TEST_F(FiguresKeepTheirWidth, StorageRowsAndFamilyHeaders) {
    show().setLayoutName("List");
    // One project makes a plain row and two make a family with a header, so the same checks cover
    // both ways of drawing the figure.
    for (int count : {1, 2}) {
        SCOPED_TRACE(count == 1 ? "a project row" : "a family header");
        // From 9.9 to 10.1 GB the figure gains a digit. Its right edge may not move, so the growth
        // has to go to the left.
        QRectF small = figureAfter(count, 9'900'000'000);
        QRectF grown = figureAfter(count, 10'100'000'000);
        EXPECT_NEAR(small.right(), grown.right(), 1);
        // Ones take their own narrower cell; every other digit one width.
        QRectF twos = figureAfter(count, 22'200'000'000);
        // 22.2 and 88.8 GB have the same number of digits, with shapes that differ in a
        // proportional font. Equal widths show that the digits have cells of one size.
        QRectF eights = figureAfter(count, 88'800'000'000);
        EXPECT_NEAR(twos.width(), eights.width(), 0.5) << "twos as wide as eights";
        EXPECT_NEAR(twos.right(), eights.right(), 1);
    }
}

// The page's cards stand 12 apart where they show, and so does the status
// line under the results, whatever room their shadows take.
class CardsInLineOnProjectsPage : public ProjectStorageViewTest {};

TEST_F(CardsInLineOnProjectsPage, GapsAreTheSpacing) {
    publish(scanOf({project("/p/web", gigabyte)}));
    // Each layout gets a new view from show. The spacing is a rule of the page and has to hold
    // whether the results card has rows or the map in it.
    for (const char *layout : {"List", "Map"}) {
        SCOPED_TRACE(layout);
        show().setLayoutName(layout);
        settle(*view);
        std::vector<QRectF> cards = storagecards::visibleCards(*view);
        // A further visible card would make the two indexes below refer to the wrong ones, so the
        // count is checked as a fatal assertion.
        ASSERT_EQ(cards.size(), 2u) << "the header and the results";
        EXPECT_NEAR(cards[1].top() - cards[0].bottom(), 12, 1);
        // The status line is not a card, so it is placed separately, in the coordinates of the
        // same view.
        EXPECT_NEAR(storagecards::placedIn(*view, *view->statusLine()).top() - cards[1].bottom(), 12, 1);
        EXPECT_NEAR(cards[0].left(), cards[1].left(), 1);
        EXPECT_NEAR(cards[0].right(), cards[1].right(), 1);
        EXPECT_GE(cards[0].top(), 0) << "the header card's shadow has room above it";
    }
}

TEST_F(ProjectStorageViewRows, ALoneProjectIsItsOwnRow) {
    publish(scanOf({project("/p/web", gigabyte, "main", "Conductor")}));
    show().setLayoutName("List");
    ProjectFamilyRow &row = rowOf("/p/web");
    // A family of one has nothing to open, so it gets no disclosure and its single project row is
    // there without any expanding.
    EXPECT_EQ(row.disclosure(), nullptr);
    ASSERT_EQ(row.projectRows().size(), 1u);
    ProjectRow *lone = row.projectRows()[0];
    EXPECT_EQ(lone->title(), named("web"));
    // The subtitle joins the source and the branch. The branch comes from outside the app and is
    // isolated like the name, while the source label is not.
    EXPECT_EQ(lone->subtitle(), "Conductor \u00B7 " + named("main"));
    EXPECT_TRUE(lone->body()->isEnabled());
    // The project can be opened but offers nothing to clean up, and the tooltip has to explain why
    // the button is off.
    EXPECT_FALSE(lone->reviewButton()->isEnabled()) << "no candidates";
    EXPECT_EQ(lone->reviewButton()->toolTip(), "No fully measured, Git-ignored dependency or cache folders found");
}

TEST_F(ProjectStorageViewRows, AFamilyHeaderSumsItsMembersUp) {
    std::vector<StorageProject> members;
    for (const char *name : {"a", "b", "c", "d", "e"}) {
        // Just the member called a is a worktree, which makes the sources line say 1 although all
        // five come from Codex.
        members.push_back(project(std::string("/c/") + name, gigabyte, name, "Codex", name == std::string("a")));
        members.back().container = "/c";
    }
    // c, d and e are still waiting to be measured, which gives the 2/5 in the header.
    for (std::size_t at = 2; at < 5; ++at) {
        members[at].measured = false;
        members[at].partial = true;
    }
    publish(scanOf(members, true));
    show().setLayoutName("List");
    ASSERT_EQ(view->items().size(), 1u);
    ProjectFamilyRow &row = rowOf(view->items()[0].id);
    ASSERT_NE(row.disclosure(), nullptr);
    EXPECT_TRUE(row.sizeText().startsWith(QStringLiteral("\u2265 ")));
    EXPECT_EQ(row.statusText(), "2/5 folders measured");
    EXPECT_EQ(row.sourcesText(), "Codex \u00B7 1 worktree");
    EXPECT_EQ(row.reviewText(), "") << "nothing to review";

    // The member rows are read after opening the family; the header texts above were checked while
    // it was closed.
    row.setExpanded(true);
    std::vector<ProjectRow *> rows = row.projectRows();
    ASSERT_EQ(rows.size(), 5u);
    // All five members hold one gigabyte, so the tie goes to the path order and e comes last. It
    // is one of the three unmeasured members, and its row shows no size, no bar and no way in.
    ProjectRow *waiting = rows.back();
    EXPECT_EQ(waiting->sizeText(), "Waiting\u2026");
    EXPECT_FALSE(waiting->showsBar());
    EXPECT_FALSE(waiting->body()->isEnabled());

    // More measured: the group stays open while its totals grow.
    for (StorageProject &member : members) {
        member.measured = true;
        member.partial = false;
        member.entryCount = 3;
    }
    // The candidate of 500 bytes is what gives the header its review text, which was empty before.
    members[0].candidates = {StorageCandidate{"/c/a/node_modules", "/c/a", StorageBucket::dependencies, 500, {}}};
    publish(scanOf(members));
    // Fetched again after the publish. That the new result still reports the family as open shows
    // that its state outlives the update.
    ProjectFamilyRow &grown = rowOf(view->items()[0].id);
    EXPECT_TRUE(grown.expanded());
    EXPECT_EQ(grown.statusText(), "Combined size") << "open, there is nothing left to expand";
    EXPECT_EQ(grown.reviewText(), "500\u00A0bytes to review");
    for (ProjectRow *member : grown.projectRows())
        EXPECT_TRUE(member->body()->isEnabled());
}

TEST_F(ProjectStorageViewRows, MembersLargestFirstWithSharedFilesAndActivity) {
    // Its path equals its container, which makes it the shared files of the family. At 3 GB it is
    // the largest and comes first.
    StorageProject shared = project("/c", 3 * gigabyte, "main");
    shared.container = "/c";
    StorageProject big = project("/c/z", 2 * gigabyte, "feature");
    big.container = "/c";
    // The same size as z, so the path decides and a goes second. The scan below is given in
    // another order, so the result cannot come from the input.
    StorageProject tie = project("/c/a", 2 * gigabyte, "fix");
    tie.container = "/c";
    // Counted back from the real clock, because the page itself compares with the present. Two
    // whole days give "2 days ago" at any time of day.
    tie.lastModified = Date::now() - 2 * 86400;
    big.lastModified = Date::now() - 2 * 86400;
    big.candidates = {StorageCandidate{"/c/z/node_modules", "/c/z", StorageBucket::dependencies, gigabyte, {}}};
    // The process works in a folder below /c/z, so z counts as in use and a does not, though both
    // were changed at the same time.
    harness->store->setSnapshot(snapshotOf({workingIn("/c/z/src")}));
    publish(scanOf({tie, shared, big}));
    show().setLayoutName("List");
    ProjectFamilyRow &row = rowOf(view->items()[0].id);
    row.setExpanded(true);
    std::vector<ProjectRow *> rows = row.projectRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->title(), "Shared files");
    EXPECT_EQ(rows[1]->title(), named("fix")) << "ties by path";
    // With the branch as its title, the row names its folder in the subtitle.
    EXPECT_EQ(rows[1]->subtitle(), named("a"));
    EXPECT_EQ(rows[2]->title(), named("feature"));
    EXPECT_EQ(rows[2]->activityText(), "In use") << "only In use, though it changed";
    EXPECT_EQ(rows[1]->activityText(), "Files changed 2 days ago");

    ProjectRow *reviewable = rows[2];
    EXPECT_TRUE(reviewable->reviewButton()->isEnabled());
    const QString help = reviewable->reviewButton()->toolTip();
    EXPECT_EQ(help, "Review dependency and cache folders before moving them to Trash");
    disk().stage([&](auto &fields) { fields.scanning = true; });
    // The rows are looked up again after each change of state and the count is checked before
    // indexing.
    ProjectFamilyRow &busy = rowOf(view->items()[0].id);
    ASSERT_EQ(busy.projectRows().size(), 3u);
    EXPECT_FALSE(busy.projectRows()[2]->reviewButton()->isEnabled());
    // A scan turns the button off but leaves the explanation as it was, since there is still
    // something to review.
    EXPECT_EQ(busy.projectRows()[2]->reviewButton()->toolTip(), help);
    disk().stage([&](auto &fields) { fields.scanning = false; });

    // Review and selection are separate: the button sets review to z, and a click on the body of
    // the other row sets selected to a.
    rowOf(view->items()[0].id).projectRows()[2]->reviewButton()->click();
    ASSERT_TRUE(disk().review.get());
    EXPECT_EQ(disk().review.get()->path, "/c/z");
    rowOf(view->items()[0].id).projectRows()[1]->body()->click();
    ASSERT_TRUE(disk().selected.get());
    EXPECT_EQ(disk().selected.get()->path, "/c/a");
}

TEST_F(ProjectStorageViewRows, NamesShowLiterally) {
    StorageProject odd = project("/p/x", gigabyte);
    // Text that Qt could take for rich text. The title must keep the tags as plain characters and
    // not turn bold.
    odd.name = "<b>x</b>";
    publish(scanOf({odd}));
    show().setLayoutName("List");
    EXPECT_EQ(rowOf("/p/x").projectRows()[0]->title(), named("<b>x</b>"));
    // Checks the helper itself, so that the comparison above cannot pass by both sides losing the
    // tags in the same way.
    EXPECT_TRUE(named("<b>x</b>").contains("<b>x</b>")) << "isolated, never markup";
}

// --- Banner, popovers, layout -------------------------------------------------------

TEST_F(ProjectStorageViewTest, TheBannerShowsTheTrashOnce) {
    publish(scanOf({}));
    show();
    disk().stage([&](auto &fields) {
        // The two items lie in different trash folders. One click must open a single place, the
        // parent of the first item: /t/files for /t/files/one.
        fields.trashLocations = std::vector<std::string>{"/t/files/one", "/other/files/two"};
        fields.message = std::string("Moved 2 folders to Trash.");
    });
    EXPECT_EQ(view->bannerText(), "Moved 2 folders to Trash.");
    ASSERT_TRUE(view->showInTrashButton()->isVisibleTo(view.get()));
    view->showInTrashButton()->click();
    EXPECT_EQ(trashesShown, std::vector<std::string>{"/t/files"})
        << "the trash view, the first files folder its fallback";
    EXPECT_TRUE(revealed.empty()) << "no item is selected in the raw folder";

    view->dismissButton()->click();
    // Dismissing clears the message in the store, not just the banner on this page, while the
    // record of where things went stays.
    EXPECT_FALSE(disk().message.get());
    EXPECT_EQ(view->bannerText(), "");
    EXPECT_EQ(disk().trashLocations.get().size(), 2u) << "dismissing keeps the locations";

    disk().stage([&](auto &fields) {
        // Without any location there is nothing to show, so the message appears without the
        // button.
        fields.trashLocations = std::vector<std::string>{};
        fields.message = std::string("Nothing moved.");
    });
    EXPECT_FALSE(view->showInTrashButton()->isVisibleTo(view.get()));
}

TEST_F(ProjectStorageViewTest, TheLocationsPopoverListsDefaultsAndSavedFolders) {
    disk().stage([&](auto &fields) {
        // One folder lies outside the home folder and one inside, so the panel has to leave the
        // first whole and shorten the second to ~/work.
        fields.savedFolders = std::vector<std::string>{"/srv/code", world.home() + "/work"};
    });
    publish(scanOf({}));
    show();
    view->locationsButton()->click();
    ASSERT_TRUE(view->showLocations());
    // The panel is found by object name as a plain widget and then cast, so the name has to stay
    // on a widget of exactly this type.
    auto *panel =
        static_cast<ProjectStorageLocations *>(view->locationsPopover()->findChild<QWidget *>("project-locations"));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->defaultPaths().size(), 3u);
    EXPECT_EQ(panel->defaultPaths()[1], named("~/.codex/worktrees"));
    EXPECT_EQ(panel->savedPaths(), (std::vector<QString>{named("/srv/code"), named("~/work")}));

    disk().stage([&](auto &fields) { fields.scanning = true; });
    // Adding and removing are off during a scan, as the set of folders is what the scan works
    // from.
    EXPECT_FALSE(panel->addButton()->isEnabled());
    for (SymbolButton *remove : panel->removeButtons())
        EXPECT_FALSE(remove->isEnabled());
    disk().stage([&](auto &fields) { fields.scanning = false; });

    ASSERT_EQ(panel->removeButtons().size(), 2u);
    // Removes /srv/code. What is left in the store is the full path of the other folder; the ~ is
    // a matter of display.
    panel->removeButtons()[0]->click();
    EXPECT_EQ(disk().savedFolders.get(), (std::vector<std::string>{world.home() + "/work"}));

    // The recorder behind the chooser notes the popover's state when it is called, which makes the
    // order visible: close first, then ask for a folder.
    panel->addButton()->click();
    EXPECT_EQ(chooserOpened, 1);
    EXPECT_FALSE(chooserSawPopover) << "the popover closes first";
    EXPECT_FALSE(view->showLocations());
}

TEST_F(ProjectStorageViewTest, AboutTheseSizesListsFourBuckets) {
    // With no projects all totals are zero, yet they have to be written out and not left blank.
    publish(scanOf({}));
    show();
    EXPECT_EQ(view->totalText(), "0\u00A0bytes");
    view->infoButton()->click();
    ASSERT_TRUE(view->showSizeInfo());
    QList<QWidget *> sizes = view->sizePopover()->findChildren<QWidget *>("bucket-size");
    // There are as many lines as bucketTotals has entries, so a bucket with nothing in it still
    // has its line.
    ASSERT_EQ(sizes.size(), 4);
    for (QWidget *size : sizes)
        EXPECT_EQ(static_cast<PaletteLabel *>(size)->text(), "0\u00A0bytes");
    EXPECT_EQ(static_cast<MetricFigure *>(view->findChild<QWidget *>("review-figure"))->text(), "0\u00A0bytes");
    view->setShowSizeInfo(false);
    EXPECT_FALSE(view->showSizeInfo());
}

TEST_F(ProjectStorageViewTest, TheLegendStandsBesideTheMapFrom662) {
    StorageScan scan = scanOf({project("/p/a", 3 * gigabyte), project("/p/b", 2 * gigabyte)});
    scan.notes = {"1 folder couldn\u2019t be read"};
    publish(scan);
    // One width on the limit and one just under it. The limit is included, so 662 puts the legend
    // at the side and 661.9 puts it below the map.
    for (double width : {662.0, 661.9}) {
        SCOPED_TRACE(width);
        show(width);
        ASSERT_NE(view->map(), nullptr);
        settle(*view);
        const QWidget *chart = view->map()->chart();
        const QWidget *key = view->map()->key();
        // The legend counts as beside when its top is less than 40 pixels below the top of the
        // chart. Below the chart it would start much further down.
        const bool beside = key->mapTo(view.get(), QPoint()).y() < chart->mapTo(view.get(), QPoint()).y() + 40;
        EXPECT_EQ(beside, width >= 662);
        EXPECT_EQ(view->noteTexts(), (std::vector<QString>{"1 folder couldn\u2019t be read"}));
    }
    view->setLayoutName("List");
    // The list layout does away with the map instead of hiding it, so pointers to it or its parts
    // must not be kept across a change of layout.
    EXPECT_EQ(view->map(), nullptr);
    EXPECT_EQ(view->noteTexts().size(), 1u) << "under the list as well";
    view->setLayoutName("Map");
    EXPECT_NE(view->map(), nullptr) << "a new map, at its top";
}

TEST_F(ProjectStorageViewTest, TheListSaysWhyItIsEmpty) {
    publish(scanOf({project("/p/a", gigabyte)}));
    show().setLayoutName("List");
    // The scan does hold a project, so the search is the reason for the empty list and the title
    // must say so.
    view->setQuery("zzz");
    EXPECT_TRUE(view->emptyState()->isVisibleTo(view.get()));
    EXPECT_EQ(view->emptyState()->title(), "Nothing here.");
    view->setQuery("");
    EXPECT_FALSE(view->emptyState()->isVisibleTo(view.get()));
    // The counts describe the whole scan and not the filtered list. The project is one group and
    // no worktree.
    EXPECT_EQ(view->countsText(), "1 group \u00B7 0 worktrees");
}

// The map's empty texts follow the scan: once it ends without projects the
// map no longer says it is measuring.
TEST_F(ProjectStorageViewTest, TheMapSaysWhyItIsEmptyAfterTheScan) {
    // Without a scan, showing the page starts one, and it stays running because the script has not
    // been released.
    disk().stage([&](auto &fields) { fields.scan = std::nullopt; });
    show();
    ASSERT_TRUE(disk().scanning.get());
    // Replaces the missing scan with an empty one, which brings up the results and their map
    // before there is anything to draw.
    publish(scanOf({})); // the first result, while the scan runs
    ASSERT_NE(view->map(), nullptr);
    EXPECT_EQ(view->map()->emptyState()->title(), "Measuring the first folders\u2026");
    // The script's own result was left at its default and has no projects either. What changes the
    // title is the end of the scan, not new data.
    script->release();
    waitUntilIdle();
    EXPECT_EQ(view->map()->emptyState()->title(), "No measured space here.");
    // A search outranks the text for an empty scan on the map as it does in the list.
    view->setQuery("zzz");
    EXPECT_EQ(view->map()->emptyState()->title(), "Nothing here.");
}

// --- On the page and pictures --------------------------------------------------------

TEST_F(ProjectStorageViewTest, ThePageHostsTheScope) {
    publish(scanOf({}));
    StorageView page(*harness->store, harness->store->diskStorage(), harness->store->searchFocusRequest,
                     "AI & projects");
    page.resize(800, 600);
    settle(page);
    ASSERT_NE(page.projects(), nullptr);
    // The page works out the width left for its content and hands it on; the inner view has to lay
    // itself out by that figure and not by the window's 800.
    EXPECT_EQ(page.projects()->availableWidth(), page.scopeWidth());
}

// --- The summary through a scan -----------------------------------------------------

// The flames drawn in root, as the mascot's own class.
std::vector<FlameMascot *> flamesIn(const QWidget &root) {
    // Collects the flames by dynamic_cast over all descendant widgets, hidden ones included, so a
    // leftover second flame would show up in the count.
    std::vector<FlameMascot *> flames;
    for (QWidget *widget : root.findChildren<QWidget *>())
        if (auto *flame = dynamic_cast<FlameMascot *>(widget))
            flames.push_back(flame);
    return flames;
}

// A window that moves the mascot: seen, and motion allowed.
class SummaryKeepsItsMascot : public ProjectStorageViewTest {
protected:
    SummaryKeepsItsMascot() {
        // Turns motion on whatever the desktop's setting is, since the test waits for the mascot
        // to react.
        Appearance::shared().overrideReduceMotion(false);
        // Replaces the reading of the real window's state, which the offscreen platform could not
        // be relied on to report as seen.
        FlameVisibility::setStateReader([](const QWidget &) {
            return FlameVisibility::WindowState{true, false, true};
        });
    }
    ~SummaryKeepsItsMascot() override {
        // Both overrides are shared by the whole process, so they have to be withdrawn or later
        // tests would run with them.
        FlameVisibility::setStateReader({});
        Appearance::shared().overrideReduceMotion(std::nullopt);
    }
};

// Every update of a running scan changes the summary's figures in place: the
// flame that came on screen with the first result is the one there at the
// end, it reacted to its appearance once, and the open size popover keeps
// its anchor.
TEST_F(SummaryKeepsItsMascot, ThroughEveryUpdateOfAScan) {
    disk().stage([&](auto &fields) {
        fields.scan = std::nullopt;
        // The flag is staged by hand, and so is its end below. Each publish then acts as one
        // update of a scan whose pace the test sets.
        fields.scanning = true;
    });
    show();
    publish(scanOf({project("/p/web", gigabyte)}, true));
    std::vector<FlameMascot *> flames = flamesIn(*view);
    ASSERT_EQ(flames.size(), 1u);
    // A QPointer becomes null when its widget is destroyed. A plain pointer would dangle, and a
    // new flame at the same address could pass for the old one.
    QPointer<FlameMascot> flame = flames.front();
    // The reaction has to be seen to begin and then to end. Without both waits, the checks for a
    // resting look in the loop might catch the first appearance still in progress.
    ASSERT_TRUE(waitUntil([&] { return flame && flame->look().reacting; })) << "it came on screen";
    ASSERT_TRUE(waitUntil([&] { return flame && flame->look() == FlameMascot::Look{}; })) << "and settled";
    QAbstractButton *info = view->infoButton();
    ASSERT_NE(info, nullptr);
    info->click();
    ASSERT_TRUE(view->showSizeInfo());
    // Watched in the same way as the flame: an update that rebuilt the popover would leave this
    // null.
    QPointer<QWidget> popover = view->sizePopover();

    // Updates 2 to 6 publish as many projects as their number, so the total grows by a gigabyte
    // each time and the summary really has to change.
    for (int update = 2; update <= 6; ++update) {
        SCOPED_TRACE("update " + std::to_string(update));
        std::vector<StorageProject> found;
        for (int at = 0; at < update; ++at)
            found.push_back(project("/p/project-" + std::to_string(at), gigabyte));
        StorageScan scan = scanOf(std::move(found), true);
        // Worked out before the scan is moved into publish, because its projects are gone from
        // here afterwards.
        QString total = lookedUp(ProjectStorageItems::sizeText(scan.bytes(), true));
        publish(std::move(scan));
        drain();
        EXPECT_EQ(view->totalText(), total);
        ASSERT_FALSE(flame.isNull()) << "the same flame";
        // Comparing the whole list shows two things at once: the old flame is still there and no
        // other has joined it.
        EXPECT_EQ(flamesIn(*view), std::vector<FlameMascot *>{flame.data()});
        EXPECT_EQ(flame->look(), FlameMascot::Look{}) << "no second appearance";
        // The button is the popover's anchor, so it has to be the same widget and not one that
        // looks alike.
        EXPECT_EQ(view->infoButton(), info);
        EXPECT_TRUE(view->showSizeInfo());
        EXPECT_FALSE(popover.isNull());
    }
    disk().stage([&](auto &fields) { fields.scanning = false; });
    drain();
    // The scan has stopped but its last result was marked partial, so the caption does not change
    // to "On disk".
    EXPECT_EQ(view->captionText(), "Measured so far") << "partial";
    EXPECT_EQ(flamesIn(*view), std::vector<FlameMascot *>{flame.data()});
    view->setShowSizeInfo(false);
}

class ProjectStorageViewPictures : public ::testing::Test {
protected:
    // An empty snapshot is enough to make the store a preview one, whose sample data the pictures
    // show.
    fixtures::StoreHarness preview{MonitorSnapshot(MonitorSnapshot::Fields{})};
};

TEST_F(ProjectStorageViewPictures, SampleInMapListAndPopover) {
    // The width of 752 is the 800 of the page less 48, so the view is drawn at less than the full
    // page width.
    ProjectStorageView map(*preview.store, preview.store->diskStorage(), 800 - 48, {});
    map.resize(800 - 48, 900);
    settle(map);
    artwork::writePictures(map, "projects-map-800", "storage");

    ProjectStorageView list(*preview.store, preview.store->diskStorage(), 800 - 48, {});
    list.resize(800 - 48, 1100);
    list.setLayoutName("List");
    settle(list);
    // Opens the first family that has several members and stops there, so one picture shows an
    // open family next to closed ones.
    for (const StorageFamily &family : list.items())
        if (family.members.size() > 1) {
            if (ProjectFamilyRow *row = list.familyRow(family.id))
                row->setExpanded(true);
            break;
        }
    // Settled before fitting, so that the height includes the members just opened, and once more
    // afterwards because the fitting changes the layout.
    settle(list);
    artwork::fitToContent(list);
    settle(list);
    artwork::writePictures(list, "projects-list-800", "storage");

    list.setShowLocations(true);
    // A fatal check, since the next line dereferences the popover.
    ASSERT_NE(list.locationsPopover(), nullptr);
    settle(*list.locationsPopover());
    artwork::writePictures(*list.locationsPopover(), "projects-locations", "storage");
    list.setShowLocations(false);

    // Gives the banner a message and a location, so the picture of the whole page includes it. It
    // comes after the earlier pictures, which are taken without it.
    preview.store->diskStorage().stage([&](auto &fields) {
        fields.trashLocations = std::vector<std::string>{"/Example/Trash/node_modules"};
        fields.message = std::string("Example data \u2014 no files were moved.");
    });
    StorageView page(*preview.store, preview.store->diskStorage(), preview.store->searchFocusRequest, "AI & projects");
    page.resize(800, 1000);
    settle(page);
    artwork::writePictures(page, "page-projects-800", "storage");
}

TEST_F(ProjectStorageViewPictures, ListInCzech) {
    // Made before the view, so its texts are in Czech from the start, and kept alive until the
    // picture has been written.
    CzechDesktop czech;
    ProjectStorageView list(*preview.store, preview.store->diskStorage(), 800 - 48, {});
    list.resize(800 - 48, 1100);
    list.setLayoutName("List");
    settle(list);
    // Fits the height to the content once the layout has settled in Czech, where texts may need
    // other room than in English.
    artwork::fitToContent(list);
    settle(list);
    artwork::writePictures(list, "projects-list-800-cs", "storage");
}

} // namespace
} // namespace caldrix::projectstoragetests
