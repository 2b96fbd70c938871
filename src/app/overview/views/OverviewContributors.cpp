/*
 * Fills the overview's CPU card and its legend from each snapshot.
 * OverviewContributors::setSnapshot sends the data three ways: the leading groups become the stop
 * controls' candidates and the action rows, while the legend items sum over the whole list of
 * groups. Nothing is sorted here, so the order on screen is the order of snapshot.groups. The
 * constructor makes the widgets first, and both setSnapshot and retranslate rely on them being
 * there.
 */
#include "app/overview/views/OverviewContributors.h"

#include "app/components/ActionRows.h"
#include "app/components/Buttons.h"
#include "app/components/ClickablePointer.h"
#include "app/components/EmptyState.h"
#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/lists/views/StoreLinks.h"
#include "app/overview/views/OverviewAttention.h"
#include "app/stop/StopSelection.h"
#include "app/stop/views/StopSelectionControls.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <set>

namespace caldrix {

namespace {

constexpr int overviewContributorsPadding = 16;
constexpr double dotSide = 4;
constexpr double dotSpacing = 4;
constexpr int legendPadding = 5;

QFont legendFont() {
    return Fonts::system(9);
}

// Not symmetric: given is the legend's kind and kind the group's. Asking for system accepts an
// unassigned group, but asking for unassigned does not accept a system one.
bool counts(GroupKind given, GroupKind kind) {
    return kind == given || (given == GroupKind::system && kind == GroupKind::unassigned);
}

} // namespace

CategoryItem::CategoryItem(std::string title, GroupKind kind, AdaptiveColor color, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_kind(kind), m_color(std::move(color)) {
    // With a fixed policy the size hint is the exact size, so the item has to announce a change of
    // its text through updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followLanguage(this);
}

// The two flags of the loop tell apart why a sum may be missing. Members at 30 and none give 30,
// members that all lack a figure give none, and no member at all gives 0.
std::optional<double> CategoryItem::total(const MonitorSnapshot &snapshot, GroupKind kind) {
    bool members = false;
    std::optional<double> sum;
    for (const ApplicationGroup &group : snapshot.groups) {
        if (!counts(kind, group.kind))
            continue;
        members = true;
        if (std::optional<double> cpu = group.cpu())
            sum = sum.value_or(0) + *cpu;
    }
    return members ? sum : std::optional<double>(0);
}

std::optional<double> CategoryItem::share(const MonitorSnapshot &snapshot, GroupKind kind) {
    std::optional<double> sum = total(snapshot, kind);
    // Readiness is checked as well as the sum, because a kind without members totals 0 and would
    // otherwise show as a real reading before there is one.
    if (!measurementsReady(snapshot) || !sum)
        return std::nullopt;
    // Group figures add up over the cores, so a sum of 340 on 8 logical cores becomes 42.5. The
    // lower bound of 1 keeps a core count of 0 from dividing by zero.
    double value = *sum / std::max(snapshot.logicalCores, 1);
    // NaN is tested first because it fails each comparison in clamp and would come out unchanged.
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 100.0);
}

void CategoryItem::setSnapshot(const MonitorSnapshot &snapshot) {
    std::optional<double> next = share(snapshot, m_kind);
    // Two missing shares compare equal, and share() never yields NaN, so an unchanged reading
    // stops here without a new layout or paint.
    if (next == m_share)
        return;
    m_share = next;
    // The width depends on the figure's digits, so the layout has to ask for the hint again before
    // the repaint.
    updateGeometry();
    update();
}

QString CategoryItem::text() const {
    return lookedUp(m_title) + ' ' + QString::fromStdString(Display::cpu(m_share));
}

QSize CategoryItem::sizeHint() const {
    QFontMetricsF metrics(legendFont());
    // Must use the same font and offsets as paintEvent. A text 41.3 wide needs 4 + 4 + 41.3 =
    // 49.3, rounded up to 50, and one pixel more makes 51, so the text's rectangle gets 43.
    return {static_cast<int>(std::ceil(dotSide + dotSpacing + metrics.horizontalAdvance(text()))) + 1,
            static_cast<int>(std::ceil(metrics.height()))};
}

void CategoryItem::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.in(this));
    painter.drawEllipse(QRectF(0, (height() - dotSide) / 2, dotSide, dotSide));
    painter.setFont(legendFont());
    // The dot was drawn without a pen, and text drawn without one would not appear.
    painter.setPen(Palette::secondary.in(this));
    painter.drawText(QRectF(dotSide + dotSpacing, 0, width() - dotSide - dotSpacing, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

OverviewContributors::OverviewContributors(RowStore store, StopSelection &selection, bool rendering, QWidget *parent)
    : CardBackground(CardStyle{18, std::nullopt}, parent), m_store(store), m_selection(selection) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(overviewContributorsPadding, overviewContributorsPadding, overviewContributorsPadding,
                               overviewContributorsPadding);
    column->setSpacing(10);
    column->addWidget(makeHeader());
    m_caption = new PaletteLabel(Fonts::system(9, QFont::Medium), Palette::secondary, PaletteLabel::Fit::elide, this);
    column->addWidget(m_caption);
    // A render has no controls: m_controls stays null and setSnapshot tests for that.
    if (!rendering) {
        m_controls = new StopSelectionControls(store.batchStop, store.stops, selection, {}, true, false, this);
        column->addWidget(m_controls);
    }
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(column->spacing());
    // The empty state stays at index 0 of this layout even while hidden. showRows counts on it and
    // places the rows from index 1 on.
    m_empty = new EmptyState({}, {}, "ellipsis", this);
    m_rowsLayout->addWidget(m_empty);
    column->addLayout(m_rowsLayout);
    column->addWidget(makeLegend());
    onLanguageChange(this, [this] { retranslate(); });
    // The caption and the "View all" button are made without text, so this first call has to come
    // after both exist.
    retranslate();
}

QWidget *OverviewContributors::makeHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new Eyebrow("Using the most CPU", header), 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto *viewAll = new TextButton(Fonts::system(11, QFont::Medium), Palette::orange, header);
    clickablePointer(viewAll);
    // Naming the card as context ends the connection with the card, so the captured pointer is not
    // used after it.
    connect(viewAll, &QAbstractButton::clicked, this, [this] { m_store.pages.showPage(Page::sources); });
    row->addWidget(viewAll, 0, Qt::AlignVCenter);
    m_viewAll = viewAll;
    return header;
}

