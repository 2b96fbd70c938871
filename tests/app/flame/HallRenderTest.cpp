// Pictures of the Hall of Flame for a person to look at, light and dark:
// the page's tabs, every medallion, the detail sheet and the toast.

#include "app/flame/views/BadgeArtwork.h"
#include "app/flame/views/BadgeDetail.h"
#include "app/flame/views/BadgeEarnedToast.h"
#include "app/flame/views/HallOfFlameView.h"
#include "HallFixtures.h"

#include <QGridLayout>

namespace caldrix::hall {
namespace {

class HallRender : public ::testing::Test {
protected:
    void pagePicture(HallTab tab, FlameArchive archive, const std::string &name, const std::string &filter = {}) {
        HallOfFlameView view(harness.store->collection(), tab, std::move(archive));
        if (!filter.empty())
            view.setFilter(filter);
        view.resize(820, 660);
        settle(view);
        artwork::writePictures(view, name, "hall");
    }

    Harness harness{previewSnapshot()};
};

TEST_F(HallRender, PageTabs) {
    pagePicture(HallTab::collection, CollectionExamples::archive(), "hall-collection");
    pagePicture(HallTab::records, CollectionExamples::archive(), "hall-records");
    pagePicture(HallTab::collection, newArchive(), "hall-collection-empty", "Earned");
}

TEST_F(HallRender, RecordsInCzech) {
    czechPagePicture(*harness.store, HallTab::records, "hall-records");
}

TEST_F(HallRender, EveryMedallion) {
    for (bool earned : {true, false}) {
        QWidget sheet;
        auto *grid = new QGridLayout(&sheet);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setSpacing(12);
        int index = 0;
        for (const FlameBadge &badge : FlameBadge::all()) {
            grid->addWidget(new BadgeArtwork(badge, earned), index / 5, index % 5);
            ++index;
        }
        settle(sheet);
        artwork::writePictures(sheet, earned ? "badge-medallions-earned" : "badge-medallions-locked", "hall");
    }
}

TEST_F(HallRender, DetailSheets) {
    FlameArchive archive = CollectionExamples::archive();
    archive.unlocked["light-pack"] = january5;
    archive.metrics["trashBytes"] = 1.2e9;
    BadgeDetail earned(badgeNamed("light-pack"), archive, {});
    settle(earned);
    artwork::writePictures(earned, "badge-detail-earned", "hall");
    BadgeDetail locked(badgeNamed("zen"), newArchive(), {});
    settle(locked);
    artwork::writePictures(locked, "badge-detail-locked", "hall");
}

TEST_F(HallRender, Toast) {
    harness.store->collection().showSampleBadge(std::string("ghost"));
    BadgeEarnedToast toast(*harness.store, harness.store->collection());
    settle(toast);
    artwork::writePictures(toast, "badge-toast", "hall");
}

} // namespace
} // namespace caldrix::hall
