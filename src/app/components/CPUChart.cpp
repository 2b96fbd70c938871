/*
 * Draws CPU use over time as a smooth filled line, with a grid, percent labels and time labels
 * unless compact. CPUChart holds the cleaned points and the zone, and for each paint builds a
 * CPUChartPainter with the current colour scheme and locale. paint() takes the plot rectangle from
 * plotRect(), which leaves room for the labels, and lays the grid, curve and fill into it. The
 * geometry relies on points that went through drawable(): finite, in date order, no date twice.
 */
#include "app/components/CPUChart.h"

#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/text/AppLocalization.h"
#include "core/text/DateFormatting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <unicode/timezone.h>

namespace caldrix {

namespace {

constexpr double lineWidth = 1.8;
// Qt counts from the join's centre in pen widths: half of a miter length ratio of 10.
constexpr double miterLimit = 5;
constexpr double labelSize = 9;
constexpr double percentGap = 6; // between the plot and its trailing labels
constexpr double timeGap = 4;    // between the plot and the time labels
constexpr double labelSpacing = 6;
constexpr std::size_t markLimit = 200; // a broken date range must not make millions of labels
// In seconds, from a minute to half a day. The rising order matters: timeAxis() lets a later step
// win a tie, so the coarser one does.
constexpr std::array<double, 11> steps = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
constexpr std::array<double, 3> daySteps = {86400, 172800, 604800};
constexpr std::array<int, 3> percents = {0, 50, 100};

QFont labelFont() {
    return Fonts::system(labelSize);
}

// The zone's offset from UTC at date, in seconds.
class ZoneOffset {
public:
    explicit ZoneOffset(const std::optional<std::string> &zone)
        : m_zone(zone ? icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*zone))
                      : icu::TimeZone::createDefault()) {}

    // ICU takes milliseconds since 1970 in UTC (false: the time isn't local) and fills raw and dst
    // in milliseconds, hence the factors of 1000. A failed lookup counts as UTC.
    double at(Date date) const {
        int32_t raw = 0, dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        m_zone->getOffset(date.unixSeconds() * 1000.0, false, raw, dst, status);
        return U_FAILURE(status) ? 0 : (raw + dst) / 1000.0;
    }

private:
    std::unique_ptr<icu::TimeZone> m_zone;
};

// The first and last local multiple of step inside [first, last], as indices.
std::pair<double, double> markRange(Date first, Date last, double step, const ZoneOffset &offset) {
    double low = std::ceil((first.secondsSince2001 + offset.at(first)) / step);
    double high = std::floor((last.secondsSince2001 + offset.at(last)) / step);
    return {low, high};
}

// The point at local multiple index of step, in UTC.
Date markAt(double index, double step, const ZoneOffset &offset) {
    double local = index * step;
    double guess = local - offset.at(Date{local});
    return Date{local - offset.at(Date{guess})};
}

// Fritsch–Carlson tangents: slopes that keep each segment monotone.
std::vector<double> tangents(const std::vector<double> &x, const std::vector<double> &y) {
    std::size_t n = x.size();
    std::vector<double> secant(n - 1), m(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        secant[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    m[0] = secant[0];
    m[n - 1] = secant[n - 2];
    // At a peak, a valley or the edge of a flat stretch the product isn't positive, and a level
    // tangent keeps the curve from overshooting the point.
    for (std::size_t i = 1; i + 1 < n; ++i)
        m[i] = secant[i - 1] * secant[i] <= 0 ? 0 : (secant[i - 1] + secant[i]) / 2;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // A flat segment levels both its ends; skipping the rest avoids dividing by its zero
        // secant.
        if (secant[i] == 0) {
            m[i] = m[i + 1] = 0;
            continue;
        }
        double a = m[i] / secant[i], b = m[i + 1] / secant[i];
        double length = a * a + b * b;
        // For secants 1 and 9 the tangents start as 1, 5 and 9. In the first segment a is 1 and b
        // is 5, so length is 26, and the scale of about 0.588 lowers the two slopes to 0.588 and
        // 2.94.
        if (length > 9) {
            double scale = 3 / std::sqrt(length);
            m[i] = scale * a * secant[i];
            m[i + 1] = scale * b * secant[i];
        }
    }
    return m;
}

} // namespace

