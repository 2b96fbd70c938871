#pragma once

#include "app/base/Observed.h"
#include "app/battery/views/BatteryChart.h"
#include "core/battery/BatteryHistory.h"

#include <memory>
#include <optional>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

class BatteryView;
struct MonitorSnapshot;
class PaletteLabel;
class SegmentedPicker;
class SymbolMark;

// The picker's look-alike in a render: the labels side by side, the selected
// one on the accent at 0.16, on a faint track.
class RenderedSegments : public QWidget {
public:
    RenderedSegments(std::vector<std::string> labels, int selected, QWidget *parent = nullptr);
    int selected() const { return m_selected; }
    const std::vector<std::string> &labels() const { return m_labels; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<std::string> m_labels;
    int m_selected;
};

// The range choices of the charge chart, in hours, in picker order.
inline constexpr int chargeRanges[] = {1, 24, 168};

// The charge chart's reference: the later of the reading's and the
// snapshot's date.
Date chargeReferenceDate(const MonitorSnapshot &snapshot);
// The archive's points at most hours old at the reference date (a point
// dated after it included), in stored order.
std::vector<BatteryPoint> chargePoints(const MonitorSnapshot &snapshot, int hours);

// "Charge over time": the range picker (a static strip in a render), the
// chart of the points in range coloured by power state and split into
// recording segments, or "Your story starts here." under two points; the
// legend and footnote. The chart is 155 pt high on a single-column page and
// grows with its column on a two-column page.
class ChargeHistoryCard : public QWidget {
public:
    explicit ChargeHistoryCard(BatteryView &page, QWidget *parent = nullptr);

    static constexpr int chartHeight = 155;

    BatteryChart *chart() const { return m_chart; }
    QWidget *emptyState() const { return m_empty; }
    SegmentedPicker *picker() const { return m_picker; }
    RenderedSegments *strip() const { return m_strip; }
    QWidget *legend() const { return m_legend; }
    PaletteLabel *footnote() const { return m_footnote; }

private:
    void refresh();
    void fitHeight();
    void retranslate();

    BatteryView &m_page;                 // Not owned.
    SegmentedPicker *m_picker = nullptr; // Owned by this widget (as all below); none in a render.
    RenderedSegments *m_strip = nullptr; // only in a render
    BatteryChart *m_chart;
    QWidget *m_empty;
    PaletteLabel *m_emptyTitle;
    PaletteLabel *m_emptyText;
    QWidget *m_legend;
    PaletteLabel *m_footnote;
    // What the chart's marks were made from: a new archive, first point in
    // range or range makes them again; another snapshot does not.
    struct Source {
        std::shared_ptr<const BatteryArchive> archive;
        std::optional<Date> first;
        int hours = 0;
        bool operator==(const Source &) const = default;
    };
    std::optional<Source> m_source;
    std::vector<BatteryPoint> m_shown; // the chart's points, for their spoken texts
    Subscription m_snapshotChanged;
    Subscription m_rangeChanged;
    Subscription m_widthChanged;
};

// "Battery health over time": a 95 pt indigo chart of the daily capacity
// estimates and its footnote, or under two estimates a line that says why
// there is none yet.
class HealthHistoryCard : public QWidget {
public:
    explicit HealthHistoryCard(BatteryView &page, QWidget *parent = nullptr);

    static constexpr int chartHeight = 95;

    BatteryChart *chart() const { return m_chart; }
    QWidget *emptyState() const { return m_empty; }
    PaletteLabel *emptyText() const { return m_emptyText; }
    PaletteLabel *footnote() const { return m_footnote; }

private:
    void refresh();
    void retranslate();

    BatteryView &m_page;   // Not owned.
    PaletteLabel *m_range; // Owned by this widget (as all below).
    BatteryChart *m_chart;
    QWidget *m_empty;
    PaletteLabel *m_emptyText;
    PaletteLabel *m_footnote;
    std::shared_ptr<const BatteryArchive> m_archive; // what the chart shows
    Subscription m_snapshotChanged;
};

} // namespace caldrix
