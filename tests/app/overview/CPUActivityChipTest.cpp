/*
 * Checks how a CPU reading becomes a grid of lit cells, both as pixels and as timed state. The
 * drawing tests paint through ChipPainter and probe colours inside the cells. The ChipPixels tests
 * call update with a fraction, a motion flag and an instant, in time order, then ask what pulses,
 * how far a cell is lit and how opaque it is at chosen instants. The widget tests put a chip on a
 * HandClock, so time passes by setting now and ticking, and they read the clock's subscriptions
 * and the regions of the paint events.
 */
#include "app/overview/views/CPUActivityChip.h"

#include "ArtworkProbes.h"

#include <limits>
#include <memory>
#include <optional>
#include <QHBoxLayout>
#include <string>

namespace caldrix {
namespace {

using namespace artwork;

// Two pixels per point, so that a probe a quarter into a cell of a few points lands well clear of
// the cell's edges.
constexpr double chipScale = 2;
const QRectF chipBounds(0, 0, ChipPainter::side, ChipPainter::side);

// A null live paints the still image, otherwise the given grid is drawn. The painter gets instant
// 0, so a caller's pixels must have been updated for that instant. The opaque card colour beneath
// makes every pixel comparable.
QImage chipImage(std::optional<double> usage, const ChipPixels *live, ColorScheme scheme) {
    return drawn(chipBounds.size(), chipScale, Palette::card.resolve(scheme), [&](QPainter &painter) {
        ChipPainter{usage, scheme, live}.paint(painter, chipBounds, 0);
    });
}

// Compares exact pixel values over a's bounds, so b must be at least as large as a.
int differingPixels(const QImage &a, const QImage &b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// What one reading must look like, whichever way it is drawn.
struct CellsCase {
    const char *name;
    std::optional<double> usage;
    int full;          // cells 0 to full - 1 are full
    bool half;         // and cell full is lit on its left half only
    bool questionMark; // checked where no cell is lit
};

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// With 25 cells, 50 % is 12.5 cells: cells 0 to 11 full and cell 12 half lit. Readings above 100
// and infinity fill the grid; negative ones and NaN count as 0 %. An absent reading is the one
// that brings the question mark.
const CellsCase cellsCases[] = {
    {"absent", std::nullopt, 0, false, true}, {"zero", 0.0, 0, false, false},
    {"half", 50.0, 12, true, false},          {"full", 100.0, 25, false, false},
    {"over", 150.0, 25, false, false},        {"infinite", infinity, 25, false, false},
    {"negative", -5.0, 0, false, false},      {"nan", nan, 0, false, false},
};

// Lit: the fill's colour; dark: far from it (the faint track on the body).
::testing::AssertionResult shows(QColor pixel, QColor fill, bool lit) {
    int apart = distance(pixel, fill);
    // The limits leave a gap on purpose: a pixel 9 to 60 away from the fill is neither lit nor
    // dark and fails both ways, so a half-blended cell cannot pass.
    if (lit ? apart <= 8 : apart > 60)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << pixel.name().toStdString() << (lit ? " is not lit " : " is lit ")
                                         << "(fill " << fill.name().toStdString() << ")";
}

// The live grid and the still image light the same cells for one reading;
// only their colours differ.
TEST(ChipCells, ReadingsLightTheSameCellsLiveAndStill) {
    renderingApplication();
    for (const CellsCase &c : cellsCases) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            ChipPixels pixels;
            // Without motion the cells take their final share at once and none pulses, so painting
            // at instant 0 shows the fill at full strength.
            pixels.update(chipFraction(c.usage), false, 0);
            struct Grid {
                const char *name;
                QImage image;
                QColor fill;
            };
            // The live fill is the same in both schemes while the still one is resolved per
            // scheme, so each image carries the colour its cells are measured against.
            const Grid grids[] = {{"live", chipImage(c.usage, &pixels, scheme), ChipPixels::color()},
                                  {"still", chipImage(c.usage, nullptr, scheme), Palette::orange.resolve(scheme)}};
            for (const Grid &grid : grids) {
                SCOPED_TRACE(std::string(c.name) + ", " + schemeName(scheme) + ", " + grid.name);
                QPointF origin = ChipPainter::gridRect(chipBounds).topLeft();
                for (int index = 0; index < ChipGrid::cells; ++index) {
                    SCOPED_TRACE("cell " + std::to_string(index));
                    QRectF cell = ChipGrid::cell(index, ChipPainter::gridSide).translated(origin);
                    // A half-lit cell changes colour at its centre. Probes a quarter in from
                    // either side fall on different halves, which tells full, half and dark cells
                    // apart.
                    QPointF leftQuarter(cell.left() + cell.width() / 4, cell.center().y());
                    QPointF rightQuarter(cell.right() - cell.width() / 4, cell.center().y());
                    bool full = index < c.full;
                    bool half = c.half && index == c.full;
                    EXPECT_TRUE(shows(pixelAt(grid.image, leftQuarter, chipScale), grid.fill, full || half));
                    EXPECT_TRUE(shows(pixelAt(grid.image, rightQuarter, chipScale), grid.fill, full));
                }
            }
            if (c.full == 0 && !c.half) {
                // With nothing lit, only the question mark can differ from 0 %.
                int differing = differingPixels(chipImage(c.usage, nullptr, scheme), chipImage(0.0, nullptr, scheme));
                // Negative readings and NaN must match the 0 % image pixel for pixel. The question
                // mark must change more than 100 pixels, so that a few stray ones do not count as
                // one.
                if (c.questionMark)
                    EXPECT_GT(differing, 100) << c.name << ": no question mark";
                else
                    EXPECT_EQ(differing, 0) << c.name << ": a question mark or a fill";
            }
        }
    }
}

// Five cells and four gaps of 3 points fill the width: (55 - 12) / 5 = 8.6, and one step is 8.6 +
// 3 = 11.6. At 12 points the gaps take everything, and at 11 the size would be -0.2 but stays 0,
// leaving steps of 3.
TEST(ChipCells, CellsShareTheGridWithThreePointGaps) {
    struct Case {
        double width;
        double cell;
        double step;
    };
    for (const Case &c : {Case{55, 8.6, 11.6}, Case{12, 0, 3}, Case{11, 0, 3}}) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        EXPECT_NEAR(ChipGrid::cellSize(c.width), c.cell, 1e-9);
        EXPECT_NEAR(ChipGrid::cell(1, c.width).left(), c.step, 1e-9);
        // Cells run row by row, five to a row, so cell 5 opens row 1 and its top is one step down.
        EXPECT_NEAR(ChipGrid::cell(5, c.width).top(), c.step, 1e-9);
        EXPECT_NEAR(ChipGrid::cell(7, c.width).left(), 2 * c.step, 1e-9) << "column 2 of row 1";
    }
    // The last cell ends at the grid's edge.
    QRectF last = ChipGrid::cell(24, 55);
    EXPECT_NEAR(last.right(), 55, 1e-9);
    EXPECT_NEAR(last.bottom(), 55, 1e-9);
}