QWidget *OverviewContributors::makeLegend() {
    auto *legend = new QWidget(this);
    auto *row = new QHBoxLayout(legend);
    row->setContentsMargins(0, legendPadding, 0, 0);
    row->setSpacing(12);
    // The titles are lookup keys, which text() looks up at each use. "Other" asks for system and
    // so takes the unassigned groups too.
    m_legend = {new CategoryItem("Apps", GroupKind::application, Palette::indigo, legend),
                new CategoryItem("Dev", GroupKind::project, Palette::orange, legend),
                new CategoryItem("Other", GroupKind::system, Palette::gray, legend)};
    for (CategoryItem *item : m_legend)
        row->addWidget(item, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return legend;
}

void OverviewContributors::setSnapshot(const MonitorSnapshot &snapshot) {
    // Copies at most five groups: with 3 in the snapshot the minimum is 3, and with none the
    // vector is empty.
    std::vector<ApplicationGroup> top(snapshot.groups.begin(),
                                      snapshot.groups.begin() +
                                          static_cast<std::ptrdiff_t>(std::min(shown, snapshot.groups.size())));
    if (m_controls != nullptr)
        m_controls->setCandidates(m_store.stops.batchCandidates(top));
    // The notice's words are only set while it is about to show. An error takes precedence over
    // the waiting text.
    if (top.empty()) {
        if (snapshot.error)
            m_empty->set("Measurements unavailable", "We\u2019ll retry automatically. No readings are being assumed.",
                         "ellipsis");
        else
            m_empty->set("Taking attendance", "Your running apps will appear here.", "ellipsis");
    }
    m_empty->setVisible(top.empty());
    showRows(snapshot);
    for (CategoryItem *item : m_legend)
        item->setSnapshot(snapshot);
}

// Rows stay by id, so hover, focus and a half-done click survive a publish.
void OverviewContributors::showRows(const MonitorSnapshot &snapshot) {
    std::size_t count = std::min(shown, snapshot.groups.size());
    std::vector<ActionGroupRow *> rows;
    // Guards against two groups with the same id. The second gets a row of its own, since one
    // widget cannot stand in two places.
    std::set<std::string> kept;
    for (std::size_t index = 0; index < count; ++index) {
        const ApplicationGroup &group = snapshot.groups[index];
        auto found = m_byId.find(group.id);
        ActionGroupRow *row = nullptr;
        if (found != m_byId.end() && !kept.contains(group.id)) {
            row = found->second;
            row->update(group, groupRowState(m_store.monitoring, m_store.stops, group), SortOrder::cpu);
        } else {
            row = new ActionGroupRow(
                group, groupRowState(m_store.monitoring, m_store.stops, group), true, SortOrder::cpu,
                groupRowActions(m_store.navigation, m_store.pages, m_store.stops, &m_selection), this);
        }
        kept.insert(group.id);
        rows.push_back(row);
    }
    // Compares the old rows with the new ones, so m_rows may only be replaced at the end.
    for (ActionGroupRow *row : m_rows)
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) {
            // Later: the row may be the one whose click led here.
            m_rowsLayout->removeWidget(row);
            // Hidden at once, because deleteLater leaves the row alive until control returns to
            // the event loop.
            row->hide();
            row->deleteLater();
        }
    // Rebuilt from the new rows, so no id leads to a row that is about to be deleted. With a
    // repeated id, emplace keeps the first row.
    m_byId.clear();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        m_byId.emplace(rows[index]->group().id, rows[index]);
        // Only rows out of place move. If a, b, c become c, a, b, then c goes from 3 to 1, which
        // already leaves a at 2 and b at 3. A new row has index -1 and is therefore inserted.
        if (m_rowsLayout->indexOf(rows[index]) != static_cast<int>(index) + 1) {
            m_rowsLayout->removeWidget(rows[index]);
            m_rowsLayout->insertWidget(static_cast<int>(index) + 1, rows[index]);
        }
        // A child made after its parent was shown stays hidden until it is shown itself.
        rows[index]->show();
    }
    m_rows = std::move(rows);
}

void OverviewContributors::retranslate() {
    m_viewAll->setText(lookedUp("View all"));
    m_viewAll->setToolTip(lookedUp("Open All sources to see every app, project and process group"));
    m_caption->setText(lookedUp("CPU \u00B7 30s average"));
    updateGeometry();
}

} // namespace caldrix
