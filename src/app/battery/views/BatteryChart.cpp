/*
 * Lays out a percent history as lines, dots and labels, paints it, and offers each dot to
 * assistive technologies. Setting marks or a zone drops the widget's geometry, and geometry()
 * makes it again on the next read, or when size or language differ. Painting, dot rectangles and
 * hit tests read that one geometry and place points through Geometry::place, so what is drawn and
 * what is announced agree. A new geometry brings its own empty picture, so dropping it also drops
 * the cached pixels.
 */
#include "app/battery/views/BatteryChart.h"

#include "app/components/CPUChart.h"
#include "app/components/Fonts.h"
#include "core/text/DateFormatting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

namespace caldrix {

namespace {

constexpr double lineWidth = 2;
constexpr double gridOpacity = 0.07;
constexpr double timeGap = 4;
constexpr double labelSpacing = 6;
constexpr int wantedMarks = 3;
constexpr double day = 86400;
constexpr std::array<double, 3> percents = {0, 50, 100};

QFont labelFont() {
    return Fonts::system(9);
}

// The layer of color, made on first use, with where its lines end now.
std::size_t layerOf(std::vector<BatteryChartPainter::Layer> &layers, std::vector<const void *> &ends,
                    const AdaptiveColor &color) {
    // The layers and ends grow in step, so one index serves both. An index is returned rather than
    // a reference because a later push_back may move the layers.
    for (std::size_t at = 0; at < layers.size(); ++at)
        if (layers[at].color == color)
            return at;
    layers.push_back({color, {}, {}});
    ends.push_back(nullptr);
    return layers.size() - 1;
}

// One dot for assistive technologies: its texts are asked of the chart when
// read, so a chart of a week of points makes nothing until someone looks.
class PointAccessible : public QAccessibleInterface {
public:
    PointAccessible(BatteryChart *chart, std::size_t index) : m_chart(chart), m_index(index) {}

    // The interface can outlive what it describes: the chart may be destroyed, its point texts
    // cleared or a shorter list of marks set, and each of these makes the index unusable.
    bool isValid() const override {
        return m_chart != nullptr && m_chart->pointTexts() && m_index < m_chart->marks().size();
    }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_chart.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        BatteryChart::PointText texts = m_chart->pointTexts()(m_index);
        return kind == QAccessible::Name ? texts.name : kind == QAccessible::Value ? texts.value : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const BatteryChartPainter::Geometry &geometry = m_chart->geometry();
        // A radius of at least 1 keeps a tiny dot findable, and childAt uses the same floor. With
        // dotArea 8 the diameter is about 3.19, so the rounded rectangle is 3 x 3.
        double radius = std::max(geometry.dotDiameter / 2, 1.0);
        QPointF centre = geometry.place(m_chart->marks()[m_index]);
        QRectF dot(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        return QRect(m_chart->mapToGlobal(dot.topLeft().toPoint()), dot.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

private:
    QPointer<BatteryChart> m_chart;
    std::size_t m_index;
};

// The chart and, with point texts, one child per mark, made when first asked
// and dropped with the chart.
class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(BatteryChart *chart) : QAccessibleWidget(chart, QAccessible::Chart) {}
    // Registering handed the dots to Qt's accessibility cache, so they are released through it by
    // id rather than deleted directly.
    ~ChartAccessible() override {
        for (const auto &[index, id] : m_children)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return chart()->pointTexts() ? static_cast<int>(chart()->marks().size()) : 0; }
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // An index gives the same interface each time. That interface holds only the index, so
        // after setMarks it describes whichever mark now stands there.
        auto known = m_children.find(index);
        if (known != m_children.end())
            return QAccessible::accessibleInterface(known->second);
        auto *point = new PointAccessible(chart(), static_cast<std::size_t>(index));
        m_children.emplace(index, QAccessible::registerAccessibleInterface(point));
        return point;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        for (const auto &[index, id] : m_children)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        return -1;
    }
    // The dot nearest to a screen point, within its radius.
    QAccessibleInterface *childAt(int x, int y) const override {
        if (childCount() == 0)
            return nullptr;
        const BatteryChartPainter::Geometry &geometry = chart()->geometry();
        QPointF at = chart()->mapFromGlobal(QPointF(x, y));
        double reach = std::max(geometry.dotDiameter / 2, 1.0);
        const auto &marks = chart()->marks();
        for (std::size_t index = marks.size(); index-- > 0;) // the dot drawn last is on top
            if (QLineF(geometry.place(marks[index]), at).length() <= reach)
                return child(static_cast<int>(index));
        return nullptr;
    }

private:
    BatteryChart *chart() const { return static_cast<BatteryChart *>(widget()); }

