/*
 * Checks how a MotionMetricCard places, draws, repaints and animates its caption, figure, detail
 * and artwork. Content comes from cpuContent with a few fields changed, a helper puts it in a card
 * of a chosen width, and the tests compare either the geometry that parts() reports or the pixels
 * of a drawing. Tests of motion hand over a HandClock, where hand.now sets the time and tick
 * delivers the frame, so real time plays no part. The repaint tests read paint regions or the
 * window's own pixels, because a fresh drawing would hide a stale area. Each test calls
 * renderingApplication first, since Qt needs its application object before a widget exists.
 */
#include "app/overview/views/MotionMetricCard.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/overview/views/CPUActivityChip.h"
#include "app/overview/views/FanInstruments.h"
#include "app/overview/views/MemoryLayers.h"
#include "ArtworkProbes.h"
#include "DesktopLocale.h"
#include "EventLoop.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <string>

namespace caldrix {
namespace {

using namespace artwork;

// An artwork of a known ideal size.
class Artwork : public QWidget {
public:
    // The compact layout is expected to hand exactly this size back as the artwork's frame, while
    // the regular one stretches the artwork past it, so the two are easy to tell apart.
    QSize sizeHint() const override { return {60, 58}; }
};

// The fields are filled by position. The flag after the colour is on, so cards show the info mark
// unless a test clears showsInfo, and the last field leaves detailText unset so that the plain
// detail is the one drawn.
MetricCardContent cpuContent(bool compact) {
    return MetricCardContent{
        "Whole machine CPU", "42%", "Of your computer\u2019s total capacity", "cpu", Palette::orange, true, compact,
        std::nullopt};
}

// Turns the width of the visible card into the width of the widget, which also has to hold the
// shadows on both sides. A fraction in cardWidth is cut off, so callers pass whole numbers.
int widgetWidth(double cardWidth) {
    QMargins shadows = CardPainter::shadowMargins();
    return int(cardWidth) + shadows.left() + shadows.right();
}

// The card width wide (its own card, without the shadows' room), shown so
// that it has placed its artwork.
std::unique_ptr<MotionMetricCard> cardOf(MetricCardContent content, double width, QWidget *artwork = new Artwork) {
    // The default argument is evaluated at every call, so cards made without an explicit artwork
    // do not share one.
    auto card = std::make_unique<MotionMetricCard>(std::move(content), artwork);
    // The height is the card's own hint, which leaves the width as the one dimension a test
    // controls.
    card->resize(widgetWidth(width), card->sizeHint().height());
    card->show();
    return card;
}

const char *layoutName(bool compact) {
    return compact ? "compact" : "regular";
}

TEST(MetricCard, DetailTextReplacesTheDetailInItsColours) {
    renderingApplication();
    MetricCardContent content = cpuContent(false);
    content.detail = "Not this";
    content.detailText = StyledText{
        {"16\u00A0GB RAM", Palette::indigo}, {" \u00b7 ", std::nullopt}, {"2\u00A0GB swap", Palette::orange}};
    // The plain detail is still set to "Not this" here, so a card that preferred it, or drew both,
    // would fail the text check below.
    auto card = cardOf(content, 300);
    MotionMetricCard::Parts placed = card->parts();
    EXPECT_EQ(placed.detailLines, QStringList{QString::fromUtf8("16\u00A0GB RAM · 2\u00A0GB swap")});

    // Each run in its own colour: indigo ink on the left, orange on the right.
    QImage image = drawn(card->size(), 2, Palette::canvas.resolve(ColorScheme::light), [&](QPainter &painter) {
        // DrawChildren without DrawWindowBackground keeps the widget's own background out of the
        // picture.
        card->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    // Counts the ink of one colour in a band 12 points high, between two offsets from the detail's
    // left edge. Steps of half a point take one sample per pixel at scale 2, so a stretch of 40
    // points gives 80 by 24, or 1920 samples. The distance of 60 lets in the softened edges of the
    // letters.
    auto inkNear = [&](QColor color, double from, double to) {
        int count = 0;
        for (double y = placed.detail.top(); y < placed.detail.top() + 12; y += 0.5)
            for (double x = placed.detail.left() + from; x < placed.detail.left() + to; x += 0.5)
                count += distance(pixelAt(image, {x, y}, 2), color) < 60;
        return count;
    };
    QColor indigo = Palette::indigo.resolve(ColorScheme::light);
    QColor orange = Palette::orange.resolve(ColorScheme::light);
    // The stretches 0 to 40 and 55 to 100 leave out the middle, where the indigo run ends and the
    // separator stands. Checking for the other colour's absence as well catches a detail drawn
    // wholly in one mixed or repeated colour.
    EXPECT_GT(inkNear(indigo, 0, 40), 5);
    EXPECT_EQ(inkNear(orange, 0, 40), 0);
    EXPECT_GT(inkNear(orange, 55, 100), 5);
    EXPECT_EQ(inkNear(indigo, 55, 100), 0);
}

TEST(MetricCard, WithoutTheInfoMarkTheCaptionTakesItsRoom) {
    renderingApplication();
    MetricCardContent content = cpuContent(false);
    // The caption has to be too long for either card. Only then does its width show the room it
    // was given and not the natural width of its text.
    content.label = "A caption far too long to fit in the header of a narrow card";
    auto withMark = cardOf(content, 200);
    content.showsInfo = false;
    auto without = cardOf(content, 200);

    MotionMetricCard::Parts marked = withMark->parts();
    MotionMetricCard::Parts plain = without->parts();
    EXPECT_FALSE(marked.info.isEmpty());
    EXPECT_TRUE(plain.info.isEmpty());
    EXPECT_NEAR(marked.info.right(), marked.header.right(), 1e-9);
    EXPECT_NEAR(plain.caption.right(), plain.header.right(), 1e-9);
    // The caption gains what the mark and the space beside it took, 6 + 10 = 16 points. A card
    // that hid the mark but kept its place would give 0 here.
    EXPECT_NEAR(plain.caption.width() - marked.caption.width(), 6 + 10, 1e-9);
}

// Walks one card through three lengths of figure: far too long, too long by one digit, and short.
// They cover the three outcomes, which are the smallest scale with an ellipsis, a scale in between
// with the whole text, and the full size.
TEST(MetricCard, ALongFigureShrinksThenElidesOnOneLine) {
    renderingApplication();
    struct Case {
        bool compact;
        double size;
        double minimum;
    };
    // The smallest scale differs by layout: 27 points may shrink to 27 x 0.65 = 17.55, and 25
    // points to 25 x 0.72 = 18. The sizes must match the card's own fonts, as the widths below are
    // measured with them.
    for (const Case &c : {Case{false, 27, 0.65}, Case{true, 25, 0.72}}) {
        SCOPED_TRACE(layoutName(c.compact));
        QFont font = Fonts::rounded(c.size, QFont::DemiBold);
        MetricCardContent content = cpuContent(c.compact);
        content.value = std::string(40, '8');
        auto card = cardOf(content, 150);
        MotionMetricCard::Parts placed = card->parts();
        // Compared exactly, because a figure that cannot fit is expected to get the limit itself
        // and not a computed ratio near it.
        EXPECT_EQ(placed.figureScale, c.minimum);
        EXPECT_TRUE(placed.figureText.endsWith(QString::fromUtf8("…")));
        // The figure is measured at full size and scaled when drawn, so the text is elided against
        // the room divided by the scale. Eliding against the room alone would cut off digits that
        // still fit.
        EXPECT_LE(Fonts::monospacedDigitsWidth(font, placed.figureText) * c.minimum, placed.figure.width());
        EXPECT_NEAR(placed.figure.height(), QFontMetricsF(font).height(), 1e-9) << "one line";

        // One digit too many: smaller, whole.
        QString figure = QStringLiteral("8");
        // Adds digits until the figure first overflows, which makes it too wide by at most one
        // digit whatever font the machine provides. A fixed string could fit on one machine and be
        // elided on another.
        while (Fonts::monospacedDigitsWidth(font, figure) <= placed.figure.width())
            figure += QLatin1Char('8');
        double natural = Fonts::monospacedDigitsWidth(font, figure);
        ASSERT_LT(natural * c.minimum, placed.figure.width()) << "the case needs a figure that fits when smaller";
        content.value = figure.toStdString();
        card->setContent(content);
        placed = card->parts();
        EXPECT_EQ(placed.figureText, figure);
        // The scale is just small enough to fill the room. With a room of 100 and a natural width
        // of 110, for example, it is 100 / 110, about 0.91, which lies above both limits, so no
        // character is dropped.
        EXPECT_NEAR(placed.figureScale, placed.figure.width() / natural, 1e-9);

        // The same card returns to full size, so the scale must be worked out anew for each
        // content and not carried over from the longer figure.
        content.value = "42%";
        card->setContent(content);
        EXPECT_EQ(card->parts().figureScale, 1);
    }
}

// The detail's height depends on the layout alone: 25 for a regular card even when one line is
// shown, and 13 for a compact one. Text beyond the limit of two lines or one is dropped, not given
// more height.
TEST(MetricCard, TheDetailKeepsItsHeightAndLineLimit) {
    renderingApplication();
    struct Case {
        bool compact;
        const char *detail;
        double height;
        int lines;
    };
    const Case cases[] = {
        {false, "One line", 25, 1},
        {false, "First\nSecond\nThird\nFourth", 25, 2},
        {true, "One line", 13, 1},
        {true, "First\nSecond\nThird\nFourth", 13, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(layoutName(c.compact)) + ": " + c.detail);
        MetricCardContent content = cpuContent(c.compact);
        content.detail = c.detail;
        auto card = cardOf(content, 250);
        MotionMetricCard::Parts placed = card->parts();
        EXPECT_EQ(placed.detail.height(), c.height);
        ASSERT_EQ(placed.detailLines.size(), c.lines);
        // These lines are short for a card 250 wide, so the ellipsis stands for the lines left out
        // and not for a line that was too wide.
        if (std::string(c.detail).find('\n') != std::string::npos) {
            EXPECT_TRUE(placed.detailLines.back().endsWith(QString::fromUtf8("…"))) << "cut short";
        }
        // Both sides are truth values, so the check works in each case: a cut detail must still
        // begin with its first line, and "One line" must not begin with "First".
        EXPECT_EQ(placed.detailLines.front().startsWith(QStringLiteral("First")),
                  std::string(c.detail).starts_with("First"));
    }
}

TEST(MetricCard, PaddingAndArtworkFrameFollowTheLayout) {
    renderingApplication();
    struct Case {
        bool compact;
        double padding;
    };
    for (const Case &c : {Case{false, 16}, Case{true, 13}}) {
        SCOPED_TRACE(layoutName(c.compact));
        auto *artwork = new Artwork;
        auto card = cardOf(cpuContent(c.compact), 260, artwork);
        // Padding is measured from the visible card, not from the widget, whose edges lie further
        // out by the shadows' margins.
        QRectF inner = card->cardRect().adjusted(c.padding, c.padding, -c.padding, -c.padding);
        MotionMetricCard::Parts placed = card->parts();
        EXPECT_EQ(placed.header.topLeft(), inner.topLeft());
        // Widget sizes are whole numbers while the parts are placed in fractions, hence the
        // tolerance of 1 here and the rounding of the inner rectangle below.
        EXPECT_NEAR(placed.detail.bottom(), inner.bottom(), 1) << "the card's height holds its parts";
        QRect frame = artwork->geometry();
        if (c.compact) {
            EXPECT_EQ(frame.size(), QSize(60, 58)) << "its ideal width, 58 high";
            // QRect::right() is the last column inside the rectangle, one less than left plus
            // width. The added 1 turns it into the edge that QRectF::right() means.
            EXPECT_EQ(frame.right() + 1, qRound(inner.right()));
            EXPECT_NEAR(placed.figure.center().y(), QRectF(frame).center().y(), 1) << "side by side";
            EXPECT_NEAR(frame.left() - placed.figure.right(), 8, 1);
        } else {
            // In the regular layout the artwork's hint of 60 by 58 is overruled: it spans the
            // whole inner width at a height of 105 and stands below the figure.
            EXPECT_EQ(frame.height(), 105);
            EXPECT_EQ(frame.left(), qRound(inner.left()));
            EXPECT_EQ(frame.width(), qRound(inner.width()));
            EXPECT_GT(frame.top(), placed.figure.bottom());
        }
    }
}

// Presses and releases the left button at a point of the card and tells whether the button around
// it reported exactly one click. The card's parent must be a QPushButton. The events go straight
// to target, and Qt passes a mouse event on to the parent widget when the target ignores it, which
// is the path under test.
bool clicks(MotionMetricCard &card, QWidget *target, QPointF inCard) {
    QPushButton *button = qobject_cast<QPushButton *>(card.parentWidget());
    int clicked = 0;
    // The lambda writes to a local variable through a reference, so the connection must not
    // outlive this call.
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    // A widget expects positions in its own coordinates, so the target's offset within the card is
    // taken off. For the card itself that offset is zero.
    QPointF at = inCard - QPointF(target->mapTo(&card, QPoint(0, 0)));
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    // Null receiver and method remove every connection to clicked on this button. Without this,
    // the next call would also run the old lambda on a variable that no longer exists.
    QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
    return clicked == 1;
}

TEST(MetricCard, PressesInsideTheRoundedCardReachTheButtonAroundIt) {
    renderingApplication();
    QPushButton button;
    auto *layout = new QVBoxLayout(&button);
    // Without margins the card fills the button, so a refused press can only be the card's doing
    // and not a hit on the button's own border.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *artwork = new Artwork;
    auto *card = new MotionMetricCard(cpuContent(false), artwork);
    layout->addWidget(card);
    button.resize(300, card->sizeHint().height());
    button.show();
    QRectF shape = card->cardRect();
    MotionMetricCard::Parts placed = card->parts();

    EXPECT_TRUE(clicks(*card, card, QPointF(shape.center().x(), placed.figure.bottom() + 2))) << "a gap";
    EXPECT_TRUE(clicks(*card, artwork, QRectF(artwork->geometry()).center())) << "the artwork";
    // A circular corner of radius r crosses its diagonal about 0.293 r in from each side. A press
    // 8 in being accepted and one 1.5 in being refused therefore fit any radius between roughly 5
    // and 27, so the test does not pin the exact curve.
    EXPECT_TRUE(clicks(*card, card, shape.bottomRight() - QPointF(8, 8))) << "inside the curve";
    EXPECT_FALSE(clicks(*card, card, shape.topLeft() + QPointF(1.5, 1.5))) << "a rounded-off corner";
    EXPECT_FALSE(clicks(*card, card, shape.bottomRight() + QPointF(-1.5, 4))) << "the shadow";
}

TEST(MetricCard, ItNamesNothingAndHidesItsArtwork) {
    renderingApplication();
    auto card = cardOf(cpuContent(false), 260);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(card.get());
    ASSERT_NE(accessible, nullptr);
    // The artwork is a child widget, which Qt's standard interface for widgets would list, so the
    // card has to leave it out itself.
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_TRUE(accessible->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(accessible->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(accessible->text(QAccessible::Value).isEmpty());
}

// The card under a moving artwork: a frame of the chip repaints the chip
// alone, over the card's own pixels; a new figure repaints the figure and
// the detail; the same content again repaints nothing.
TEST(CardRepaints, FramesAndReadingsRepaintOnlyWhatChanged) {
    renderingApplication();
    HandClock hand;
    auto *chip = new CPUActivityChip(50.0, true, false, nullptr, hand.clock);
    auto card = std::make_unique<MotionMetricCard>(cpuContent(false), chip);
    card->resize(widgetWidth(300), card->sizeHint().height());
    // The recorders are attached before the card is shown, so that the first paint of each is seen
    // and can be waited for. The first paints cover whole widgets and are cleared before the
    // frames are counted.
    PaintRegions cardPaints(*card);
    PaintRegions chipPaints(*chip);
    card->show();
    ASSERT_TRUE(cardPaints.awaitPaint());
    ASSERT_TRUE(waitUntil([&] { return !chipPaints.regions.empty(); }));
    cardPaints.regions.clear();

    for (int frame = 0; frame < 8; ++frame) {
        hand.now += 0.1;
        hand.clock.tick();
        // Waits for each frame before the next tick. Qt merges pending updates into one paint, so
        // eight ticks in a row could pass with a single repaint.
        ASSERT_TRUE(chipPaints.awaitPaint()) << "frame " << frame;
    }
    EXPECT_TRUE(cardPaints.regions.empty()) << "a frame of the chip repainted the card";

    // The window's pixels after those frames are those of a fresh drawing:
    // each frame started from the card, not from the frame before.
    QImage shown = card->screen()->grabWindow(card->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // grab draws the widget anew, while the picture above is read back from the window. Both are
    // converted to RGB32 so that the comparison is of colours and not of formats.
    QImage fresh = card->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    ASSERT_EQ(shown.size(), fresh.size());
    // The pictures are in device pixels and the geometry is in logical ones, so position and size
    // are both multiplied: at a ratio of 2, a chip at (20, 60) starts at pixel (40, 120).
    QRect area(chip->geometry().topLeft() * shown.devicePixelRatio(), chip->size() * shown.devicePixelRatio());
    EXPECT_TRUE(shown.copy(area) == fresh.copy(area)) << "the chip's frames drew over their own last pixels";

    MotionMetricCard::Parts placed = card->parts();
    MetricCardContent next = cpuContent(false);
    next.value = "43%";
    chipPaints.regions.clear();
    card->setContent(next);
    ASSERT_TRUE(cardPaints.awaitPaint());
    // toAlignedRect rounds outwards to whole pixels, which is the smallest area a repaint of a
    // fractional rectangle can use.
    QRegion expected(placed.figure.toAlignedRect());
    for (const QRegion &region : cardPaints.regions)
        EXPECT_TRUE(region.subtracted(expected).isEmpty()) << "a new figure repainted outside the figure";
    EXPECT_TRUE(chipPaints.regions.empty()) << "a new figure repainted the artwork";

    // next still holds "43%", so the detail is the only difference from what the card shows and
    // the figure must not be repainted with it.
    next.detail = "Busier than usual";
    card->setContent(next);
    ASSERT_TRUE(cardPaints.awaitPaint());
    EXPECT_EQ(cardPaints.regions.front(), QRegion(placed.detail.toAlignedRect()));
    EXPECT_EQ(card->parts().detailLines.join(u' '), QStringLiteral("Busier than usual")) << "measured again";

    cardPaints.regions.clear();
    card->setContent(next);
    // No paint is expected, so there is none to wait for. Running the pending events gives an
    // unwanted update its chance to show up.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cardPaints.regions.empty()) << "the same content again repainted the card";
}

// A card at 300 pt whose figure rolls on hand's clock.
std::unique_ptr<MotionMetricCard> rollingCard(const MetricCardContent &content, HandClock &hand) {
    // Unlike cardOf, this does not show the card, as the roll tests draw it through grab, which
    // also works on a hidden widget. Declare hand before the card: locals are destroyed in reverse
    // order, and a card can go away in mid-roll while still subscribed to the clock.
    auto card = std::make_unique<MotionMetricCard>(content, new Artwork, nullptr, hand.clock);
    card->resize(widgetWidth(300), card->sizeHint().height());
    return card;
}

// Draws the given area afresh, in the widget's logical coordinates, so two cards of the same size
// can be compared piece by piece.
QImage areaOf(QWidget &widget, QRect rect) {
    return widget.grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
}

// A change inside an animated update rolls the changed characters up into
// place while the shared ones stay; outside one the figure is replaced.
TEST(TileFigureRolls, ChangedDigitsRollUpAndSharedOnesStay) {
    renderingApplication();
    HandClock hand;
    MetricCardContent content = cpuContent(false);
    content.value = "12%";
    auto card = rollingCard(content, hand);
    content.value = "18%";
    auto settled = cardOf(content, 300);
    auto before = cardOf(cpuContent(false), 300);
    MetricCardContent old = cpuContent(false);
    old.value = "12%";
    // This card reaches 12% by a plain replacement from 42%, so it also serves as the picture of a
    // figure that was replaced and not rolled.
    before->setContent(old);

    MotionMetricCard::Parts placed = card->parts();
    QFont font = Fonts::rounded(27, QFont::DemiBold);
    double one = Fonts::monospacedDigitsWidth(font, "1");
    double upToPercent = Fonts::monospacedDigitsWidth(font, "18");
    QRect figure = placed.figure.toAlignedRect();
    // Head, middle and tail cover the 1, the changed digit and the percent sign, each pulled in by
    // a pixel or so to keep softened edges out. If "1" is 16.4 wide and "18" is 32.8, head spans 0
    // to 15, middle 18 to 32, and tail starts at 34.
    QRect head(figure.left(), figure.top(), int(one) - 1, figure.height());
    QRect middle(figure.left() + int(std::ceil(one)) + 1, figure.top(), int(upToPercent - one) - 2, figure.height());
    QRect tail(figure.left() + int(std::ceil(upToPercent)) + 1, figure.top(),
               int(placed.figure.width() - upToPercent) - 2, figure.height());

    card->setContent(content, true);
    ASSERT_TRUE(card->rolling());
    // A card takes one subscription while it rolls and gives it back at the end, so a card at rest
    // costs no frames.
    EXPECT_EQ(hand.clock.subscribers(), 1u);
    hand.now += MotionMetricCard::rollSeconds / 2;
    hand.clock.tick();
    EXPECT_EQ(areaOf(*card, head), areaOf(*settled, head)) << "the shared 1 moved";
    EXPECT_EQ(areaOf(*card, tail), areaOf(*settled, tail)) << "the shared % moved";
    EXPECT_NE(areaOf(*card, middle), areaOf(*settled, middle)) << "the changed digit is already in place";
    // Halfway, the changed digit must match neither end. Comparing it with the settled card alone
    // would also pass if the old digit had simply stayed.
    EXPECT_NE(areaOf(*card, middle), areaOf(*before, middle)) << "the changed digit has not moved";

    // A full duration on top of the half already passed puts the clock at 1.5 durations, clearly
    // past the end. The roll is finished by the tick that notices this.
    hand.now += MotionMetricCard::rollSeconds;
    hand.clock.tick();
    EXPECT_FALSE(card->rolling());
    EXPECT_EQ(hand.clock.subscribers(), 0u);
    EXPECT_EQ(areaOf(*card, figure), areaOf(*settled, figure));

    // Outside an animated update: the new figure at once, no clock.
    content.value = "12%";
    card->setContent(content, false);
    EXPECT_FALSE(card->rolling());
    EXPECT_EQ(hand.clock.subscribers(), 0u);
    EXPECT_EQ(areaOf(*card, figure), areaOf(*before, figure));

    // Halfway, as people see it.
    card->setContent(cpuContent(false), true);
    hand.now += MotionMetricCard::rollSeconds / 2;
    writePictures(*card, "card-figure-rolling");
    // Created only after the first picture, so that one is still written in the default language.
    CzechDesktop czech;
    writePictures(*card, "card-figure-rolling-cs");
}

// "1" takes the cell every other digit does, so when only the leading digit
// changes the figure keeps its width and the shared "2%" stays still.
TEST(TileFigureRolls, AChangedLeadingOneRollsAndTheSharedTailStays) {
    renderingApplication();
    MetricCardContent twelve = cpuContent(false);
    twelve.value = "12%";
    MetricCardContent fortyTwo = twelve;
    fortyTwo.value = "42%";
    auto before = cardOf(twelve, 300);
    auto settled = cardOf(fortyTwo, 300);
    HandClock hand;
    auto card = rollingCard(twelve, hand);

    QFont font = Fonts::rounded(27, QFont::DemiBold);
    const double cell = Fonts::monospacedDigitsWidth(font, "4");
    // The areas below assume one cell width for every digit. With a narrower 1, the tail would
    // shift between 12% and 42% and could not stay still.
    ASSERT_DOUBLE_EQ(Fonts::monospacedDigitsWidth(font, "1"), cell);
    QRect figure = card->parts().figure.toAlignedRect();
    QRect head(figure.left(), figure.top(), int(cell) - 1, figure.height());
    QRect tail(figure.left() + int(std::ceil(cell)) + 1, figure.top(), figure.width() - int(std::ceil(cell)) - 1,
               figure.height());
    // Checks the ground of the test first: if the two settled cards already differed here, the
    // comparisons during the roll would say nothing about the roll.
    ASSERT_EQ(areaOf(*before, tail), areaOf(*settled, tail)) << "both figures draw 2% in one place";

    card->setContent(fortyTwo, true);
    ASSERT_TRUE(card->rolling());
    const double start = hand.now;
    for (double at : {0.25, 0.5, 0.75}) {
        // Each moment is set from the start and not added to the last one, so the fractions stay
        // exact. All three lie before the end, where the card must still be rolling.
        hand.now = start + MotionMetricCard::rollSeconds * at;
        hand.clock.tick();
        ASSERT_TRUE(card->rolling());
        EXPECT_EQ(areaOf(*card, tail), areaOf(*settled, tail)) << "the shared 2% moved at " << at;
        EXPECT_NE(areaOf(*card, head), areaOf(*settled, head)) << "4 is already in place at " << at;
        EXPECT_NE(areaOf(*card, head), areaOf(*before, head)) << "1 has not moved at " << at;
    }
}

// A fading piece of a roll is blended from a picture of it; that picture is
// as fine as what it is drawn on, so at the roll's end the figure looks as
// the settled one does, on a plain painter and on one that doubles it.
TEST(TileFigureRolls, AFadingPieceIsAsSharpAsTheSettledFigure) {
    renderingApplication();
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        HandClock hand;
        MetricCardContent content = cpuContent(false);
        content.value = "12%";
        auto card = std::make_unique<MotionMetricCard>(content, new Artwork, nullptr, hand.clock);
        card->resize(widgetWidth(300), card->sizeHint().height());
        content.value = "48%";
        auto settled = cardOf(content, 300);
        // Draws one area at a given scale into an image of just that size. An area 50 by 32
        // becomes 100 by 64 at scale 2. render puts the top left of the region at the painter's
        // origin, so the area needs no shift of its own.
        auto drawn = [scale](QWidget &widget, const QRect &area) {
            QImage image((QSizeF(area.size()) * scale).toSize(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(scale, scale);
            widget.render(&painter, QPoint(), QRegion(area));
            return image;
        };
        QRect figure = card->parts().figure.toAlignedRect();

        card->setContent(content, true);
        // At 0.99 the pieces are still drawn as a roll but are almost opaque and in place. At the
        // full duration the roll would be over, and the settled drawing would be compared with
        // itself.
        hand.now += MotionMetricCard::rollSeconds * 0.99;
        hand.clock.tick();
        ASSERT_TRUE(card->rolling());
        QImage rolling = drawn(*card, figure), still = drawn(*settled, figure);
        ASSERT_EQ(rolling.size(), still.size());
        // Keeps the greatest difference found in any colour channel of any pixel. The last
        // hundredth of the roll leaves a small one, for which 24 of 255 is allowed; an average
        // would hide a few badly blurred edges.
        int largest = 0;
        for (int y = 0; y < still.height(); ++y) {
            for (int x = 0; x < still.width(); ++x) {
                QRgb a = rolling.pixel(x, y), b = still.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(largest, 24) << "the piece's pixels differ from the figure's";
    }
}

// The CPU, memory and fan tiles in a row, still.
struct TileRow {
    // The scheme is set on the host before a card exists, so this row starts in it and never goes
    // through a switch. That makes a new row the reference for a switched one.
    explicit TileRow(ColorScheme scheme) {
        Palette::setScheme(&host, scheme);
        auto *row = new QHBoxLayout(&host);
        row->setContentsMargins(12, 12, 12, 12);
        // Adding a card to the host's layout makes it a child of the host, which then deletes it.
        // The artworks vector only borrows its pointers and must not be used once the host is
        // gone.
        auto add = [&](MetricCardContent content, QWidget *artwork) {
            auto *card = new MotionMetricCard(std::move(content), artwork);
            card->setFixedWidth(widgetWidth(220));
            row->addWidget(card);
            artworks.push_back(artwork);
        };
        add(cpuContent(false), new CPUActivityChip(46.0, false, true));
        // The shift is done in 64 bits because the products below need them: 16 * GB is 2 to the
        // power of 34.
        constexpr std::uint64_t GB = 1ULL << 30;
        add(MetricCardContent{"Process memory", "40.4\u00A0GB", "", "memorychip", Palette::indigo, true, false,
                              std::nullopt},
            new MemoryLayers(16 * GB, 10 * GB, false));
        FanSnapshot fans;
        fans.availability = FanAvailability::available;
        fans.fans = {Fan{0, 1800, 6000}};
        add(MetricCardContent{"Fans", "1,800\u00A0RPM", "", "fan", Palette::mint, true, false, std::nullopt},
            new FanInstruments(fans, false, true, false));
        host.resize(host.sizeHint());
        host.show();
        // Handling one event can post another, as a layout does when it asks for a repaint, so
        // several rounds are run before the row counts as settled.
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
    }
    // What the window shows: its backing store, not a fresh drawing.
    QImage shown() {
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        return host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QWidget host;
    std::vector<QWidget *> artworks;
};

// Switching the scheme while shown leaves each tile as a fresh start in that
// scheme draws it, also where an artwork repaints before its card.
TEST(CardRepaints, AppearanceSwitchRepaintsEachTileAsAFreshStart) {
    renderingApplication();
    // One row lives through both turns, light to dark and back to light, so what a switch leaves
    // behind would also show on the way back.
    TileRow live(ColorScheme::light);
    for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Palette::setScheme(&live.host, scheme);
        for (QWidget *artwork : live.artworks)
            artwork->repaint();
        // repaint above paints at once, ahead of the updates still waiting for the cards. shown
        // then runs those updates before it reads the window.
        QImage switched = live.shown();
        TileRow fresh(scheme);
        QImage started = fresh.shown();
        ASSERT_EQ(switched.size(), started.size());
        // The artworks are compared one by one before the whole row, so that a failure tells
        // whether an artwork or the card around it is wrong.
        for (QWidget *artwork : live.artworks) {
            QRect area(artwork->mapTo(&live.host, QPoint(0, 0)) * switched.devicePixelRatio(),
                       artwork->size() * switched.devicePixelRatio());
            EXPECT_TRUE(switched.copy(area) == started.copy(area)) << "a tile's artwork kept the old scheme";
        }
        EXPECT_TRUE(switched == started);
    }
}

// The card around each artwork, for a person to judge how they sit together.
TEST(MetricCard, PicturesOfTheCardAroundEachArtwork) {
    // Expects nothing and only writes pictures. It goes through both layouts, with the fan artwork
    // told which one it is in while the chip and the layers get fixed sizes.
    renderingApplication();
    for (bool compact : {false, true}) {
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(4);
        MetricCardContent cpu = cpuContent(compact);
        // Framed as the overview frames them.
        auto *chip = new CPUActivityChip(46.0, false, true);
        chip->setFixedSize(compact ? 58 : 96, compact ? 58 : 96);
        auto add = [&](MetricCardContent content, QWidget *artwork) {
            auto *card = new MotionMetricCard(std::move(content), artwork);
            card->setFixedWidth(widgetWidth(220));
            row->addWidget(card);
        };
        add(cpu, chip);

        constexpr std::uint64_t GB = 1ULL << 30;
        // The detail is empty because detailText takes its place, with the colours of its runs
        // matching their meaning in this tile: indigo for RAM and orange for swap.
        MetricCardContent memory{"Process memory",
                                 "40.4\u00A0GB",
                                 "",
                                 "memorychip",
                                 Palette::indigo,
                                 true,
                                 compact,
                                 StyledText{{"16\u00A0GB RAM", Palette::indigo},
                                            {" \u00b7 ", std::nullopt},
                                            {"10\u00A0GB swap", Palette::orange}}};
        auto *layers = new MemoryLayers(16 * GB, 10 * GB, false);
        layers->setFixedSize(compact ? 60 : 100, compact ? 58 : 91);
        add(memory, layers);

        FanSnapshot fans;
        fans.availability = FanAvailability::available;
        fans.fans = {Fan{0, 1800, 6000}, Fan{1, 2400, 6000}};
        MetricCardContent fan{"Fans", "2,400\u00A0RPM", "Fastest of 2 fans", "fan", Palette::mint,
                              true,   compact,          std::nullopt};
        add(fan, new FanInstruments(fans, false, true, compact));
        host.resize(host.sizeHint());
        writePictures(host, std::string("card-") + layoutName(compact));
    }
}

} // namespace
} // namespace caldrix
