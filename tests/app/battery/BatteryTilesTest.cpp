/*
 * Checks the charge summary, the three tiles under it and the help panels they open. The wording
 * is tested first without widgets, by passing readings through the text functions and comparing
 * whole sets of strings. The page tests then confirm that the same texts reach the labels,
 * tooltips and accessible names, also after a change of language. The last test follows the page's
 * single help property, which decides which panel is open and is cleared when that panel closes.
 */
#include "app/battery/views/BatteryTiles.h"

#include "app/battery/views/BatteryArtwork.h"
#include "app/battery/views/BatteryHelpView.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "AppFixtures.h"
#include "BatteryFixtures.h"
#include "core/battery/BatteryDisplay.h"
#include "EventLoop.h"
#include "WidgetEvents.h"

#include <QAbstractButton>

namespace caldrix {
namespace {

using namespace batterytest;

// What the charge summary and the tiles show for a dashboard.
struct Shown {
    std::string pill, pillSymbol, percent, timeLabel, timeDetail;
    std::string powerTitle, powerValue, powerDetail;
};

// Gathers the texts from the separate functions into one value. The initialisers follow the field
// order of Shown, and since all of them are strings the compiler would not notice two being
// swapped.
Shown shownFor(const BatteryDashboard &dashboard) {
    // The power tile is the third, after health and cycles. It is the one whose title changes with
    // the state.
    auto tiles = batteryTexts::tiles(dashboard);
    batteryTexts::StatePill pill = batteryTexts::statePill(dashboard.reading);
    return {pill.text,
            pill.symbol,
            BatteryDisplay::percent(dashboard.reading.charge),
            batteryTexts::timeLabel(dashboard.reading),
            batteryTexts::timeDetail(dashboard.reading),
            tiles[2].title,
            tiles[2].value,
            tiles[2].detail};
}

// A positive number of watts means power going into the battery and a negative one means power
// coming out. No value means there is no reading yet.
BatteryDashboard withWatts(BatteryState state, double charge, std::optional<double> watts) {
    BatteryReading reading = readingOf(state, charge);
    reading.watts = watts;
    // The time to full is set for every state, so the charged and plugged-in cases also show that
    // it is ignored there. Only the charging cases print it as 42 minutes.
    reading.minutesToFull = 42;
    return dashboardOf(reading);
}

struct TextCase {
    const char *name;
    BatteryDashboard dashboard;
    Shown shown;
};

TEST(BatteryTiles, SummaryAndPowerTextsFollowTheReading) {
    // The cases sit at the edges of the rules. A charge of 99.6 rounds to 100% and reads as fully
    // charged although the state is still charging. Watts of -4.25 change the title to say that
    // the battery is supplying power, and show as 4.2 without the sign. At 30.04 the value keeps
    // one decimal and shows 30.0.
    const TextCase cases[] = {
        {"on battery",
         onBatteryDashboard(),
         {"On battery", "battery.75percent", "54%", "2\u00A0hr 23\u00A0min", "Estimated time left · changes with use",
          "Battery drain", "6.3\u00A0W", "Average over recent readings"}},
        {"charging at 99.6 counts as charged",
         withWatts(BatteryState::charging, 99.6, 0),
         {"Fully charged", "checkmark", "100%", "Ready to unplug", "Running on external power", "Battery power",
          "0.0\u00A0W", "Running on external power"}},
        {"charged with a top-up",
         withWatts(BatteryState::charged, 100, 1.2),
         {"Fully charged", "checkmark", "100%", "Ready to unplug", "Running on external power", "Battery power",
          "1.2\u00A0W", "A little top-up from the charger"}},
        {"plugged in, not charging",
         withWatts(BatteryState::pluggedIn, 80, 0),
         {"Plugged in", "powerplug", "80%", "Not charging", "The system may pause charging to protect the battery",
          "Battery charging power", "0.0\u00A0W", "Battery is not charging"}},
        {"the battery helps the adapter",
         withWatts(BatteryState::pluggedIn, 80, -4.25),
         {"Plugged in", "powerplug", "80%", "Not charging", "The system may pause charging to protect the battery",
          "Battery supplying power", "4.2\u00A0W", "Helping the power adapter"}},
        {"charging without watts",
         withWatts(BatteryState::charging, 50, std::nullopt),
         {"Charging", "powerplug", "50%", "42\u00A0min", "Estimated time until full", "Battery charging power", "—",
          "Waiting for a reading"}},
        {"charging",
         withWatts(BatteryState::charging, 50, 30.04),
         {"Charging", "powerplug", "50%", "42\u00A0min", "Estimated time until full", "Battery charging power",
          "30.0\u00A0W", "Going into the battery"}},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown = shownFor(c.dashboard);
        EXPECT_EQ(shown.pill, c.shown.pill);
        EXPECT_EQ(shown.pillSymbol, c.shown.pillSymbol);
        EXPECT_EQ(shown.percent, c.shown.percent);
        EXPECT_EQ(shown.timeLabel, c.shown.timeLabel);
        EXPECT_EQ(shown.timeDetail, c.shown.timeDetail);
        EXPECT_EQ(shown.powerTitle, c.shown.powerTitle);
        EXPECT_EQ(shown.powerValue, c.shown.powerValue);
        EXPECT_EQ(shown.powerDetail, c.shown.powerDetail);
        // The title and detail carry the direction of the power, so the number has no minus. The
        // long dash for a missing reading is a different character and does not match this search.
        EXPECT_EQ(shown.powerValue.find('-'), std::string::npos) << "never a sign";
    }
}

TEST(BatteryTiles, HealthAndCycles) {
    BatteryReading reading = readingOf(BatteryState::onBattery, 50);
    // A battery that reports no cycle count gets a dash as its value, while the title and detail
    // stay as they are.
    reading.cycles.reset();
    auto tiles = batteryTexts::tiles(dashboardOf(reading));
    EXPECT_EQ(tiles[0].title, "Battery health");
    EXPECT_EQ(tiles[0].value, "87%");
    EXPECT_EQ(tiles[0].detail, "Capacity compared with new");
    EXPECT_EQ(tiles[1].title, "Charge cycles");
    EXPECT_EQ(tiles[1].value, "—");
    EXPECT_EQ(tiles[1].detail, "Full charges used over time");

    // Four digits are needed to see the thousands separator. The service condition replaces the
    // capacity sentence under the health tile.
    reading.cycles = 1234;
    reading.condition = BatteryCondition::service;
    tiles = batteryTexts::tiles(dashboardOf(reading));
    EXPECT_EQ(tiles[1].value, "1,234");
    EXPECT_EQ(tiles[0].detail, "Service recommended");
    // The topics tie each tile to the help panel it opens, so their order must match the order of
    // the tiles.
    std::array<BatteryHelp, 3> topics{tiles[0].topic, tiles[1].topic, tiles[2].topic};
    EXPECT_EQ(topics, (std::array<BatteryHelp, 3>{BatteryHelp::health, BatteryHelp::cycles, BatteryHelp::power}));
}

class BatteryTilesPage : public ::testing::Test {
protected:
    // Runs after the harness is built and before the test body, so each page finds the on-battery
    // reading in the store when it is constructed.
    void SetUp() override { harness.store->setSnapshot(snapshotOf(onBatteryDashboard())); }
    fixtures::StoreHarness harness;
};

TEST_F(BatteryTilesPage, TilesCarryTheirTooltipAndAccessibleLabel) {
    BatteryView page(*harness.store, *harness.store);
    page.resize(900, 800);
    settle(page);
    // The button is kept and read again after the language changes below.
    DetailsButton *health = page.tiles()[0]->button();
    EXPECT_EQ(health->toolTip(), "Explain Battery health");
    EXPECT_EQ(health->accessibleName(), "Battery health, 87%. Capacity compared with new. Show explanation");
    EXPECT_EQ(page.tiles()[2]->button()->toolTip(), "Explain Battery drain");
    EXPECT_EQ(page.tiles()[2]->value()->text(), "6.3\u00A0W");
    EXPECT_EQ(page.chargeSummary()->pillText(), "On battery");
    EXPECT_EQ(page.chargeSummary()->pillSymbol(), "battery.75percent");
    EXPECT_EQ(page.chargeSummary()->timeLabel()->text(), "2\u00A0hr 23\u00A0min");
    EXPECT_EQ(page.chargeSummary()->percent()->text(), "54%");
    EXPECT_EQ(page.chargeSummary()->artwork()->state(), BatteryState::onBattery);

    // The page is already open when the language changes, so the existing button has to take the
    // new texts without the page being built again.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(health->toolTip(), "Vysvětli Zdraví baterie");
    EXPECT_EQ(health->accessibleName(), "Zdraví baterie, 87%. Kapacita ve srovnání s\u00A0novou. Zobrazit vysvětlení");
}

TEST_F(BatteryTilesPage, OneHelpPanelAtATime) {
    BatteryView page(*harness.store, *harness.store);
    page.resize(900, 800);
    page.show();
    settle(page);
    // The click only has to set the help property; the panel must then be there at once, without
    // another turn of the event loop.
    page.tiles()[0]->button()->click();
    EXPECT_EQ(page.help.get(), BatteryHelp::health);
    ASSERT_NE(page.helpPanel(), nullptr);
    EXPECT_EQ(page.helpPanel()->topic(), BatteryHelp::health);
    // A QPointer turns null when its widget is deleted, so the later check works whether the
    // closed popover is destroyed or just hidden.
    QPointer<QWidget> first = page.helpPopover();

    // Checked before the event loop turns: the offscreen platform hands the
    // closed popup's activation to no window, and an inactive application
    // closes every popup, which a desktop's popups never see.
    page.help = BatteryHelp::cycles;
    EXPECT_TRUE(first.isNull() || !first->isVisible()) << "the health panel closed";
    ASSERT_NE(page.helpPanel(), nullptr);
    EXPECT_EQ(page.helpPanel()->topic(), BatteryHelp::cycles);
    // A dismissal names the topic it belongs to. Help already stands at cycles, so one for health
    // must change nothing; otherwise a panel closing late would take its successor with it.
    page.dismissHelp(BatteryHelp::health); // the first panel's late dismissal
    EXPECT_EQ(page.help.get(), BatteryHelp::cycles);
    EXPECT_NE(page.helpPanel(), nullptr);

    // Here the popover closes by itself, without the property being set. Once the events have run,
    // the property must be empty too, or the page would still count the panel as open.
    page.helpPopover()->close(); // Escape or a click outside
    QCoreApplication::processEvents();
    EXPECT_EQ(page.help.get(), std::nullopt);
    EXPECT_EQ(page.helpPanel(), nullptr);

    // The history button is looked up by type inside the footer, and its tooltip confirms that the
    // right one was found.
    auto *history = page.footer()->findChild<QAbstractButton *>();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->toolTip(), "About battery history");
    history->click();
    ASSERT_NE(page.helpPanel(), nullptr);
    EXPECT_EQ(page.helpPanel()->topic(), BatteryHelp::history);
    // A panel opened from the footer starts folded.
    EXPECT_FALSE(page.helpPanel()->expanded());
}

} // namespace
} // namespace caldrix
