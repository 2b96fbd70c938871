/*
 * Drives the preview controls that sit over the overview tiles the way a user would: open the
 * header's popover, click a segment, pick from the fan menu, flip the compact switch. After each
 * step the tests read the tile cards to see that the choice arrived. The tiles are built directly
 * from a small fixed snapshot, without the page or a store, and share one observed compact value
 * with the fixture. Whether the controls exist depends on a private preview override that the
 * fixture sets and lifts around each test.
 */
#include "app/overview/views/OverviewPreviewControls.h"

#include "app/components/MenuPicker.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/Switch.h"
#include "app/overview/views/MotionMetricCard.h"
#include "app/overview/views/OverviewMetrics.h"
#include "ArtworkProbes.h"
#include "core/base/DataFolder.h"
#include "SampleBuilder.h"
#include "WidgetEvents.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QMenu>

namespace caldrix {
namespace {

using Tile = OverviewMetrics::Tile;

SharedSnapshot previewFixture() {
    MonitorSnapshot::Fields fields;
    fields.systemCPU = 12;
    fields.fans.availability = FanAvailability::available;
    // The 1500 reappears as "1,500 RPM" on the fan tile, which is how the tests tell live readings
    // from sample ones.
    fields.fans.fans = {Fan{0, 1500, 6000}};
    return SharedSnapshot(MonitorSnapshot(std::move(fields)));
}

class OverviewPreviewControls : public ::testing::Test {
protected:
    void SetUp() override {
        renderingApplication();
        AppData::overridePrivatePreview(true);
    }
    // The override is static and would otherwise stay in force for later tests in the same
    // process. TearDown runs even when an ASSERT ends the test early.
    void TearDown() override { AppData::overridePrivatePreview(std::nullopt); }
    // Belongs to the fixture, so it outlives the tiles that the test bodies build on it.
    ObservedValue<bool> compact{true};
};

// Covers override off, then on in a render, then on in live tiles; only the last has a header. The
// override is set before each construction because the header is decided there.
TEST_F(OverviewPreviewControls, OnlyPrivatePreviewBuildsOutsideRendersHaveThem) {
    AppData::overridePrivatePreview(false);
    OverviewMetrics released(previewFixture(), false, compact);
    EXPECT_EQ(released.previewHeader(), nullptr);
    EXPECT_EQ(released.demo(), MetricDemo::live);
    AppData::overridePrivatePreview(true);
    OverviewMetrics rendered(previewFixture(), true, compact);
    EXPECT_EQ(rendered.previewHeader(), nullptr);
    OverviewMetrics preview(previewFixture(), false, compact);
    EXPECT_NE(preview.previewHeader(), nullptr);
}

TEST_F(OverviewPreviewControls, ChoicesTakeEffectAtOnce) {
    OverviewMetrics tiles(previewFixture(), false, compact);
    tiles.resize(820, 320);
    settle(tiles);
    OverviewPreviewHeader *header = tiles.previewHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->label()->shownText(), QStringLiteral("Overview preview"));
    EXPECT_EQ(header->label()->symbol(), "sparkles");
    EXPECT_EQ(header->label()->color(), Palette::secondary.in(header));

    header->button()->click();
    ASSERT_TRUE(header->showPreviewControls());
    // The qualifier is needed: inside a test body the bare name finds the fixture class, which is
    // called the same.
    caldrix::OverviewPreviewControls *controls = header->controls();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->shownTexts(),
              (QStringList{"Overview preview", "Tile readings",
                           QString::fromUtf8("Sample readings change these three tiles only. Live uses your computer’s "
                                             "measurements."),
                           "Compact layout", "Live", "Calm", "Working", "Busy"}));
    // isHidden() tells whether the row itself was hidden, whatever the state of the widgets around
    // it.
    EXPECT_TRUE(controls->fanRow()->isHidden());
    EXPECT_TRUE(controls->segments()[0]->isChecked());

    // Segments are in the order of the texts above, Live, Calm, Working, Busy, so 0 is live and 3
    // is busy.
    controls->segments()[3]->click();
    EXPECT_EQ(tiles.demo(), MetricDemo::busy);
    EXPECT_EQ(header->label()->shownText(), QString::fromUtf8("Sample readings · tiles only"));
    EXPECT_EQ(header->label()->symbol(), "testtube.2");
    EXPECT_EQ(header->label()->color(), Palette::accentText.in(header));
    EXPECT_FALSE(controls->fanRow()->isHidden());
    EXPECT_EQ(controls->shownTexts().back(), QStringLiteral("Preview fans")) << "a visible label";
    EXPECT_EQ(controls->fanPicker()->accessibleName(), QStringLiteral("Preview fans"));
    EXPECT_EQ(controls->fanPicker()->texts(), (QStringList{"1 fan", "2 fans", "Fanless", "Unavailable", "Stale"}));
    EXPECT_EQ(controls->fanPicker()->currentText(), QStringLiteral("2 fans"));

    controls->fanPicker()->openMenu();
    ASSERT_NE(controls->fanPicker()->menu(), nullptr);
    // Counted from zero, so 2 is the third entry, "Fanless".
    controls->fanPicker()->menu()->actions().at(2)->trigger();
    EXPECT_EQ(tiles.card(Tile::fans)->content().value, "Fanless");
    EXPECT_EQ(tiles.card(Tile::fans)->content().detail, "No fan in this computer");

    // Live ignores the fan choice and shows the fixture's own fan again, but the choice is not
    // lost: returning to Busy brings "Fanless" back.
    controls->segments()[0]->click();
    EXPECT_TRUE(controls->fanRow()->isHidden());
    EXPECT_EQ(tiles.card(Tile::fans)->content().value, "1,500\u00A0RPM");
    controls->segments()[3]->click();
    EXPECT_EQ(tiles.card(Tile::fans)->content().value, "Fanless") << "the hardware choice is kept";

    // The link works both ways: the switch writes the shared value and the tiles follow, then a
    // change made from outside moves the switch.
    controls->compactSwitch()->click();
    EXPECT_FALSE(compact.get());
    EXPECT_FALSE(tiles.card(Tile::cpu)->content().compact);
    compact.set(true);
    EXPECT_TRUE(controls->compactSwitch()->isChecked());
}

TEST_F(OverviewPreviewControls, Pictures) {
    // In their popover, as they open over the tiles.
    for (MetricDemo demo : {MetricDemo::live, MetricDemo::busy}) {
        OverviewMetrics tiles(previewFixture(), false, compact);
        tiles.resize(820, 320);
        settle(tiles);
        // Chosen before the popover opens, so the picture shows the controls as they first appear
        // for that choice, with the fan row only for Busy.
        tiles.setDemo(demo);
        tiles.previewHeader()->openControls();
        QWidget *popover = tiles.previewHeader()->popover();
        ASSERT_NE(popover, nullptr);
        settle(*popover);
        artwork::writePictures(*popover, demo == MetricDemo::live ? "preview-controls-live" : "preview-controls-busy",
                               "overview-tiles");
        // Closed while the tiles still exist, since they go out of scope at the end of each pass.
        popover->close();
    }
}

} // namespace
} // namespace caldrix
