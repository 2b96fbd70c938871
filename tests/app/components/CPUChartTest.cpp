/*
 * Checks how CPU samples become a chart: which points are kept, how the curve runs, where time
 * marks and labels go, and which pixels are painted. Test points pass through chartOf, which
 * filters them with drawable and fixes the scheme and zone. The painter it returns is then either
 * asked for its geometry or drawn by drawnAt into an image whose pixels are probed. The last tests
 * use the widget itself, which takes its language from the shared AppLocalization and its zone
 * from setZone.
 */
#include "app/components/CPUChart.h"

#include "../overview/ArtworkProbes.h"
#include "app/components/Palette.h"
#include "app/text/AppLocalization.h"
#include "core/text/DateFormatting.h"
#include "InterfaceDefaults.h"
#include "WidgetEvents.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <QVBoxLayout>

namespace caldrix {
namespace {

using artwork::distance;

// In en_US the time and its PM are joined by a narrow no-break space, U+202F, so expected labels
// must carry it and not a plain space.
const QString pm = QStringLiteral("\u202fPM");
const QSizeF chartSize(400, 110);
const QColor chartBackground(Qt::white);
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// 2026-03-10 at hour:minute:second in Prague (UTC+1 then).
Date prague(int hour, int minute, int second = 0) {
    // The constant is midnight in Prague, 23:00 UTC the day before. 14:00 is thus 50,400 s later,
    // and the result does not depend on the zone of the machine.
    return Date::fromUnix(1773097200.0 + hour * 3600 + minute * 60 + second);
}

// Spaces the values evenly from first: four values with a step of 300 s end 900 s later, the
// fifteen minutes a chart covers. Values are passed on as given, so ones outside 0 to 100 or not
// finite can be tested.
std::vector<CPUPoint> ramp(Date first, std::vector<double> values, double step = 60) {
    std::vector<CPUPoint> points;
    for (std::size_t index = 0; index < values.size(); ++index)
        points.push_back({first + step * static_cast<double>(index), values[index]});
    return points;
}

// Filters the points first, so a painter made here holds only drawable ones in date order. The
// fixed zone keeps labels the same on every machine.
CPUChartPainter chartOf(std::vector<CPUPoint> points, bool compact = false, std::string locale = "en_US") {
    return CPUChartPainter{CPUChartPainter::drawable(std::move(points)), compact, ColorScheme::light, std::move(locale),
                           std::string("Europe/Prague")};
}

// Drawn at scale 1 with the chart's origin at the image's, so a position from plotRect is also a
// pixel position in the image.
QImage drawnAt(const CPUChartPainter &chart) {
    return artwork::drawn(chartSize, 1, chartBackground,
                          [&](QPainter &painter) { chart.paint(painter, QRectF(QPointF(), chartSize)); });
}

// Compares with the light orange because chartOf always asks for the light scheme. The margin of
// 40 also lets through pixels where the line is partly blended with its background.
bool isLine(QColor pixel) {
    return distance(pixel, Palette::orange.light) < 40;
}

QStringList texts(const std::vector<CPUChartPainter::Label> &labels) {
    QStringList made;
    for (const auto &label : labels)
        made << label.text;
    return made;
}

// The aliases below give the sections suite names of their own while they share this one fixture.
class CpuChart : public ::testing::Test {
protected:
    InterfaceDefaults defaults;
};

// --- Points and curve ---------------------------------------------------------------

using CpuChartPoints = CpuChart;

TEST_F(CpuChartPoints, SkipsWhatCannotBeDrawnAndKeepsTheLaterOfOneDate) {
    Date t = prague(14, 0);
    // The input is out of order on purpose. Of seven points three survive: the NaN value, the NaN
    // date and the infinite value go, and of the two at t + 120 the one listed last stays. The NaN
    // at t + 60 must not displace the valid 20 of the same date.
    auto kept = CPUChartPainter::drawable({{t + 120, 30},
                                           {t, 10},
                                           {t + 60, nan},
                                           {t + 60, 20},
                                           {t + 120, 35},
                                           {Date{nan}, 50},
                                           {t + 180, std::numeric_limits<double>::infinity()}});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].date, t);
    EXPECT_EQ(kept[1].date, t + 60);
    EXPECT_EQ(kept[1].value, 20);
    EXPECT_EQ(kept[2].date, t + 120);
    EXPECT_EQ(kept[2].value, 35) << "the later of two points with one date";
}

