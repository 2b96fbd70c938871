#pragma once

#include "core/monitor/MachineRecords.h"
#include "platform/Appearance.h"

#include <optional>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

// The whole-machine CPU history as an orange line over a faded area, on a
// fixed 0 to 100 % scale. Line and area share one monotone cubic through the
// points (Fritsch–Carlson), so the curve never leaves the band of its
// neighbouring points, and everything is clipped to the plot rectangle.
// The full form adds trailing "0%", "50%", "100%" labels with faint grid
// lines and about four time labels below; the compact form is the curve only.
struct CPUChartPainter {
    // Sorted by date, drawable (finite value and date), and of two points with
    // one date only the later in the list.
    std::vector<CPUPoint> points;
    bool compact = false;
    ColorScheme scheme = ColorScheme::light;
    std::string locale = "en_US";
    // Olson id of the time labels' zone; the default zone when absent.
    std::optional<std::string> zone;

    static std::vector<CPUPoint> drawable(std::vector<CPUPoint> points);

    // The time marks between first and last (both included): the step among
    // 1, 2, 5, 10, 15, 30 minutes and 1, 2, 3, 6, 12 hours (and 1, 2, 7 days
    // when days) whose count of marks is nearest wanted (a tie takes the
    // larger step), at multiples of the step in local time.
    struct TimeAxis {
        double step = 0; // seconds
        std::vector<Date> marks;
    };
    static TimeAxis timeAxis(Date first, Date last, const std::optional<std::string> &zone, int wanted = 4,
                             bool days = false);

    struct Label {
        QString text;
        QRectF rect;
    };
    // Where the curve may draw inside bounds.
    QRectF plotRect(const QRectF &bounds) const;
    // The time labels as drawn: edge ones moved inside, overlapping ones left out.
    std::vector<Label> timeLabels(const QRectF &bounds) const;
    // "0%", "50%", "100%" looked up, beside the plot's bottom, middle and top.
    std::vector<Label> percentLabels(const QRectF &bounds) const;
    // The curve through the points in plot coordinates; empty under 2 points.
    QPainterPath curve(const QRectF &plot) const;

    void paint(QPainter &painter, const QRectF &bounds) const;
};

// The chart as a widget in whatever frame its caller gives it. Its accessible
// name is "CPU usage over the last fifteen minutes", looked up.
class CPUChart : public QWidget {
public:
    CPUChart(std::vector<CPUPoint> points, bool compact, QWidget *parent = nullptr);

    void setPoints(std::vector<CPUPoint> points);
    // What it draws: the drawable points.
    const std::vector<CPUPoint> &points() const { return m_points; }
    bool compact() const { return m_compact; }
    // The zone of the time labels (tests); the default zone when absent.
    void setZone(std::optional<std::string> zone);

    // The painter as the widget draws now (scheme, interface locale).
    CPUChartPainter painter() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void retranslate();

    std::vector<CPUPoint> m_points;
    bool m_compact;
    std::optional<std::string> m_zone;
};

} // namespace caldrix
