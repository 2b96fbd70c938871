// Pictures of the Hall of Flame for a person to look at, light and dark:
// the page's tabs, every medallion, the detail sheet and the toast.

#include "app/components/Cards.h"
#include "app/components/PaletteLabel.h"
#include "app/flame/views/BadgeArtwork.h"
#include "app/flame/views/BadgeDetail.h"
#include "app/flame/views/BadgeEarnedToast.h"
#include "app/flame/views/BadgeGrid.h"
#include "app/flame/views/BadgeTile.h"
#include "app/flame/views/HallOfFlameView.h"
#include "HallFixtures.h"

#include <algorithm>
#include <map>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <set>
#include <vector>

namespace caldrix::hall {
namespace {

// The tests written directly on this fixture state no expectations: they lay a widget out, hand it
// to writePictures and leave the judgement to the viewer. A changed look therefore doesn't fail
// them.
class HallRender : public ::testing::Test {
protected:
    // An empty filter leaves the view's own starting filter in place. A given one is set before
    // the view settles, so the layout that is pictured is already the filtered one.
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
            // Five medallions to a row: index 6, the seventh badge, lands in row 1, column 1. The
            // sheet takes ownership through its layout, so nothing here deletes them.
            grid->addWidget(new BadgeArtwork(badge, earned), index / 5, index % 5);
            ++index;
        }
        settle(sheet);
        artwork::writePictures(sheet, earned ? "badge-medallions-earned" : "badge-medallions-locked", "hall");
    }
}

TEST_F(HallRender, DetailSheets) {
    FlameArchive archive = CollectionExamples::archive();
    // The sample archive is given this badge and a trash figure before the sheet is built from it,
    // so the earned picture doesn't depend on what the samples happen to hold.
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
    // The toast is given no badge, just the store and its collection, so the sample badge has to
    // be shown there before the toast is built.
    harness.store->collection().showSampleBadge(std::string("ghost"));
    BadgeEarnedToast toast(*harness.store, harness.store->collection());
    settle(toast);
    artwork::writePictures(toast, "badge-toast", "hall");
}

// The collection with more badges than fit: edges that line up whether the
// scroll bar shows or not, and one height per row for what ends each tile.
class HallEdges : public HallRender {
protected:
    // Gives the x just past the part's right side, in the view's coordinates: a part 110 wide at x
    // 700 gives 810. mapTo needs the view to be an ancestor of the part.
    static double rightOf(const QWidget &view, const QWidget &part) {
        return part.mapTo(&view, QPoint(part.width(), 0)).x();
    }
    // These views have no meta-object of their own: findChildren would take any widget for one.
    template <class Kind> static std::vector<const Kind *> all(const QWidget &root) {
        std::vector<const Kind *> found;
        for (const QWidget *child : root.findChildren<const QWidget *>())
            if (const auto *kind = dynamic_cast<const Kind *>(child))
                found.push_back(kind);
        return found;
    }
};

TEST_F(HallEdges, FilterAndCardsLineUpWithTheCountBesideAScrollBar) {
    HallOfFlameView view(harness.store->collection(), HallTab::collection, CollectionExamples::archive());
    view.resize(820, 660);
    settle(view);
    ASSERT_TRUE(view.scrollArea()->verticalScrollBar()->isVisible()) << "the case needs a scroll bar";
    const PaletteLabel *count = nullptr;
    // The count is found by its text, and if several labels carry the same text the last one is
    // used.
    for (const PaletteLabel *label : all<PaletteLabel>(view))
        if (label->text() == view.earnedCount())
            count = label;
    ASSERT_NE(count, nullptr);
    // The count's text ends at its label's edge: the label keeps its whole width.
    const double edge = rightOf(view, *count);
    EXPECT_NEAR(rightOf(view, *view.filterPicker()), edge, 1);
    double cards = 0;
    // Takes the rightmost card. A tile's widget reaches past the card painted in it by the shadow
    // margin, so that margin is taken off before comparing.
    for (const BadgeTile *tile : all<BadgeTile>(*view.grid()))
        cards = std::max(cards, rightOf(view, *tile) - CardPainter::shadowMargins().right());
    EXPECT_NEAR(cards, edge, 1);
}

TEST_F(HallEdges, WhatEndsEachTileStandsAtOneHeightPerRow) {
    HallOfFlameView view(harness.store->collection(), HallTab::collection, CollectionExamples::archive());
    view.resize(820, 2400);
    settle(view);
    // Tiles are grouped by the y of their top edge, so tiles that start at one height count as a
    // row. A set drops equal values: one entry left means the whole row agrees.
    std::map<int, std::set<double>> footsByRow;
    std::map<int, std::set<qsizetype>> rulesByRow;
    for (const BadgeTile *tile : all<BadgeTile>(*view.grid())) {
        SCOPED_TRACE(tile->badge().id);
        EXPECT_GE(tile->footerTop(), tile->ruleBottom() + 8) << "the foot never overlaps the rule";
        int row = tile->mapTo(&view, QPoint()).y();
        footsByRow[row].insert(tile->mapTo(&view, QPoint()).y() + tile->footerTop());
        rulesByRow[row].insert(static_cast<qsizetype>(tile->ruleBottom()));
    }
    ASSERT_GE(footsByRow.size(), 2u);
    bool unevenRules = false;
    for (const auto &[row, foots] : footsByRow) {
        EXPECT_EQ(foots.size(), 1u) << "the row at " << row;
        // Equal feet prove something only where the rules above them differ in length. A row with
        // rule bottoms at 60, 60 and 74 leaves two entries and sets the flag for good.
        unevenRules = unevenRules || rulesByRow[row].size() > 1;
    }
    EXPECT_TRUE(unevenRules) << "some row must hold rules of different lengths for the case to mean anything";
}

} // namespace
} // namespace caldrix::hall