// Non-finite values go first, as NaN would break the sort's ordering. The stable sort keeps points
// of equal date in the order they came, so the last one given replaces the earlier.
std::vector<CPUPoint> CPUChartPainter::drawable(std::vector<CPUPoint> points) {
    std::erase_if(points, [](const CPUPoint &point) {
        return !std::isfinite(point.value) || !std::isfinite(point.date.secondsSince2001);
    });
    std::stable_sort(points.begin(), points.end(),
                     [](const CPUPoint &a, const CPUPoint &b) { return a.date < b.date; });
    std::vector<CPUPoint> kept;
    for (const CPUPoint &point : points) {
        if (!kept.empty() && kept.back().date == point.date)
            kept.back() = point;
        else
            kept.push_back(point);
    }
    return kept;
}

CPUChartPainter::TimeAxis CPUChartPainter::timeAxis(Date first, Date last, const std::optional<std::string> &zone,
                                                    int wanted, bool days) {
    TimeAxis axis;
    if (!(first <= last))
        return axis;
    ZoneOffset offset(zone);
    double bestDistance = INFINITY;
    auto consider = [&](double step) {
        auto [low, high] = markRange(first, last, step, offset);
        double distance = std::abs(std::max(0.0, high - low + 1) - wanted);
        // For local times 0 to 900 with 4 marks wanted, step 60 gives 16, 120 gives 8, 300 gives 4
        // and 600 gives 2, so 300 stays.
        if (distance <= bestDistance) {
            bestDistance = distance;
            axis.step = step;
        }
    };
    for (double step : steps)
        consider(step);
    if (days)
        for (double step : daySteps)
            consider(step);
    auto [low, high] = markRange(first, last, axis.step, offset);
    for (double index = low; index <= high && axis.marks.size() < markLimit; ++index) {
        Date mark = markAt(index, axis.step, offset);
        // Where the zone's offset changes, a converted mark can land outside the range, so it is
        // checked again in UTC.
        if (first <= mark && mark <= last)
            axis.marks.push_back(mark);
    }
    return axis;
}

// Half a label's height stays free at the top because the 100% label is centred on the plot's
// upper edge.
QRectF CPUChartPainter::plotRect(const QRectF &bounds) const {
    if (compact)
        return bounds;
    QFontMetricsF metrics(labelFont());
    double trailing = 0;
    for (const Label &label : percentLabels(bounds))
        trailing = std::max(trailing, label.rect.width());
    // Whole points, so the edges of the scale are whole pixel rows.
    double half = std::ceil(metrics.height() / 2);
    return bounds.adjusted(0, half, -std::ceil(trailing + percentGap), -std::ceil(metrics.height() + timeGap));
}

// Works out top and bottom itself, since plotRect() calls this for the label widths and calling it
// back would never end. The margins in both must match, or the labels drift off their grid lines.
std::vector<CPUChartPainter::Label> CPUChartPainter::percentLabels(const QRectF &bounds) const {
    std::vector<Label> labels;
    if (compact)
        return labels;
    QFontMetricsF metrics(labelFont());
    double half = std::ceil(metrics.height() / 2);
    double top = bounds.top() + half;
    double bottom = bounds.bottom() - std::ceil(metrics.height() + timeGap);
    double width = 0;
    for (int percent : percents) {
        QString text = lookedUp(std::to_string(percent) + "%");
        width = std::max(width, std::ceil(metrics.horizontalAdvance(text)));
        labels.push_back({text, {}});
    }
    // A second pass, because the rectangles share the widest label's width. With top 6 and bottom
    // 96, 50% lands at 96 - 90 * 50 / 100 = 51.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        double y = bottom - (bottom - top) * percents[i] / 100.0;
        labels[i].rect = QRectF(bounds.right() - width, y - metrics.height() / 2, width, metrics.height());
    }
    return labels;
}

std::vector<CPUChartPainter::Label> CPUChartPainter::timeLabels(const QRectF &bounds) const {
    std::vector<Label> labels;
    if (compact || points.empty())
        return labels;
    QRectF plot = plotRect(bounds);
    Date first = points.front().date, last = points.back().date;
    double span = last - first;
    QFontMetricsF metrics(labelFont());
    for (Date mark : timeAxis(first, last, zone).marks) {
        QString text = QString::fromStdString(formatDate(mark, DateStyle::omitted, TimeStyle::shortened, locale, zone));
        double width = std::ceil(metrics.horizontalAdvance(text));
        // A single point has a span of 0; its label goes to the middle instead of dividing by
        // that.
        double x = span > 0 ? plot.left() + plot.width() * ((mark - first) / span) : plot.center().x();
        // Labels near an end are pushed inside the plot. The max keeps the upper bound from
        // falling below the lower one, which std::clamp forbids, when a label is wider than the
        // plot.
        double left = std::clamp(x - width / 2, plot.left(), std::max(plot.left(), plot.right() - width));
        QRectF rect(left, plot.bottom() + timeGap, width, metrics.height());
        if (!labels.empty() && labels.back().rect.right() + labelSpacing > rect.left())
            continue;
        labels.push_back({text, rect});
    }
    return labels;
}

