/*
 * Checks how RAM and swap figures become two piles of plates, from the arithmetic to the painted
 * and animated widget. MemoryLayers::unitGB picks the gigabytes one plate stands for, and
 * MemoryStack::of turns the two figures into fills, opacities and the height at which the swap
 * pile starts. MemoryPlates paints such a stack, and the MemoryLayers widget moves from one stack
 * to the next as a clock ticks. The motion test drives that clock by hand, so its steps depend on
 * order: set the time, tick, then look. The last test only writes pictures and expects nothing of
 * them.
 */
#include "app/overview/views/MemoryLayers.h"

#include "ArtworkProbes.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using namespace artwork;

// Plates are counted in units of 2^30 bytes. The ULL keeps the later products in 64 bits.
constexpr std::uint64_t GB = 1ULL << 30;
using Bytes = std::optional<std::uint64_t>;
// Absent is not the same as 0: a missing figure takes up a slot for its placeholder, while a zero
// takes none.
const Bytes absent = std::nullopt;

// The unit starts at 8 GB and doubles until both piles, each rounded up to whole plates, need at
// most eight slots. For 24/50 a unit of 8 needs 3 + 7 = 10 plates, so it becomes 16 with 2 + 4 =
// 6. 64/0 just fits with eight plates of 8, but 64/absent needs a ninth slot for the placeholder
// and moves to 16.
TEST(MemoryLayers, PlatesGrowUntilBothPilesFitInEight) {
    struct Case {
        const char *name;
        Bytes ram;
        Bytes swap;
        std::uint64_t unit;
    };
    const Case cases[] = {
        {"16/2", 16 * GB, 2 * GB, 8},
        {"128/10", 128 * GB, 10 * GB, 32},
        {"64/0", 64 * GB, 0, 8},
        {"24/50", 24 * GB, 50 * GB, 16},
        {"both absent", absent, absent, 8},
        {"64/absent", 64 * GB, absent, 16},
        {"just over 8", 8 * GB + 1, 0, 8},
        {"56/8 and a byte", 56 * GB, 8 * GB + 1, 16},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MemoryLayers::unitGB(c.ram, c.swap), c.unit) << c.name;

    // The largest figures show that rounding up and doubling don't overflow. The bit test alone
    // would also pass for 0, hence the second check.
    std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t unit = MemoryLayers::unitGB(most, most);
    EXPECT_EQ(unit & (unit - 1), 0u) << unit << " is no power of two";
    EXPECT_GE(unit, 8u);
}

// Returns the fills of the visible slots from the base up, and fails the running test if a hidden
// slot carries a fill.
std::vector<double> shownFills(const MemoryPile &pile) {
    std::vector<double> fills;
    for (std::size_t slot = 0; slot < MemoryPile::slotCount; ++slot) {
        if (pile.opacities[slot] > 0)
            fills.push_back(pile.fills[slot]);
        else
            EXPECT_EQ(pile.fills[slot], 0) << "slot " << slot << " hidden but filled";
    }
    return fills;
}

