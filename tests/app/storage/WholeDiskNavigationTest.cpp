// Folder navigation, the breadcrumbs and the item rows of the "Whole disk"
// scope, over scripted stores.

#include "app/components/Buttons.h"
#include "app/components/DetailsButton.h"
#include "app/components/LazyRowList.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/SymbolMark.h"
#include "app/storage/StorageHover.h"
#include "app/storage/views/DiskTreemap.h"
#include "app/storage/views/StorageMapKey.h"
#include "app/storage/views/StorageView.h"
#include "app/storage/views/WholeDiskCapacityCard.h"
#include "app/storage/views/WholeDiskContent.h"
#include "app/storage/views/WholeDiskCrumbs.h"
#include "app/storage/views/WholeDiskItems.h"
#include "app/storage/views/WholeDiskRows.h"
#include "app/storage/WholeDiskStore.h"
#include "AppFixtures.h"
#include "core/base/LocaleNumbers.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "Pictures.h"
#include "ScopedEnv.h"
#include "StorageSizes.h"
#include "WholeDiskFakes.h"
#include "WidgetEvents.h"

#include <gtest/gtest.h>
#include <QLayout>

namespace caldrix::navigationtests {
namespace {

using namespace wholedisk;

// Expected texts go through outsideText too, so a test compares against the converted form of a
// name and not its raw bytes. The two differ for a name that is not valid UTF-8: the crumbs test
// below finds U+FFFD where the byte \xE9 stood.
QString outside(const std::string &name) {
    return QString::fromStdString(outsideText(name));
}

// The shown widgets of type T under parent (the rows carry no meta-object
// of their own, so findChildren cannot tell them apart).
template <class T> std::vector<T *> shownOf(QWidget &parent) {
    // isVisible also depends on the ancestors, so widgets of a layout that is not on screen are
    // left out. Tests therefore settle the content after switching layouts and before collecting
    // rows.
    std::vector<T *> found;
    for (QWidget *child : parent.findChildren<QWidget *>())
        if (auto *typed = dynamic_cast<T *>(child); typed != nullptr && typed->isVisible())
            found.push_back(typed);
    return found;
}

// A browser over a store that walks what the test scripts: its first walk
// has ended, so folders open by queries alone.
class WholeDiskNavigation : public ::testing::Test {
protected:
    // The empty key stands for the top level, so this is what the first query answers: 90 GB and 9
    // GB, 99 GB together. A test that wants other items replaces the entry before it calls
    // walked().
    WholeDiskNavigation() {
        system.queries.folders[""] = folderOf({folderEntry("/home", 90 * GB), folderEntry("/usr", 9 * GB)});
        DiskStorageStore::Services storage;
        storage.wholeDisk = system.services();
        harness = std::make_unique<fixtures::StoreHarness>(std::nullopt, std::move(storage));
    }
    // The view refers to the harness's store and the store calls into the scripted system, so they
    // go in that order. Left to member destruction, onNavigate would be gone before the view whose
    // callback reads it.
    ~WholeDiskNavigation() override {
        view.reset();
        harness.reset();
    }
    WholeDiskStore &disk() { return harness->store->diskStorage().wholeDisk; }

    // Shows the content over the scripted store, which starts the walk, then ends that walk by
    // hand. On return the top level has been read and navigations is still zero, so tests can
    // count from there.
    WholeDiskContent &walked() {
        view = std::make_unique<WholeDiskContent>(harness->store->diskStorage(), 800, [this] {
            if (onNavigate)
                onNavigate();
            // Counted after onNavigate has run, so a hook that reads navigations sees the number
            // of earlier calls, without the current one.
            ++navigations;
        });
        view->resize(800, 900);
        settle(*view);
        EXPECT_TRUE(system.walk.waitForRuns(1));
        // The walk's own result has no items, just a count of 3. What the content lists comes from
        // the folder query scripted under the empty key.
        system.walk.finish(folderOf({}, 3));
        // Both conditions are needed: the end of the walk and the answer of the folder query are
        // separate results, and a test that went on after the first could find no rows.
        EXPECT_TRUE(waitUntil([&] { return !disk().scanning.get() && disk().scan.get().has_value(); }));
        return *view;
    }
    void waitForFolder() {
        EXPECT_TRUE(waitUntil([&] { return disk().scan.get().has_value(); }));
        settle(*view);
    }