QPainterPath CPUChartPainter::curve(const QRectF &plot) const {
    QPainterPath path;
    if (points.size() < 2)
        return path;
    std::vector<double> x, y;
    Date first = points.front().date;
    double span = points.back().date - first;
    for (const CPUPoint &point : points) {
        x.push_back(plot.left() + plot.width() * ((point.date - first) / span));
        y.push_back(plot.bottom() - plot.height() * point.value / 100.0);
    }
    // A cubic Bézier is affine-invariant, so the slopes work in plot space.
    std::vector<double> m = tangents(x, y);
    path.moveTo(x[0], y[0]);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        // A Bézier curve leaves its end along the line to the control point, so control points a
        // third of the way along, raised by slope times that third, give the curve the tangents'
        // slopes.
        double third = (x[i + 1] - x[i]) / 3;
        path.cubicTo(x[i] + third, y[i] + m[i] * third, x[i + 1] - third, y[i + 1] - m[i + 1] * third, x[i + 1],
                     y[i + 1]);
    }
    return path;
}

void CPUChartPainter::paint(QPainter &painter, const QRectF &bounds) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF plot = plotRect(bounds);
    QColor orange = Palette::orange.resolve(scheme);
    if (!compact) {
        QColor grid = Palette::withOpacity(Palette::primary.resolve(scheme), 0.05);
        painter.setPen(QPen(grid, 1));
        for (int percent : percents) {
            double y = plot.bottom() - plot.height() * percent / 100.0;
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        painter.setFont(labelFont());
        painter.setPen(Palette::secondary.resolve(scheme));
        for (const Label &label : percentLabels(bounds))
            painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
        for (const Label &label : timeLabels(bounds))
            painter.drawText(label.rect, Qt::AlignCenter, label.text);
    }
    QPainterPath line = curve(plot);
    if (!line.isEmpty()) {
        // Values above 100 run past the top of the plot and are cut here; intersecting keeps a
        // clip the caller has set.
        painter.setClipRect(plot, Qt::IntersectClip);
        // The fill closes a copy along the bottom, so the line itself stays open and its stroke
        // gets no sides or base.
        QPainterPath area = line;
        area.lineTo(line.currentPosition().x(), plot.bottom());
        area.lineTo(line.elementAt(0).x, plot.bottom());
        area.closeSubpath();
        QLinearGradient fade(plot.topLeft(), plot.bottomLeft());
        fade.setColorAt(0, Palette::withOpacity(orange, 0.14));
        fade.setColorAt(1, Palette::withOpacity(orange, 0.01));
        painter.fillPath(area, fade);
        QPen pen(Palette::orange.graphic().resolve(scheme), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(miterLimit);
        painter.strokePath(line, pen);
    }
    painter.restore();
}

CPUChart::CPUChart(std::vector<CPUPoint> points, bool compact, QWidget *parent)
    : QWidget(parent), m_points(CPUChartPainter::drawable(std::move(points))), m_compact(compact) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    followLanguage(this);
    onLanguageChange(this, [this] { retranslate(); });
    retranslate();
}

void CPUChart::setPoints(std::vector<CPUPoint> points) {
    m_points = CPUChartPainter::drawable(std::move(points));
    update();
}

void CPUChart::setZone(std::optional<std::string> zone) {
    m_zone = std::move(zone);
    update();
}

void CPUChart::retranslate() {
    setAccessibleName(lookedUp("CPU usage over the last fifteen minutes"));
}

CPUChartPainter CPUChart::painter() const {
    return CPUChartPainter{m_points, m_compact, Palette::scheme(this), interfaceLocale(), m_zone};
}

QSize CPUChart::sizeHint() const {
    return {300, 110};
}

QSize CPUChart::minimumSizeHint() const {
    return {60, 30};
}

void CPUChart::paintEvent(QPaintEvent *) {
    QPainter on(this);
    painter().paint(on, QRectF(rect()));
}

} // namespace caldrix