TEST_F(CpuChartPoints, TheCurveStaysWithinTheBandOfEachPairOfPoints) {
    // Steep jumps, level pairs and turning points stand side by side, since those are the places
    // where a smoothed curve tends to overshoot its points.
    auto chart = chartOf(ramp(prague(14, 0), {0, 100, 100, 40, 45, 0, 0, 90, 10, 60, 61, 100}, 30));
    QPainterPath curve = chart.curve(QRectF(0, 0, 1100, 100));
    // One move and three elements for each cubic: 12 points make 11 segments and 34 elements. The
    // indexing below relies on this, hence the ASSERT.
    ASSERT_EQ(curve.elementCount(), 1 + 3 * static_cast<int>(chart.points.size() - 1));
    for (int segment = 0; segment + 1 < static_cast<int>(chart.points.size()); ++segment) {
        // Neighbouring segments share an element: the first uses 0 to 3, the second 3 to 6.
        QPointF p0 = curve.elementAt(3 * segment), p1 = curve.elementAt(3 * segment + 1),
                p2 = curve.elementAt(3 * segment + 2), p3 = curve.elementAt(3 * segment + 3);
        // Taking the lower and higher of the two ends works for rising and falling pairs alike,
        // even though y grows downwards. A level pair leaves no room at all, so its curve must be
        // level too.
        double low = std::min(p0.y(), p3.y()), high = std::max(p0.y(), p3.y());
        for (int step = 0; step <= 50; ++step) {
            double t = step / 50.0, u = 1 - t;
            // The cubic Bézier formula, evaluated at 51 places. Looking at control points alone
            // would be too strict, as they may lie outside a band that the curve itself keeps to.
            double y = u * u * u * p0.y() + 3 * u * u * t * p1.y() + 3 * u * t * t * p2.y() + t * t * t * p3.y();
            EXPECT_GE(y, low - 1e-9) << segment << " at " << t;
            EXPECT_LE(y, high + 1e-9) << segment << " at " << t;
        }
    }
}

TEST_F(CpuChartPoints, UnderTwoPointsThereIsNoCurve) {
    // No points and one point both have to give an empty path and not fail; two are the fewest
    // that make a curve.
    EXPECT_TRUE(chartOf({}).curve(QRectF(0, 0, 100, 100)).isEmpty());
    EXPECT_TRUE(chartOf({{prague(14, 0), 50}}).curve(QRectF(0, 0, 100, 100)).isEmpty());
    EXPECT_FALSE(chartOf(ramp(prague(14, 0), {50, 60})).curve(QRectF(0, 0, 100, 100)).isEmpty());
}

// --- Time axis ----------------------------------------------------------------------

using CpuChartAxis = CpuChart;

