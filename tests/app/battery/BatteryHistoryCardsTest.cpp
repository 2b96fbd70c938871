/*
 * Checks the charge and health history cards from the choice of points to the painted chart. The
 * painter tests give BatteryChartPainter hand-made marks and count lines and dots in the geometry
 * it lays out. The card tests put an archive into the store, build a BatteryView on it and inspect
 * the card that results, including its range picker, empty state, accessibility tree and height.
 * Points are placed in seconds before one fixed date, so ranges and labels come out the same on
 * every run. Two tests also write pictures or compare painted images.
 */
#include "app/battery/views/BatteryHistoryCards.h"

#include "app/battery/views/BatteryPageCards.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/CPUChart.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SegmentedPicker.h"
#include "AppFixtures.h"
#include "BatteryFixtures.h"
#include "Pictures.h"
#include "RenderingApplication.h"
#include "WidgetEvents.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace caldrix {
namespace {

using namespace batterytest;
using Mark = BatteryChartPainter::Mark;

// The separate strokes of a path: one per move.
int pieces(const QPainterPath &path) {
    // A path that moves, draws, moves and draws again holds two strokes, so counting the moves
    // counts the separate lines. An empty path gives 0.
    int moves = 0;
    for (int at = 0; at < path.elementCount(); ++at)
        moves += path.elementAt(at).isMoveTo() ? 1 : 0;
    return moves;
}

// Looks at the first layer with the colour and returns either its dots or its strokes. A colour
// without a layer counts as 0, so a missing layer shows up as a wrong number and not as a crash.
int pieces(const BatteryChartPainter::Geometry &geometry, const AdaptiveColor &color, bool dots) {
    for (const BatteryChartPainter::Layer &layer : geometry.layers)
        if (layer.color == color)
            return dots ? static_cast<int>(layer.dots.size()) : pieces(layer.lines);
    return 0;
}

// Sums over all layers, because a line belongs to the layer of its colour and one chart may use
// several.
int linePieces(const BatteryChartPainter::Geometry &geometry) {
    int total = 0;
    for (const BatteryChartPainter::Layer &layer : geometry.layers)
        total += pieces(layer.lines);
    return total;
}

int dotCount(const BatteryChartPainter::Geometry &geometry) {
    int total = 0;
    for (const BatteryChartPainter::Layer &layer : geometry.layers)
        total += static_cast<int>(layer.dots.size());
    return total;
}

// Positive for points before the date and negative for points after it: a point 60 seconds later
// gives -60. Plain numbers make a failed comparison readable.
std::vector<double> ages(const std::vector<BatteryPoint> &points, Date from) {
    std::vector<double> found;
    for (const BatteryPoint &point : points)
        found.push_back(from - point.date);
    return found;
}

// The third option, which makes a rendered page show the battery session, stays off here. The card
// maker can be replaced so that a test may put its own widget into the page.
BatteryView::Options pageOptions(bool rendering, double width, BatteryView::CardMaker cards = batteryCards) {
    return {rendering, width, false, std::move(cards)};
}

ChargeHistoryCard *chargeCard(const BatteryView &page) {
    return childOf<ChargeHistoryCard>(page.cards().charge);
}
HealthHistoryCard *healthCard(const BatteryView &page) {
    return childOf<HealthHistoryCard>(page.cards().health);
}

class ChargeChart : public ::testing::Test {
protected:
    fixtures::StoreHarness harness;
    // Refers into the harness, so the harness has to be declared first and live as long.
    CaldrixStore &store = *harness.store;
    // Shared by the points of one recording run. Points with the same segment may be joined by a
    // line; a test uses another id where a break is wanted.
    Uuid segment = Uuid::random();
};

TEST_F(ChargeChart, MeasuresTheRangeBackFromTheLaterOfReadingAndSnapshot) {
    BatteryArchive archive;
    // The first two lie one second apart around the one-hour limit, and the last is a minute after
    // the snapshot, so both ends of the range are tested.
    archive.points = {pointBefore(3601, 90, BatteryState::onBattery, segment),
                      pointBefore(3600, 89, BatteryState::onBattery, segment),
                      pointBefore(10, 80, BatteryState::onBattery, segment),
                      pointBefore(-60, 79, BatteryState::onBattery, segment)};
    Date base = Date::fromUnix(fixtureUnix);
    struct Case {
        const char *name;
        double readingOffset;     // seconds after the snapshot's date
        std::vector<double> ages; // of the points kept, from the snapshot's date
    };
    // With the reference at the base date, the point of exactly 3600 seconds is kept and the one
    // of 3601 is not, so the limit is inclusive. A reading one second later moves the reference
    // and drops the 3600 point as well. An earlier reading changes nothing. The point after the
    // reference stays in all three cases.
    const Case cases[] = {
        {"sameDate", 0, {3600, 10, -60}},
        {"readingEarlier", -500, {3600, 10, -60}},
        {"readingLater", 1, {10, -60}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BatteryReading reading = readingOf(BatteryState::onBattery, 58);
        reading.date = base + c.readingOffset;
        MonitorSnapshot snapshot = archiveSnapshot(archive, std::nullopt, reading);
        EXPECT_EQ(chargeReferenceDate(snapshot), c.readingOffset > 0 ? reading.date : base);
        // The range is given in hours, so 1 means 3600 seconds back from the reference date.
        EXPECT_EQ(ages(chargePoints(snapshot, 1), base), c.ages);
    }
}

TEST_F(ChargeChart, UnderTwoPointsInRangeShowsTheEmptyStateWithLegendAndFootnote) {
    for (int inRange : {0, 1, 2}) {
        SCOPED_TRACE(inRange);
        BatteryArchive archive;
        // Five points at 30 hours and more lie outside the 24 hours the page starts with. They
        // show that the card counts the points in range and not those in the archive.
        for (int old = 0; old < 5; ++old)
            archive.points.push_back(pointBefore(30 * 3600 + old * 60, 90, BatteryState::onBattery, segment));
        for (int at = 0; at < inRange; ++at)
            archive.points.push_back(pointBefore(600 - at * 60, 80, BatteryState::onBattery, segment));
        store.setSnapshot(archiveSnapshot(archive));
        BatteryView page(store, store, pageOptions(false, 850));
        page.resize(900, 1400);
        settle(page);
        ChargeHistoryCard *card = chargeCard(page);
        ASSERT_NE(card, nullptr);
        // One point can't form a line, so the chart needs at least two.
        bool empty = inRange < 2;
        EXPECT_EQ(card->emptyState()->isVisible(), empty);
        EXPECT_EQ(card->chart()->isVisible(), !empty);
        EXPECT_TRUE(card->legend()->isVisible());
        EXPECT_TRUE(card->footnote()->isVisible());
        EXPECT_EQ(card->footnote()->text(), "Gaps mean the app wasn’t recording.");
        if (empty) {
            auto labels = childrenOf<PaletteLabel>(card->emptyState());
            // Guards the front() below, which is undefined on an empty list.
            ASSERT_FALSE(labels.empty());
            EXPECT_EQ(labels.front()->text(), "Your story starts here.");
        }
    }
}

TEST(ChargeChartLines, JoinOnlyPointsOfOneSegmentInTheEarlierPointsColour) {
    renderingApplication(); // the labels measure text
    Date base = Date::fromUnix(fixtureUnix);
    const AdaptiveColor mint = Palette::mint, orange = Palette::orange;
    struct Case {
        const char *name;
        // Each mark is a date, a charge, a segment number and a colour.
        std::vector<Mark> marks;
        int lines;
        int dots;
    };
    // Segments decide what is joined, not time or neighbourhood. A two-hour pause within a segment
    // is bridged. The interleaved case gives two lines, 50 to 48 and 49 to 47, although the marks
    // alternate. Every mark has a dot, so a lone point stays visible without a line.
    const Case cases[] = {
        {"twoSegmentsTwoLines",
         {{base, 50, 0, mint}, {base + 60, 49, 0, mint}, {base + 120, 48, 1, mint}, {base + 180, 47, 1, mint}},
         2,
         4},
        {"twoHourPauseJoined", {{base, 50, 0, mint}, {base + 7200, 40, 0, mint}}, 1, 2},
        {"onePointSegmentIsADot", {{base, 50, 0, mint}, {base + 60, 49, 1, mint}, {base + 120, 48, 1, mint}}, 1, 3},
        {"interleavedSegmentsStillApart",
         {{base, 50, 0, mint}, {base + 60, 49, 1, mint}, {base + 120, 48, 0, mint}, {base + 180, 47, 1, mint}},
         2,
         4},
    };
    BatteryChartPainter painter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BatteryChartPainter::Geometry geometry = painter.layout(c.marks, QRectF(0, 0, 400, 155));
        EXPECT_EQ(linePieces(geometry), c.lines);
        EXPECT_EQ(dotCount(geometry), c.dots);
    }

    // On battery, then charging, then on battery: the first line mint, the second orange.
    std::vector<Mark> alternating{{base, 50, 0, mint}, {base + 60, 51, 0, orange}, {base + 120, 52, 0, mint}};
    BatteryChartPainter::Geometry geometry = painter.layout(alternating, QRectF(0, 0, 400, 155));
    EXPECT_EQ(pieces(geometry, mint, false), 1);
    EXPECT_EQ(pieces(geometry, orange, false), 1);
    // The line from 50 to 51 takes the mint of its earlier mark and the one from 51 to 52 the
    // orange of its own. The last mint mark starts no line, which leaves mint with one line but
    // two dots.
    EXPECT_EQ(pieces(geometry, mint, true), 2);
    EXPECT_EQ(pieces(geometry, orange, true), 1);
}

// A repaint blits what the first paint of its scheme drew; a copy of the
// geometry paints the same, and another scheme is drawn afresh.
TEST(ChargeChartLines, ARepaintShowsTheFirstPaintOfItsScheme) {
    renderingApplication(); // the labels measure text
    Date base = Date::fromUnix(fixtureUnix);
    std::vector<Mark> marks;
    // One segment with a colour change half way, at minute 60, so that both colours take part in
    // the pictures.
    for (int minute = 0; minute < 120; ++minute)
        marks.push_back({base + minute * 60.0, 40 + minute / 4.0, 0, minute < 60 ? Palette::mint : Palette::orange});
    BatteryChartPainter painter;
    // A fixed zone keeps the time labels, and with them the pixels, independent of the machine's
    // own zone.
    painter.zone = "UTC";
    QRectF bounds(0, 0, 400, 155);
    auto painted = [](const BatteryChartPainter::Geometry &geometry, ColorScheme scheme) {
        // Each call starts from a new transparent image of the same size, so two results differ
        // only by what paint() put on them.
        QImage image(400, 155, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter on(&image);
        BatteryChartPainter::paint(on, geometry, scheme);
        return image;
    };
    // One geometry is painted again and again below. What an earlier paint left in it is the thing
    // under test.
    BatteryChartPainter::Geometry kept = painter.layout(marks, bounds);
    QImage light = painted(kept, ColorScheme::light);
    EXPECT_EQ(painted(kept, ColorScheme::light), light);
    QImage dark = painted(kept, ColorScheme::dark);
    // Without this check the test would also pass if the first scheme's picture were reused for
    // the other one.
    EXPECT_NE(dark, light);
    EXPECT_EQ(dark, painted(painter.layout(marks, bounds), ColorScheme::dark)) << "as a new geometry draws it";
    // The copy is taken after both schemes were painted. It and the original must still give the
    // light picture, so painting dark may not have replaced it.
    BatteryChartPainter::Geometry copy = kept;
    EXPECT_EQ(painted(copy, ColorScheme::light), light);
    EXPECT_EQ(painted(kept, ColorScheme::light), light);
}

// Each dot reads as its state, charge and date; the line joining them is not
// an element of its own.
TEST_F(ChargeChart, EachDotIsReadAsItsStateChargeAndDate) {
    BatteryArchive archive;
    archive.points = {pointBefore(600, 80, BatteryState::onBattery, segment),
                      pointBefore(60, 81, BatteryState::charging, Uuid::random())};
    store.setSnapshot(archiveSnapshot(archive));
    BatteryView page(store, store, pageOptions(false, 850));
    page.resize(900, 1400);
    page.show();
    settle(page);
    BatteryChart *chart = chargeCard(page)->chart();
    // The expected time below is in UTC. Without this the text would depend on where the test
    // runs.
    chart->setZone("UTC");
    // The elements are reached through Qt's accessibility interface, the same way assistive
    // software reads the chart.
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(chart);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Chart);
    ASSERT_EQ(element->childCount(), 2);
    QAccessibleInterface *first = element->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->role(), QAccessible::Graphic);
    EXPECT_EQ(first->text(QAccessible::Name), "On battery");
    EXPECT_EQ(first->text(QAccessible::Value), QString::fromUtf8("80%, Nov 14, 2023, 10:03\u202FPM"));
    EXPECT_EQ(element->indexOfChild(first), 0);
    EXPECT_EQ(first->parent(), element);
    EXPECT_EQ(element->child(1)->text(QAccessible::Name), "Charging");