// With 24/50 the unit is 16: 24 GB gives 1 and 0.5, and 50 GB gives three whole plates and 2 / 16
// = 0.125. These fractions are exact in binary, so the doubles can be compared with ==.
TEST(MemoryLayers, PilesShowWholePlatesThenTheRemainder) {
    struct Case {
        const char *name;
        Bytes ram;
        Bytes swap;
        std::vector<double> indigo;
        std::vector<double> orange;
        bool ramPlaceholder;
        bool swapPlaceholder;
        // The swap pile starts 10 points up for each RAM plate, part-filled ones included: 20 GB
        // makes three plates of 8, so 30. A RAM placeholder counts as one plate.
        double swapLift;
    };
    const Case cases[] = {
        {"16/0", 16 * GB, 0, {1, 1}, {}, false, false, 20},
        {"16/3", 16 * GB, 3 * GB, {1, 1}, {0.375}, false, false, 20},
        {"24/50", 24 * GB, 50 * GB, {1, 0.5}, {1, 1, 1, 0.125}, false, false, 20},
        {"ram absent", absent, 3 * GB, {}, {0.375}, true, false, 10},
        {"swap absent", 20 * GB, absent, {1, 1, 0.5}, {}, false, true, 30},
        {"both absent", absent, absent, {}, {}, true, true, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStack stack = MemoryStack::of(c.ram, c.swap);
        EXPECT_EQ(shownFills(stack.ram), c.indigo);
        EXPECT_EQ(shownFills(stack.swap), c.orange);
        EXPECT_EQ(stack.ram.placeholder, c.ramPlaceholder ? 1 : 0);
        EXPECT_EQ(stack.swap.placeholder, c.swapPlaceholder ? 1 : 0);
        EXPECT_EQ(stack.swapLift, c.swapLift);
    }
}

// The highest thing drawn sits at most seven slots above the base.
TEST(MemoryLayers, NoPlateEverSitsAboveSeventyPoints) {
    // Figures on both sides of a plate's edge, each paired with each. 63 GB beside 0 reaches the
    // limit: eight plates of 8 GB, the top one in slot 7 at 70 points.
    std::vector<Bytes> figures = {absent,     0,           1,          GB,
                                  8 * GB - 1, 8 * GB,      8 * GB + 1, 24 * GB,
                                  63 * GB,    64 * GB + 1, 1000 * GB,  std::numeric_limits<std::uint64_t>::max()};
    for (Bytes ram : figures) {
        for (Bytes swap : figures) {
            MemoryStack stack = MemoryStack::of(ram, swap);
            double highest = 0;
            for (std::size_t slot = 0; slot < MemoryPile::slotCount; ++slot) {
                if (stack.ram.opacities[slot] > 0)
                    highest = std::max(highest, 10.0 * double(slot));
                if (stack.swap.opacities[slot] > 0)
                    highest = std::max(highest, stack.swapLift + 10.0 * double(slot));
            }
            // A missing swap figure has no visible plate, so the loop above would not notice its
            // placeholder.
            if (stack.swap.placeholder > 0)
                highest = std::max(highest, stack.swapLift);
            EXPECT_LE(highest, 70) << (ram ? std::to_string(*ram) : "absent") << " / "
                                   << (swap ? std::to_string(*swap) : "absent");
        }
    }
}

constexpr double layerScale = 4;

::testing::AssertionResult near(const MemoryStack &actual, const MemoryStack &expected) {
    // Interpolated values can differ in their last bits, so they are compared with a tolerance.
    auto close = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    bool same = close(actual.swapLift, expected.swapLift) && close(actual.ram.placeholder, expected.ram.placeholder) &&
                close(actual.swap.placeholder, expected.swap.placeholder);
    for (std::size_t slot = 0; slot < MemoryPile::slotCount; ++slot)
        same = same && close(actual.ram.fills[slot], expected.ram.fills[slot]) &&
               close(actual.ram.opacities[slot], expected.ram.opacities[slot]) &&
               close(actual.swap.fills[slot], expected.swap.fills[slot]) &&
               close(actual.swap.opacities[slot], expected.swap.opacities[slot]);
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the stacks differ";
}

// The lowest row of column x (points) that the plate covers, in points.
double plateBottom(const QImage &image, double x, QColor background) {
    int column = int(x * layerScale);
    // Scans upwards, so the first row that differs clearly from the background is the plate's
    // lower edge. Row 340 gives 341 / 4 = 85.25 points, and -1 means the column holds background
    // only.
    for (int row = image.height() - 1; row >= 0; --row)
        if (distance(image.pixelColor(column, row), background) > 40)
            return (row + 1) / layerScale;
    return -1;
}

TEST(MemoryLayers, PlatesRiseTowardsTheirRightEnd) {
    renderingApplication();
    QRectF bounds(0, 0, 100, 91);
    // One full plate and no swap, so each column has a single lower edge to find.
    MemoryPlates plates(MemoryStack::of(8 * GB, 0));
    QColor background = Palette::card.resolve(ColorScheme::light);
    QImage image = drawn(bounds.size(), layerScale, background,
                         [&](QPainter &painter) { plates.paint(painter, bounds, 0, ColorScheme::light); });
    // The plate spans x 10 to 90; these columns are clear of its corners.
    double left = plateBottom(image, 15, background);
    double right = plateBottom(image, 85, background);
    // The edge climbs 0.13 points per point of width. Column 15 is 5 points in from the plate's
    // left end, so 0.65 is taken off the base.
    EXPECT_NEAR(left, 86 - 0.13 * 5, 0.3) << "the base, 5 pt above the padding";
    // The columns are 70 points apart and the plate is 80 wide, so the measured rise is scaled up
    // to the full width: 0.13 * 80 = 10.4.
    EXPECT_NEAR((left - right) / 70 * 80, 10.4, 0.3);
}

TEST(MemoryLayers, WithMotionAChangeMovesFromWhatIsDrawn) {
    renderingApplication();
    HandClock hand;
    MemoryLayers layers(16 * GB, 0, true, nullptr, hand.clock);
    layers.resize(layers.sizeHint());
    PaintRegions paints(layers);
    layers.show();
    ASSERT_TRUE(paints.awaitPaint());

    double start = hand.now;
    layers.setMemory(16 * GB, 3 * GB);
    EXPECT_TRUE(hand.clock.running());
    // A change lasts 0.75 seconds, so 0.375 is half-way and both values stand at half. The fill's
    // target also happens to be 0.375, from 3 GB on a plate of 8.
    MemoryStack midway = layers.plates().at(start + 0.375);
    EXPECT_NEAR(midway.swap.fills[0], 0.375 / 2, 1e-6);
    EXPECT_NEAR(midway.swap.opacities[0], 0.5, 1e-6);
    // At a quarter of the time, straight-line motion would already have reached 0.25.
    EXPECT_LT(layers.plates().at(start + 0.1875).swap.opacities[0], 0.2) << "eased: slow at first";
    EXPECT_EQ(layers.plates().at(start + 0.75), MemoryStack::of(16 * GB, 3 * GB));
    ASSERT_TRUE(paints.awaitPaint()) << "the change itself";

    // A tick repaints the plates, not the whole artwork.
    hand.now = start + 0.375;
    hand.clock.tick();
    ASSERT_TRUE(paints.awaitPaint());
    QRect plates = MemoryPlates::platesRect(QRectF(layers.rect())).toAlignedRect();
    EXPECT_EQ(paints.regions.front(), QRegion(plates.intersected(layers.rect())));
    EXPECT_LT(plates.width(), layers.width());

    // A change of unit mid-way starts from the plates drawn then.
    layers.setMemory(24 * GB, 50 * GB);
    // The unit goes from 8 to 16 here, yet the drawing must not jump at the moment of the change.
    EXPECT_TRUE(near(layers.plates().at(hand.now), midway));

    // The new change runs its full 0.75 seconds from the moment it was set, not from the start of
    // the one it replaced.
    hand.now += 0.75;
    hand.clock.tick();
    EXPECT_FALSE(hand.clock.running()) << "at rest after the last tick";
    EXPECT_EQ(layers.plates().at(hand.now), MemoryStack::of(24 * GB, 50 * GB));

    layers.setAnimated(false);
    layers.setMemory(16 * GB, 0);
    EXPECT_FALSE(hand.clock.running());
    EXPECT_EQ(layers.plates().at(hand.now), MemoryStack::of(16 * GB, 0)) << "without motion it jumps";

    layers.setAnimated(true);
    layers.setMemory(16 * GB, 3 * GB);
    layers.hide();
    EXPECT_FALSE(hand.clock.running());
    EXPECT_EQ(layers.plates().at(hand.now), MemoryStack::of(16 * GB, 3 * GB)) << "hidden, it ends the change";
}

TEST(MemoryLayers, PicturesOfMissingFigures) {
    renderingApplication();
    struct Picture {
        const char *name;
        Bytes ram;
        Bytes swap;
    };
    for (const Picture &picture : {Picture{"ram-missing", absent, 6 * GB}, Picture{"swap-missing", 24 * GB, absent},
                                   Picture{"both-missing", absent, absent}}) {
        QWidget host;
        // The host owns the widget and deletes it at the end of each round.
        auto *layers = new MemoryLayers(picture.ram, picture.swap, false, &host);
        host.resize(layers->sizeHint() + QSize(32, 32));
        layers->setGeometry(QRect(QPoint(16, 16), layers->sizeHint()));
        writePictures(host, std::string("memory-") + picture.name);
    }
}

} // namespace
} // namespace caldrix
