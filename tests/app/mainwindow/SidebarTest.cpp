// The sidebar: its rows, counts, clicks, hover and footer, and the widths the
// main window gives its column in each language.

#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Symbols.h"
#include "app/mainwindow/views/AppSidebar.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/RegisterScenes.h"
#include "core/base/DataFolder.h"
#include "WindowFixtures.h"

#include <cmath>
#include <QAccessible>
#include <QEnterEvent>
#include <QSplitter>
#include <tuple>

namespace caldrix::window {
namespace {

// Checks the sidebar by what a user would see of it: each test makes one over a store, changes the
// store or sends events to the rows, then reads back texts, geometry, hover, selection and paint
// events. The fixture holds a store and a scene registry, and its helper returns a sidebar already
// sized and laid out, so geometry can be read at once. Sidebars are locals of the tests and so go
// before the fixture's store and registry. The private preview override is static and would
// outlast the test that set it, so the destructor lifts it. The last test puts the sidebar in a
// main window, where the column's width follows the language.
class SidebarTest : public ::testing::Test {
protected:
    ~SidebarTest() override { AppData::overridePrivatePreview(std::nullopt); }

    // A sidebar of the given store at the column's ideal width, laid out.
    std::unique_ptr<AppSidebar> sidebarOf(CaldrixStore &store, QAction *settings = nullptr) {
        // Made without a parent, so the caller owns it through the pointer and it stands as a
        // top-level widget.
        auto made = std::make_unique<AppSidebar>(store, scenes, settings);
        made->resize(190, 700);
        settle(*made);
        return made;
    }

    // Starts with no snapshot, which is why a fresh sidebar shows dashes; tests that need numbers
    // set one themselves.
    WindowStore live;
    SceneRegistry scenes;
};

// Sends the event straight to the row, without moving a real pointer. sendEvent delivers before it
// returns, so the hover can be checked on the next line and the event may live on the stack.
void enter(SidebarRow &row) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), row.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&row, &event);
}