    mutable std::map<int, QAccessible::Id> m_children;
};

// Qt passes the class name from the meta-object, and BatteryChart declares no Q_OBJECT, so it
// arrives as "QWidget"; the dynamic_cast then tells it from other plain widgets. Null leaves the
// object to other factories.
QAccessibleInterface *chartAccessible(const QString &className, QObject *object) {
    auto *chart = className == QLatin1String("QWidget") ? dynamic_cast<BatteryChart *>(object) : nullptr;
    return chart != nullptr ? new ChartAccessible(chart) : nullptr;
}

} // namespace

std::vector<BatteryChartPainter::Label> BatteryChartPainter::timeLabels(Date first, Date last,
                                                                        const QRectF &plot) const {
    std::vector<Label> labels;
    double span = last - first;
    QFontMetricsF metrics(labelFont());
    for (Date mark : CPUChartPainter::timeAxis(first, last, zone, wantedMarks, true).marks) {
        std::string text = span < day ? formatDate(mark, DateStyle::omitted, TimeStyle::shortened, locale, zone)
                                      : formatDate(mark, "MMMd", locale, zone);
        QString shown = QString::fromStdString(text);
        double width = std::ceil(metrics.horizontalAdvance(shown));
        // A single instant has no span to divide by, so its label goes to the centre, as place()
        // does with its dot.
        double x = span > 0 ? plot.left() + plot.width() * ((mark - first) / span) : plot.center().x();
        // Centred on its mark but pushed inside the plot: with a plot from 0 to 300 and a label 30
        // wide, a mark at 5 gives -10, held to 0. The inner max keeps the upper bound from falling
        // below the lower one, which std::clamp requires, when the label is wider than the plot.
        double left = std::clamp(x - width / 2, plot.left(), std::max(plot.left(), plot.right() - width));
        QRectF rect(left, plot.bottom() + timeGap, width, metrics.height());
        // Compared with the last label kept, not the last one tried: if that ends at 100, a label
        // starting at 105 is dropped and one at 106 stays.
        if (!labels.empty() && labels.back().rect.right() + labelSpacing > rect.left())
            continue;
        labels.push_back({shown, rect});
    }
    return labels;
}

BatteryChartPainter::Geometry BatteryChartPainter::layout(const std::vector<Mark> &marks, const QRectF &bounds) const {
    Geometry geometry;
    geometry.bounds = bounds;
    CPUChartPainter frame;
    frame.locale = locale;
    frame.zone = zone;
    geometry.plot = frame.plotRect(bounds);
    for (const CPUChartPainter::Label &label : frame.percentLabels(bounds))
        geometry.percentLabels.push_back({label.text, label.rect});
    const QRectF &plot = geometry.plot;
    for (double percent : percents)
        geometry.gridLines.push_back(plot.bottom() - plot.height() * percent / 100);
    if (marks.empty())
        return geometry;

    // List order may differ from date order, so the ends of the axis are searched for, not taken
    // from the front and back. The range and the span below must be set before the loop, because
    // place() reads them.
    auto [low, high] =
        std::minmax_element(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) { return a.date < b.date; });
    geometry.first = low->date;
    geometry.last = high->date;
    auto at = [&](const Mark &mark) { return geometry.place(mark); };
    // The diameter of a circle of the given area: 8 gives 2 * sqrt(8 / pi), about 3.19. The reach
    // is then ceil(1.6) = 2, cut from each side of the plot.
    geometry.dotDiameter = 2 * std::sqrt(dotArea / std::numbers::pi);
    const double reach = std::ceil(std::max(geometry.dotDiameter, lineWidth) / 2);
    geometry.span = plot.adjusted(reach, 0, -reach, 0);
    std::vector<const void *> ends;               // per layer: the mark its lines end at
    std::map<std::size_t, const Mark *> previous; // the last mark of each series so far
    for (const Mark &mark : marks) {
        // A non-finite point gets no dot and does not become the previous one, so the line runs
        // straight from the last finite point to the next.
        if (!std::isfinite(mark.value) || !std::isfinite(mark.date.secondsSince2001))
            continue;
        QPointF point = at(mark);
        auto before = previous.find(mark.series);
        if (before != previous.end()) {
            std::size_t layer = layerOf(geometry.layers, ends, before->second->color);
            QPainterPath &lines = geometry.layers[layer].lines;
            // For A red, B red, C blue, D blue in one series, red runs A-B-C unbroken; blue has no
            // line yet, so it moves to C and then draws to D. A line of another series in the same
            // colour also moves the layer's end and forces a new subpath.
            if (ends[layer] != before->second)
                lines.moveTo(at(*before->second));
            lines.lineTo(point);
            ends[layer] = &mark;
        }
        previous[mark.series] = &mark;
        geometry.layers[layerOf(geometry.layers, ends, mark.color)].dots.append(point);
    }
    geometry.timeLabels = timeLabels(geometry.first, geometry.last, geometry.span);
    return geometry;
}

