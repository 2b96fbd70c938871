/*
 * Checks a horizontal bar that splits its width between storage categories, from bare geometry up
 * to the finished widget. The geometry tests call the static segment calculation directly and need
 * no widget or fixture. The widget tests run on the shared fixture and cover the spoken name,
 * tooltips, painted pixels and layout height, switching the language partway where text matters.
 * The last one lays out sample bars and hands them to the picture writer.
 */
#include "app/storage/views/StorageBar.h"

#include "app/storage/StorageItemVisual.h"
#include "StorageViewFixtures.h"
#include "WidgetEvents.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <vector>

namespace caldrix {
namespace {

using Segment = StorageBarPainter::Segment;
constexpr std::uint64_t TB = 1000 * GB;

// Drops the rectangles so that a test can compare the sequence of categories on its own.
std::vector<StorageBucket> order(const std::vector<Segment> &segments) {
    std::vector<StorageBucket> made;
    for (const Segment &segment : segments)
        made.push_back(segment.bucket);
    return made;
}

TEST(StorageBarSegments, FollowTheSharesInCategoryOrder) {
    // No entries and entries that are all zero both leave a total of zero, so there are no shares
    // to lay out.
    EXPECT_TRUE(StorageBarPainter::segments({}, 208).empty());
    EXPECT_TRUE(StorageBarPainter::segments({{StorageBucket::git, 0}, {StorageBucket::files, 0}}, 208).empty());

    // Eight points of the width are held back even when a single segment needs no gap: 208 gives
    // 200 here, and 108 gives 100 for four segments below.
    std::vector<Segment> one = StorageBarPainter::segments({{StorageBucket::git, 5}, {StorageBucket::files, 0}}, 208);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].rect, QRectF(0, 0, 200, 7));

    // One byte beside a terabyte has a share far below a point, so it is widened to 1. The next
    // segment then starts at 1 + 2 = 3.
    std::vector<Segment> tiny =
        StorageBarPainter::segments({{StorageBucket::files, TB}, {StorageBucket::caches, 1}}, 208);
    ASSERT_EQ(tiny.size(), 2u);
    EXPECT_EQ(order(tiny), (std::vector<StorageBucket>{StorageBucket::caches, StorageBucket::files}));
    EXPECT_EQ(tiny[0].rect.width(), 1);
    EXPECT_EQ(tiny[1].rect.left(), 3) << "2 points after the first segment";

    // The order never follows the sizes.
    std::vector<Segment> all = StorageBarPainter::segments({{StorageBucket::files, 1},
                                                            {StorageBucket::git, 2},
                                                            {StorageBucket::caches, 3},
                                                            {StorageBucket::dependencies, 4}},
                                                           108);
    EXPECT_EQ(order(all), (std::vector<StorageBucket>{StorageBucket::dependencies, StorageBucket::caches,
                                                      StorageBucket::git, StorageBucket::files}));
    // Sizes 4, 3, 2 and 1 out of 10 share 100 points, so the widths are 40, 30, 20 and 10 and the
    // left edges 0, 42, 74 and 96.
    double x = 0;
    for (std::size_t index = 0; index < all.size(); ++index) {
        EXPECT_DOUBLE_EQ(all[index].rect.left(), x) << index;
        EXPECT_DOUBLE_EQ(all[index].rect.width(), 100.0 * (4 - static_cast<double>(index)) / 10) << index;
        x = all[index].rect.right() + 2;
    }
}

// Adding the two counts as 64-bit integers would wrap to just under one count, making each share
// about 1 and each segment 200 wide, with the second ending near 402.
TEST(StorageBarSegments, CountsNearTheLimitStayInTheBar) {
    std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    std::vector<Segment> segments =
        StorageBarPainter::segments({{StorageBucket::git, huge}, {StorageBucket::files, huge}}, 208);
    ASSERT_EQ(segments.size(), 2u);
    // The small allowance absorbs floating-point rounding at the right edge.
    EXPECT_LE(segments[1].rect.right(), 208 + 1e-9);
}

using StorageBarTest = StorageViewTest;

