/*
 * Checks the made-up snapshots that the battery previews and pictures are drawn from, so that a
 * change to them does not pass unnoticed. Most tests read a snapshot directly: energy impacts, the
 * recorded history, and what differs between the four states. The last one alters a snapshot, puts
 * it in a store and reads the texts of the page built on it.
 */
#include "app/battery/views/BatteryPageCards.h"
#include "app/battery/views/BatteryTiles.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/render/BatteryPreviewRenderer.h"
#include "app/render/PreviewRenderer.h"
#include "app/store/CaldrixStore.h"
#include "AppFixtures.h"
#include "BatteryFixtures.h"
#include "WidgetEvents.h"

namespace caldrix {
namespace {

using namespace batterytest;

// The five impacts repeat by group index, so group 5 gets 42.8 again, and every process in a group
// carries the group's value.
TEST(BatteryFixture, GivesGroupsTheirImpactsByIndex) {
    MonitorSnapshot snapshot = BatteryPreviewRenderer::fixture(BatteryState::onBattery, false);
    const double impacts[] = {42.8, 28.3, 12.1, 5.2, 2.7};
    ASSERT_FALSE(snapshot.groups.empty());
    for (std::size_t index = 0; index < snapshot.groups.size(); ++index)
        for (const ProcessSample &process : snapshot.groups[index].processes) {
            // Exact comparison works because the values are copied and not computed.
            EXPECT_EQ(process.energyImpact, impacts[index % 5]);
            EXPECT_EQ(process.instantaneousEnergyImpact, impacts[index % 5]);
        }
}

TEST(BatteryFixture, HistoryHoldsTwoHoursOfPointsAndTwentyDaysOfHealth) {
    MonitorSnapshot snapshot = BatteryPreviewRenderer::fixture(BatteryState::onBattery, true);
    const BatteryArchive &archive = snapshot.battery.archive();
    // Both ends count: 120 steps of 60 s make two hours and need 121 points.
    ASSERT_EQ(archive.points.size(), 121u);
    EXPECT_DOUBLE_EQ(archive.points.front().charge, 94);
    EXPECT_NEAR(archive.points.back().charge, 58, 1e-9);
    EXPECT_EQ(archive.points.back().date, snapshot.date);
    for (std::size_t at = 1; at < archive.points.size(); ++at) {
        EXPECT_DOUBLE_EQ(archive.points[at].date - archive.points[at - 1].date, 60);
        // A single segment throughout, so the history is one unbroken stretch.
        EXPECT_EQ(archive.points[at].segment, archive.points.front().segment);
    }
    ASSERT_EQ(archive.health.size(), 20u);
    std::vector<std::int64_t> cycles;
    // A missing count becomes -1, which matches nothing in the expected list and so fails the
    // test.
    for (const BatteryHealthPoint &point : archive.health)
        cycles.push_back(point.cycles.value_or(-1));
    // The count rises by one every second day, from 300 to 309 over the 20 entries.
    EXPECT_EQ(cycles, (std::vector<std::int64_t>{300, 300, 301, 301, 302, 302, 303, 303, 304, 304,
                                                 305, 305, 306, 306, 307, 307, 308, 308, 309, 309}));
}

TEST(BatteryFixture, OnBatteryOnlyHasDischargeAndAnOpenSession) {
    for (BatteryState state :
         {BatteryState::onBattery, BatteryState::charging, BatteryState::pluggedIn, BatteryState::charged}) {
        SCOPED_TRACE(std::string(rawValue(state)));
        MonitorSnapshot snapshot = BatteryPreviewRenderer::fixture(state, true);
        bool onBattery = state == BatteryState::onBattery;
        EXPECT_EQ(snapshot.battery.dischargeWatts, onBattery ? std::optional<double>(14.8) : std::nullopt);
        const std::vector<BatterySession> &sessions = snapshot.battery.archive().sessions;
        // Each state has one recorded session; only on battery does currentSessionID point to it,
        // which marks it as still open.
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(snapshot.battery.currentSessionID,
                  onBattery ? std::optional<Uuid>(sessions.front().id) : std::nullopt);
        EXPECT_EQ(snapshot.battery.reading.state, state);
    }
}

TEST(BatteryFixture, FullToppingUpReadsFullyChargedAndReadyToUnplug) {
    MonitorSnapshot snapshot = BatteryPreviewRenderer::fixture(BatteryState::charging, true);
    // At 100 % with 8 minutes and 3 W still reported, the page must go by the charge and call the
    // battery full.
    snapshot.battery.reading.charge = 100;
    snapshot.battery.reading.minutesToFull = 8;
    snapshot.battery.reading.watts = 3;
    // The store is built from the snapshot, so the edits above have to come first.
    fixtures::StoreHarness harness(snapshot);
    CaldrixStore &store = *harness.store;
    BatteryView page(store, store, BatteryView::Options{true, 850, false, batteryCards});
    page.resize(850, 2000);
    settle(page);
    QStringList texts{page.chargeSummary()->pillText(), page.chargeSummary()->timeLabel()->text()};
    // Summary and tile texts are joined into one string, so the test does not depend on which
    // label holds which phrase.
    for (BatteryTile *tile : page.tiles())
        texts << tile->title()->shownText() << tile->value()->text() << tile->detail()->text();
    QString all = texts.join("\n");
    // A non-breaking space stands between number and unit; an ordinary space here would never
    // match.
    for (const char *wanted :
         {"Fully charged", "Ready to unplug", "Battery power", "3.0\u00A0W", "A little top-up from the charger"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(wanted))) << wanted << "\n" << all.toStdString();
}

} // namespace
} // namespace caldrix