    // Hit testing finds the dot under a screen point, and nothing beside it.
    QRect dot = element->child(1)->rect();
    // childAt() takes screen coordinates, and rect() gives them, so the centre can be passed on
    // unchanged. Moving 40 pixels in both directions leaves the dot.
    EXPECT_EQ(element->childAt(dot.center().x(), dot.center().y()), element->child(1));
    EXPECT_EQ(element->childAt(dot.center().x() - 40, dot.center().y() - 40), nullptr);

    // The element obtained before the switch must answer in the new language, so its name has to
    // be looked up when asked for and not stored.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(first->text(QAccessible::Name), "Na baterii");
    // The language is shared by the whole process. Left in Czech, it would make the English texts
    // expected further on fail.
    AppLocalization::shared().setLanguage(AppLanguage::english);

    // A new archive: the same elements read the new points, and one past the
    // end of fewer points is no longer valid.
    archive.points = {pointBefore(120, 70, BatteryState::pluggedIn, segment),
                      pointBefore(30, 71, BatteryState::pluggedIn, segment),
                      pointBefore(20, 72, BatteryState::pluggedIn, segment)};
    store.setSnapshot(archiveSnapshot(archive));
    settle(page);
    ASSERT_EQ(element->childCount(), 3);
    // Still the pointer taken from the first archive. Elements stand for a position in the chart,
    // so it now reads the new first point.
    EXPECT_EQ(first->text(QAccessible::Name), "Plugged in");
    // Kept on purpose while its point disappears: a client may hold such an element longer than
    // the data behind it.
    QAccessibleInterface *third = element->child(2);
    archive.points.pop_back();
    store.setSnapshot(archiveSnapshot(archive));
    settle(page);
    EXPECT_EQ(element->childCount(), 2);
    // With two points left, position 2 has nothing behind it. The object must still answer, with
    // invalid and an empty name, instead of reading past the end.
    EXPECT_FALSE(third->isValid());
    EXPECT_EQ(third->text(QAccessible::Name), "");
}

