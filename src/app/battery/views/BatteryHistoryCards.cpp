/*
 * Shows the battery's stored history as two cards, one for charge and one for health. Each card
 * builds its widgets once, then observes the page's snapshot and runs refresh(), which turns
 * archive points into chart marks or swaps the chart for an empty state when there are under two
 * points. Both remember which archive the chart was made from, so a new snapshot with the same
 * archive can skip rebuilding the marks. In a render the charge card uses RenderedSegments in
 * place of the live picker and stays on 24 hours.
 */
#include "app/battery/views/BatteryHistoryCards.h"

#include "app/battery/views/BatteryView.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SegmentedPicker.h"
#include "app/components/SymbolMark.h"
#include "app/store/StoreMonitoring.h"
#include "app/text/AppLocalization.h"
#include "core/battery/BatteryDisplay.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/text/DateFormatting.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int cardSpacing = 12;
constexpr int eyebrowHeight = 16;
constexpr double stripPadding = 2;
constexpr double itemPadding = 4;

// In the same order as chargeRanges: the picker's index stands for an entry in both, so reorder or
// extend them together.
const char *const rangeLabels[] = {"1 hour", "24 hours", "7 days"};

// Every state other than onBattery is coloured as plugged in, which matches the two entries of the
// legend.
AdaptiveColor stateColor(BatteryState state) {
    return state == BatteryState::onBattery ? Palette::mint : Palette::orange;
}

// Creating the layout with the card as its parent installs it, so widgets added later become the
// card's children and are deleted with it.
QVBoxLayout *cardStack(QWidget *card) {
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(cardSpacing);
    return stack;
}

// The fixed height keeps the header the same with or without a trailing widget, and the stretch
// pushes that widget to the right edge. The row becomes the parent of the trailing widget.
QWidget *eyebrowRow(const std::string &caption, QWidget *trailing = nullptr) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Eyebrow(caption), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (trailing != nullptr)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    row->setFixedHeight(eyebrowHeight);
    return row;
}

} // namespace

// selected is an index into labels. A value outside them leaves no item highlighted, since
// paintEvent() only compares it.
RenderedSegments::RenderedSegments(std::vector<std::string> labels, int selected, QWidget *parent)
    : QWidget(parent), m_labels(std::move(labels)), m_selected(selected) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followLanguage(this);
}

// Height is one text line plus both insets above and below: a 14-high line gives 14 + 2 × (4 + 2)
// = 26. The width is only a wish, as the size policy lets it expand.
QSize RenderedSegments::sizeHint() const {
    QFontMetricsF metrics(Fonts::system(11, QFont::Medium));
    return {200, static_cast<int>(std::ceil(metrics.height() + 2 * (itemPadding + stripPadding)))};
}

void RenderedSegments::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ColorScheme scheme = Palette::scheme(this);
    QRectF track(rect());
    painter.fillPath(continuousRoundedRect(track, 7), Palette::withOpacity(Palette::primary.resolve(scheme), 0.055));
    // Returns after the track is drawn: with no labels the item width below would be divided by
    // zero.
    if (m_labels.empty())
        return;
    QRectF inner = track.adjusted(stripPadding, stripPadding, -stripPadding, -stripPadding);
    double count = static_cast<double>(m_labels.size());
    // Three labels in an inner width of 197 get (197 - 2) / 3 = 65 each and start at 0, 66 and
    // 132.
    double each = (inner.width() - (count - 1)) / count; // items 1 pt apart
    for (std::size_t at = 0; at < m_labels.size(); ++at) {
        QRectF item(inner.left() + at * (each + 1), inner.top(), each, inner.height());
        bool chosen = static_cast<int>(at) == m_selected;
        if (chosen)
            painter.fillPath(continuousRoundedRect(item, 5),
                             Palette::withOpacity(Palette::orange.resolve(scheme), 0.16));
        painter.setFont(Fonts::system(11, chosen ? QFont::Medium : QFont::Normal));
        painter.setPen(Palette::primary.resolve(scheme));
        // Labels are stored unchanged and looked up on each paint, so a repaint shows them in the
        // current language.
        painter.drawText(item, Qt::AlignCenter, lookedUp(m_labels[at]));
    }
}

// If the reading is stamped 12:00:05 and the snapshot 12:00:00, the window ends at 12:00:05, so
// the reading does not lie after the end of its own window.
Date chargeReferenceDate(const MonitorSnapshot &snapshot) {
    Date reading = snapshot.battery.reading.date;
    return snapshot.date <= reading ? reading : snapshot.date;
}

// The bound is inclusive: 24 hours make a window of 86,400 seconds, so a point exactly that old
// stays and one a second older goes. The points are copied, so the result can outlive the
// snapshot.
std::vector<BatteryPoint> chargePoints(const MonitorSnapshot &snapshot, int hours) {
    Date reference = chargeReferenceDate(snapshot);
    double window = hours * 3600.0;
    std::vector<BatteryPoint> points;
    for (const BatteryPoint &point : snapshot.battery.archive().points)
        if (reference - point.date <= window)
            points.push_back(point);
    return points;
}