// Writes pictures for a person to look at and makes no expectation of its own. The two chips
// differ in the third argument alone: false gives the live grid, true the still image.
TEST(ChipCells, PicturesShowTheLiveGridBesideTheStillImage) {
    renderingApplication();
    Appearance::shared().overrideDesktopScheme(ColorScheme::light);
    struct Picture {
        const char *name;
        std::optional<double> usage;
    };
    for (const Picture &picture : {Picture{"unknown", std::nullopt}, Picture{"half", 50.0}, Picture{"over", 150.0}}) {
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(24);
        row->addWidget(new CPUActivityChip(picture.usage, true, false));
        row->addWidget(new CPUActivityChip(picture.usage, true, true));
        // The host is not shown here, so it is given its layout's preferred size by hand before
        // the pictures are made.
        host.resize(host.sizeHint());
        writePictures(host, std::string("chip-") + picture.name);
    }
}

// A partly lit cell pulses too: 0.5 of 25 is 12.5, so 13 cells pulse, and 0.1 gives 2.5, so 3. The
// durations fit 1.4 - 0.8 * fraction: 1.0 at a half, 0.6 when full, 1.32 at a tenth.
TEST(ChipMotion, LitCellsPulseFasterTheBusierTheMachine) {
    struct Case {
        double fraction;
        int pulsing;
        double duration;
    };
    for (const Case &c : {Case{0.5, 13, 1.0}, Case{1, 25, 0.6}, Case{0.1, 3, 1.32}, Case{0, 0, 0}}) {
        SCOPED_TRACE("fraction " + std::to_string(c.fraction));
        ChipPixels pixels;
        pixels.update(c.fraction, true, 10);
        for (int index = 0; index < ChipGrid::cells; ++index) {
            std::optional<ChipPixels::Pulse> pulse = pixels.pulse(index);
            ASSERT_EQ(pulse.has_value(), index < c.pulsing) << "cell " << index;
            if (pulse) {
                EXPECT_NEAR(pulse->duration, c.duration, 1e-9);
                // Each pulse is dated 0.13 s earlier than that of the cell before, so the cells
                // are out of step from the first frame and none has to wait for its start.
                EXPECT_NEAR(pulse->begin, 10 - 0.13 * index, 1e-9);
            }
        }
        EXPECT_EQ(pixels.moving(10), c.pulsing > 0);
    }
}

