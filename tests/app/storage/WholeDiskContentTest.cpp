/*
 * Checks how scanned disk entries become tiles, list rows, subtitles, empty states and page layout
 * in the whole-disk browser. The item rules are tested first as plain functions. The browser is
 * then built over a preview store whose fields the tests stage directly, over a store whose walk
 * and folder queries are scripted, and inside StorageView. Widget tests stage store fields or act
 * on the view, let it settle where layout matters, and read back its state, texts or geometry. In
 * the shared fixture show() has to run before showFolder(), which works on the view that show()
 * made. The last tests write pages out as pictures.
 */
#include "app/storage/views/WholeDiskContent.h"

#include "app/components/Buttons.h"
#include "app/components/EmptyState.h"
#include "app/components/LazyRowList.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SearchField.h"
#include "app/components/SegmentedPicker.h"
#include "app/scenes/SceneRegistry.h"
#include "app/shell/RegisterScenes.h"
#include "app/storage/views/DiskTreemap.h"
#include "app/storage/views/StorageView.h"
#include "app/storage/WholeDiskStore.h"
#include "AppFixtures.h"
#include "core/base/LocaleNumbers.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "Pictures.h"
#include "ScopedEnv.h"
#include "StorageSizes.h"
#include "VisibleCards.h"
#include "WholeDiskFakes.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace caldrix::wholediskcontenttests {
namespace {

using namespace wholedisk;

// --- What a folder shows ---------------------------------------------------------

std::vector<DiskUsageEntry> foldersOf(std::vector<std::uint64_t> sizes) {
    // Entry i gets the path /f<i> and the size sizes[i], so an expected id names an input
    // position: {9, 0, 8} gives /f0, /f1 and /f2, with /f1 empty.
    std::vector<DiskUsageEntry> made;
    for (std::size_t at = 0; at < sizes.size(); ++at)
        made.push_back(folderEntry("/f" + std::to_string(at), sizes[at]));
    return made;
}

// Keeps the order of the nodes, so comparing the result checks their ranking as well as which ones
// are there.
std::vector<std::string> idsOf(const std::vector<DiskMapNode> &nodes) {
    std::vector<std::string> ids;
    for (const DiskMapNode &node : nodes)
        ids.push_back(node.id);
    return ids;
}

// Five entries each get a tile; with six or more, the sixth and later ones merge into one node
// with the id __more__. In the case with bytes among zeros, /f1 and /f6 drop out, which leaves
// six: /f0, /f2, /f3, /f4 and /f5 become tiles and /f7 goes into the merged node.
TEST(WholeDiskContentItems, FiveLargestBecomeTilesAndTheRestOneMore) {
    const WholeDiskItems::ProjectTest noProjects{"/home/me", {}};
    struct Case {
        const char *name;
        std::vector<std::uint64_t> sizes;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"five", {9, 8, 7, 6, 5}, {"/f0", "/f1", "/f2", "/f3", "/f4"}},
        {"six", {9, 8, 7, 6, 5, 4}, {"/f0", "/f1", "/f2", "/f3", "/f4", "__more__"}},
        {"zeros are never tiles", {9, 0, 8, 0, 7}, {"/f0", "/f2", "/f4"}},
        {"six with bytes among zeros", {9, 0, 8, 7, 6, 5, 0, 4}, {"/f0", "/f2", "/f3", "/f4", "/f5", "__more__"}},
        {"all zero", {0, 0}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // positive() runs first so that an entry without bytes doesn't use up one of the five
        // places.
        std::vector<DiskMapNode> nodes =
            WholeDiskItems::nodes(WholeDiskItems::positive(foldersOf(c.sizes)), noProjects);
        EXPECT_EQ(idsOf(nodes), c.ids);
    }

    // The tiles take 9, 8, 7, 6 and 5; the 4 and 3 left over make the two items and 7 bytes
    // expected of the merged node.
    std::vector<DiskUsageEntry> seven = foldersOf({9, 8, 7, 6, 5, 4, 3});
    // This entry ends up inside the merged node, so one partial member has to be enough to mark
    // the whole node partial.
    seven[6].partial = true;
    std::vector<DiskMapNode> nodes = WholeDiskItems::nodes(seven, noProjects);
    ASSERT_EQ(nodes.size(), 6u);
    const DiskMapNode &more = nodes.back();
    EXPECT_EQ(more.title, "2 more items");
    EXPECT_EQ(more.bytes, 7u);
    EXPECT_TRUE(more.partial);
    EXPECT_EQ(more.color, Palette::gray);
    EXPECT_EQ(more.symbol, "square.stack.3d.up.fill");
    EXPECT_EQ(more.subtitle, "See the full list");
    // Both lines of the merged tile are the app's own words, so they are marked for translation,
    // unlike names read from the disk.
    EXPECT_TRUE(more.localizeTitle && more.localizeSubtitle);

    // One entry is left over here, which needs the singular title.
    nodes = WholeDiskItems::nodes(foldersOf({9, 8, 7, 6, 5, 4}), noProjects);
    EXPECT_EQ(nodes.back().title, "1 more item");
    EXPECT_EQ(nodes.back().bytes, 4u);
    EXPECT_FALSE(nodes.back().partial);
    EXPECT_FALSE(nodes.front().localizeTitle) << "a name from the disk is shown as it is";
}

// The partial flag outranks the other rules: both the system volume and the project folder read
// "Not fully mapped" once it is set. The project rule in turn outranks the plain folder text, as
// /work/app/src shows.
TEST(WholeDiskContentItems, SubtitlesTakeTheFirstRuleThatApplies) {
    const WholeDiskItems::ProjectTest projects{"/home/me", {"/work/app"}};
    struct Case {
        const char *name;
        DiskUsageEntry entry;
        std::string subtitle;
    };
    // The values are path, name, folder flag, bytes and partial, in the order folderEntry fills
    // them.
    DiskUsageEntry partialSystem{"/", "System", true, 5, true};
    const Case cases[] = {
        {"partial system volume", partialSystem, "Not fully mapped"},
        {"system volume", {"/", "System", true, 5, false}, "System files"},
        {"grouped items", {"__other_files__", "3 more items", false, 5, false}, "Grouped to keep this view fast"},
        {"folder", folderEntry("/home/me/photos", 5), "Explore folder"},
        {"file", fileEntry("/home/me/notes.txt", 5), "Show in file manager"},
        {"project item", folderEntry("/work/app/src", 5), "AI / project files"},
        {"partial project item", folderEntry("/work/app/src", 5, true), "Not fully mapped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rule is checked directly and again through a node made from the same entry, so a
        // node can't show a different subtitle from the one the rule gives.
        EXPECT_EQ(WholeDiskItems::subtitle(c.entry, projects(c.entry)), c.subtitle);
        std::vector<DiskMapNode> nodes = WholeDiskItems::nodes({c.entry}, projects);
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes.front().subtitle, c.subtitle);
    }
}

// A project root matches itself and paths below it, but only at a slash: with /a/b as root, /a/b/c
// counts and /a/bc doesn't. The workspace folders under the home folder match in the same way.
// Claude worktrees differ: the folder .claude/worktrees itself doesn't count, something inside it
// does, and it need not lie in the home folder.
TEST(WholeDiskContentItems, ProjectItemsLieInAgentWorkspacesProjectsOrClaudeWorktrees) {
    const WholeDiskItems::ProjectTest test{"/home/me", {"/a/b"}};
    struct Case {
        const char *path;
        bool project;
    };
    const Case cases[] = {
        {"/home/me/conductor/workspaces/x", true},
        {"/home/me/conductor/workspaces", true},
        {"/home/me/.codex/worktrees", true},
        {"/home/me/.cursor/worktrees/y/z", true},
        {"/a/.claude/worktrees/b", true},
        {"/home/me/.claude", false},
        {"/home/me/.claude/worktrees", false},
        {"/a/b", true},
        {"/a/b/c", true},
        {"/a/bc", false},
        {"/home/me/conductor", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(test(folderEntry(c.path, 1)), c.project);
    }
}

// Matching "straße" with STRASSE takes full case folding, where ß becomes ss; lowering both sides
// would not be enough. The query isn't trimmed either: a single space finds just the name that
// contains one. An empty query keeps each entry in its order.
TEST(WholeDiskContentItems, SearchFoldsCaseAndKeepsTheQueryAsTyped) {
    DiskUsageScan folder = folderOf(
        {folderEntry("/Users", 3), folderEntry("/My Files", 2), folderEntry("/usr", 1), folderEntry("/STRASSE", 1)});
    struct Case {
        const char *query;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"users", {"Users"}},
        {"USERS", {"Users"}},
        {" ", {"My Files"}},
        {"straße", {"STRASSE"}},
        {"", {"Users", "My Files", "usr", "STRASSE"}},
        {"nothing", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.query + "\"");
        std::vector<std::string> names;
        for (const DiskUsageEntry &entry : WholeDiskItems::entries(folder, c.query))
            names.push_back(entry.name);
        EXPECT_EQ(names, c.names);
    }
    // A folder that hasn't been read gives no entries, even for the empty query that otherwise
    // keeps everything.
    EXPECT_TRUE(WholeDiskItems::entries(std::nullopt, "").empty());
}

// --- The browser over a store ------------------------------------------------------

MonitorSnapshot previewSnapshot() {
    return CaldrixStore::placeholderSnapshot();
}

// A browser over a preview store whose whole-disk fields the test sets.
class WholeDiskContentTest : public ::testing::Test {
protected:
    // Returns the very store the view is built over, so what a test stages here reaches the view.
    WholeDiskStore &disk() { return harness.store->diskStorage().wholeDisk; }