TEST_F(CpuChartAxis, TheStepGivesTheCountNearestFour) {
    struct Case {
        const char *name;
        Date first;
        Date last;
        std::optional<std::string> zone;
        double step;
        std::vector<std::string> marks; // en_US, in zone
    };
    // Marks are whole steps of the zone's own clock within the range. From 2:03:20 to 2:18:20 a
    // step of 5 minutes gives 2:05, 2:10 and 2:15. In Kolkata, 5:30 ahead of UTC, steps of two
    // hours fall on 4:00 PM there, which is 10:30 UTC.
    const Case cases[] = {
        {"fifteen minutes on the hour",
         prague(14, 0),
         prague(14, 15),
         "Europe/Prague",
         300,
         {"2:00 PM", "2:05 PM", "2:10 PM", "2:15 PM"}},
        {"fifteen minutes off the hour",
         prague(14, 3, 20),
         prague(14, 18, 20),
         "Europe/Prague",
         300,
         {"2:05 PM", "2:10 PM", "2:15 PM"}},
        // 15 minutes gives 5 marks, 30 gives 3: a tie takes the larger step.
        {"an hour", prague(14, 0), prague(15, 0), "Europe/Prague", 1800, {"2:00 PM", "2:30 PM", "3:00 PM"}},
        {"six hours where the zone is half an hour off",
         Date::fromUnix(1773138600),
         Date::fromUnix(1773160200),
         "Asia/Kolkata",
         7200,
         {"4:00 PM", "6:00 PM", "8:00 PM", "10:00 PM"}},
        // Every step up to 2 hours has 14:00 as its one mark.
        {"one moment", prague(14, 0), prague(14, 0), "Europe/Prague", 7200, {"2:00 PM"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto axis = CPUChartPainter::timeAxis(c.first, c.last, c.zone);
        EXPECT_EQ(axis.step, c.step);
        std::vector<std::string> shown;
        for (Date mark : axis.marks) {
            std::string text = formatDate(mark, DateStyle::omitted, TimeStyle::shortened, "en_US", c.zone);
            std::string narrow = "\u202f";
            // Swaps the narrow space for a plain one so the table can be written with ordinary
            // spaces. Times without it pass through unchanged.
            if (auto at = text.find(narrow); at != std::string::npos)
                text.replace(at, narrow.size(), " ");
            shown.push_back(text);
        }
        EXPECT_EQ(shown, c.marks);
    }
}

TEST_F(CpuChartAxis, AReversedRangeHasNoMarks) {
    EXPECT_TRUE(CPUChartPainter::timeAxis(prague(15, 0), prague(14, 0), "Europe/Prague").marks.empty());
}

TEST_F(CpuChartAxis, LabelsFollowTheLocaleAndStayInsideTheChart) {
    auto points = ramp(prague(14, 0), {10, 20, 30, 40}, 300);
    auto english = chartOf(points);
    QRectF bounds(QPointF(), chartSize);
    // The last argument of chartOf alone changes the form, from 2:00 PM to 14:00; the marks are
    // the same.
    EXPECT_EQ(texts(english.timeLabels(bounds)), (QStringList{"2:00" + pm, "2:05" + pm, "2:10" + pm, "2:15" + pm}));
    auto czech = chartOf(points, false, "cs_CZ");
    EXPECT_EQ(texts(czech.timeLabels(bounds)), (QStringList{"14:00", "14:05", "14:10", "14:15"}));

    QRectF plot = english.plotRect(bounds);
    auto labels = english.timeLabels(bounds);
    // Centred on its mark, the first label would stick out to the left of the plot, so it is
    // pushed in until it touches the edge exactly.
    EXPECT_EQ(labels.front().rect.left(), plot.left()) << "the first label moves inside";
    EXPECT_LE(labels.back().rect.right(), plot.right()) << "the last label moves inside";
    for (std::size_t index = 0; index < labels.size(); ++index) {
        EXPECT_GE(labels[index].rect.top(), plot.bottom());
        EXPECT_LE(labels[index].rect.bottom(), bounds.bottom() + 0.5);
        // Strictly less, so neighbouring labels may not even touch.
        if (index > 0) {
            EXPECT_LT(labels[index - 1].rect.right(), labels[index].rect.left());
        }
    }
}

TEST_F(CpuChartAxis, ALabelThatWouldOverlapItsNeighbourIsLeftOut) {
    auto chart = chartOf(ramp(prague(14, 0), {10, 20, 30, 40}, 300));
    // At 120 wide there is no room for all four labels that the full width shows. Some must go,
    // but not all of them.
    QRectF narrow(0, 0, 120, 110);
    auto labels = chart.timeLabels(narrow);
    EXPECT_LT(labels.size(), 4u);
    EXPECT_FALSE(labels.empty());
    for (std::size_t index = 1; index < labels.size(); ++index) {
        EXPECT_LT(labels[index - 1].rect.right(), labels[index].rect.left());
    }
}

// --- Drawing ------------------------------------------------------------------------

using CpuChartDrawing = CpuChart;

TEST_F(CpuChartDrawing, ZeroAndOneHundredTouchThePlotsEdges) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        auto top = chartOf(ramp(prague(14, 0), {100, 100, 100}), compact);
        auto bottom = chartOf(ramp(prague(14, 0), {0, 0, 0}), compact);
        QRectF plot = top.plotRect(QRectF(QPointF(), chartSize));
        int x = static_cast<int>(plot.center().x());
        QImage high = drawnAt(top), low = drawnAt(bottom);
        // A pixel row y covers y to y + 1, so the first row is the floor of the top and the last
        // is one less than the ceiling of the bottom. A bottom of 90 gives row 89, one of 90.4
        // gives row 90.
        EXPECT_TRUE(isLine(high.pixelColor(x, static_cast<int>(std::floor(plot.top())))));
        EXPECT_TRUE(isLine(low.pixelColor(x, static_cast<int>(std::ceil(plot.bottom())) - 1)));
        // Three rows further in there must be no line, otherwise a very thick or shifted one would
        // pass the checks above.
        EXPECT_FALSE(isLine(high.pixelColor(x, static_cast<int>(plot.top()) + 3))) << "the line is at the edge";
    }
}

