// The capacity card and the two help panels of the "Whole disk" scope.

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/Spinner.h"
#include "app/storage/views/ApplicationDisplayName.h"
#include "app/storage/views/WholeDiskCapacityCard.h"
#include "app/storage/views/WholeDiskContent.h"
#include "app/storage/views/WholeDiskCrumbs.h"
#include "app/storage/views/WholeDiskHelp.h"
#include "app/storage/WholeDiskStore.h"
#include "app/text/AppLocalization.h"
#include "AppFixtures.h"
#include "core/base/LocaleNumbers.h"
#include "EventLoop.h"
#include "InterfaceDefaults.h"
#include "Pictures.h"
#include "ScopedEnv.h"
#include "StorageSizes.h"
#include "WholeDiskFakes.h"
#include "WidgetEvents.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>

namespace caldrix::cardtests {
namespace {

using namespace wholedisk;
// The widget; the suite takes its name.
using Card = ::caldrix::WholeDiskCapacityCard;

// A card over a store of its own that walks only what the test scripts.
class WholeDiskCapacityCard : public ::testing::Test {
protected:
    // Fixes grouping and decimal signs whatever the machine's locale, since the tests compare
    // whole printed figures such as "12,345".
    WholeDiskCapacityCard() { localeNumbers::setLocaleOverride("en_US"); }
    // The card goes before the store it was built over. The override is lifted last, so later
    // suites do not inherit it.
    ~WholeDiskCapacityCard() override {
        card.reset();
        disk.reset();
        localeNumbers::setLocaleOverride(std::nullopt);
    }

    // Meant to be called once per test: a second call would replace the store while the earlier
    // card, built over it, still exists. State staged afterwards reaches the card as a change, not
    // as its starting state.
    Card &show(bool preview = false, double width = 652) {
        disk = std::make_unique<WholeDiskStore>(preview, system.services());
        card = std::make_unique<Card>(*disk, [this] { ++helpAsked; });
        card->resize(int(width), card->sizeHint().height());
        settle(*card);
        return *card;
    }
    static std::string used(const Card &view) { return view.usedFigure()->text().toStdString(); }