// Cell 3 began 3 * 0.13 = 0.39 s before cell 0, so it shows now what cell 0 will show 0.39 s
// later. The instants fall on rising and falling legs, and the last one lies beyond a whole cycle
// of 2 s.
TEST(ChipMotion, EachCellPulsesLaterInItsCycleThanTheOneBefore) {
    ChipPixels pixels;
    pixels.update(0.5, true, 10);
    for (double t : {10.0, 10.2, 10.77, 11.5, 13.1})
        EXPECT_NEAR(pixels.opacity(3, t), pixels.opacity(0, t + 0.39), 1e-9) << "at " << t;
    // From 0.6 up to 1 over one duration, and back over the next.
    EXPECT_NEAR(pixels.opacity(0, 10), 0.6, 1e-9);
    EXPECT_NEAR(pixels.opacity(0, 10.5), 0.8, 1e-9);
    EXPECT_NEAR(pixels.opacity(0, 11), 1, 1e-9);
    EXPECT_NEAR(pixels.opacity(0, 12), 0.6, 1e-9);
    // The fall mirrors the rise: 0.25 s after the start looks the same as 0.25 s before the cycle
    // ends at 12.
    EXPECT_NEAR(pixels.opacity(0, 10.25), pixels.opacity(0, 11.75), 1e-9);
    EXPECT_EQ(pixels.opacity(20, 10.3), 1) << "an unlit cell";
}

// 0.8 lights 20 cells and 0.4 leaves 10. Cell 9 is the last one that stays lit, so its pulse is
// the one remembered.
TEST(ChipMotion, ADropKeepsRunningPulsesAndEmptiesDarkCellsAtOnce) {
    ChipPixels pixels;
    pixels.update(0.8, true, 10);
    std::optional<ChipPixels::Pulse> before = pixels.pulse(9);
    ASSERT_TRUE(before.has_value());
    EXPECT_NEAR(before->duration, 0.76, 1e-9);

    pixels.update(0.4, true, 12.3);
    // A fraction of 0.4 alone would give a duration of 1.08, but running pulses keep both their
    // 0.76 and their begin. Changing either would make the opacity jump in mid-pulse.
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(pixels.pulse(index), (ChipPixels::Pulse{10 - 0.13 * index, before->duration})) << index;
    for (int index = 10; index < 20; ++index) {
        EXPECT_FALSE(pixels.pulse(index).has_value()) << index;
        // There is no shrinking: at the very instant of the drop the share is already 0.
        EXPECT_EQ(pixels.lit(index, 12.3), 0) << index;
    }
}