// Values off the scale sit on its edge: 130 is drawn at 100. On a plot with bottom 100 and height
// 80, a value of 25 lands at y = 80. When all dates are equal the points stack at the centre.
QPointF BatteryChartPainter::Geometry::place(const Mark &mark) const {
    double seconds = last - first;
    double x = seconds > 0 ? span.left() + span.width() * ((mark.date - first) / seconds) : span.center().x();
    double value = std::clamp(mark.value, 0.0, 100.0);
    return QPointF(x, plot.bottom() - plot.height() * value / 100);
}

namespace {

void paintShapes(QPainter &painter, const BatteryChartPainter::Geometry &geometry, ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF &plot = geometry.plot;
    QColor grid = Palette::withOpacity(Palette::primary.resolve(scheme), gridOpacity);
    painter.setPen(QPen(grid, 1));
    for (double y : geometry.gridLines)
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    // Must stay the font that timeLabels measured with, or the texts would no longer fit their
    // rectangles.
    painter.setFont(labelFont());
    painter.setPen(Palette::secondary.resolve(scheme));
    for (const BatteryChartPainter::Label &label : geometry.percentLabels)
        painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    for (const BatteryChartPainter::Label &label : geometry.timeLabels)
        painter.drawText(label.rect, Qt::AlignCenter, label.text);
    for (const BatteryChartPainter::Layer &layer : geometry.layers) {
        QColor color = layer.color.graphic().resolve(scheme);
        painter.strokePath(layer.lines, QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A round point as wide as the dot: one call for every dot.
        painter.setPen(QPen(color, geometry.dotDiameter, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoints(layer.dots);
    }
    painter.restore();
}

} // namespace

// Ten thousand dots and their lines take tens of milliseconds to fill; a
// repaint for a scroll or an exposed corner blits what the first paint made.
void BatteryChartPainter::paint(QPainter &painter, const Geometry &geometry, ColorScheme scheme) {
    // The size reaches from the origin to the far corner of bounds, because the shapes keep their
    // coordinates: bounds at (10, 10) of 100 x 50 need 110 x 60. The scheme is passed as the key,
    // since the colours depend on it.
    geometry.picture->draw(painter, QSizeF(geometry.bounds.right(), geometry.bounds.bottom()),
                           static_cast<std::size_t>(scheme),
                           [&](QPainter &layer) { paintShapes(layer, geometry, scheme); });
}

BatteryChart::BatteryChart(double dotArea, QWidget *parent) : QWidget(parent) {
    // A static local is initialised once, by the first chart made, so the factory is installed a
    // single time however many charts follow.
    static const bool accessible = (QAccessible::installFactory(chartAccessible), true);
    (void)accessible;
    m_painter.dotArea = dotArea;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void BatteryChart::setMarks(std::vector<BatteryChartPainter::Mark> marks) {
    m_marks = std::move(marks);
    m_geometry.reset();
    update();
}

void BatteryChart::setZone(std::optional<std::string> zone) {
    m_painter.zone = std::move(zone);
    m_geometry.reset();
    update();
}

// The language is read on each call, so a change is noticed here without a signal. The returned
// reference holds only until the geometry is next reset or made again.
const BatteryChartPainter::Geometry &BatteryChart::geometry() const {
    QRectF bounds(rect());
    std::string locale = interfaceLocale();
    if (!m_geometry || m_geometry->bounds != bounds || m_geometryLocale != locale) {
        // The copy takes the locale, so m_painter stays untouched in this const method while its
        // zone and dotArea still apply.
        BatteryChartPainter painter = m_painter;
        painter.locale = locale;
        m_geometry = painter.layout(m_marks, bounds);
        m_geometryLocale = locale;
        ++m_layouts;
    }
    return *m_geometry;
}

void BatteryChart::paintEvent(QPaintEvent *) {
    QPainter on(this);
    // The scheme is read at each paint and is no part of the geometry, so a switch between light
    // and dark needs no new layout.
    BatteryChartPainter::paint(on, geometry(), Palette::scheme(this));
}

} // namespace caldrix