TEST_F(ChargeChart, SevenDaysOfThreeHoursSpanThoseHours) {
    BatteryArchive archive;
    // Nineteen points, from 78 down to 60 percent, three hours from first to last.
    for (int minute = 180; minute >= 0; minute -= 10)
        archive.points.push_back(pointBefore(minute * 60.0, 60 + minute / 10.0, BatteryState::onBattery, segment));
    store.setSnapshot(archiveSnapshot(archive));
    BatteryView page(store, store, pageOptions(false, 850));
    // 168 hours are seven days, far more than the archive covers.
    page.chargeHours = 168;
    page.resize(900, 1400);
    settle(page);
    BatteryChart *chart = chargeCard(page)->chart();
    ASSERT_TRUE(chart->isVisible());
    chart->setZone("UTC");
    const BatteryChartPainter::Geometry &geometry = chart->geometry();
    // All points share one state and so one colour, which makes the first layer hold every dot.
    // Its bounds must reach both ends of the time span. On an axis of the full week, three hours
    // would fill less than 2 percent of the width.
    QRectF dots = geometry.layers.front().dots.boundingRect();
    EXPECT_NEAR(dots.left(), geometry.span.left(), 0.01);
    EXPECT_NEAR(dots.right(), geometry.span.right(), 0.01);
    // Hour marks, labelled with the time of day.
    ASSERT_GE(geometry.timeLabels.size(), 2u);
    // A colon marks a time of day. Labels with dates, as used for longer spans, have none.
    for (const BatteryChartPainter::Label &label : geometry.timeLabels)
        EXPECT_TRUE(label.text.contains(":")) << label.text.toStdString();
}