// Every widget is built before the first retranslate(), which also runs refresh() and so touches
// picker, labels, chart and empty state. The chosen range lives on the page: the picker writes
// chargeHours, and the observer of that value brings the change back to refresh().
ChargeHistoryCard::ChargeHistoryCard(BatteryView &page, QWidget *parent) : QWidget(parent), m_page(page) {
    QVBoxLayout *stack = cardStack(this);
    stack->addWidget(eyebrowRow("Charge over time"));
    if (page.rendering()) {
        m_strip = new RenderedSegments({rangeLabels[0], rangeLabels[1], rangeLabels[2]}, 1);
        stack->addWidget(m_strip);
    } else {
        m_picker = new SegmentedPicker({lookedUp(rangeLabels[0]), lookedUp(rangeLabels[1]), lookedUp(rangeLabels[2])},
                                       [this](int index) {
                                           // Keeps an index outside chargeRanges, such as the -1
                                           // that refresh() sets for no match, from reading beyond
                                           // the array.
                                           if (index >= 0 && index < 3)
                                               m_page.chargeHours = chargeRanges[index];
                                       });
        stack->addWidget(m_picker);
    }

    m_chart = new BatteryChart(8);
    // index is a mark's position and m_shown holds the points in the same order, so the marks and
    // m_shown must be replaced together. The text is made when asked for, with the language and
    // chart zone of that moment.
    m_chart->setPointTexts([this](std::size_t index) {
        const BatteryPoint &point = m_shown[index];
        std::string date =
            formatDate(point.date, DateStyle::abbreviated, TimeStyle::shortened, interfaceLocale(), m_chart->zone());
        return BatteryChart::PointText{lookedUp(std::string(title(point.state))),
                                       QString::fromStdString(BatteryDisplay::percent(point.charge) + ", " + date)};
    });
    stack->addWidget(m_chart, 1);
    m_empty = new QWidget;
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(9);
    empty->addStretch(1);
    empty->addWidget(new SymbolMark("chart.xyaxis.line", 25, Palette::mint), 0, Qt::AlignHCenter);
    m_emptyTitle = new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::primary, PaletteLabel::Fit::wrap);
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    empty->addWidget(m_emptyTitle);
    m_emptyText = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    empty->addWidget(m_emptyText);
    empty->addStretch(1);
    stack->addWidget(m_empty, 1);

    m_legend = new QWidget;
    auto *legend = new QHBoxLayout(m_legend);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(12);
    legend->addWidget(new MetricSymbolLabel("circle.fill", "On battery", Fonts::system(9), Palette::mint));
    legend->addWidget(new MetricSymbolLabel("circle.fill", "Plugged in", Fonts::system(9), Palette::orange));
    legend->addStretch(1);
    stack->addWidget(m_legend);
    m_footnote = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap);
    stack->addWidget(m_footnote);

    // A new snapshot or range can change the marks, while a new width only changes the height
    // limits.
    m_snapshotChanged = page.monitoring().snapshot.observe([this] { refresh(); });
    m_rangeChanged = page.chargeHours.observe([this] { refresh(); });
    m_widthChanged = page.width.observe([this] { fitHeight(); });
    onLanguageChange(this, [this] { retranslate(); });
    retranslate();
    fitHeight();
}

// Sets the texts that stay the same whatever the data. The marks carry no words, so the refresh()
// at the end may leave them alone when their source is unchanged.
void ChargeHistoryCard::retranslate() {
    if (m_picker != nullptr) {
        m_picker->setTitles({lookedUp(rangeLabels[0]), lookedUp(rangeLabels[1]), lookedUp(rangeLabels[2])});
        m_picker->setAccessibleName(lookedUp("Charge history range"));
    }
    m_emptyTitle->setText(lookedUp("Your story starts here."));
    m_emptyText->setText(lookedUp("Leave the app running. A new point is saved about every minute."));
    m_footnote->setText(lookedUp("Gaps mean the app wasn’t recording."));
    refresh();
}