    // Order matters here. The cache variable needs the tree's root, and both variables have to be
    // set before the constructor's body creates the store. The scripted system has to outlive the
    // harness that uses its services.
    FixtureTree tree;
    ScopedEnv cache{"XDG_CACHE_HOME", tree.root().c_str()};
    ScopedEnv home{"HOME", "/home/me"};
    ScriptedSystem system;
    std::unique_ptr<fixtures::StoreHarness> harness;
    std::unique_ptr<WholeDiskContent> view;
    std::function<void()> onNavigate;
    int navigations = 0;
};

// Going up drops the last path component, until the parent would be the root: /home/me/src leads
// to /home/me and that to /home, while /usr leads to no path at all, which is the top level. The
// macOS data volume prefix counts as root as well, so /System/Volumes/Data/Users also leads to the
// top.
TEST_F(WholeDiskNavigation, GoingUpFromAFirstLevelFolderLeadsToTheTop) {
    WholeDiskContent &content = walked();
    struct Case {
        const char *from;
        std::optional<std::string> to;
    };
    const Case cases[] = {
        {"/System/Volumes/Data/Users", std::nullopt},
        {"/usr", std::nullopt},
        {"/", std::nullopt},
        {"/home/me/src", std::string("/home/me")},
        {"/home/me", std::string("/home")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        content.navigate(std::string(c.from));
        // The path is set within navigate, with no wait, and is kept exactly as given, including a
        // data volume prefix.
        EXPECT_EQ(disk().path.get(), c.from);
        content.goUp();
        EXPECT_EQ(disk().path.get(), c.to);
    }
    content.navigate(std::nullopt);
    // Taken after the step back to the top, which may itself count as a navigation, so that the
    // comparison covers goUp alone.
    const int before = navigations;
    content.goUp();
    EXPECT_EQ(navigations, before) << "nothing above the top level";
    EXPECT_EQ(system.indexesMade, 1) << "no walk of its own";
}

// Checks an order of steps by taking a record at two moments inside one navigate call: when the
// store's path changes, and when the page's callback runs.
TEST_F(WholeDiskNavigation, NavigateResetsTheViewThenOpensThenScrolls) {
    WholeDiskContent &content = walked();
    content.setLayoutName("List");
    content.setQuery("h");
    settle(content);
    std::vector<WholeDiskEntryRow *> shown = shownOf<WholeDiskEntryRow>(content);
    ASSERT_FALSE(shown.empty());
    // Puts a row under the pointer, so that there is a hovered id to lose. Together with the query
    // it is the state that must not carry over into the next folder.
    pointerEnters(*shown.front());
    ASSERT_TRUE(content.hoveredID());
    struct Seen {
        std::string query;
        int visible;
        std::optional<std::string> hovered;
        std::optional<std::string> path;
        int navigations;
    };
    std::vector<Seen> atOpen, atScroll;
    // The observer runs while navigate is still working, so it sees the view as it is when the
    // folder opens. By then query and hover must already be reset, or the new folder would first
    // be drawn with the old filter.
    Subscription opened = disk().path.observe([&] {
        atOpen.push_back(
            {content.query(), content.visibleCount(), content.hoveredID(), disk().path.get(), navigations});
    });
    onNavigate = [&] {
        atScroll.push_back({content.query(), content.visibleCount(), content.hoveredID(), disk().path.get(), 0});
    };
    // Opening must notify the path once and run the callback once. The count recorded at the first
    // moment is 0 because the callback that raises it has not run yet.
    content.navigate(std::string("/home"));
    ASSERT_EQ(atOpen.size(), 1u);
    EXPECT_EQ(atOpen[0].query, "");
    EXPECT_EQ(atOpen[0].visible, WholeDiskContent::firstPage);
    EXPECT_FALSE(atOpen[0].hovered);
    EXPECT_EQ(atOpen[0].navigations, 0) << "the store opens the folder before the page scrolls";
    ASSERT_EQ(atScroll.size(), 1u);
    EXPECT_EQ(atScroll[0].path, "/home");
    EXPECT_EQ(content.layoutName(), "List") << "the layout stays";
    EXPECT_EQ(system.indexesMade, 1) << "no rescan";
}

TEST_F(WholeDiskNavigation, TilesListOpenOrRevealAndUnknownIdsDoNothing) {
    // Set before walked(), whose query reads it. The list mixes folders with a file because a
    // selected tile acts by kind: a folder opens, a file is shown in the file manager.
    system.queries.folders[""] =
        folderOf({folderEntry("/home", 90 * GB), fileEntry("/swapfile", 8 * GB), folderEntry("/a", 7),
                  folderEntry("/b", 6), folderEntry("/c", 5), folderEntry("/d", 4)});
    WholeDiskContent &content = walked();
    // The id __more__ is no path. Selecting it switches to the list, where the grouped items can
    // be seen, and leaves the folder as it is.
    content.chartSelected("__more__");
    EXPECT_EQ(content.layoutName(), "List");
    EXPECT_EQ(navigations, 0);
    content.chartSelected("/nowhere");
    EXPECT_EQ(navigations, 0);
    EXPECT_TRUE(system.revealed.empty());
    content.chartSelected("/swapfile");
    ASSERT_EQ(system.revealed.size(), 1u);
    EXPECT_EQ(system.revealed[0], std::vector<std::string>{"/swapfile"});
    // The count reaches 1 only here, which also shows that revealing the file before it was not a
    // navigation.
    content.chartSelected("/home");
    EXPECT_EQ(navigations, 1);
    EXPECT_EQ(disk().path.get(), "/home");
}

// The home folder must match whole path components from the start. /home/meg/x begins with the
// characters of /home/me but stays as it is, and so does /data/home/me/x, where home sits in the
// middle. The data volume prefix is dropped first, so /System/Volumes/Data/home/me/x becomes ~/x.
TEST_F(WholeDiskNavigation, FolderLabelsShortenOnlyALeadingHome) {
    struct Case {
        const char *path;
        const char *label;
    };
    const Case cases[] = {
        {"/home/me", "~"},
        {"/home/me/x", "~/x"},
        {"/home/meg/x", "/home/meg/x"},
        {"/data/home/me/x", "/data/home/me/x"},
        {"/System/Volumes/Data/home/me/x", "~/x"},
        {"/", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WholeDiskCrumbs::folderLabel(c.path, "/home/me"), c.label);
    }
}

TEST_F(WholeDiskNavigation, TheCrumbsNameTheFolderWithItsStoredPathAsTooltip) {
    WholeDiskContent &content = walked();
    WholeDiskCrumbs &crumbs = *content.crumbs();
    EXPECT_FALSE(crumbs.upButton()->isVisible()) << "no up button at the top";
    EXPECT_FALSE(crumbs.folder()->isVisible());
    EXPECT_FALSE(crumbs.separator()->isVisible());
    // The weight and color mark where the user is: strong while the top level is shown, normal and
    // secondary as soon as a folder crumb follows it.
    EXPECT_EQ(crumbs.topCrumb()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(crumbs.topCrumb()->color(), Palette::primary.text().in(&crumbs));

    // The last byte is é in Latin-1 and invalid as UTF-8. The crumb can show just a replacement
    // character for it, while the store has to keep the byte itself, or the folder could not be
    // found again.
    const std::string odd = "/home/me/caf\xE9";
    content.navigate(odd);
    settle(content);
    EXPECT_TRUE(crumbs.upButton()->isVisible());
    EXPECT_EQ(crumbs.upButton()->accessibleName(), "Up one folder");
    EXPECT_EQ(crumbs.topCrumb()->font().weight(), QFont::Normal);
    EXPECT_EQ(crumbs.topCrumb()->color(), Palette::secondary.text().in(&crumbs));
    EXPECT_EQ(crumbs.folder()->text(), outside("~/caf\xE9"));
    EXPECT_TRUE(crumbs.folder()->text().contains(QChar(0xFFFD)));
    // The description spells out the full path, where the crumb's text shortens home to "~".
    EXPECT_EQ(crumbs.folder()->accessibleDescription(), outside(odd));

    crumbs.upButton()->click();
    EXPECT_EQ(disk().path.get(), "/home/me");
    crumbs.topCrumb()->click();
    EXPECT_FALSE(disk().path.get());
}

// The total is a lower bound, marked with "≥", as soon as the folder is incomplete or has
// unreadable items. The warning depends on unreadable items alone, so a folder that is merely
// incomplete gets the sign without the warning.
TEST_F(WholeDiskNavigation, TheMappedTotalIsExactOnlyForACompleteReadableFolder) {
    WholeDiskContent &content = walked();
    WholeDiskCrumbs &crumbs = *content.crumbs();
    struct Case {
        const char *name;
        bool complete;
        std::int64_t unreadable;
        const char *mapped;
        bool warning;
    };
    const Case cases[] = {
        {"complete", true, 0, "99\u00A0GB mapped", false},
        {"incomplete", false, 0, "\u2265 99\u00A0GB mapped", false},
        {"unreadable", true, 2, "\u2265 99\u00A0GB mapped", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskUsageScan folder = folderOf({folderEntry("/home", 90 * GB), folderEntry("/usr", 9 * GB)});
        folder.complete = c.complete;
        folder.unreadable = c.unreadable;
        // Staging the scan puts the result straight into the store, so the crumbs are tested
        // without a walk or a query for each case.
        disk().stage([&](auto &fields) { fields.scan = folder; });
        settle(content);
        EXPECT_EQ(crumbs.mappedTotal()->text(), c.mapped);
        EXPECT_EQ(crumbs.accessWarning()->isVisible(), c.warning);
    }
    // This relies on the last case of the loop, whose two unreadable items leave the warning on
    // screen.
    crumbs.accessWarning()->click();
    EXPECT_TRUE(content.showAccess());
    EXPECT_EQ(crumbs.accessWarning()->accessibleName(), "Some folders couldn\u2019t be read. About access.");
    content.setShowAccess(false);
    EXPECT_FALSE(content.showAccess());
    // Without a scan there is no total to show. The checks follow without settling, so the crumbs
    // have to hide both widgets as part of the change itself.
    disk().stage([&](auto &fields) { fields.scan = std::nullopt; });
    EXPECT_FALSE(crumbs.mappedTotal()->isVisible());
    EXPECT_FALSE(crumbs.accessWarning()->isVisible());
}

// --- Rows ------------------------------------------------------------------------------

class WholeDiskRows : public WholeDiskNavigation {
protected:
    // Finds a row by the path of its item, since names can repeat or be converted for display. The
    // result is null when no such row is on screen, so tests assert it before use.
    static WholeDiskEntryRow *row(WholeDiskContent &content, const std::string &path) {
        for (WholeDiskEntryRow *shown : shownOf<WholeDiskEntryRow>(content))
            if (shown->fields().entry.path == path)
                return shown;
        return nullptr;
    }
};

TEST_F(WholeDiskRows, FilesRevealAndFoldersOpen) {
    system.queries.folders[""] = folderOf({folderEntry("/home", 90 * GB), fileEntry("/swapfile", 8 * GB)});
    WholeDiskContent &content = walked();
    content.setLayoutName("List");
    settle(content);
    WholeDiskEntryRow *file = row(content, "/swapfile");
    WholeDiskEntryRow *folder = row(content, "/home");
    ASSERT_TRUE(file && folder);
    EXPECT_EQ(file->fields().trailingSymbol(), "arrow.up.right");
    EXPECT_EQ(folder->fields().trailingSymbol(), "chevron.right");
    file->mainButton()->click();
    EXPECT_EQ(system.revealed.size(), 1u);
    ASSERT_NE(folder->fileManagerControl(), nullptr);
    EXPECT_EQ(folder->fileManagerControl()->toolTip(), "Show in file manager");
    folder->fileManagerControl()->click();
    ASSERT_EQ(system.revealed.size(), 2u);
    EXPECT_EQ(system.revealed[1], std::vector<std::string>{"/home"});
    // Opening comes last because it replaces the folder on screen, and the row pointers taken
    // above belong to the old one.
    folder->mainButton()->click();
    EXPECT_EQ(disk().path.get(), "/home");
    EXPECT_EQ(navigations, 1);
}

TEST_F(WholeDiskRows, SizesAndSubtitlesFollowTheItem) {
    struct Case {
        const char *name;
        DiskUsageEntry entry;
        bool project;
        const char *size;
        const char *subtitle;
        AdaptiveColor color;
        const char *symbol;
    };
    // Partial items come first in the choice of texts: with no bytes the size reads "Not read",
    // with bytes it gets "≥", and the subtitle says so even for a project, which keeps just its
    // orange color. Sizes use steps of 1000 and round, so 1500 bytes are 1.5 KB and read "2 KB".
    const Case cases[] = {
        {"unread", folderEntry("/root", 0, true), false, "Not read", "Not fully mapped", Palette::secondary,
         "chevron.right"},
        {"partial with bytes", folderEntry("/var", 5 * GB, true), false, "\u2265 5\u00A0GB", "Not fully mapped",
         Palette::secondary, "chevron.right"},
        {"partial project", folderEntry("/home/me/conductor/workspaces/x", 5 * GB, true), true, "\u2265 5\u00A0GB",
         "Not fully mapped", Palette::orange, "chevron.right"},
        {"project", folderEntry("/home/me/.codex/worktrees", 5 * GB), true, "5\u00A0GB", "AI / project files",
         Palette::orange, "chevron.right"},
        {"system volume", folderEntry("/", 21 * GB), false, "21\u00A0GB", "System files", Palette::secondary,
         "chevron.right"},
        {"folder", folderEntry("/opt", 2 * GB), false, "2\u00A0GB", "", Palette::secondary, "chevron.right"},
        {"file", fileEntry("/swapfile", 1500), false, "2\u00A0KB", "", Palette::secondary, "arrow.up.right"},
    };
    // The override is not tied to this test's lifetime and has to be cleared at the end, or later
    // tests would format numbers with it. The loop uses EXPECT, which carries on after a failure,
    // so the reset is reached.
    localeNumbers::setLocaleOverride("en_US");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WholeDiskRowFields fields;
        fields.entry = c.entry;
        fields.project = c.project;
        EXPECT_EQ(fields.size(), c.size);
        EXPECT_EQ(fields.subtitle(), c.subtitle);
        EXPECT_EQ(fields.subtitleColor(), c.color);
        EXPECT_EQ(fields.trailingSymbol(), c.symbol);
    }
    localeNumbers::setLocaleOverride(std::nullopt);
}

TEST_F(WholeDiskRows, GroupedItemsAreInertAndTheControlIsOnlyInTheList) {
    // The second item stands for several files and has an id in place of a path. There is nothing
    // on disk to open or reveal for it, so its row must stay inert.
    system.queries.folders[""] =
        folderOf({folderEntry("/Users", 90 * GB), DiskUsageEntry{"__other_files__", "3 more items", false, GB, false}});
    WholeDiskContent &content = walked();
    // Legend and list use the same row class, so the same lookup finds the legend's row first and,
    // after the layout changes, the one in the list.
    WholeDiskEntryRow *legend = row(content, "/Users");
    ASSERT_NE(legend, nullptr) << "the legend's row";
    EXPECT_EQ(legend->fileManagerControl(), nullptr) << "the map's legend has no file-manager control";

    content.setLayoutName("List");
    settle(content);
    WholeDiskEntryRow *users = row(content, "/Users");
    WholeDiskEntryRow *grouped = row(content, "__other_files__");
    ASSERT_TRUE(users && grouped);
    ASSERT_NE(users->fileManagerControl(), nullptr);
    EXPECT_EQ(users->fileManagerControl()->accessibleName(), "Show " + outside("Users") + " in the file manager");
    EXPECT_FALSE(grouped->mainButton()->isEnabled());
    EXPECT_EQ(grouped->fileManagerControl(), nullptr);
    EXPECT_EQ(grouped->fields().name(), "3 more items") << "looked up, not an outside name";
    // The click is sent although the button is disabled, to show that it has no effect and not
    // just a disabled look.
    grouped->mainButton()->click();
    EXPECT_TRUE(system.revealed.empty());
    EXPECT_EQ(navigations, 0);
}

TEST_F(WholeDiskRows, HoverSetsAndClearsOnlyItsOwnIdAndNamesAreDrawnLiterally) {
    // Six items are more than the legend lists, so the rest end up behind one __more__ row, which
    // the end of the test needs. The first name looks like markup and must come out character for
    // character.
    system.queries.folders[""] =
        folderOf({DiskUsageEntry{"/bold", "<b>x</b>", true, 90 * GB, false}, folderEntry("/b", 8), folderEntry("/c", 7),
                  folderEntry("/d", 6), folderEntry("/e", 5), folderEntry("/f", 4)});
    WholeDiskContent &content = walked();
    WholeDiskEntryRow *bold = row(content, "/bold");
    WholeDiskEntryRow *other = row(content, "/b");
    ASSERT_TRUE(bold && other);
    EXPECT_EQ(bold->fields().name(), outside("<b>x</b>"));
    EXPECT_EQ(bold->mainButton()->accessibleName(), outside("<b>x</b>"));
    pointerEnters(*bold);
    EXPECT_EQ(content.hoveredID(), "/bold");
    EXPECT_TRUE(bold->highlighted());
    // The pointer enters the second row before the first one reports the leave. A leave may clear
    // the hover only if its own id is still the current one; otherwise it would wipe out /b.
    pointerEnters(*other);
    pointerLeaves(*bold);
    EXPECT_EQ(content.hoveredID(), "/b") << "a late leave keeps the new item";
    pointerLeaves(*other);
    EXPECT_FALSE(content.hoveredID());

    std::vector<StorageKeyRow *> keys = shownOf<StorageKeyRow>(*content.legend());
    ASSERT_EQ(keys.size(), 1u);
    StorageKeyRow *more = keys.front();
    EXPECT_EQ(more->node().id, "__more__");
    pointerEnters(*more);
    EXPECT_EQ(content.hoveredID(), "__more__");
    more->click();
    EXPECT_EQ(content.layoutName(), "List");
}

// A preview store's rows are disabled but still light up under the pointer.
class WholeDiskRowsInAPreview : public ::testing::Test {
protected:
    // The placeholder snapshot makes this a preview store, which has its sample rows from the
    // start. No walk has to be scripted or awaited.
    fixtures::StoreHarness harness{CaldrixStore::placeholderSnapshot()};
};

TEST_F(WholeDiskRowsInAPreview, ButtonsAreDisabledYetHoverHighlights) {
    WholeDiskContent content(harness.store->diskStorage(), 800, [] {});
    content.resize(800, 900);
    content.setLayoutName("List");
    settle(content);
    std::vector<WholeDiskEntryRow *> rows = shownOf<WholeDiskEntryRow>(content);
    ASSERT_FALSE(rows.empty());
    WholeDiskEntryRow *first = rows.front();
    EXPECT_FALSE(first->mainButton()->isEnabled());
    ASSERT_NE(first->fileManagerControl(), nullptr);
    EXPECT_FALSE(first->fileManagerControl()->isEnabled());
    // The pointer enters the row itself and not its disabled button, so the highlight must not
    // depend on the button being enabled.
    pointerEnters(*first);
    EXPECT_TRUE(first->highlighted());
    EXPECT_FALSE(content.capacityCard()->rescanButton()->isEnabled());
}

// --- The root ----------------------------------------------------------------------------

// The system volume's item, as the walk names it ("/") and without a name:
// titled in the list and on the map, subtitled "System files" unless partial.
TEST(WholeDiskRoot, TitledAndSubtitledInTheListAndOnTheMap) {
    struct Case {
        const char *name;
        DiskUsageEntry entry;
        QString subtitle;
    };
    // An item with an empty name must still be titled "/", and being partial outranks the "System
    // files" subtitle.
    const Case cases[] = {
        {"named", {"/", "/", true, 21 * GB, false}, "System files"},
        {"unnamed", {"/", "", true, 21 * GB, false}, "System files"},
        {"partial", {"/", "/", true, 21 * GB, true}, "Not fully mapped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WholeDiskRowFields fields;
        fields.entry = c.entry;
        fields.list = true;
        EXPECT_EQ(fields.name(), QString::fromStdString(outsideText("/"))) << "the name as an outside text";
        EXPECT_EQ(fields.subtitle(), c.subtitle);
        std::vector<DiskMapNode> nodes = WholeDiskItems::nodes({c.entry}, WholeDiskItems::ProjectTest{"/home/me", {}});
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].title, "/");
        EXPECT_EQ(QString::fromStdString(nodes[0].subtitle), c.subtitle);
    }
}

// --- Pictures --------------------------------------------------------------------------

class WholeDiskNavigationPictures : public ::testing::Test {
protected:
    WholeDiskStore &disk() { return harness.store->diskStorage().wholeDisk; }
    fixtures::StoreHarness harness{CaldrixStore::placeholderSnapshot()};
    // Home decides which paths are shortened to "~", and the zone decides how the scan's time
    // reads. Fixing both keeps the pictures independent of the machine.
    ScopedEnv home{"HOME", "/home/me"};
    ScopedEnv zone{"TZ", "UTC"};
};

TEST_F(WholeDiskNavigationPictures, CrumbsRowsAndTheWholeScope) {
    // The crumbs of a folder under home, and of one with unreadable items.
    const auto crumbs = [this](const std::string &name, bool locked) {
        DiskUsageScan folder = folderOf({folderEntry("/home/me/src/app", 12 * GB)});
        folder.complete = !locked;
        folder.unreadable = locked ? 4 : 0;
        // Path and scan are staged together, so the crumbs do not see the new folder with the old
        // total.
        disk().stage([&](auto &fields) {
            fields.path = std::string("/home/me/src");
            fields.scan = folder;
        });
        WholeDiskCrumbs view(disk(), {});
        view.resize(620, view.sizeHint().height());
        settle(view);
        artwork::writePictures(view, name, "storage");
    };
    crumbs("whole-disk-crumbs-home", false);
    crumbs("whole-disk-crumbs-limited", true);
    // Back to the top level, as the full page further down is drawn from the same store.
    disk().stage([&](auto &fields) { fields.path = std::nullopt; });

    auto hover = std::make_shared<StorageHover>();
    QWidget rows;
    auto *column = new QVBoxLayout(&rows);
    column->setSpacing(2);
    column->setContentsMargins(8, 8, 8, 8);
    const std::vector<std::pair<DiskUsageEntry, bool>> items = {
        {fileEntry("/swapfile", 4 * GB), false},
        {folderEntry("/opt", 57 * GB), false},
        {folderEntry("/root", 0, true), false},
        {folderEntry("/var", 14 * GB, true), false},
        {folderEntry("/home/me/.codex/worktrees", 9 * GB), true},
        {folderEntry("/", 21 * GB), false},
        {DiskUsageEntry{"__other_files__", "3 more items", false, 3 * GB, false}, false},
    };
    std::vector<WholeDiskEntryRow *> made;
    for (const auto &[entry, project] : items) {
        WholeDiskRowFields fields;
        fields.entry = entry;
        fields.project = project;
        fields.list = true;
        // The parent widget owns the rows, and the vector just points to them. They share one
        // hover object, so entering an id there affects the whole column.
        made.push_back(new WholeDiskEntryRow(fields, hover, {}, {}, &rows));
        column->addWidget(made.back());
    }
    rows.resize(560, rows.sizeHint().height());
    settle(rows);
    // After showing: the offscreen pointer enters whichever row lies under it.
    hover->enter("/opt");
    settle(rows);
    // The shared hover holds a single id, so /opt must light up and the other six rows must not.
    for (const WholeDiskEntryRow *row : made)
        EXPECT_EQ(row->highlighted(), row->fields().entry.path == "/opt") << row->fields().entry.path;
    artwork::writePictures(rows, "whole-disk-rows", "storage");

    for (bool czech : {false, true}) {
        // Set up before the page is built, so its texts are made in Czech, and declared outside
        // it, so the page is gone before the language changes back.
        std::optional<CzechDesktop> desktop;
        if (czech)
            desktop.emplace();
        DiskUsageScan top = WholeDiskStore::sampleScan();
        // Adds a folder of which nothing could be read, so the picture shows a "Not read" row, and
        // gives the scan a fixed date so the picture does not follow the clock.
        top.entries.push_back(folderEntry("/srv/empty", 0, true));
        top.date = Date::fromUnix(1'700'000'000);
        disk().stage([&](auto &fields) { fields.scan = top; });
        StorageView page(*harness.store, harness.store->diskStorage(), harness.store->searchFocusRequest);
        page.resize(848, 1000);
        settle(page);
        artwork::writePictures(page, czech ? "whole-disk-full-800-cs" : "whole-disk-full-800", "storage");
    }
}

} // namespace
} // namespace caldrix::navigationtests