TEST_F(CpuChartDrawing, ValuesOutsideTheScaleAreClippedToThePlot) {
    // Five values 225 s apart fill fifteen minutes, and four of them lie outside the scale, so the
    // curve crosses both edges several times.
    auto chart = chartOf(ramp(prague(14, 0), {120, -5, 120, -5, 50}, 225));
    QRectF plot = chart.plotRect(QRectF(QPointF(), chartSize));
    QImage image = drawnAt(chart);
    int outside = 0, inside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (!isLine(image.pixelColor(x, y)))
                continue;
            // The plot's edges may fall inside a pixel, so partly covered pixels count as within.
            bool within = x >= std::floor(plot.left()) && x < std::ceil(plot.right()) && y >= std::floor(plot.top()) &&
                          y < std::ceil(plot.bottom());
            (within ? inside : outside)++;
        }
    EXPECT_EQ(outside, 0);
    // Without this, a chart that draws no line at all would pass the check for nothing outside.
    EXPECT_GT(inside, 100);
    // The fill reaches the plot's top where the curve runs above it.
    int x = static_cast<int>(plot.left()) + 2;
    // Two pixels in from the left the curve is still near its first value, 120, so the line is
    // above the plot and only the fill can colour this pixel.
    EXPECT_NE(image.pixelColor(x, static_cast<int>(plot.top())), chartBackground);
    EXPECT_EQ(image.pixelColor(x, static_cast<int>(plot.top()) - 3), chartBackground) << "nothing above it";
}

TEST_F(CpuChartDrawing, ANaNPointIsSkippedAndTheLineRunsOn) {
    Date t = prague(14, 0);
    auto chart = chartOf({{t, 50}, {t + 60, nan}, {t + 120, 50}});
    QRectF plot = chart.plotRect(QRectF(QPointF(), chartSize));
    QImage image = drawnAt(chart);
    // A value of 50 lies at mid-height, where the line may straddle two rows, so either one will
    // do. The share of 0.5 is where the NaN point stood: a gap there would show that the line had
    // been broken.
    int y = static_cast<int>(plot.bottom() - plot.height() / 2);
    for (double share : {0.25, 0.5, 0.75}) {
        int x = static_cast<int>(plot.left() + plot.width() * share);
        EXPECT_TRUE(isLine(image.pixelColor(x, y)) || isLine(image.pixelColor(x, y - 1))) << share;
    }
}

TEST_F(CpuChartDrawing, TheFullFormHasPercentLabelsAndFaintGridLines) {
    // Values of 5 keep the line and its fill near the bottom, so the pixel at the plot's centre
    // shows the 50% line alone.
    auto chart = chartOf(ramp(prague(14, 0), {5, 5}));
    QRectF bounds(QPointF(), chartSize);
    EXPECT_EQ(texts(chart.percentLabels(bounds)), (QStringList{"0%", "50%", "100%"}));
    QRectF plot = chart.plotRect(bounds);
    for (const auto &label : chart.percentLabels(bounds))
        EXPECT_GE(label.rect.left(), plot.right()) << "trailing";
    QImage image = drawnAt(chart);
    QColor grid = image.pixelColor(static_cast<int>(plot.center().x()), static_cast<int>(plot.center().y()));
    EXPECT_NE(grid, chartBackground) << "the 50% line";
    EXPECT_LT(distance(grid, chartBackground), 20) << "faint";
}

