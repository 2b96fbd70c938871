/*
 * Checks the battery page as a whole: which sections it shows for each kind of reading, in what
 * order, and how it lays them out and scrolls. The tests put a dashboard into a store as a
 * snapshot, build a page on that store and read the page's own widgets back. Where the cards
 * matter only for their place, blank widgets of a known height stand in for the real ones. Widths
 * are tested both by setting the page's width property and by resizing, and positions are read
 * only after the page has settled.
 */
#include "app/battery/views/BatteryTiles.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/Cards.h"
#include "app/components/EmptyState.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/RegisterScenes.h"
#include "app/updates/AppUpdater.h"
#include "AppFixtures.h"
#include "BatteryFixtures.h"
#include "WidgetEvents.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>

namespace caldrix {
namespace {

using namespace batterytest;

// Plain cards of a height in the page's slots, made for each page.
BatteryView::CardMaker plainCards(int height) {
    // The height is captured by value because the page runs this maker after plainCards has
    // returned.
    return [height](BatteryView &) {
        BatteryCards cards;
        // These are the addresses of the card slots, so one loop can fill them. The names below
        // must stay in the same order, since a card's accessible name is how the section test
        // recognises health and sessions.
        QWidget **places[] = {&cards.impact, &cards.charge, &cards.health, &cards.sessions};
        const char *names[] = {"impact", "charge", "health", "sessions"};
        for (std::size_t at = 0; at < 4; ++at) {
            auto *card = new QWidget;
            card->setAccessibleName(names[at]);
            card->setMinimumHeight(height);
            *places[at] = card;
        }
        return cards;
    };
}

// The page is live rather than a render and starts at a width of 850, which is above the 780 limit
// and so gives two columns.
BatteryView::Options withCards(int height = 120) {
    return {false, 850, false, plainCards(height)};
}

class BatteryPage : public ::testing::Test {
protected:
    fixtures::StoreHarness harness;
    // The reference is bound from the harness, so the harness has to be declared before it.
    CaldrixStore &store = *harness.store;
};

TEST_F(BatteryPage, TheMainWindowShowsItForItsPage) {
    // This test builds its own harness, already holding the absent dashboard, and marks it as
    // onboarded before the window is made. The page is then reached through the registered scenes
    // rather than constructed directly.
    fixtures::StoreHarness preview(snapshotOf(absentDashboard()));
    preview.store->setHasOnboarded(true);
    SceneRegistry scenes;
    registerScenes(scenes);
    MainWindow window(*preview.store, scenes, nullptr);
    settle(window);
    preview.store->showPage(Page::battery);
    QCoreApplication::processEvents();
    auto *page = dynamic_cast<BatteryView *>(window.pageView());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state(), BatteryView::State::absent);
}

TEST_F(BatteryPage, EachStateShowsItsSections) {
    struct Case {
        const char *name;
        BatteryDashboard dashboard;
        BatteryView::State state;
        std::vector<std::string> sections; // by role
    };
    const Case cases[] = {
        {"absent", absentDashboard(), BatteryView::State::absent, {"header", "card", "open overview"}},
        {"unavailable", unavailableDashboard(), BatteryView::State::unavailable, {"header", "card"}},
        {"available",
         onBatteryDashboard(),
         BatteryView::State::available,
         {"header", "summary", "tiles", "columns", "health", "sessions", "footer"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot goes in before the page is built, so each case starts in its state instead
        // of changing into it.
        store.setSnapshot(snapshotOf(c.dashboard));
        BatteryView page(store, store, withCards());
        page.resize(900, 700);
        settle(page);
        EXPECT_EQ(page.state(), c.state);
        std::vector<std::string> roles;
        // Each section is named by the first test that matches, so the order of the tests matters.
        // The summary and the tiles are known by the widget types inside them. Health and sessions
        // match none of the tests and fall through to the accessible name given by plainCards.
        // Impact and charge have no role of their own here, because at 900 wide they sit inside
        // the columns row.
        for (QWidget *section : page.shownSections()) {
            if (childOf<BatteryChargeSummary>(section) != nullptr)
                roles.push_back("summary");
            else if (childOf<BatteryTile>(section) != nullptr)
                roles.push_back("tiles");
            else if (childOf<EmptyState>(section) != nullptr)
                roles.push_back("card");
            else if (section->findChild<QAbstractButton *>() == page.openOverviewButton())
                roles.push_back("open overview");
            else if (section == page.footer())
                roles.push_back("footer");
            else if (childOf<PaletteLabel>(section) == page.title())
                roles.push_back("header");
            else if (section == page.columnsRow())
                roles.push_back("columns");
            else
                roles.push_back(section->accessibleName().toStdString());
        }
        EXPECT_EQ(roles, c.sections);
    }
    store.setSnapshot(snapshotOf(absentDashboard()));
    BatteryView absent(store, store);
    ASSERT_NE(absent.emptyState(), nullptr);
    EXPECT_EQ(absent.emptyState()->shownTitle(), "This computer has no built-in battery");
    EXPECT_EQ(absent.emptyState()->symbol(), "powerplug");
    EXPECT_EQ(absent.openOverviewButton()->text(), "Open Overview");
    // The page built for the absent battery is kept while the store changes, so its title and
    // symbol have to be replaced in place.
    store.setSnapshot(snapshotOf(unavailableDashboard()));
    EXPECT_EQ(absent.emptyState()->shownTitle(), "Waiting for battery readings") << "follows the next snapshot";
    EXPECT_EQ(absent.emptyState()->symbol(), "battery.0percent");
}

TEST_F(BatteryPage, PillsFollowThePreviewAndLowPowerModeInEveryState) {
    for (bool preview : {false, true}) {
        for (bool lowPower : {false, true}) {
            // The third dashboard is made without the low power flag, so the flag is set on its
            // reading by hand below. Two preview values, two power values and three dashboards
            // make twelve pages.
            BatteryDashboard dashboards[] = {absentDashboard(lowPower), unavailableDashboard(lowPower),
                                             onBatteryDashboard()};
            dashboards[2].reading.lowPowerMode = lowPower;
            for (const BatteryDashboard &dashboard : dashboards) {
                SCOPED_TRACE(std::string(rawValue(dashboard.reading.availability)) + (preview ? " preview" : "") +
                             (lowPower ? " low power" : ""));
                // A harness given a snapshot at construction counts as a preview and earns the
                // SAMPLE pill. An empty optional gives an ordinary store.
                fixtures::StoreHarness shown(preview ? std::optional<MonitorSnapshot>(snapshotOf(dashboard))
                                                     : std::optional<MonitorSnapshot>());
                // Both kinds of store get the same dashboard here, so the way the harness was
                // built is the only difference between them.
                shown.store->setSnapshot(snapshotOf(dashboard));
                BatteryView page(*shown.store, *shown.store);
                std::vector<std::string> expected;
                // SAMPLE comes before Low Power Mode when both apply, and with neither the list
                // must be empty.
                if (preview)
                    expected.emplace_back("SAMPLE");
                if (lowPower)
                    expected.emplace_back("Low Power Mode");
                EXPECT_EQ(page.pillTexts(), expected);
                EXPECT_EQ(page.pills().size(), expected.size());
            }
        }
    }
}

// Every filter is first moved away from its neutral value, so the click has something to clear.
// Neutral differs by field: no value for the group and the service, empty text for the search, and
// the words "All agents" for the agent filter.
TEST_F(BatteryPage, OpenOverviewLeavesTheOverviewInANeutralState) {
    store.setSnapshot(snapshotOf(absentDashboard()));
    store.setPage(Page::battery);
    store.setSelectedGroup(std::string("app:editor"));
    store.setSelectedService(std::string("svc"));
    store.setSearch(std::string("node"));
    store.setAgentFilter(std::string("Claude"));
    BatteryView page(store, store);
    page.openOverviewButton()->click();
    EXPECT_EQ(store.page.get(), Page::overview);
    EXPECT_EQ(store.selectedGroup.get(), std::nullopt);
    EXPECT_EQ(store.selectedService.get(), std::nullopt);
    EXPECT_EQ(store.search.get(), "");
    EXPECT_EQ(store.agentFilter.get(), "All agents");
}

TEST_F(BatteryPage, TheColumnsFollowTheWidthFrom780) {
    // The limit itself belongs to the two-column side: 780 gives two columns and 779.9 gives one.
    EXPECT_TRUE(BatteryView::twoColumns(780));
    EXPECT_FALSE(BatteryView::twoColumns(779.9));
    store.setSnapshot(snapshotOf(onBatteryDashboard()));

    BatteryView page(store, store, withCards());
    EXPECT_TRUE(page.columnsShown()) << "two columns until measured";
    // Setting the property changes the arrangement without a resize, which lets the test use a
    // fraction just below the limit.
    page.width = 779.9;
    EXPECT_FALSE(page.columnsShown());
    std::vector<QWidget *> shown = page.shownSections();
    // Gives a card's index among the shown sections. It compares the pointers directly, which
    // works because stacked cards are sections themselves.
    auto at = [&](QWidget *card) { return std::find(shown.begin(), shown.end(), card) - shown.begin(); };
    EXPECT_LT(at(page.cards().impact), at(page.cards().charge)) << "impact, then charge";
    EXPECT_LT(at(page.cards().charge), at(page.cards().health));
    EXPECT_LT(at(page.cards().health), at(page.cards().sessions));
    page.width = 780;
    EXPECT_TRUE(page.columnsShown());
    // Left, right and equal height can only be compared once a real layout has run, so the page is
    // resized and settled first.
    page.resize(1000, 900);
    settle(page);
    EXPECT_LT(page.cards().impact->x(), page.cards().charge->x()) << "impact on the left";
    EXPECT_EQ(page.cards().impact->y(), page.cards().charge->y());
    EXPECT_GT(page.cards().impact->width(), page.cards().charge->width());

    // The scroll view measures the page as it is resized.
    page.resize(700, 900);
    settle(page);
    EXPECT_LT(page.width.get(), 780);
    EXPECT_FALSE(page.columnsShown());

    // In a render the width from the options decides: 620 gives one column and 850 gives two. The
    // measured width is then set to the opposite side of 780, so 850 gets 100 and 620 gets 2000,
    // and the answer must not move.
    for (auto [width, two] : {std::pair{620.0, false}, std::pair{850.0, true}}) {
        BatteryView rendered(store, store, {true, width, false, plainCards(120)});
        EXPECT_EQ(rendered.columnsShown(), two) << width;
        EXPECT_EQ(rendered.scrollArea(), nullptr);
        rendered.width = two ? 100 : 2000; // a render ignores the measured width
        EXPECT_EQ(rendered.columnsShown(), two) << width;
    }
}

TEST_F(BatteryPage, TheWarningLineStandsAboveTheServiceLineBeforeTheCards) {
    BatteryDashboard dashboard = onBatteryDashboard();
    dashboard.warning = "Battery history could not be saved. Live readings still work.";
    dashboard.reading.condition = BatteryCondition::service;
    store.setSnapshot(snapshotOf(dashboard));
    BatteryView page(store, store, withCards());
    std::vector<QWidget *> shown = page.shownSections();
    // Finds the section that is the widget or contains it. The containment test is needed because
    // the tiles and the impact card sit inside larger sections.
    auto at = [&](QWidget *widget) {
        return std::find_if(shown.begin(), shown.end(),
                            [widget](QWidget *section) { return section == widget || section->isAncestorOf(widget); }) -
               shown.begin();
    };
    EXPECT_LT(at(page.tiles()[0]), at(page.warningLine()));
    EXPECT_LT(at(page.warningLine()), at(page.serviceLine()));
    EXPECT_LT(at(page.serviceLine()), at(page.cards().impact));
    EXPECT_EQ(page.warningLine()->shownText(), "Battery history could not be saved. Live readings still work.");
    EXPECT_EQ(page.serviceLine()->shownText(),
              "The system recommends a battery service. Open Battery health to see what that means.");

    // The same page must hide both lines again. The page is never shown in this test, so isVisible
    // would be false for any child; isVisibleTo asks whether the line would appear if the page
    // did.
    store.setSnapshot(snapshotOf(onBatteryDashboard()));
    EXPECT_FALSE(page.warningLine()->isVisibleTo(&page));
    EXPECT_FALSE(page.serviceLine()->isVisibleTo(&page));
}

TEST_F(BatteryPage, PickingASessionScrollsTheImpactCardToTheTop) {
    store.setSnapshot(snapshotOf(onBatteryDashboard()));
    // Four stacked cards of at least 700 make 2800 below the impact card's top, far more than the
    // 600 high window. The bar can therefore reach that top without stopping at its end.
    BatteryView page(store, store, withCards(700));
    page.resize(700, 600); // stacked, so the impact card sits below the tiles
    page.show();
    settle(page);
    QScrollBar *bar = page.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 0) << "the initial value scrolls nothing";
    // The position is taken relative to the scrolled content, so it can be compared with the bar's
    // value directly.
    int impactTop = page.cards().impact->mapTo(page.content(), QPoint(0, 0)).y();
    ASSERT_GT(impactTop, 0);

    // The bar starts at the bottom for the pick and at the top for the clearing, so the page has
    // to scroll once in each direction and an unmoved bar cannot pass.
    bar->setValue(bar->maximum());
    page.selectedSession = Uuid::random();
    EXPECT_EQ(bar->value(), impactTop) << "a session picked";
    bar->setValue(0);
    page.selectedSession = std::nullopt;
    EXPECT_EQ(bar->value(), impactTop) << "and cleared again";
}

} // namespace
} // namespace caldrix
