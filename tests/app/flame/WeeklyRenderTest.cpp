// Pictures of the weekly roast for a person to look at: the sheet over the
// sample collection's week, and the Weekly Roast tab, light and dark, and in
// Czech.

#include "app/flame/views/HallOfFlameView.h"
#include "app/flame/views/WeeklyRoastSheet.h"
#include "core/base/WallClock.h"
#include "HallFixtures.h"

namespace caldrix::hall {
namespace {

class WeeklyRender : public ::testing::Test {
protected:
    Harness harness{previewSnapshot()};
};

TEST_F(WeeklyRender, Sheet) {
    FlameArchive sample = CollectionExamples::archive();
    WeeklyRoastSheet sheet(sample.week(WallClock::now()), true, [] {});
    settle(sheet);
    ASSERT_FALSE(sheet.image().isNull());
    artwork::writePictures(sheet, "weekly-sheet", "hall");
}

TEST_F(WeeklyRender, Tab) {
    HallOfFlameView view(harness.store->collection(), HallTab::week, CollectionExamples::archive());
    view.resize(820, 660);
    settle(view);
    artwork::writePictures(view, "weekly-tab", "hall");
}

TEST_F(WeeklyRender, TabInCzech) {
    czechPagePicture(*harness.store, HallTab::week, "weekly-tab");
}

} // namespace
} // namespace caldrix::hall