// Every point is drawn whole: the first at the plot's leading edge, the last
// at its trailing edge before the percent labels, at 0 % and at 100 %.
TEST(ChartEndPoints, FirstAndLastDotsAreWhole) {
    renderingApplication(); // the labels measure text
    Date base = Date::fromUnix(fixtureUnix);
    // Small bounds with charges at both extremes leave the dots the least room.
    const QRectF bounds(0, 0, 400, 155);
    BatteryChartPainter painter;
    painter.zone = "UTC";
    struct Case {
        const char *name;
        std::vector<Mark> marks;
    };
    // The single point is the special case in which first and last date are the same, so the time
    // span has no length.
    const Case cases[] = {
        {"top to bottom", {{base, 100, 0, Palette::mint}, {base + 3600, 0, 0, Palette::mint}}},
        {"bottom to top", {{base, 0, 0, Palette::orange}, {base + 86400, 100, 0, Palette::orange}}},
        {"one point", {{base, 50, 0, Palette::mint}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BatteryChartPainter::Geometry geometry = painter.layout(c.marks, bounds);
        // place() gives the centre of a dot, so half its diameter has to fit on each side as well.
        const double radius = geometry.dotDiameter / 2;
        for (const Mark &mark : c.marks) {
            QPointF centre = geometry.place(mark);
            EXPECT_GE(centre.x() - radius, geometry.plot.left()) << mark.value;
            EXPECT_LE(centre.x() + radius, geometry.plot.right()) << "clear of the percent labels";
            // Height is checked against the whole bounds and not the plot, so a dot at 0 or 100
            // percent may reach over the plot's edge but isn't cut off.
            EXPECT_GE(centre.y() - radius, bounds.top());
            EXPECT_LE(centre.y() + radius, bounds.bottom());
        }
    }
}

TEST(ChargeChartAxis, DaysAboveADayAndTheCPUChartsMarksUnchanged) {
    renderingApplication();
    Date first = Date::fromUnix(fixtureUnix);
    CPUChartPainter::TimeAxis week = CPUChartPainter::timeAxis(first, first + 6.5 * 86400, "UTC", 3, true);
    EXPECT_GE(week.step, 86400);
    // The number of marks may differ by one from the 3 passed in, since steps are rounded to usual
    // lengths. The cast matters: subtracting from the unsigned size would wrap around for fewer
    // than three marks.
    EXPECT_LE(std::abs(static_cast<int>(week.marks.size()) - 3), 1);
    // The call with default arguments must stay as it was for the CPU chart: fifteen minutes give
    // marks every five, a step of 300 seconds.
    CPUChartPainter::TimeAxis quarter = CPUChartPainter::timeAxis(first, first + 900, "UTC");
    EXPECT_EQ(quarter.step, 300);
    BatteryChartPainter painter;
    painter.zone = "UTC";
    std::vector<BatteryChartPainter::Label> labels = painter.timeLabels(first, first + 6.5 * 86400, {0, 0, 600, 155});
    ASSERT_FALSE(labels.empty());
    // Six and a half days are labelled by day, so the first label has no time in it.
    EXPECT_FALSE(labels.front().text.contains(":")) << labels.front().text.toStdString();
}

TEST_F(ChargeChart, IsExactly155HighOnOneColumnAndGrowsWithItsColumnOnTwo) {
    BatteryArchive archive;
    for (int minute = 60; minute >= 0; minute -= 5)
        archive.points.push_back(pointBefore(minute * 60.0, 60, BatteryState::onBattery, segment));
    store.setSnapshot(archiveSnapshot(archive));
    // A tall impact card beside it makes the column taller than the card.
    auto cards = [](BatteryView &page) {
        BatteryCards made = batteryCards(page);
        delete made.impact; // the tall stand-in takes the real card's place
        made.impact = new QWidget;
        // Well above what the charge card needs by itself, so on two columns the chart has to take
        // up the difference.
        made.impact->setMinimumHeight(700);
        return made;
    };
    // The layout changes at 780: below it there is one column, from it on there are two. Both
    // sides of the limit are tested.
    for (double width : {779.0, 780.0}) {
        SCOPED_TRACE(width);
        BatteryView page(store, store, pageOptions(true, width, cards));
        page.resize(static_cast<int>(width), 2000);
        settle(page);
        int height = chargeCard(page)->chart()->height();
        if (width < 780)
            EXPECT_EQ(height, ChargeHistoryCard::chartHeight);
        else
            EXPECT_GT(height, 400);
    }
}

TEST_F(ChargeChart, RendersTheStaticStripWith24HoursOn) {
    store.setSnapshot(archiveSnapshot({}));
    BatteryView page(store, store, pageOptions(true, 850));
    // Set to one hour on purpose. The strip must mark 24 hours all the same, so a rendered page
    // doesn't follow this setting there.
    page.chargeHours = 1;
    settle(page);
    ChargeHistoryCard *card = chargeCard(page);
    // A picture can't be clicked, so the card has no picker when rendering and a plain strip takes
    // its place.
    EXPECT_EQ(card->picker(), nullptr);
    ASSERT_NE(card->strip(), nullptr);
    EXPECT_EQ(card->strip()->selected(), 1);
    EXPECT_EQ(card->strip()->labels()[1], "24 hours");
}

TEST_F(ChargeChart, ThePickerSetsTheRangeAndRefilters) {
    BatteryArchive archive;
    // All three lie within 24 hours, but 7200 and 5000 seconds are more than an hour. One hour
    // therefore leaves a single point, too few for a chart.
    archive.points = {pointBefore(7200, 80, BatteryState::onBattery, segment),
                      pointBefore(5000, 75, BatteryState::onBattery, segment),
                      pointBefore(60, 70, BatteryState::onBattery, segment)};
    store.setSnapshot(archiveSnapshot(archive));
    BatteryView page(store, store, pageOptions(false, 850));
    page.resize(900, 1400);
    settle(page);
    ChargeHistoryCard *card = chargeCard(page);
    ASSERT_NE(card->picker(), nullptr);
    EXPECT_EQ(card->picker()->currentIndex(), 1);
    EXPECT_EQ(card->chart()->marks().size(), 3u);
    card->picker()->segments()[0]->click();
    EXPECT_EQ(page.chargeHours.get(), 1);
    // Read straight after the click, without settling the page, so the card has to switch within
    // the signal. Asking relative to the card leaves out whether its parents are shown.
    EXPECT_TRUE(card->emptyState()->isVisibleTo(card));
    card->picker()->segments()[2]->click();
    EXPECT_EQ(page.chargeHours.get(), 168);
    EXPECT_TRUE(card->chart()->isVisibleTo(card));
}

TEST_F(ChargeChart, MakesItsPathsAgainOnlyWhenTheArchiveOrRangeChanges) {
    BatteryArchive archive;
    for (int minute = 60; minute >= 0; minute -= 5)
        archive.points.push_back(pointBefore(minute * 60.0, 60, BatteryState::onBattery, segment));
    MonitorSnapshot snapshot = archiveSnapshot(archive);
    store.setSnapshot(snapshot);
    BatteryView page(store, store, pageOptions(false, 850));
    page.resize(900, 1400);
    settle(page);
    BatteryChart *chart = chargeCard(page)->chart();
    // repaint() paints at once, unlike update(), so the count read next already includes the first
    // layout.
    chart->repaint();
    int made = chart->layoutCount();

    MonitorSnapshot same = snapshot; // a new pass over the same shared archive
    // Two seconds later the reference date has moved too, yet the points are the same. Laying out
    // on each new snapshot would repeat the work at every pass.
    same.date = snapshot.date + 2;
    store.setSnapshot(same);
    chart->repaint();
    EXPECT_EQ(chart->layoutCount(), made);

    // The local archive is changed and put into a new snapshot. The count must rise by exactly
    // one: the new point is drawn, and the paths aren't made twice for it.
    archive.points.push_back(pointBefore(-60, 59, BatteryState::onBattery, segment));
    store.setSnapshot(archiveSnapshot(archive));
    chart->repaint();
    EXPECT_EQ(chart->layoutCount(), made + 1);
}

// Has no expectations of its own. It writes pictures of both cards for someone to look at.
TEST_F(ChargeChart, Pictures) {
    BatteryArchive archive;
    Uuid later = Uuid::random();
    // Draining, then plugged in and charging back up; after a break, draining again.
    for (int minute = 240; minute >= 130; minute -= 2) {
        bool plugged = minute <= 180;
        double charge = plugged ? 77 + (180 - minute) * 0.3 : 95 - (240 - minute) * 0.3;
        archive.points.push_back(
            pointBefore(minute * 60.0, charge, plugged ? BatteryState::charging : BatteryState::onBattery, segment));
    }
    // A new segment, so the break stays open. It falls from 91 to 71, the charge of the reading
    // used below.
    for (int minute = 100; minute >= 0; minute -= 2)
        archive.points.push_back(pointBefore(minute * 60.0, 91 - (100 - minute) * 0.2, BatteryState::onBattery, later));
    // One estimate a day, oldest first, with the twentieth on the fixture date. The sine keeps the
    // values within half a point of 89, a gentle curve instead of a straight line.
    for (int day = 0; day < 20; ++day)
        archive.health.push_back(
            {Date::fromUnix(fixtureUnix) - (19 - day) * 86400.0, 89 + 0.5 * std::sin(0.7 * day), 300 + day / 2});
    store.setSnapshot(archiveSnapshot(archive, std::nullopt, readingOf(BatteryState::onBattery, 71)));
    // One width on each side of the limit at 780, so both the two-column and the one-column form
    // are drawn.
    for (double width : {850.0, 620.0}) {
        BatteryView page(store, store, pageOptions(true, width));
        // The width goes first with a token height. The hint is read after that, and the page then
        // gets the height it asks for.
        page.resize(static_cast<int>(width), 10);
        page.resize(static_cast<int>(width), page.sizeHint().height());
        settle(page);
        artwork::writePictures(*page.cards().charge, "charge-" + std::to_string(static_cast<int>(width)),
                               "battery-cards");
        artwork::writePictures(*page.cards().health, "health-" + std::to_string(static_cast<int>(width)),
                               "battery-cards");
    }
}

// Takes over the store and helpers of the charge tests under a suite name of its own.
class HealthChart : public ChargeChart {};

TEST_F(HealthChart, ShowsWhyThereIsNoChartUnderTwoEstimates) {
    struct Case {
        const char *name;
        int points;
        bool readingHealth;
        const char *text; // none: the chart
    };
    // Without a health value in the current reading the text says that readings aren't available,
    // even with one estimate stored. With it, a single estimate is called a starting point. Two
    // estimates give the chart.
    const Case cases[] = {
        {"noneNoHealth", 0, false, "Capacity readings aren’t available on this computer yet."},
        {"oneNoHealth", 1, false, "Capacity readings aren’t available on this computer yet."},
        {"oneWithHealth", 1, true, "Today is your starting point. Come back another day to see how capacity changes."},
        {"two", 2, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BatteryArchive archive;
        for (int day = 0; day < c.points; ++day)
            archive.health.push_back({Date::fromUnix(fixtureUnix) - day * 86400.0, 88, 300});
        // The loop adds the newest day first, and the archive is filled oldest first elsewhere, so
        // the order is turned round.
        std::reverse(archive.health.begin(), archive.health.end());
        BatteryReading reading = readingOf(BatteryState::onBattery, 58);
        if (!c.readingHealth)
            reading.health.reset();
        store.setSnapshot(archiveSnapshot(archive, std::nullopt, reading));
        BatteryView page(store, store, pageOptions(false, 850));
        page.resize(900, 1400);
        settle(page);
        HealthHistoryCard *card = healthCard(page);
        ASSERT_NE(card, nullptr);
        if (c.text != nullptr) {
            EXPECT_TRUE(card->emptyState()->isVisible());
            EXPECT_FALSE(card->chart()->isVisible());
            EXPECT_FALSE(card->footnote()->isVisible());
            EXPECT_EQ(card->emptyText()->text(), c.text);
        } else {
            EXPECT_FALSE(card->emptyState()->isVisible());
            EXPECT_TRUE(card->chart()->isVisible());
            EXPECT_EQ(card->chart()->height(), HealthHistoryCard::chartHeight);
            EXPECT_TRUE(card->footnote()->isVisible());
            // Both estimates are 88. Equal values must stay two marks and not be merged into one.
            EXPECT_EQ(card->chart()->marks().size(), 2u);
        }
    }
}

} // namespace
} // namespace caldrix