void ChargeHistoryCard::refresh() {
    // A render ignores the page's range and takes 24 hours, the item highlighted in the strip.
    int hours = m_page.rendering() ? 24 : m_page.chargeHours.get();
    if (m_picker != nullptr) {
        // For 24 hours the search stops at index 1; a number of hours that is not in chargeRanges
        // gives -1.
        const int *found = std::find(std::begin(chargeRanges), std::end(chargeRanges), hours);
        m_picker->setCurrentIndex(found == std::end(chargeRanges) ? -1 : static_cast<int>(found - chargeRanges));
    }
    const MonitorSnapshot &snapshot = m_page.monitoring().snapshot.get();
    std::vector<BatteryPoint> points = chargePoints(snapshot, hours);
    // The first point's date belongs to the key because time alone can push a point out: with a
    // range of 1 hour, a point from 12:00 is gone at 13:01 although the archive is the same.
    // Holding the shared pointer also keeps the old archive alive, so a new one cannot take its
    // address and pass for it.
    Source source{snapshot.battery.sharedArchive(),
                  points.empty() ? std::nullopt : std::optional<Date>(points.front().date), hours};
    if (m_source == source)
        return;
    // Stored even when there are too few points for a chart, so an unchanged empty result also
    // returns early next time.
    m_source = source;
    bool drawn = points.size() >= 2;
    if (drawn) {
        std::map<Uuid, std::size_t> series;
        std::vector<BatteryChartPainter::Mark> marks;
        marks.reserve(points.size());
        for (const BatteryPoint &point : points) {
            // Numbers the segments in order of first appearance: size() is read before the
            // insertion, and emplace() returns the existing entry for a known segment. Segments A,
            // A, B, A give 0, 0, 1, 0.
            std::size_t index = series.emplace(point.segment, series.size()).first->second;
            marks.push_back({point.date, point.charge, index, stateColor(point.state)});
        }
        m_chart->setMarks(std::move(marks));
        m_shown = std::move(points);
    }
    // One of the two is shown at a time. Both get the same limits from fitHeight(), so swapping
    // them keeps the same room in the card.
    m_chart->setVisible(drawn);
    m_empty->setVisible(!drawn);
}

// Single column: exactly the chart's height; two columns: at least that,
// growing with the column.
void ChargeHistoryCard::fitHeight() {
    bool grows = BatteryView::twoColumns(m_page.layoutWidth());
    // The cast gives the list a single element type; BatteryChart * and QWidget * side by side
    // would not deduce to one.
    for (QWidget *body : {static_cast<QWidget *>(m_chart), m_empty}) {
        body->setMinimumHeight(chartHeight);
        // In one column minimum and maximum are both 155, which pins the height. In two columns
        // the maximum is lifted and the policy lets the layout stretch the body.
        body->setMaximumHeight(grows ? QWIDGETSIZE_MAX : chartHeight);
        body->setSizePolicy(QSizePolicy::Expanding, grows ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    }
}

// All widgets come first, because retranslate() at the end sets their texts and runs the first
// refresh(). The chart's height is fixed, so this card does not observe the page's width.
HealthHistoryCard::HealthHistoryCard(BatteryView &page, QWidget *parent) : QWidget(parent), m_page(page) {
    QVBoxLayout *stack = cardStack(this);
    m_range = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line);
    stack->addWidget(eyebrowRow("Battery health over time", m_range));

    m_chart = new BatteryChart(16);
    m_chart->setFixedHeight(chartHeight);
    stack->addWidget(m_chart);
    m_footnote = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap);
    stack->addWidget(m_footnote);

    m_empty = new QWidget;
    auto *empty = new QHBoxLayout(m_empty);
    empty->setContentsMargins(0, 5, 0, 5);
    empty->setSpacing(12);
    empty->addWidget(new SymbolMark("heart.text.clipboard", 23, Palette::indigo), 0, Qt::AlignVCenter);
    m_emptyText = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap);
    empty->addWidget(m_emptyText, 1, Qt::AlignVCenter);
    stack->addWidget(m_empty);

    m_snapshotChanged = page.monitoring().snapshot.observe([this] { refresh(); });
    onLanguageChange(this, [this] { retranslate(); });
    retranslate();
}

void HealthHistoryCard::retranslate() {
    m_range->setText(lookedUp("Up to 1 year"));
    m_footnote->setText(lookedUp("One capacity estimate per day. Small changes up or down are normal."));
    // Forgetting the archive makes the refresh() below set the marks again although the data is
    // the same.
    m_archive.reset();
    refresh();
}

void HealthHistoryCard::refresh() {
    const BatteryDashboard &dashboard = m_page.monitoring().snapshot.get().battery;
    const std::vector<BatteryHealthPoint> &health = dashboard.archive().health;
    bool drawn = health.size() >= 2;
    // Archives are compared by pointer, not by content. m_archive is left alone while there is too
    // little to draw, so it goes on naming the archive behind the chart's marks.
    if (drawn && m_archive != dashboard.sharedArchive()) {
        m_archive = dashboard.sharedArchive();
        std::vector<BatteryChartPainter::Mark> marks;
        marks.reserve(health.size());
        // Every estimate goes into series 0, so this chart is not split by recording segment as
        // the charge chart is.
        for (const BatteryHealthPoint &point : health)
            marks.push_back({point.date, point.capacity, 0, Palette::indigo});
        m_chart->setMarks(std::move(marks));
    }
    // Kept apart from the archive check because the text depends on the current reading, which can
    // gain a health value while the archive stays the same.
    if (!drawn)
        m_emptyText->setText(lookedUp(dashboard.reading.health
                                          ? "Today is your starting point. Come back another day to see how "
                                            "capacity changes."
                                          : "Capacity readings aren’t available on this computer yet."));
    m_chart->setVisible(drawn);
    m_footnote->setVisible(drawn);
    m_empty->setVisible(!drawn);
}

} // namespace caldrix