// Cells 10 to 19 go from empty to full in 0.65 s. Halfway, at 20.325, the share is 0.5; a quarter
// of the way in, a linear growth would stand at 0.25, and the easing keeps it below 0.2.
TEST(ChipMotion, ARiseGrowsNewlyLitCellsFromWhatIsDrawn) {
    ChipPixels pixels;
    pixels.update(0.4, true, 10);
    pixels.update(0.8, true, 20);
    EXPECT_EQ(pixels.lit(15, 20), 0);
    EXPECT_NEAR(pixels.lit(15, 20.325), 0.5, 1e-6);
    EXPECT_LT(pixels.lit(15, 20.1625), 0.2) << "eased: slow at first";
    EXPECT_EQ(pixels.lit(15, 20.65), 1);
    EXPECT_EQ(pixels.lit(9, 20.1), 1) << "a cell that stays full";
    // New pulses start at the rise, existing ones keep theirs.
    EXPECT_NEAR(pixels.pulse(15)->begin, 20 - 0.13 * 15, 1e-9);
    EXPECT_NEAR(pixels.pulse(0)->begin, 10, 1e-9);

    // A change in the middle of a growth starts from the width drawn then.
    double midway = pixels.lit(16, 20.2);
    // Cell 16 is already on its way to full, yet the new reading gives it a fresh 0.65 s from its
    // present width, so it is full at 20.2 + 0.65 = 20.85.
    pixels.update(0.9, true, 20.2);
    EXPECT_NEAR(pixels.lit(16, 20.2), midway, 1e-9);
    EXPECT_EQ(pixels.lit(16, 20.85), 1);
}

TEST(ChipMotion, WithoutMotionNothingPulsesAndChangesJump) {
    ChipPixels pixels;
    pixels.update(0.4, false, 10);
    pixels.update(0.8, false, 11);
    EXPECT_EQ(pixels.lit(15, 11), 1);
    EXPECT_FALSE(pixels.moving(11));
    for (int index = 0; index < ChipGrid::cells; ++index)
        EXPECT_FALSE(pixels.pulse(index).has_value()) << index;

    // Motion turned off during a growth ends it where it was going.
    pixels.update(0.4, true, 12);
    // Starts a growth at 13 that would run until 13.65. The next call repeats the fraction and
    // takes away motion alone, and cell 15 must then be full at 13.1.
    pixels.update(0.8, true, 13);
    pixels.update(0.8, false, 13.1);
    EXPECT_EQ(pixels.lit(15, 13.1), 1);
    EXPECT_FALSE(pixels.pulse(0).has_value());
}

// The third call repeats the second's fraction and motion at a later instant. If it restarted
// anything, cell 15 would have barely begun to grow at 11.325, instead of being halfway through
// the 0.65 s that began at 11.
TEST(ChipMotion, TheSameInputsAgainChangeNothing) {
    ChipPixels pixels;
    pixels.update(0.5, true, 10);
    pixels.update(0.7, true, 11);
    pixels.update(0.7, true, 11.3);
    EXPECT_NEAR(pixels.pulse(0)->begin, 10, 1e-9);
    EXPECT_NEAR(pixels.pulse(15)->begin, 11 - 0.13 * 15, 1e-9);
    EXPECT_NEAR(pixels.lit(15, 11.325), 0.5, 1e-6) << "the growth begun at 11 goes on";
}

// The chip moves while it is both visible and animated. Hiding it must drop its subscription and
// its pulses but keep the lit share, so that it still draws the right reading.
TEST(ChipMotion, HiddenTheChipLeavesTheClockAndShownAgainItPulsesAfresh) {
    renderingApplication();
    HandClock hand;
    CPUActivityChip chip(50.0, true, false, nullptr, hand.clock);
    chip.resize(96, 96);
    EXPECT_FALSE(hand.clock.running()) << "never shown";
    EXPECT_FALSE(chip.pixels()->pulse(0).has_value());
    EXPECT_EQ(chip.pixels()->lit(11, hand.now), 1) << "the share, without motion";

    chip.show();
    EXPECT_TRUE(hand.clock.running());
    // At 50 % cell 12 is the half-lit one. It pulses as the full cells do, dated from the moment
    // of showing.
    EXPECT_NEAR(chip.pixels()->pulse(12)->begin, hand.now - 0.13 * 12, 1e-9);

    // Not alone on the clock: it keeps running for the other one.
    MotionClock::Subscription other = hand.clock.subscribe([](double) {});
    hand.now += 5;
    chip.hide();
    EXPECT_EQ(hand.clock.subscribers(), 1u);
    EXPECT_TRUE(hand.clock.running());
    EXPECT_FALSE(chip.pixels()->pulse(0).has_value());
    EXPECT_EQ(chip.pixels()->lit(11, hand.now), 1);
    // With the last subscription gone the clock must stop, which shows that the hidden chip holds
    // none.
    other.reset();
    EXPECT_FALSE(hand.clock.running());

    hand.now += 2;
    chip.show();
    EXPECT_TRUE(hand.clock.running());
    // The pulse is dated from the second showing, not from the first one 7 s earlier.
    EXPECT_NEAR(chip.pixels()->pulse(0)->begin, hand.now, 1e-9);

    // Motion taken away by the caller while shown.
    chip.setAnimated(false);
    EXPECT_FALSE(hand.clock.running());
    chip.setAnimated(true);
    // Motion is allowed again here, so what keeps the clock still is the reading of 0 and its lack
    // of lit cells.
    chip.setUsage(0.0);
    EXPECT_FALSE(hand.clock.running()) << "nothing lit, nothing moves";
}