    InterfaceDefaults interface;
    FixtureTree tree;
    // Members are built in the order declared, so `tree` has to stand above this line for its root
    // to exist. The cache folder then lies inside the fixture tree before `show()` makes a store.
    ScopedEnv cache{"XDG_CACHE_HOME", tree.root().c_str()};
    ScriptedSystem system;
    std::unique_ptr<WholeDiskStore> disk;
    std::unique_ptr<Card> card;
    int helpAsked = 0;
};

TEST_F(WholeDiskCapacityCard, WithoutACapacityTheCardNamesTheStartupDiskAndOffersRescan) {
    Card &view = show();
    EXPECT_EQ(view.diskName()->text(), "Startup disk");
    // An em dash stands for the used figure while no capacity is known, so that an unknown disk
    // does not read as one with 0 bytes used.
    EXPECT_EQ(used(view), "\u2014");
    EXPECT_TRUE(view.sizesColumn()->isHidden());
    EXPECT_TRUE(view.usageBar()->isHidden());
    EXPECT_TRUE(view.rescanButton()->isVisible());
    EXPECT_TRUE(view.rescanButton()->isEnabled());
    EXPECT_FALSE(view.stopButton()->isVisible());
    EXPECT_TRUE(view.statusLine()->isHidden());
    EXPECT_EQ(view.infoButton()->accessibleName(), "About disk space");
    view.infoButton()->click();
    EXPECT_EQ(helpAsked, 1);
}

TEST_F(WholeDiskCapacityCard, AWalkShowsStopAndItsCountAndStopOnlyRaisesTheFlag) {
    Card &view = show();
    disk->stage([&](auto &fields) { fields.capacity = DiskCapacity("data", 500 * GB, 168 * GB); });
    // No walk was started, so the test supplies the token that Stop is to raise, along with the
    // scanning flag below.
    disk->token = std::make_shared<StorageCancellation>();
    disk->stage([&](auto &fields) {
        fields.scanning = true;
        fields.itemsChecked = 12345;
    });
    EXPECT_TRUE(view.stopButton()->isVisible());
    EXPECT_FALSE(view.rescanButton()->isVisible());
    EXPECT_EQ(view.statusText(), "Mapping \u00B7 12,345 items checked");
    EXPECT_TRUE(view.spinner()->isVisible());
    // One item takes the singular; the count before it checks the thousands separator.
    disk->stage([&](auto &fields) { fields.itemsChecked = 1; });
    EXPECT_EQ(view.statusText(), "Mapping \u00B7 1 item checked");

    // A copy of the pointer, so that the check after the press can tell whether the store still
    // holds this token or has dropped or replaced it.
    std::shared_ptr<StorageCancellation> token = disk->token;
    view.stopButton()->click();
    EXPECT_TRUE(token->cancelled());
    EXPECT_EQ(disk->token, token) << "the walk stays the store's until it ends";
    EXPECT_TRUE(disk->scanning.get());
    EXPECT_TRUE(view.stopButton()->isVisible()) << "nothing changes before the walk's end arrives";
    EXPECT_EQ(view.statusText(), "Mapping \u00B7 1 item checked");
}

TEST_F(WholeDiskCapacityCard, TheStatusLineFollowsHowTheWalkEnded) {
    Card &view = show();
    // A stopped walk still delivers a result with the entries measured so far; only its `stopped`
    // flag sets it apart from a finished one.
    DiskUsageScan stopped = folderOf({folderEntry("/home", 5)});
    stopped.stopped = true;
    disk->stage([&](auto &fields) { fields.scan = stopped; });
    EXPECT_TRUE(view.rescanButton()->isVisible());
    EXPECT_EQ(view.statusText(), "Scan stopped \u00B7 Showing what we measured");
    EXPECT_FALSE(view.spinner()->isVisible());

    // A new walk clears the old result as it starts, and the stopped message has to give way to
    // the count, which is still 0 here.
    disk->stage([&](auto &fields) {
        fields.scanning = true;
        fields.scan = std::nullopt;
    });
    EXPECT_EQ(view.statusText(), "Mapping \u00B7 0 items checked");
    // The same entries without the flag: the line must vanish, not fall back to the earlier
    // stopped message.
    disk->stage([&](auto &fields) {
        fields.scanning = false;
        fields.scan = folderOf({folderEntry("/home", 5)});
    });
    EXPECT_EQ(view.statusText(), "") << "a later normal walk: no status line";
    EXPECT_TRUE(view.statusLine()->isHidden());
}

TEST_F(WholeDiskCapacityCard, RescanWalksAgainKeepingTheShownFolder) {
    Card &view = show();
    // Any folder other than the starting one will do; it shows that a rescan does not send the
    // reader back to the top.
    disk->stage([&](auto &fields) { fields.path = std::string("/home/me"); });
    view.rescanButton()->click();
    // The wait comes before the counters are read, because the press may return before the
    // scripted walk has begun. It is an ASSERT since the checks below mean nothing without a run.
    ASSERT_TRUE(system.walk.waitForRuns(1));
    EXPECT_EQ(system.indexesMade, 1);
    EXPECT_EQ(disk->path.get(), "/home/me");
    EXPECT_TRUE(disk->scanning.get());
    EXPECT_TRUE(view.stopButton()->isVisible()) << "the card switches at once";
    EXPECT_EQ(system.capacityReads, 1);
}

TEST_F(WholeDiskCapacityCard, APreviewShowsItsSampleWithRescanDisabled) {
    Card &view = show(true);
    // Used is total less free: 500 GB - 168 GB = 332 GB.
    EXPECT_EQ(used(view), "332\u00A0GB");
    EXPECT_EQ(view.freeFigure()->text(), "168\u00A0GB free");
    EXPECT_EQ(view.totalLabel()->text(), "500\u00A0GB total");
    EXPECT_FALSE(view.rescanButton()->isEnabled());
    EXPECT_EQ(view.rescanButton()->toolTip(), "Refresh the whole disk map");
}

TEST_F(WholeDiskCapacityCard, AnEmptyDiskHasNoFillAndAFullOneAFullBar) {
    Card &view = show();
    struct Case {
        const char *name;
        std::uint64_t free;
        std::string used;
        std::string freeText;
        double share;
    };
    // The share is used space over total. In the last case 500 - 375 = 125 GB are used, and 125 /
    // 500 = 0.25 of the bar is filled.
    const Case cases[] = {
        {"empty", 500 * GB, "0\u00A0GB", "500\u00A0GB free", 0},
        {"full", 0, "500\u00A0GB", "0\u00A0GB free", 1},
        {"a quarter", 375 * GB, "125\u00A0GB", "375\u00A0GB free", 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        disk->stage([&](auto &fields) { fields.capacity = DiskCapacity("data", 500 * GB, c.free); });
        settle(view);
        EXPECT_EQ(used(view), c.used);
        EXPECT_EQ(view.freeFigure()->text().toStdString(), c.freeText);
        ASSERT_TRUE(view.usageBar()->isVisible());
        // Guards the comparison below: in a bar with no width, every share would give a fill of 0
        // and all three cases would pass.
        EXPECT_GT(view.usageBar()->width(), 100);
        EXPECT_DOUBLE_EQ(view.usageBar()->fillWidth(), view.usageBar()->width() * c.share);
    }
}

TEST_F(WholeDiskCapacityCard, CzechGroupingALongNameOnOneLineAndTheUsedFigureWhole) {
    // Only the number locale changes, not the language, so the status stays English while its
    // digits are grouped the Czech way, with a no-break space.
    localeNumbers::setLocaleOverride("cs_CZ");
    Card &view = show(false, 420);
    disk->stage([&](auto &fields) {
        // A name of 300 letters cannot fit a card 420 wide, and the used figure comes to
        // 122,456,789,012 bytes. The name has to give way, while the figure keeps its full width
        // and the Stop button stays inside the card.
        fields.capacity = DiskCapacity(std::string(300, 'n'), 123'456'789'012ULL, 1'000'000'000ULL);
        fields.scanning = true;
        fields.itemsChecked = 12345;
    });
    settle(view);
    EXPECT_EQ(view.statusText(), "Mapping \u00B7 12\u00A0345 items checked");
    EXPECT_EQ(view.diskName()->height(), view.diskName()->sizeHint().height()) << "one line";
    EXPECT_LT(view.diskName()->width(), 300);
    EXPECT_GE(view.usedFigure()->width(), view.usedFigure()->sizeHint().width()) << "never cut";
    EXPECT_LE(view.stopButton()->geometry().right(), view.width());
}

// A label is the disk's own text, in any language; an unlabelled disk gets
// the program's name for it, in the interface's language.
TEST_F(WholeDiskCapacityCard, AnUnlabelledDiskIsNamedInTheInterfacesLanguage) {
    struct Case {
        const char *name;
        DiskCapacity capacity;
        const char *english;
        const char *czech;
    };
    // The second case carries a label that reads just like the program's own name for an
    // unlabelled disk. It must stay untranslated in Czech, so the card cannot decide by comparing
    // text; whether there is a label has to be known separately.
    const std::vector<Case> cases = {
        {"unlabelled", DiskCapacity::unlabelled(500 * GB, 168 * GB), "Startup disk", "Syst\u00e9mov\u00fd disk"},
        // Isolated as every text from outside is.
        {"labelled", DiskCapacity("Startup disk", 500 * GB, 168 * GB), "\u2068Startup disk\u2069",
         "\u2068Startup disk\u2069"},
        {"label", DiskCapacity("Data", 500 * GB, 168 * GB), "\u2068Data\u2069", "\u2068Data\u2069"},
    };
    Card &view = show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        disk->stage([&](auto &fields) { fields.capacity = c.capacity; });
        settle(view);
        EXPECT_EQ(view.diskName()->text().toStdString(), c.english);
        // The capacity is not staged again, so the new name can only come from the card looking
        // its text up once more when the language changes.
        AppLocalization::shared().setLanguage(AppLanguage::czech);
        settle(view);
        EXPECT_EQ(view.diskName()->text().toStdString(), c.czech);
        // Back to English, so the next case starts from the language its first check expects. The
        // checks above are EXPECTs, so a failed one still reaches this line.
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }
}

// --- Pictures --------------------------------------------------------------------------

class WholeDiskCapacityCardPictures : public WholeDiskCapacityCard {
protected:
    // The state is arranged before the card is built, so these pictures show a card starting from
    // a given state, whereas the tests above change the store under a card already on show.
    void picture(const std::string &name, const std::function<void(WholeDiskStore &)> &arrange) {
        disk = std::make_unique<WholeDiskStore>(false, system.services());
        arrange(*disk);
        Surface surface(new Card(*disk, {}), 16);
        surface.resize(652, surface.sizeHint().height());
        settle(surface);
        artwork::writePictures(surface, name, "storage");
    }
};

TEST_F(WholeDiskCapacityCardPictures, States) {
    // Nothing is arranged, so this is the card before any capacity is known.
    picture("whole-disk-card-none", [](WholeDiskStore &) {});
    picture("whole-disk-card-scanning", [](WholeDiskStore &store) {
        store.stage([&](auto &fields) {
            fields.capacity = DiskCapacity("Startup disk", 500 * GB, 168 * GB);
            fields.scanning = true;
            fields.itemsChecked = 1'234'567;
        });
    });
    picture("whole-disk-card-stopped", [](WholeDiskStore &store) {
        store.stage([&](auto &fields) { fields.capacity = DiskCapacity("Startup disk", 500 * GB, 168 * GB); });
        // The result is staged after the capacity, so the picture has both the disk's figures and
        // the stopped message.
        DiskUsageScan stopped = folderOf({folderEntry("/home", 5)});
        stopped.stopped = true;
        store.stage([&](auto &fields) { fields.scan = stopped; });
    });
    picture("whole-disk-card-empty-bar", [](WholeDiskStore &store) {
        // Free equals total, so nothing is used; the next picture has 0 free and fills the whole
        // bar.
        store.stage([&](auto &fields) { fields.capacity = DiskCapacity("Startup disk", 500 * GB, 500 * GB); });
    });
    picture("whole-disk-card-full-bar", [](WholeDiskStore &store) {
        store.stage([&](auto &fields) { fields.capacity = DiskCapacity("Startup disk", 500 * GB, 0); });
    });
}

// --- The help panels ------------------------------------------------------------------

std::vector<QWidget *> rowsOf(QWidget *content) {
    // Rows are taken in layout order, which is what the tests compare. The content must have a
    // layout; spacers and nested layouts have no widget and are left out.
    std::vector<QWidget *> rows;
    for (int index = 0; index < content->layout()->count(); ++index)
        if (QWidget *row = content->layout()->itemAt(index)->widget())
            rows.push_back(row);
    return rows;
}

// A plain label gives its text, and a disclosure gives its heading and body joined by a line
// break, even while collapsed. Any other widget gives an empty string, which no search for a word
// will match.
QString textOf(QWidget *row) {
    if (auto *label = dynamic_cast<PaletteLabel *>(row))
        return label->text();
    if (auto *disclosure = dynamic_cast<MetricDisclosureStyle *>(row))
        return static_cast<PaletteLabel *>(disclosure->label())->text() + "\n" +
               static_cast<PaletteLabel *>(disclosure->content())->text();
    return {};
}

TEST(WholeDiskHelp, ThePanelsHoldTheirRowsInOrderAndNameNoOtherPlatform) {
    InterfaceDefaults interface;
    // The panels are made without a parent, so the test owns them and frees them at the end.
    std::unique_ptr<QWidget> size(WholeDiskHelp::sizeHelp());
    std::unique_ptr<QWidget> access(WholeDiskHelp::accessHelp("Caldrix"));
    std::vector<QWidget *> sizeRows = rowsOf(size.get());
    std::vector<QWidget *> accessRows = rowsOf(access.get());
    // Both counts are ASSERTs because the fixed indexes below would otherwise read past the end.
    ASSERT_EQ(sizeRows.size(), 5u);
    ASSERT_EQ(accessRows.size(), 4u) << "no settings button: nothing grants access here";
    EXPECT_EQ(textOf(sizeRows[0]), "Your disk, made simple");
    EXPECT_TRUE(textOf(sizeRows[1]).startsWith("Used is the space"));
    EXPECT_TRUE(textOf(sizeRows[2]).startsWith("One scan builds"));
    EXPECT_NE(dynamic_cast<MetricDisclosureStyle *>(sizeRows[3]), nullptr);
    EXPECT_TRUE(textOf(sizeRows[4]).startsWith("External drives"));
    EXPECT_EQ(textOf(accessRows[0]), "Some folders are locked");
    EXPECT_TRUE(textOf(accessRows[1]).startsWith("The system protects"));
    EXPECT_TRUE(textOf(accessRows[2]).startsWith("Caldrix reads folders"));
    EXPECT_EQ(textOf(accessRows[3]), "You can keep using the current map without changing anything.");
    // Only the rows themselves are looked at, so the header button inside the disclosure does not
    // count as one.
    for (QWidget *row : sizeRows)
        EXPECT_EQ(dynamic_cast<QAbstractButton *>(row), nullptr);
    for (const std::vector<QWidget *> *rows : {&sizeRows, &accessRows})
        for (QWidget *row : *rows)
            for (const char *word : {"macOS", "Mac", "Finder", "System Settings", "Full Disk Access"})
                EXPECT_FALSE(textOf(row).contains(word)) << word << " in " << textOf(row).toStdString();
}

TEST(WholeDiskHelp, TheAccessSentenceNamesTheProgramOrThisApp) {
    InterfaceDefaults interface;
    EXPECT_TRUE(WholeDiskHelp::accessSentence("Caldrix").starts_with("Caldrix reads folders with your account"));
    // An empty program name falls back to "this app", so the sentence never begins with a gap.
    EXPECT_TRUE(WholeDiskHelp::accessSentence("").starts_with("this app reads folders"));
    EXPECT_EQ(applicationDisplayName(), "Caldrix") << "the build's default";
}

TEST(WholeDiskHelp, TheDisclosureStartsCollapsedAndOpensOnAPress) {
    InterfaceDefaults interface;
    std::unique_ptr<QWidget> size(WholeDiskHelp::sizeHelp());
    // `release()` gives up the test's ownership as the content goes to the panel; `size` is empty
    // from here on, and the content is reached through the panel.
    MetricHelpPanel panel(true, size.release());
    panel.resize(panel.sizeHint());
    settle(panel);
    MetricDisclosureStyle *why = WholeDiskHelp::disclosure(panel.content());
    ASSERT_NE(why, nullptr);
    EXPECT_FALSE(why->isExpanded());
    EXPECT_TRUE(why->content()->isHidden());
    // Measured before the press and kept, since the panel's height changes once the disclosure
    // opens.
    const int collapsed = panel.measuredHeight();
    why->header()->click();
    // The layout has to settle first, or the height compared below could still be the collapsed
    // one.
    settle(panel);
    EXPECT_TRUE(why->isExpanded());
    EXPECT_TRUE(why->content()->isVisible());
    EXPECT_GT(panel.measuredHeight(), collapsed);
}

// The popovers over a browser of a preview store.
class WholeDiskHelpPopovers : public ::testing::Test {
protected:
    WholeDiskStore &disk() { return harness.store->diskStorage().wholeDisk; }
    fixtures::StoreHarness harness{CaldrixStore::placeholderSnapshot()};
};

TEST_F(WholeDiskHelpPopovers, EscapeOrAClickOutsideClosesAPopoverAndClearsItsFlag) {
    WholeDiskContent view(harness.store->diskStorage(), 800, [] {});
    view.resize(800, 900);
    DiskUsageScan locked = WholeDiskStore::sampleScan();
    // A count of unreadable folders above zero brings up the access warning that is pressed later
    // in this test.
    locked.unreadable = 3;
    disk().stage([&](auto &fields) { fields.scan = locked; });
    settle(view);

    view.capacityCard()->infoButton()->click();
    ASSERT_TRUE(view.showHelp());
    QWidget *popover = view.helpPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    // Sent straight to the popover, so the test does not depend on which window the offscreen
    // platform considers active.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popover, &escape);
    EXPECT_FALSE(view.showHelp());

    ASSERT_TRUE(view.crumbs()->accessWarning()->isVisible()) << "a preview store shows the warning too";
    view.crumbs()->accessWarning()->click();
    ASSERT_TRUE(view.showAccess());
    // The access popover is fetched anew, since the pointer so far was to the help popover.
    popover = view.accessPopover();
    // Negative coordinates in the popover's own system lie above and to the left of it, so this
    // press falls outside although the popover receives it.
    QPoint outside(-20, -20);
    QMouseEvent press(QEvent::MouseButtonPress, outside, popover->mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(popover, &press);
    EXPECT_FALSE(view.showAccess());
    // Closing the second popover must not bring back the first.
    EXPECT_FALSE(view.showHelp());
}

class WholeDiskHelpPictures : public ::testing::Test {
protected:
    InterfaceDefaults interface;
};

TEST_F(WholeDiskHelpPictures, Panels) {
    const auto picture = [](QWidget *content, const std::string &name, bool open) {
        QWidget host;
        MetricHelpPanel *panel = hostMetricHelpPanel(&host, true, content);
        // Opened before the layout settles, so the picture is drawn at the height of the expanded
        // panel.
        if (open)
            WholeDiskHelp::disclosure(panel->content())->setExpanded(true);
        settle(host);
        artwork::writePictures(host, name, "storage");
    };
    picture(WholeDiskHelp::sizeHelp(), "whole-disk-help-size", false);
    // `sizeHelp()` is called again because the first content was handed to a host that ended with
    // its picture.
    picture(WholeDiskHelp::sizeHelp(), "whole-disk-help-size-open", true);
    picture(WholeDiskHelp::accessHelp(applicationDisplayName()), "whole-disk-help-access", false);
}

} // namespace
} // namespace caldrix::cardtests