TEST_F(CpuChartDrawing, TheCompactFormDrawsTheSameCurveWithoutTextOrGrid) {
    auto points = ramp(prague(14, 0), {10, 60, 30, 80});
    auto compact = chartOf(points, true);
    QRectF bounds(QPointF(), chartSize);
    // Without labels no room is set aside, so the plot takes up the whole chart.
    EXPECT_EQ(compact.plotRect(bounds), bounds);
    EXPECT_TRUE(compact.percentLabels(bounds).empty());
    EXPECT_TRUE(compact.timeLabels(bounds).empty());
    // Nothing at all above the curve: no grid line, no label.
    auto flat = chartOf(ramp(prague(14, 0), {20, 20, 20}), true);
    QImage image = drawnAt(flat);
    // A flat 20 puts the curve at 80% of the height, row 88 of 110, and the search stops after
    // about 77 rows, short of the line. ASSERT ends it at the first wrong pixel and saves
    // thousands of repeated failures.
    for (int y = 0; y < static_cast<int>(chartSize.height() * 0.7); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), chartBackground) << x << "," << y;
}

TEST_F(CpuChartDrawing, AnEmptyListDrawsTheEmptyPlot) {
    auto full = chartOf({});
    QRectF bounds(QPointF(), chartSize);
    // The percent scale does not depend on the data and stays, while time labels need a range and
    // go.
    EXPECT_EQ(full.percentLabels(bounds).size(), 3u);
    EXPECT_TRUE(full.timeLabels(bounds).empty());
    QImage image = drawnAt(full);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = image.pixelColor(x, y) != chartBackground;
    EXPECT_TRUE(drawn) << "axes";
    QImage compact = drawnAt(chartOf({}, true));
    // The centre of the compact chart stays blank: with no points it has neither curve nor axes to
    // show there.
    EXPECT_EQ(compact.pixelColor(200, 55), chartBackground);
}

// --- The widget ---------------------------------------------------------------------

using CpuChartWidget = CpuChart;

TEST_F(CpuChartWidget, NamesItselfAndLabelsInTheInterfaceLanguage) {
    CPUChart chart(ramp(prague(14, 0), {10, 20, 30, 40}, 300), false);
    // The zone is set before any label is read, so the expected hours are Prague's whatever zone
    // the machine has.
    chart.setZone("Europe/Prague");
    EXPECT_EQ(chart.accessibleName(), QStringLiteral("CPU usage over the last fifteen minutes"));
    QRectF bounds(QPointF(), chartSize);
    EXPECT_EQ(texts(chart.painter().timeLabels(bounds)).front(), "2:00" + pm);

    // The same widget is kept across the change, so its name and the painter it hands out have to
    // follow the language without being built again.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(chart.accessibleName(), QStringLiteral("Využití procesoru za posledních patnáct minut"));
    EXPECT_EQ(texts(chart.painter().timeLabels(bounds)), (QStringList{"14:00", "14:05", "14:10", "14:15"}));
    // As the rows show figures in Czech: the same digits and sign.
    EXPECT_EQ(texts(chart.painter().percentLabels(bounds)), (QStringList{"0%", "50%", "100%"}));
}

TEST_F(CpuChartWidget, Pictures) {
    struct Picture {
        const char *name;
        std::vector<CPUPoint> points;
        bool compact;
    };
    Date t = prague(14, 0);
    std::vector<double> busy;
    // A wave between 2 and 38 that jumps up by 40 from minute 10 on, at most 78, so it stays
    // inside the scale. Sixteen values a minute apart span fifteen minutes.
    for (int minute = 0; minute < 16; ++minute)
        busy.push_back(20 + 18 * std::sin(minute * 0.7) + (minute > 9 ? 40 : 0));
    // The clipped picture leaves the scale at both ends with 120 and -5, and also touches 100 and
    // 0 exactly.
    const Picture pictures[] = {
        {"full", ramp(t, busy), false},
        {"compact", ramp(t, busy), true},
        {"clipped", ramp(t, {120, -5, 40, 100, 0, 70}, 180), false},
        {"empty", {}, false},
    };
    for (const Picture &picture : pictures) {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(12, 12, 12, 12);
        // The host is the parent and deletes the chart at the end of each turn of the loop.
        auto *chart = new CPUChart(picture.points, picture.compact, &host);
        chart->setZone("Europe/Prague");
        chart->setFixedSize(400, 110);
        layout->addWidget(chart);
        // Comes after the layout is complete and before the picture is written, so that the host
        // has its final size. The test makes no checks of its own here; the pictures are for
        // looking at.
        settle(host);
        artwork::writePictures(host, std::string("cpu-chart-") + picture.name, "components");
    }
}

} // namespace
} // namespace caldrix