// The pulses need no more than 10 frames a second: a clock with only the
// chip on it ticks no faster, and one ticking faster repaints it at 10.
TEST(MotionRates, AlonePulsingTheChipKeepsTheClockAtTen) {
    renderingApplication();
    HandClock hand;
    CPUActivityChip chip(50.0, true, false, nullptr, hand.clock);
    chip.resize(96, 96);
    chip.show();
    EXPECT_EQ(hand.clock.framesPerSecond(), 10);
    PaintRegions paints(chip);
    // Waits for the paint that comes with showing, so that it is not counted among the repaints
    // below.
    ASSERT_TRUE(paints.awaitPaint());
    // Beside something that asks for 30.
    MotionClock::Subscription fast = hand.clock.subscribe([](double) {}, 30);
    paints.regions.clear();
    for (int tick = 1; tick <= 30; ++tick) {
        hand.now += 1.0 / 30;
        hand.clock.tick();
        // Qt merges pending updates of a widget into one paint event, so events are handled after
        // each tick; otherwise the repaints of many ticks would count as one.
        QCoreApplication::processEvents();
    }
    // Thirty steps of 1/30 s make one second, so about every third tick repaints. The margin of
    // one allows for where the first and last frames fall and for rounding in the added steps.
    EXPECT_NEAR(double(paints.regions.size()), 10, 1) << "over a second of ticks at 30";
}

TEST(ChipMotion, ATickRepaintsOnlyTheLitCells) {
    renderingApplication();
    HandClock hand;
    CPUActivityChip chip(50.0, true, false, nullptr, hand.clock);
    chip.resize(96, 96);
    PaintRegions paints(chip);
    chip.show();
    // The paint after showing must be over before the tick, or its region would be taken for the
    // tick's.
    ASSERT_TRUE(paints.awaitPaint());

    hand.now += 0.1;
    hand.clock.tick();
    ASSERT_TRUE(paints.awaitPaint());
    QRectF grid = ChipPainter::gridRect(QRectF(chip.rect()));
    // Rows 0 to 2 hold cells 0 to 12.
    QRect lit = QRectF(grid.topLeft(), QSizeF(55, 2 * 11.6 + 8.6)).toAlignedRect();
    EXPECT_EQ(paints.regions.front(), QRegion(lit));
}

TEST(ChipRepaints, ANewReadingRepaintsOnlyTheGridAndTheQuestionMarkTheChip) {
    renderingApplication();
    HandClock hand;
    // Motion is off, so no pulse adds paint events of its own and each region seen comes from
    // setUsage.
    CPUActivityChip chip(50.0, false, false, nullptr, hand.clock);
    chip.resize(96, 96);
    PaintRegions paints(chip);
    chip.show();
    ASSERT_TRUE(paints.awaitPaint());
    QRect grid = ChipPainter::gridRect(QRectF(chip.rect())).toAlignedRect();

    chip.setUsage(80.0);
    ASSERT_TRUE(paints.awaitPaint());
    EXPECT_EQ(paints.regions.front(), QRegion(grid));

    // The list is emptied by hand because no paint is expected, and awaitPaint, which empties it
    // otherwise, would wait for one.
    paints.regions.clear();
    chip.setUsage(80.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(paints.regions.empty()) << "the same reading again";

    chip.setUsage(std::nullopt);
    ASSERT_TRUE(paints.awaitPaint());
    EXPECT_EQ(paints.regions.front(), QRegion(chip.rect())) << "the question mark stands over the whole chip";
}

} // namespace
} // namespace caldrix