TEST_F(StorageBarTest, AccessibleLabelNamesAllFourCategories) {
    StorageBar bar;
    const QString empty = "Dependencies: 0" + nbsp + "bytes, Build caches: 0" + nbsp + "bytes, Git data: 0" + nbsp +
                          "bytes, Project files: 0" + nbsp + "bytes";
    EXPECT_EQ(bar.accessibleName(), empty);
    // A category given as zero must read the same as one that was not given.
    bar.setBuckets({{StorageBucket::git, 0}});
    EXPECT_EQ(bar.accessibleName(), empty);
    bar.setBuckets({{StorageBucket::git, 4096}, {StorageBucket::dependencies, 1'234'567}});
    EXPECT_EQ(bar.accessibleName(), "Dependencies: 1.2" + nbsp + "MB, Build caches: 0" + nbsp + "bytes, Git data: 4" +
                                        nbsp + "KB, Project files: 0" + nbsp + "bytes");
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(element, nullptr);
    // The segments are not separate accessible elements, so the bar's own name has to carry every
    // amount.
    EXPECT_EQ(element->childCount(), 0);

    // The bar already exists when the language changes, and its name must follow without another
    // setBuckets call, including the decimal comma.
    speakCzech();
    EXPECT_EQ(bar.accessibleName(), "Závislosti: 1,2" + nbsp + "MB, Mezipaměti sestavení: 0" + nbsp +
                                        "bajtů, Data gitu: 4" + nbsp + "KB, Soubory projektu: 0" + nbsp + "bajtů");
}

TEST_F(StorageBarTest, EachSegmentHasItsTooltip) {
    StorageBar bar({{StorageBucket::git, 4096}, {StorageBucket::files, 4096}});
    // Equal sizes in 208 points give segments at 0 to 100 and 102 to 202, so x = 101 falls in the
    // gap and x = 205 past the end.
    bar.resize(208, 7);
    EXPECT_EQ(bar.toolTipAt({50, 3.5}), "Git data: 4" + nbsp + "KB");
    EXPECT_EQ(bar.toolTipAt({150, 3.5}), "Project files: 4" + nbsp + "KB");
    EXPECT_EQ(bar.toolTipAt({101, 3.5}), QString()) << "between the segments";
    EXPECT_EQ(bar.toolTipAt({205, 3.5}), QString()) << "beside the last";
    speakCzech();
    EXPECT_EQ(bar.toolTipAt({50, 3.5}), "Data gitu: 4" + nbsp + "KB");
    // A count of one takes the singular form of the unit.
    EXPECT_EQ(StorageBarPainter::segmentText(StorageBucket::caches, 1), "Mezipaměti sestavení: 1" + nbsp + "bajt");
}

TEST_F(StorageBarTest, BarIsSevenHighCentredOnAFiveHighFrame) {
    QImage image(208, 25, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before alpha can show which
    // rows were painted.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        StorageBarPainter{{{StorageBucket::git, 1}}, ColorScheme::light}.paint(painter, QRectF(0, 10, 208, 5));
    }
    // The frame's centre is 12.5: the bar covers rows 9 to 15.
    for (int row = 0; row < image.height(); ++row) {
        bool covered = row >= 9 && row <= 15;
        EXPECT_EQ(qAlpha(image.pixel(100, row)) == 255, covered) << row;
    }
    EXPECT_EQ(image.pixelColor(100, 12).rgb(), Palette::mint.light.rgb());

    QWidget row;
    auto *column = new QVBoxLayout(&row);
    // Adding the bar to the layout makes row its parent, which deletes it.
    auto *bar = new StorageBar({{StorageBucket::git, 1}});
    column->addWidget(bar);
    row.resize(208, 40);
    settle(row);
    EXPECT_EQ(bar->height(), 7) << "a layout gives the bar its own height";
}

TEST_F(StorageBarTest, PictureOfEmptyOneAndAllFour) {
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    const std::pair<const char *, StorageBuckets> bars[] = {
        {"empty", {}},
        {"one bucket", {{StorageBucket::dependencies, 3 * GB}}},
        {"all four",
         {{StorageBucket::dependencies, 6 * GB},
          {StorageBucket::caches, 3 * GB},
          {StorageBucket::git, GB},
          {StorageBucket::files, 2 * GB}}},
    };
    for (const auto &[name, buckets] : bars) {
        column->addWidget(pictureCaption(name));
        column->addWidget(new StorageBar(buckets));
    }
    // The height is taken once all captions and bars are in the layout, so the hint includes them.
    host.resize(260, host.sizeHint().height());
    settle(host);
    artwork::writePictures(host, "bar", "storage");
}

} // namespace
} // namespace caldrix
