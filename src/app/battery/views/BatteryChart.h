#pragma once

#include "app/components/Palette.h"
#include "app/components/StillLayer.h"
#include "core/base/Date.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

// A percent history as straight lines with a dot on every point, on a fixed
// 0 to 100 % scale: the battery page's charge and health charts. Points of a
// series are joined in list order, series never to each other; the line from
// a point to the next takes the earlier point's colour. The x axis spans the
// points' own dates with about three marks, labelled with the time under a
// day and with month and day from a day; the y axis has "0%", "50%", "100%"
// with faint grid lines.
struct BatteryChartPainter {
    struct Mark {
        Date date;
        double value = 0; // percent
        std::size_t series = 0;
        AdaptiveColor color;
    };
    struct Label {
        QString text;
        QRectF rect;
    };
    // Everything of one colour: the lines as polylines (a new subpath only
    // where a line does not go on from the last one) and the dots' centres.
    struct Layer {
        AdaptiveColor color;
        QPainterPath lines;
        QPolygonF dots;
    };
    // What a paint needs, made once per points, size and language, and the
    // pixels of its first paint in a scheme, which a repaint blits.
    struct Geometry {
        QRectF bounds;
        QRectF plot;
        // Where the points lie: the plot less a dot's reach at each side, so
        // the first and last dots are whole.
        QRectF span;
        std::vector<Layer> layers;
        std::vector<Label> timeLabels;
        std::vector<Label> percentLabels;
        std::vector<double> gridLines; // y of 0, 50 and 100 %
        double dotDiameter = 0;
        Date first, last;                                                     // the x axis' span
        std::shared_ptr<StillLayer> picture = std::make_shared<StillLayer>(); // shared by copies

        // Where a mark's dot is drawn.
        QPointF place(const Mark &mark) const;
    };

    // Ink area of a dot in square points, as a chart's symbol size counts it.
    double dotArea = 8;
    std::string locale = "en_US";
    std::optional<std::string> zone; // Olson id of the time labels; the default zone when absent

    Geometry layout(const std::vector<Mark> &marks, const QRectF &bounds) const;
    static void paint(QPainter &painter, const Geometry &geometry, ColorScheme scheme);
    // The time mark labels between first and last across plot.
    std::vector<Label> timeLabels(Date first, Date last, const QRectF &plot) const;
};

// The chart as a widget: it keeps its geometry and makes it again only when
// its marks are set or its size or language changes, so a repaint strokes
// the kept paths. With a point text, each dot is an element of its own for
// assistive technologies.
class BatteryChart : public QWidget {
public:
    struct PointText {
        QString name;
        QString value;
    };
    // The texts of the mark at an index, asked when someone reads the point.
    using PointTexts = std::function<PointText(std::size_t index)>;

    explicit BatteryChart(double dotArea, QWidget *parent = nullptr);

    void setMarks(std::vector<BatteryChartPainter::Mark> marks);
    void setPointTexts(PointTexts texts) { m_pointTexts = std::move(texts); }
    const PointTexts &pointTexts() const { return m_pointTexts; }
    const std::vector<BatteryChartPainter::Mark> &marks() const { return m_marks; }
    // The zone of the time labels (tests); the default zone when absent.
    void setZone(std::optional<std::string> zone);
    const std::optional<std::string> &zone() const { return m_painter.zone; }
    // The geometry as drawn now (made if needed).
    const BatteryChartPainter::Geometry &geometry() const;
    // How many times the geometry was made.
    int layoutCount() const { return m_layouts; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BatteryChartPainter m_painter;
    std::vector<BatteryChartPainter::Mark> m_marks;
    PointTexts m_pointTexts;
    mutable std::optional<BatteryChartPainter::Geometry> m_geometry;
    mutable std::string m_geometryLocale;
    mutable int m_layouts = 0;
};

} // namespace caldrix