    // Each call replaces the view, so a reference from an earlier call is dead afterwards. The
    // width goes in twice, to the constructor and as the widget's real size, and the two have to
    // agree for geometry checks to mean anything.
    WholeDiskContent &show(double width = 800) {
        content = std::make_unique<WholeDiskContent>(harness.store->diskStorage(), width, [this] { ++navigations; });
        content->resize(int(width), 900);
        settle(*content);
        return *content;
    }
    // Call show() first, since this settles the view held in content. The entries are staged in
    // the order given, with no sorting, so tests pass them in the order they expect to see.
    void showFolder(std::vector<DiskUsageEntry> entries) {
        disk().stage([&](auto &fields) { fields.scan = folderOf(std::move(entries)); });
        settle(*content);
    }
    // Typing into the search field, as a person edits it.
    static void type(WholeDiskContent &view, const QString &text) {
        QLineEdit *edit = view.searchField()->lineEdit();
        edit->setText(text);
        // QLineEdit emits textEdited for edits by the user but not for setText, so the signal is
        // sent by hand.
        Q_EMIT edit->textEdited(text);
    }
    // Sizes drop by one per entry, so the result is ranked without ties: numbered(45, "match")
    // runs from /match0 with 1000 bytes to /match44 with 956. With more than 1001 entries the
    // unsigned subtraction would wrap round to huge sizes.
    static std::vector<DiskUsageEntry> numbered(int count, const std::string &stem) {
        std::vector<DiskUsageEntry> made;
        for (int at = 0; at < count; ++at)
            made.push_back(folderEntry("/" + stem + std::to_string(at), 1000 - std::uint64_t(at)));
        return made;
    }