// Takes any widget, since the settings button is left through it as well as the rows.
void leave(QWidget &widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// What one row must show. The indent is measured from the overview row's left edge, and spaceBelow
// comes on top of the 7 pixels that part all rows.
struct RowCase {
    const char *name;
    Page page;
    const char *symbol;
    int indent;
    int spaceBelow;
    bool counted;
};

class SidebarRows : public SidebarTest, public ::testing::WithParamInterface<RowCase> {};

// Checks each page twice: first the table entry that sidebarPage gives, then the row as laid out,
// so a right entry that the layout ignores still fails.
TEST_P(SidebarRows, CarrySymbolIndentSpacingAndCountSlot) {
    const RowCase &expected = GetParam();
    const SidebarPage &shown = sidebarPage(expected.page);
    EXPECT_STREQ(shown.symbol, expected.symbol);
    EXPECT_TRUE(Symbols::contains(shown.symbol));
    EXPECT_EQ(shown.indent, expected.indent);
    EXPECT_EQ(shown.spaceBelow, expected.spaceBelow);
    EXPECT_EQ(shown.counted, expected.counted);

    // On screen: the indent against the overview row, the gap to the next row.
    live.store->setSnapshot(fixtureSnapshot());
    auto sidebar = sidebarOf(*live.store);
    SidebarRow *row = sidebar->row(expected.page);
    EXPECT_EQ(row->geometry().left() - sidebar->row(Page::overview)->geometry().left(), expected.indent);
    // The hall is the last row and has nothing below it to measure against. For the others the
    // page's enum value serves as its index in allPages, so the two orders must agree.
    if (expected.page != Page::hall) {
        Page next = allPages[static_cast<std::size_t>(expected.page) + 1];
        // QRect::bottom() is top + height - 1, hence the extra 1. A row at top 0 and 30 high has
        // bottom 29; with the next top at 37 the gap is 37 - 29 - 1 = 7. Below servers it must be
        // 7 + 6 = 13.
        EXPECT_EQ(sidebar->row(next)->geometry().top() - row->geometry().bottom() - 1, 7 + expected.spaceBelow);
    }
    // A counted row must have some text, a dash included; an uncounted one must have none.
    EXPECT_EQ(row->countText().isEmpty(), !expected.counted);
}

INSTANTIATE_TEST_SUITE_P(EveryPage, SidebarRows,
                         ::testing::Values(RowCase{"overview", Page::overview, "square.grid.2x2", 0, 0, true},
                                           RowCase{"sources", Page::sources, "square.stack.3d.up", 0, 0, true},
                                           RowCase{"apps", Page::apps, "app.dashed", 12, 0, true},
                                           RowCase{"projects", Page::projects, "folder", 12, 0, true},
                                           RowCase{"servers", Page::servers, "server.rack", 12, 6, true},
                                           RowCase{"storage", Page::storage, "externaldrive", 0, 0, false},
                                           RowCase{"battery", Page::battery, "battery.75percent", 0, 0, false},
                                           RowCase{"hall", Page::hall, "medal", 0, 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Takes one sidebar through four states of its store: unmeasured, measured, measured without
// projects, and failed. The texts are read with no drain between, so they must be current as soon
// as setSnapshot returns.
TEST_F(SidebarTest, CountsAreTheStoresNumbersOrADashAndStorageAndBatteryNeverCount) {
    auto sidebar = sidebarOf(*live.store);
    // Nothing measured yet: a dash in every slot but the hall's, which counts badges.
    for (Page page : {Page::overview, Page::sources, Page::apps, Page::projects, Page::servers})
        EXPECT_EQ(sidebar->row(page)->countText(), QStringLiteral("\u2014")) << rawValue(page);
    EXPECT_EQ(sidebar->row(Page::hall)->countText(), "0");

    live.store->setSnapshot(fixtureSnapshot());
    for (Page page : allPages) {
        SCOPED_TRACE(std::string(rawValue(page)));
        // Empty when the store has no number for the page, which the row must show as a dash,
        // unlike a count of zero.
        std::optional<int> count = live.store->itemCount(page);
        if (page == Page::storage || page == Page::battery)
            EXPECT_EQ(sidebar->row(page)->countText(), QString());
        else
            EXPECT_EQ(sidebar->row(page)->countText(), count ? QString::number(*count) : QStringLiteral("\u2014"));
    }
    // The loop compares the row with the store and would pass if both were wrong alike; this pins
    // the number itself.
    EXPECT_EQ(sidebar->row(Page::servers)->countText(), "3");

    // No project among the groups: zero, not a dash.
    fixtures::PictureData data = pictureData();
    live.store->setSnapshot(snapshotOf({data.groups[0], data.groups[1]}));
    EXPECT_EQ(sidebar->row(Page::projects)->countText(), "0");
    EXPECT_EQ(sidebar->row(Page::servers)->countText(), "0");

    // A failed measurement: a dash, the last values notwithstanding.
    MonitorSnapshot failed = fixtureSnapshot();
    // The groups of the fixture stay in the snapshot, so the error alone has to turn the counts
    // into dashes.
    failed.error = "Could not read the process list.";
    live.store->setSnapshot(failed);
    for (Page page : {Page::overview, Page::sources, Page::apps, Page::projects, Page::servers})
        EXPECT_EQ(sidebar->row(page)->countText(), QStringLiteral("\u2014")) << rawValue(page);
    EXPECT_EQ(sidebar->row(Page::storage)->countText(), QString());
    // Badges come from the collection and not from the snapshot, so the hall's count moves while
    // the failed measurement is still in place.
    live.store->collection().cleaned(1, 1); // a first cleanup earns a badge
    EXPECT_EQ(sidebar->row(Page::hall)->countText(), "1");
}

// Counts the paint events of every row it watches.
class RowPaints : public QObject {
public:
    // A row that was never painted has no entry, so an empty map means that no row was redrawn.
    std::map<Page, int> painted;

    explicit RowPaints(AppSidebar &sidebar) {
        for (Page page : allPages)
            sidebar.row(page)->installEventFilter(this);
    }

protected:
    // Returns false so that the row still gets its paint event; the filter just counts. The cast
    // holds because the constructor installs it on sidebar rows and nothing else.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++painted[static_cast<SidebarRow *>(watched)->page()];
        return false;
    }
};

TEST_F(SidebarTest, ASnapshotRedrawsOnlyTheRowsWhoseCountChanged) {
    auto sidebar = sidebarOf(*live.store);
    MonitorSnapshot measured = fixtureSnapshot();
    live.store->setSnapshot(measured);
    // Repaints due from the first snapshot must be over before the watch begins, or they would be
    // counted as caused by the second.
    drain();
    RowPaints paints(*sidebar);

    // Makes the snapshot differ from the last one in its date alone, so an unchanged picture can't
    // be put down to an equal snapshot.
    measured.date.secondsSince2001 += 1; // a later pass with the same counts
    live.store->setSnapshot(measured);
    drain();
    EXPECT_TRUE(paints.painted.empty()) << "nothing shown changed";

    fixtures::PictureData data = pictureData();
    live.store->setSnapshot(snapshotOf({data.groups[0], data.groups[1]}));
    drain();
    EXPECT_EQ(sidebar->row(Page::servers)->countText(), "0");
    // At least one, since how many paint events an update takes is not what matters here.
    EXPECT_GE(paints.painted[Page::servers], 1) << "3 became 0";
    // Asks with count(), as operator[] would insert the entry it looks for.
    EXPECT_EQ(paints.painted.count(Page::hall), 0u) << "its badges did not change";
}

TEST_F(SidebarTest, AClickBringsThePageForwardInANeutralState) {
    CaldrixStore &store = *live.store;
    auto sidebar = sidebarOf(store);
    int pageSignals = 0;
    Subscription counting = store.page.observe([&] { ++pageSignals; });
    // Moves all four fields off their neutral values, so that the checks after a click can't pass
    // on defaults.
    auto dirty = [&] {
        store.setSelectedGroup(std::string("app:/opt/Editor"));
        store.setSelectedService(std::string("1:2:3"));
        store.setSearch(std::string("vite"));
        store.setAgentFilter(std::string("Codex"));
    };

    dirty();
    sidebar->row(Page::projects)->click();
    EXPECT_EQ(store.page.get(), Page::projects);
    EXPECT_EQ(pageSignals, 1);
    EXPECT_EQ(store.selectedGroup.get(), std::nullopt);
    EXPECT_EQ(store.selectedService.get(), std::nullopt);
    EXPECT_EQ(store.search.get(), "");
    EXPECT_EQ(store.agentFilter.get(), "All agents");

    // The current page again: no page change, the rest cleared all the same.
    dirty();
    store.setSort(SortOrder::name);
    // This time a click at a point of the sidebar, where the first went through the row's click(),
    // so the path by position is covered too.
    clickAt(*sidebar, sidebar->row(Page::projects)->geometry().center());
    EXPECT_EQ(pageSignals, 1);
    EXPECT_EQ(store.selectedGroup.get(), std::nullopt);
    EXPECT_EQ(store.selectedService.get(), std::nullopt);
    EXPECT_EQ(store.search.get(), "");
    EXPECT_EQ(store.agentFilter.get(), "All agents");
    // The sort order is not part of the neutral state and must survive the click.
    EXPECT_EQ(store.sort.get(), SortOrder::name);
}

TEST_F(SidebarTest, TheSelectedRowFollowsThePageAndReportsTheSelectedState) {
    auto sidebar = sidebarOf(*live.store);
    auto selected = [&](Page page) {
        // The interface belongs to Qt's accessibility cache and must not be deleted; it may be
        // null, which here counts as not selected.
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(sidebar->row(page));
        return shown != nullptr && shown->state().selected;
    };
    EXPECT_TRUE(sidebar->row(Page::overview)->isSelected());
    EXPECT_TRUE(selected(Page::overview));
    EXPECT_FALSE(selected(Page::servers));
    live.store->setPage(Page::servers);
    EXPECT_TRUE(sidebar->row(Page::servers)->isSelected());
    EXPECT_TRUE(selected(Page::servers));
    EXPECT_FALSE(selected(Page::overview));
    QAccessibleInterface *servers = QAccessible::queryAccessibleInterface(sidebar->row(Page::servers));
    ASSERT_NE(servers, nullptr);
    EXPECT_EQ(servers->text(QAccessible::Name), "Servers");
    EXPECT_TRUE(servers->state().selectable);
}

TEST_F(SidebarTest, HoverMovesFromRowToRowWhicheverEventComesFirst) {
    auto sidebar = sidebarOf(*live.store);
    SidebarRow &apps = *sidebar->row(Page::apps);
    SidebarRow &projects = *sidebar->row(Page::projects);
    enter(apps);
    EXPECT_EQ(sidebar->hoveredPage(), Page::apps);
    // The next row's enter may arrive before the last row's leave.
    enter(projects);
    // A late leave from a row that is no longer the hovered one must not clear the hover its
    // successor has taken.
    leave(apps);
    EXPECT_EQ(sidebar->hoveredPage(), Page::projects);
    EXPECT_TRUE(projects.isHovered());
    EXPECT_FALSE(apps.isHovered());
    // And in Qt's own order.
    leave(projects);
    enter(apps);
    EXPECT_EQ(sidebar->hoveredPage(), Page::apps);
    leave(apps);
    EXPECT_EQ(sidebar->hoveredPage(), std::nullopt);
}

TEST_F(SidebarTest, HoverPictures) {
    // Must come before the sidebar is made from this registry, which is otherwise left empty in
    // this fixture.
    registerScenes(scenes); // the application's flame mark in the tile
    WindowStore preview(fixtureSnapshot());
    preview.store->setPage(Page::apps);
    QAction settings;
    auto sidebar = sidebarOf(*preview.store, &settings);
    sidebar->resize(190, 720);
    settle(*sidebar);
    // Alone it is a window of its own, which hands the focus to its first row.
    if (QWidget *focused = sidebar->focusWidget())
        focused->clearFocus();
    ASSERT_EQ(sidebar->flameTile()->findChildren<QWidget *>().size(), 1) << "the mark in its tile";
    // Servers is hovered while apps is the selected page, so the pictures show both states side by
    // side.
    enter(*sidebar->row(Page::servers));
    writePictures(*sidebar, "sidebar/hover");
}

TEST_F(SidebarTest, TheFooterShowsDesignPreviewOnlyForAPreviewStoreAndPrivatePreviewOnlyInSuchABuild) {
    AppData::overridePrivatePreview(false);
    auto plain = sidebarOf(*live.store);
    EXPECT_EQ(plain->footer(), (std::vector<QString>{"divider", "Settings"}));

    WindowStore preview(fixtureSnapshot());
    auto designed = sidebarOf(*preview.store);
    EXPECT_EQ(designed->footer(), (std::vector<QString>{"Design preview", "divider", "Settings"}));

    AppData::overridePrivatePreview(true);
    // The override holds from here on, so this sidebar and the next differ in their store alone.
    auto privately = sidebarOf(*live.store);
    EXPECT_EQ(privately->footer(), (std::vector<QString>{"divider", "Settings", "Private preview"}));
    auto both = sidebarOf(*preview.store);
    EXPECT_EQ(both->footer(), (std::vector<QString>{"Design preview", "divider", "Settings", "Private preview"}));
}

TEST_F(SidebarTest, TheSettingsButtonTriggersTheSettingsCommandAndShowsItsShortcut) {
    QAction settings;
    int triggered = 0;
    QObject::connect(&settings, &QAction::triggered, [&] { ++triggered; });
    auto sidebar = sidebarOf(*live.store, &settings);
    SidebarSettingsButton &button = *sidebar->settingsButton();
    EXPECT_EQ(button.hintText(), "Ctrl+,");
    // The button's geometry is in its parent's coordinates, so the parent's position is added to
    // reach the sidebar's. This holds while that parent is a direct child of the sidebar: a centre
    // of (95, 20) in a parent at (0, 660) becomes (95, 680).
    clickAt(*sidebar, button.geometry().center() + button.parentWidget()->pos());
    EXPECT_EQ(triggered, 1);
    QEnterEvent in(QPointF(3, 3), QPointF(3, 3), button.mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(&button, &in);
    EXPECT_TRUE(button.isHovered());
    leave(button);
    EXPECT_FALSE(button.isHovered());

    // The button already exists, so it has to follow the action's enabled state as it changes.
    // With no action at all, below, it must start disabled.
    settings.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    auto without = sidebarOf(*live.store, nullptr);
    EXPECT_FALSE(without->settingsButton()->isEnabled());
}

TEST_F(SidebarTest, CzechShowsTheTranslatedTitles) {
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    auto sidebar = sidebarOf(*live.store);
    EXPECT_EQ(sidebar->row(Page::projects)->titleText(), "Projekty");
    EXPECT_EQ(sidebar->row(Page::hall)->titleText(), "Síň plamene");
    EXPECT_EQ(sidebar->footer().back(), "Nastavení");
}

TEST_F(SidebarTest, ALongTitleShrinksTo90PercentThenIsCutWhileTheCountStaysWhole) {
    live.store->setSnapshot(fixtureSnapshot());
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    auto sidebar = sidebarOf(*live.store);
    SidebarRow &sources = *sidebar->row(Page::sources); // "Všechny zdroje", count 7
    auto [size, title] = sources.drawnTitle();
    EXPECT_EQ(size, 12);
    EXPECT_EQ(title, "Všechny zdroje");

    // The room the whole title takes at 95 %: shrunk, not cut.
    auto narrowTo = [&, title = title](double titleWidth) {
        // Measured at the full size of 12, so the factor given to narrowTo is a share of the
        // unshrunk title's width.
        QFontMetricsF metrics(Fonts::system(12));
        // The row's width cancels out, leaving the fixed parts: 12 + 12 + 18 + 8 + 8 = 58 plus the
        // width of the count's digit. With a digit 7 wide and a title 100 wide, a factor of 0.95
        // gives a row of 58 + 7 + 95 = 160.
        double chrome = sources.width() - (sources.width() - 12 - 12 - 18 - 8 -
                                           Fonts::monospacedDigitsWidth(Fonts::system(10, QFont::Medium), "7") - 8);
        sources.resize(static_cast<int>(std::ceil(chrome + titleWidth * metrics.horizontalAdvance(title))),
                       sources.height());
    };
    narrowTo(0.95);
    // Overwrites title, but narrowTo captured a copy, so the next call still measures the whole
    // text.
    std::tie(size, title) = sources.drawnTitle();
    EXPECT_EQ(size, 11);
    EXPECT_EQ(title, "Všechny zdroje");

    narrowTo(0.6);
    // At size 11 the title needs about 11/12, or 92 %, of its full width. That fits in 95 % but
    // not in 60 %, and since the size goes no lower, the text is cut with an ellipsis.
    std::tie(size, title) = sources.drawnTitle();
    EXPECT_EQ(size, 11);
    EXPECT_TRUE(title.endsWith(QChar(0x2026))) << title.toStdString();
    EXPECT_EQ(sources.countText(), "7");
}

TEST_F(SidebarTest, TheNameIsWholeOnOneLineAtTheNarrowestColumnInEitherLanguage) {
    for (AppLanguage language : {AppLanguage::english, AppLanguage::czech}) {
        AppLocalization::shared().setLanguage(language);
        auto sidebar = sidebarOf(*live.store);
        sidebar->resize(sidebarWidths(language).minimum, 700);
        settle(*sidebar);
        PaletteLabel *name = sidebar->nameLabel();
        EXPECT_EQ(name->text(), "CALDRIX");
        // A label narrower than its size hint would have to cut the name.
        EXPECT_GE(name->width(), name->sizeHint().width()) << "cut at the narrowest column";
        EXPECT_LE(name->geometry().right(), sidebar->width() - 14);
        // Direct children alone, or the mark inside the flame tile would be found as well.
        EXPECT_EQ(name->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly),
                  (QList<QWidget *>{sidebar->flameTile(), name}))
            << "the tile and the name, no second line";
    }
}

TEST_F(SidebarTest, TheColumnWidthFollowsTheLanguage) {
    EXPECT_EQ(sidebarWidths(AppLanguage::english).minimum, 175);
    EXPECT_EQ(sidebarWidths(AppLanguage::english).ideal, 190);
    EXPECT_EQ(sidebarWidths(AppLanguage::english).maximum, 260);
    EXPECT_EQ(sidebarWidths(AppLanguage::czech).minimum, 215);
    EXPECT_EQ(sidebarWidths(AppLanguage::czech).ideal, 225);
    EXPECT_EQ(sidebarWidths(AppLanguage::czech).maximum, 260);

    MainWindow window(*live.store, scenes, nullptr);
    settle(window);
    EXPECT_EQ(window.sidebar()->minimumWidth(), 175);
    EXPECT_EQ(window.sidebar()->maximumWidth(), 260);
    EXPECT_EQ(window.sidebar()->width(), 190);

    AppLocalization::shared().setLanguage(AppLanguage::czech);
    drain();
    EXPECT_EQ(window.sidebar()->minimumWidth(), 215);
    EXPECT_EQ(window.sidebar()->maximumWidth(), 260);
    // The old 190 is below the new minimum, and merely clamping it would give 215; 225 shows that
    // the column moves to the language's ideal width.
    EXPECT_EQ(window.sidebar()->width(), 225);

    AppLocalization::shared().setLanguage(AppLanguage::english);
    drain();
    EXPECT_EQ(window.sidebar()->minimumWidth(), 175);
    // 225 would still be allowed between 175 and 260, so the return to 190 also shows that the
    // width is set anew and not just kept within limits.
    EXPECT_EQ(window.sidebar()->width(), 190);
}

} // namespace
} // namespace caldrix::window
