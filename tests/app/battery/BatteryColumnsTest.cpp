/*
 * Checks the two-column layout of the battery page, first as arithmetic and then over real
 * widgets. The static functions split a width, place the columns and find the common height,
 * asking each item for its height through a measuring callback. Counted stands for an item there
 * and records the widths it was asked about, which shows what was measured and how often. The last
 * test runs the same rules through a layout with outsets and whole-pixel geometry.
 */
#include "app/battery/views/BatteryColumns.h"

#include "InterfaceDefaults.h"
#include "WidgetEvents.h"

#include <gtest/gtest.h>
#include <QWidget>
#include <vector>

namespace caldrix {
namespace {

// An item of height height that counts the widths it was measured at.
struct Counted {
    double height;
    std::vector<double> asked;
    // The callback keeps a pointer to this object, so the Counted must stay in place and outlive
    // the call that measures it.
    BatteryColumns::Measure measure() {
        return [this](double width) {
            asked.push_back(width);
            return height;
        };
    }
};

// The gap comes off before the split: (1000 - 16) * 0.58 = 570.72 and 984 * 0.42 = 413.28. At or
// below the gap nothing is left, and the widths stop at 0 instead of going negative.
TEST(BatteryColumns, SplitsTheWidthLeftAfterTheGap58To42) {
    struct Case {
        const char *name;
        double width;
        double first;
        double second;
    };
    const Case cases[] = {
        {"a page of 1000", 1000, 570.72, 413.28},
        {"exactly the gap", 16, 0, 0},
        {"below the gap", 10, 0, 0},
        {"nothing", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto widths = BatteryColumns::widths(c.width, 16);
        EXPECT_NEAR(widths[0], c.first, 1e-9);
        EXPECT_NEAR(widths[1], c.second, 1e-9);
    }
}

TEST(BatteryColumns, PlacesTheSecondColumnTheGapRightOfTheFirst) {
    std::vector<QRectF> placed = BatteryColumns::placements(QRectF(0, 0, 1000, 300), 2, 16);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_NEAR(placed[0].left(), 0, 1e-9);
    EXPECT_NEAR(placed[0].width(), 570.72, 1e-9);
    // 570.72 + 16 = 586.72.
    EXPECT_NEAR(placed[1].left(), 586.72, 1e-9);
    EXPECT_NEAR(placed[1].width(), 413.28, 1e-9);
    for (const QRectF &column : placed) {
        EXPECT_EQ(column.top(), 0);
        EXPECT_EQ(column.height(), 300) << "both offered the full height";
    }

    // From the bounds' own edge; below the gap both are empty, the second
    // still a gap to the right.
    placed = BatteryColumns::placements(QRectF(40, 12, 10, 80), 2, 16);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0], QRectF(40, 12, 0, 80));
    // 40 + 0 + 16 = 56: the gap is kept even when it lies beyond the right edge of the bounds at
    // 50.
    EXPECT_EQ(placed[1], QRectF(56, 12, 0, 80));
}

TEST(BatteryColumns, WithoutAProposedWidthAsksFor798) {
    Counted item{120, {}};
    QSizeF size = BatteryColumns::sizeThatFits(std::nullopt, {item.measure()}, 16);
    EXPECT_EQ(size.width(), 798);
    ASSERT_EQ(item.asked.size(), 1u);
    // The default width goes through the same split, so the first item is measured at 782 * 0.58 =
    // 453.56.
    EXPECT_NEAR(item.asked[0], (798 - 16) * 0.58, 1e-9);
}

TEST(BatteryColumns, IsAsTallAsTheTallerColumnWhateverTheProposal) {
    Counted left{120, {}};
    Counted right{340, {}};
    QSizeF size = BatteryColumns::sizeThatFits(1000, {left.measure(), right.measure()}, 16);
    EXPECT_EQ(size, QSizeF(1000, 340));
    // One request per item, at the width of its own column: measuring may be costly, and a height
    // taken at another width would be wrong.
    ASSERT_EQ(left.asked.size(), 1u);
    EXPECT_NEAR(left.asked[0], 570.72, 1e-9);
    ASSERT_EQ(right.asked.size(), 1u);
    EXPECT_NEAR(right.asked[0], 413.28, 1e-9);
    EXPECT_EQ(BatteryColumns::sizeThatFits(1000, {}, 16), QSizeF(1000, 0)) << "no items";
}

TEST(BatteryColumns, MeasuresAndPlacesOnlyTheFirstTwoItems) {
    Counted one{90, {}};
    QSizeF size = BatteryColumns::sizeThatFits(1000, {one.measure()}, 16);
    EXPECT_EQ(size.height(), 90) << "one item: its own height";
    ASSERT_EQ(one.asked.size(), 1u);
    // A lone item does not take over the free space; its column stays 570.72 wide.
    EXPECT_NEAR(one.asked[0], 570.72, 1e-9) << "in the 58 % column";
    std::vector<QRectF> placed = BatteryColumns::placements(QRectF(0, 0, 1000, 90), 1, 16);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_NEAR(placed[0].width(), 570.72, 1e-9);

    // The third is by far the tallest, so if it were counted the height would be 900 and not 60.
    Counted first{50, {}}, second{60, {}}, third{900, {}};
    size = BatteryColumns::sizeThatFits(1000, {first.measure(), second.measure(), third.measure()}, 16);
    EXPECT_EQ(size.height(), 60);
    EXPECT_TRUE(third.asked.empty()) << "a third is never measured";
    EXPECT_EQ(BatteryColumns::placements(QRectF(0, 0, 1000, 60), 3, 16).size(), 2u) << "nor placed";
}

// The layout over widgets: each gets its column grown by the outsets, and
// the container is as tall as the taller plus them.
TEST(BatteryColumns, TheLayoutAppliesThePassesToWidgets) {
    InterfaceDefaults interface;
    QWidget host;
    auto *layout = new BatteryColumns(16, &host);
    // Left and right add up to 16, as do top and bottom, so 1016 wide leaves 1000 for the columns.
    layout->setItemOutsets(QMargins(8, 5, 8, 11));
    std::vector<QWidget *> items;
    for (int height : {100, 240, 500}) {
        auto *item = new QWidget;
        item->setMinimumHeight(height + 16); // its card and the outsets
        layout->addWidget(item);
        items.push_back(item);
    }
    // Taken before any layout pass, to show later that the third item was not touched.
    QRect third = items[2]->geometry();
    EXPECT_EQ(layout->heightForWidth(1016), 240 + 16);
    host.resize(1016, 256);
    settle(host);
    // Edges are rounded to whole pixels: 570.72 becomes 571 and 586.72 becomes 587. The outsets of
    // 8 on each side fill the gap, so the widgets meet at 587 while their cards stay 16 apart.
    EXPECT_EQ(items[0]->geometry(), QRect(0, 0, 571 + 16, 256));
    EXPECT_EQ(items[1]->x(), 587);
    EXPECT_EQ(items[1]->width(), 413 + 16);
    EXPECT_EQ(items[2]->geometry(), third) << "the third stays where it was";
}

} // namespace
} // namespace caldrix