    // Members are destroyed in reverse order, so the view goes before the counter its callback
    // raises and before the store it was built over.
    fixtures::StoreHarness harness{previewSnapshot()};
    int navigations = 0;
    std::unique_ptr<WholeDiskContent> content;
};

TEST_F(WholeDiskContentTest, TheEmptyItemsButtonShowsOnlyBesideTilesAndLeadsToTheList) {
    WholeDiskContent &view = show();
    // Neither entry has bytes, so the folder has rows to list but nothing to draw as a tile.
    showFolder({folderEntry("/lost+found", 0, true), folderEntry("/empty", 0)});
    EXPECT_TRUE(view.mapArea()->isHidden()) << "no tile: the list, even in the map layout";
    EXPECT_FALSE(view.list()->isHidden());
    EXPECT_EQ(view.list()->ids().size(), 2u);
    // Falling back to the list leaves the chosen layout alone, so the map is back as soon as a
    // folder with tiles arrives below.
    EXPECT_EQ(view.layoutName(), "Map");

    showFolder({folderEntry("/home", 90 * GB), folderEntry("/opt", 9 * GB), folderEntry("/lost+found", 0, true)});
    ASSERT_FALSE(view.mapArea()->isHidden());
    // The third entry has no bytes and gets no tile; in the map layout the button is what points
    // to it.
    EXPECT_EQ(view.chart()->nodes().size(), 2u);
    ASSERT_TRUE(view.emptyItemsButton()->isVisible());
    view.emptyItemsButton()->click();
    EXPECT_EQ(view.layoutName(), "List");
    EXPECT_EQ(view.layoutPicker()->currentIndex(), 1);
    EXPECT_EQ(view.list()->ids(), (std::vector<std::string>{"/home", "/opt", "/lost+found"}));

    // The click left the layout at List. Going back to Map makes sure the button is missing
    // because no entry is empty, not because the list is on show.
    showFolder({folderEntry("/home", 90 * GB), folderEntry("/opt", 9 * GB)});
    view.setLayoutName("Map");
    EXPECT_FALSE(view.emptyItemsButton()->isVisible());
}

TEST_F(WholeDiskContentTest, TheListShowsPagesOfFortyAndANewQueryStartsAgain) {
    WholeDiskContent &view = show();
    // There are 55 entries, 45 of which match the query, so the filtered and the unfiltered list
    // each run past one page of 40 and leave different remainders.
    std::vector<DiskUsageEntry> entries = numbered(45, "match");
    for (DiskUsageEntry &other : numbered(10, "other"))
        entries.push_back(other);
    showFolder(entries);
    view.setLayoutName("List");
    type(view, "match");
    EXPECT_EQ(view.query(), "match");
    EXPECT_EQ(view.list()->ids().size(), 40u);
    ASSERT_TRUE(view.showMoreButton()->isVisible());
    EXPECT_EQ(view.showMoreButton()->text(), "Show more (5 remaining)");

    view.showMoreButton()->click();
    EXPECT_EQ(view.list()->ids().size(), 45u);
    EXPECT_FALSE(view.showMoreButton()->isVisible());

    // The shorter query finds the same 45 entries, so the fall from 45 rows to 40 can come only
    // from the page count starting again.
    type(view, "matc");
    EXPECT_EQ(view.list()->ids().size(), 40u);
    EXPECT_EQ(view.visibleCount(), WholeDiskContent::firstPage);
    // An empty query matches all 55 entries, and 55 less the first 40 leaves 15.
    type(view, "");
    EXPECT_EQ(view.showMoreButton()->text(), "Show more (15 remaining)");
}

// The reasons have an order. A running scan wins even when the query matches nothing, then comes a
// query without matches, and last a folder with nothing in it. A folder never read and one read as
// empty share the same words.
TEST_F(WholeDiskContentTest, EmptyStatesSayWhy) {
    WholeDiskContent &view = show();
    struct Case {
        const char *name;
        std::optional<DiskUsageScan> folder;
        bool scanning;
        const char *query;
        const char *title;
        const char *text;
    };
    // Has an entry, so in the cases that use it the query is what leaves nothing to show.
    const DiskUsageScan some = folderOf({folderEntry("/home", 5)});
    const Case cases[] = {
        {"scanning, no match", some, true, "zzz", "Finding the biggest files\u2026",
         "You can keep using the app while we look."},
        {"scanning, nothing read", std::nullopt, true, "", "Finding the biggest files\u2026",
         "You can keep using the app while we look."},
        {"no match", some, false, "zzz", "No matching items.", "Try a different name."},
        {"empty folder", folderOf({}), false, "", "Nothing measured here.",
         "This folder may be empty or require access. Try rescanning."},
        {"nothing read", std::nullopt, false, "", "Nothing measured here.",
         "This folder may be empty or require access. Try rescanning."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets scanning, scan and query together, so nothing is carried over from the
        // case before. No settle follows, so the view has to be up to date when these calls
        // return.
        disk().stage([&](auto &fields) {
            fields.scanning = c.scanning;
            fields.scan = c.folder;
        });
        view.setQuery(c.query);
        EXPECT_FALSE(view.emptyState()->isHidden());
        EXPECT_TRUE(view.mapArea()->isHidden());
        // The list is hidden through its parent, so the parent's own flag is the one to read.
        EXPECT_TRUE(view.list()->parentWidget()->isHidden());
        EXPECT_EQ(view.emptyState()->title(), c.title);
        EXPECT_EQ(view.emptyState()->text(), c.text);
        EXPECT_EQ(view.emptyState()->symbol(), "externaldrive");
    }
}

TEST_F(WholeDiskContentTest, TheLegendStandsBesideTheMapFrom680Points) {
    struct Case {
        double width;
        int chartHeight;
        bool beside;
    };
    // The two widths lie on either side of the switch: at 679 the legend is under the chart and as
    // wide as it, at 680 it is a 270 wide column beside a taller chart.
    for (const Case &c : {Case{679, 250, false}, Case{680, 320, true}}) {
        SCOPED_TRACE(c.width);
        // A new view is made for each case, as the width is handed to the constructor.
        WholeDiskContent &view = show(c.width);
        showFolder({folderEntry("/home", 90 * GB), folderEntry("/opt", 9 * GB)});
        EXPECT_EQ(view.chart()->height(), c.chartHeight);
        QRect chart = view.chart()->geometry();
        QRect legend = view.legend()->geometry();
        if (c.beside) {
            EXPECT_EQ(legend.width(), 270);
            EXPECT_GE(legend.left(), chart.right() + 20);
            EXPECT_EQ(legend.top(), chart.top());
        } else {
            EXPECT_GE(legend.top(), chart.bottom());
            EXPECT_EQ(legend.width(), chart.width());
        }
    }
}

TEST_F(WholeDiskContentTest, TheFailureLineSitsBetweenCardAndExplorerWhileThereIsOne) {
    WholeDiskContent &view = show();
    disk().stage([&](auto &fields) { fields.failure = std::string(WholeDiskStore::openFailure); });
    settle(view);
    ASSERT_TRUE(view.failureRow()->isVisible());
    EXPECT_EQ(view.failureText(), WholeDiskStore::openFailure);
    EXPECT_GE(view.failureRow()->geometry().top(), view.capacitySurface()->geometry().bottom());
    EXPECT_LE(view.failureRow()->geometry().bottom(), view.explorer()->geometry().top());
    // Clearing the failure has to hide the row at once; nothing settles the view before the check.
    disk().stage([&](auto &fields) { fields.failure = std::nullopt; });
    EXPECT_FALSE(view.failureRow()->isVisible());
}

// The capacity card and the explorer stand 12 apart, the failure line
// between them 12 from each, whatever room their shadows take.
class CardsInLineOnWholeDiskPage : public WholeDiskContentTest {};

TEST_F(CardsInLineOnWholeDiskPage, GapsAreTheSpacing) {
    WholeDiskContent &view = show();
    showFolder(foldersOf({9, 8, 7}));
    std::vector<QRectF> cards = storagecards::visibleCards(view);
    // The capacity card is cards[0] and the explorer cards[1], from top to bottom.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_NEAR(cards[1].top() - cards[0].bottom(), 12, 1);
    EXPECT_NEAR(cards[0].left(), cards[1].left(), 1);
    EXPECT_NEAR(cards[0].right(), cards[1].right(), 1);

    disk().stage([&](auto &fields) { fields.failure = std::string(WholeDiskStore::openFailure); });
    settle(view);
    // Measured again because the failure line pushes the explorer down: the gap that was 12 is now
    // 12, the line's own height and another 12.
    cards = storagecards::visibleCards(view);
    QRectF failure = storagecards::placedIn(view, *view.failureRow());
    EXPECT_NEAR(failure.top() - cards[0].bottom(), 12, 1);
    EXPECT_NEAR(cards[1].top() - failure.bottom(), 12, 1);
}

// Two conditions have to hold together: a folder has been read and no walk is running. Each of the
// hidden cases breaks at least one of them.
TEST_F(WholeDiskContentTest, TheScanTimeShowsOnlyForAFolderReadAfterTheWalk) {
    WholeDiskContent &view = show();
    struct Case {
        const char *name;
        bool folder;
        bool scanning;
        bool shown;
    };
    for (const Case &c : {Case{"read, walk over", true, false, true}, Case{"while walking", true, true, false},
                          Case{"nothing read", false, false, false}}) {
        SCOPED_TRACE(c.name);
        disk().stage([&](auto &fields) {
            fields.scanning = c.scanning;
            // The optional type is spelled out because a plain scan and std::nullopt have no
            // common type for the conditional.
            fields.scan = c.folder ? std::optional<DiskUsageScan>(folderOf({folderEntry("/home", 5)})) : std::nullopt;
        });
        EXPECT_EQ(view.scannedLabel()->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_TRUE(view.scannedLabel()->text().startsWith("Scanned "))
                << view.scannedLabel()->text().toStdString();
        }
    }
}

TEST_F(WholeDiskContentTest, ChoosingTilesOpensFoldersRevealsFilesAndListsTheRest) {
    WholeDiskContent &view = show();
    std::vector<DiskUsageEntry> entries = foldersOf({90, 80, 70, 60, 50, 40});
    // The file has the size of the folder it replaces, so the entries stay ranked and /f1 stays
    // among the five tiles, while /f5 falls into the merged one.
    entries[1] = fileEntry("/f1", 80);
    showFolder(entries);
    // This matches all six names, so no tile is lost, and it leaves a query that opening a folder
    // has to clear.
    view.setQuery("f");
    view.chartSelected("__more__");
    EXPECT_EQ(view.layoutName(), "List");
    EXPECT_EQ(navigations, 0);
    view.chartSelected("/f0");
    EXPECT_EQ(navigations, 1) << "a folder opens and the page follows";
    EXPECT_EQ(view.query(), "") << "opening a folder clears the search";
    EXPECT_EQ(view.layoutName(), "List") << "the layout stays";
    // The preview store still shows the same folder after /f0 was opened, so /f1 can still be
    // chosen.
    view.chartSelected("/f1");
    EXPECT_EQ(navigations, 1) << "a file is shown in the file manager, not opened";
    // An id that belongs to no entry is ignored, with no navigation.
    view.chartSelected("/missing");
    EXPECT_EQ(navigations, 1);
}

// --- Over a store that walks -------------------------------------------------------

class WholeDiskContentLive : public ::testing::Test {
protected:
    WholeDiskContentLive() {
        // The empty key answers for the top level, as the scripted queries look up a missing path
        // under "". The table is filled before the store is built because queries read it without
        // a lock of the test's.
        system.queries.folders[""] = folderOf({folderEntry("/home", 90 * GB), folderEntry("/opt", 9 * GB)});
        system.queries.folders["/home"] = folderOf({folderEntry("/home/me", 90 * GB)});
        DiskStorageStore::Services storage;
        // The services hold a pointer to system, so system has to outlive the store that receives
        // them.
        storage.wholeDisk = system.services();
        harness = std::make_unique<fixtures::StoreHarness>(std::nullopt, std::move(storage));
    }
    // The store goes first, while the scripts it calls, the cache variable and the folder tree
    // still exist.
    ~WholeDiskContentLive() override { harness.reset(); }
    WholeDiskStore &disk() { return harness->store->diskStorage().wholeDisk; }

    // Declared before cache, which takes its root. The variable has to point there before any
    // inventory is made, so that none lands in the user's real cache.
    FixtureTree tree;
    ScopedEnv cache{"XDG_CACHE_HOME", tree.root().c_str()};
    ScriptedSystem system;
    std::unique_ptr<fixtures::StoreHarness> harness;
};

TEST_F(WholeDiskContentLive, TheFirstShowAsksForTheTopLevelAndAReturnAsksNothing) {
    int navigations = 0;
    auto view = std::make_unique<WholeDiskContent>(harness->store->diskStorage(), 800, [&] { ++navigations; });
    // Building the view must not start a walk; the first show does, which settle() brings about.
    EXPECT_TRUE(system.walk.runs().empty()) << "nothing before it shows";
    settle(*view);
    ASSERT_TRUE(system.walk.waitForRuns(1));
    EXPECT_EQ(system.indexesMade, 1);
    // An unset path stands for the top level.
    EXPECT_FALSE(disk().path.get());
    // The walk's own result has no entries, so the /home chosen next has to come from the scripted
    // answer for the top level.
    system.walk.finish(folderOf({}, 3));
    ASSERT_TRUE(waitUntil([&] { return !disk().scanning.get() && disk().scan.get().has_value(); }));

    view->chartSelected("/home");
    EXPECT_EQ(navigations, 1);
    ASSERT_TRUE(waitUntil([&] { return disk().scan.get().has_value(); }));
    EXPECT_EQ(disk().path.get(), "/home");
    // The baseline, taken once /home is on show; building the view again must not raise it.
    std::size_t asked = system.queries.asked().size();

    view.reset();
    view = std::make_unique<WholeDiskContent>(harness->store->diskStorage(), 800, [] {});
    settle(*view);
    // Gives anything the new view may have queued the chance to run before the counts are
    // compared, since a late request would otherwise go unseen.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(system.queries.asked().size(), asked);
    EXPECT_EQ(system.walk.runs().size(), 1u);
    EXPECT_EQ(disk().path.get(), "/home") << "the shown folder stays";
}

// --- The page -----------------------------------------------------------------------

class WholeDiskContentOnPage : public WholeDiskContentTest {};

TEST_F(WholeDiskContentOnPage, TheApplicationRegistersThePageOnItsWholeDiskScope) {
    SceneRegistry scenes;
    registerScenes(scenes);
    // The second half turns down a page that is registered with an empty function, which the next
    // line would call.
    ASSERT_TRUE(scenes.pages.contains(Page::storage) && scenes.pages[Page::storage]);
    // Made without a parent, so the unique_ptr is its sole owner.
    std::unique_ptr<QWidget> shown(scenes.pages[Page::storage](*harness.store, nullptr));
    auto *page = dynamic_cast<StorageView *>(shown.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->scope(), "Whole disk");
    EXPECT_NE(page->wholeDisk(), nullptr);
}

// Both widths come out 48 less than the page, the padding of the two sides together: 700 gives 652
// and 900 gives 852. The second resize shows that the width follows a page already on screen.
TEST_F(WholeDiskContentOnPage, EachScopeGetsThePageWidthLessItsPadding) {
    StorageView page(*harness.store, harness.store->diskStorage(), harness.store->searchFocusRequest);
    page.resize(700, 600);
    settle(page);
    ASSERT_NE(page.wholeDisk(), nullptr);
    EXPECT_EQ(page.wholeDisk()->availableWidth(), 652);
    page.resize(900, 600);
    settle(page);
    EXPECT_EQ(page.wholeDisk()->availableWidth(), 852);
}

TEST_F(WholeDiskContentOnPage, ANarrowPagePutsThePickerUnderTheHeading) {
    StorageView page(*harness.store, harness.store->diskStorage(), harness.store->searchFocusRequest);
    // One page goes from wide to narrow, so the picker has to move on a resize, not just when the
    // page is built.
    for (int width : {800, 380}) {
        SCOPED_TRACE(width);
        page.resize(width, 600);
        settle(page);
        QRect heading = page.heading()->geometry();
        QRect picker = page.scopePicker()->geometry();
        if (width == 800) {
            EXPECT_GT(picker.left(), heading.right());
            EXPECT_NEAR(picker.center().y(), heading.center().y(), 1);
        } else {
            EXPECT_GE(picker.top(), heading.bottom());
        }
        EXPECT_EQ(picker.size(), page.scopePicker()->sizeHint()) << "never squeezed";
    }
}

TEST_F(WholeDiskContentOnPage, SwitchingScopesScrollsToTheTopAndOpeningAFolderToTheScope) {
    disk().stage([&](auto &fields) { fields.scan = folderOf(numbered(40, "folder")); });
    StorageView page(*harness.store, harness.store->diskStorage(), harness.store->searchFocusRequest);
    page.resize(800, 500);
    settle(page);
    // Forty rows make the page much taller than its 500 points; the map would not grow with the
    // number of folders.
    page.wholeDisk()->setLayoutName("List");
    settle(page);
    QScrollBar *bar = page.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 400) << "tall enough to scroll";
    // Starting from the bottom makes the jump to the scope's top visible in the bar's value.
    bar->setValue(bar->maximum());

    page.wholeDisk()->navigate("/folder3"); // a preview store shows its folder still
    EXPECT_EQ(page.lastAnchor(), "storage-content");
    EXPECT_EQ(bar->value(), page.scopeContent()->y());

    bar->setValue(bar->maximum());
    EXPECT_TRUE(page.scopePicker()->segments()[1]->isEnabled());
    page.setScope("AI & projects");
    EXPECT_EQ(page.scope(), "AI & projects");
    // Switching away drops the whole-disk view, so a pointer kept from before the switch must not
    // be used.
    EXPECT_EQ(page.wholeDisk(), nullptr);
    EXPECT_NE(page.projects(), nullptr);
    EXPECT_EQ(page.heading()->text(), "Your agents have baggage.");
    EXPECT_EQ(page.lastAnchor(), "storage-page-top");
    // The bar stops at its maximum, so on a page too short to bring the anchor to the top, that
    // maximum is the value to expect.
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), page.findChild<QWidget *>("storage-page-top")->y()));

    page.scopePicker()->segments()[0]->click();
    // This is a new view, which is why the List layout set earlier is gone.
    ASSERT_NE(page.wholeDisk(), nullptr);
    EXPECT_EQ(page.wholeDisk()->layoutName(), "Map") << "the scope starts afresh";
    EXPECT_EQ(page.heading()->text(), "Big disk. Bigger suspects.");
}

// --- Pictures ------------------------------------------------------------------------

DiskUsageScan pictureFolder() {
    DiskUsageScan folder =
        folderOf({folderEntry("/home", 192 * GB), folderEntry("/usr", 21 * GB), folderEntry("/opt", 57 * GB),
                  folderEntry("/var", 14 * GB), folderEntry("/snap", 6 * GB), fileEntry("/swapfile", 4 * GB),
                  folderEntry("/srv", 2 * GB), folderEntry("/lost+found", 0, true)},
                 1'250'000);
    // Ranks the entries as the view expects them: /home, /opt, /usr, /var and /snap become tiles,
    // /swapfile and /srv merge into one of 6 GB, and /lost+found has no bytes and so no tile.
    std::stable_sort(folder.entries.begin(), folder.entries.end(),
                     [](const DiskUsageEntry &a, const DiskUsageEntry &b) { return a.bytes > b.bytes; });
    folder.complete = true;
    // A fixed date keeps the scan time the same in each run's pictures.
    folder.date = Date::fromUnix(1'700'000'000);
    return folder;
}

class WholeDiskContentPictures : public WholeDiskContentTest {
protected:
    // The page whose scope is scopeWidth wide.
    void picture(const std::string &name, double scopeWidth, const std::function<void(StorageView &)> &arrange = {}) {
        // Each picture gets its own page, so a layout or query set by arrange doesn't carry over.
        // The store is shared, so fields staged for one picture stay until they are staged again.
        StorageView page(*harness.store, harness.store->diskStorage(), harness.store->searchFocusRequest);
        // Adds the padding of both sides, so that the scope itself ends up scopeWidth wide.
        page.resize(int(scopeWidth + 2 * StorageView::pagePadding), 760);
        settle(page);
        // arrange may be left out, and calling an empty std::function would throw.
        if (arrange)
            arrange(page);
        settle(page);
        artwork::writePictures(page, name, "storage");
    }
};

TEST_F(WholeDiskContentPictures, WholeDisk) {
    // Fixed together with the scan date, so the pictures don't depend on the machine's time zone.
    ScopedEnv zone("TZ", "UTC");
    disk().stage([&](auto &fields) { fields.scan = pictureFolder(); });
    picture("whole-disk-800", 800);
    picture("whole-disk-679", 679);
    picture("whole-disk-list", 800, [](StorageView &page) { page.wholeDisk()->setLayoutName("List"); });
    picture("whole-disk-empty", 800, [](StorageView &page) { page.wholeDisk()->setQuery("nothing like it"); });
    picture("whole-disk-failure", 800, [this](StorageView &) {
        disk().stage([&](auto &fields) { fields.failure = std::string(WholeDiskStore::openFailure); });
    });
    // The failure staged for the picture before is still in the store and would show here too, so
    // it is cleared along with the folder.
    disk().stage([&](auto &fields) {
        fields.failure = std::nullopt;
        fields.scan = std::nullopt;
        fields.scanning = true;
    });
    picture("whole-disk-scanning", 800);
}

TEST_F(WholeDiskContentPictures, ListInCzech) {
    ScopedEnv zone("TZ", "UTC");
    // In place before the page is built, so the page's texts are made in Czech from the start.
    CzechDesktop czech;
    std::vector<DiskUsageEntry> entries = pictureFolder().entries;
    for (DiskUsageEntry &more : numbered(44, "folder"))
        entries.push_back(more);
    DiskUsageScan folder = pictureFolder();
    folder.entries = entries;
    disk().stage([&](auto &fields) { fields.scan = folder; });
    StorageView page(*harness.store, harness.store->diskStorage(), harness.store->searchFocusRequest);
    page.resize(848, 760);
    settle(page);
    page.wholeDisk()->setLayoutName("List");
    settle(page);
    // The 8 entries of the picture folder and 44 more make 52, which leaves 12 after the first
    // page of 40.
    EXPECT_EQ(page.wholeDisk()->showMoreButton()->text(), "Zobrazit další (zbývá 12)");
    // The end of the list, where the button is.
    QScrollBar *bar = page.scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    page.setAutoFillBackground(true);
    Palette::setScheme(&page, ColorScheme::light);
    EXPECT_TRUE(PreviewRenderer::write(
        page, QString::fromStdString(testOutputPath("storage/whole-disk-list-cs-light.png").string()), 2));
}

} // namespace
} // namespace caldrix::wholediskcontenttests
