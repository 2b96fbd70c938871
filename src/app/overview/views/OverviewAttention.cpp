/*
 * Shows a snapshot's findings in one card and its CPU history in a second. setSnapshot copies the
 * findings, gives each a key and then calls showFindings and showTimeline, which set what is
 * visible from the stored state; the footer's toggle goes through showFindings too. Findings are
 * placed either as rows in the card's own stack or in a lazily filled list, never in both at once.
 * m_findings and m_keys run in parallel by index, so they must be replaced together before the
 * rows are refreshed. A language change sets the looked-up texts again and measures the list anew,
 * since wrapped text may change height.
 */
#include "app/overview/views/OverviewAttention.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/CPUChart.h"
#include "app/components/FindingRow.h"
#include "app/components/Fonts.h"
#include "app/components/LazyRowList.h"
#include "app/components/MetricPopover.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SymbolMark.h"
#include "app/lists/views/StoreLinks.h"
#include "app/overview/views/FindingRules.h"
#include "app/text/AppLocalization.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int overviewAttentionCardPadding = 16;
constexpr int directSpacing = 10; // rows placed in the card's own stack
constexpr int listSpacing = 4;    // rows of the full list
constexpr int noticeSymbolSide = 14;
constexpr int chartHeight = 110;
constexpr int waitingHeight = 95;
// Rows shown while collapsed. showFooter offers the toggle from three findings on, one more than
// this, so the two numbers must change together.
constexpr std::size_t directLimit = 2;

QVBoxLayout *overviewAttentionStack(QWidget *owner, int spacing) {
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Finding ids should be unique; a repeated one still gets a row of its own.
std::vector<std::string> keysOf(const std::vector<Finding> &findings) {
    std::vector<std::string> keys;
    std::unordered_map<std::string, int> seen;
    for (const Finding &finding : findings) {
        // The old count is taken before the increment, and a new id starts at 0. Ids "a", "b", "a"
        // give the keys "a", "b" and "a" followed by the separator and "1". Numbering follows list
        // order, so repeats that swap places also swap keys.
        int repeat = seen[finding.id]++;
        keys.push_back(repeat == 0 ? finding.id : finding.id + '\x1f' + std::to_string(repeat));
    }
    return keys;
}

} // namespace

// Decides which notice stands in for an empty findings list: without processes, with an error or
// without a CPU reading, no findings means "not checked yet" rather than "all is well".
bool measurementsReady(const MonitorSnapshot &snapshot) {
    return !snapshot.processes.empty() && !snapshot.error && snapshot.systemCPU.has_value();
}

OverviewAttention::OverviewAttention(PageActions &pages, bool rendering, QWidget *parent)
    : QWidget(parent), m_pages(pages), m_rendering(rendering) {
    QMargins shadow = CardPainter::shadowMargins();
    // The shadow room around the two cards already separates them, so it is taken off the 16
    // wanted between them. Margins of 4 and 6 would leave a spacing of 6; larger shadows stop at
    // 0.
    auto *column = overviewAttentionStack(this, std::max(0, 16 - shadow.top() - shadow.bottom()));
    column->addWidget(new Surface(attentionCard(), overviewAttentionCardPadding, std::nullopt, this));
    column->addWidget(new Surface(timelineCard(), overviewAttentionCardPadding, std::nullopt, this));
    column->addStretch(1);
    onLanguageChange(this, [this] { retranslate(); });
    // The cards must exist by now: this and the two calls below use the labels, stacks and buttons
    // that attentionCard and timelineCard create.
    retranslate();
    showFindings();
    showTimeline();
}

// The popover is created without this widget as its parent, so it is deleted here. Deleting null
// does nothing, which covers a popover that was never opened.
OverviewAttention::~OverviewAttention() {
    delete m_popover.data();
}

QWidget *OverviewAttention::attentionCard() {
    auto *card = new QWidget(this);
    auto *layout = overviewAttentionStack(card, 10);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new Eyebrow("Needs attention", card), 0, Qt::AlignVCenter);
    m_info = new SymbolButton("info.circle", 11, Palette::secondary, card);
    m_info->setFixedSize(m_info->sizeHint());
    connect(m_info, &QAbstractButton::clicked, this, [this] { setShowFindingRules(true); });
    header->addWidget(m_info, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_count = new PaletteLabel(Fonts::system(10, QFont::DemiBold), Palette::secondary, PaletteLabel::Fit::line, card);
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    m_notice = new QWidget(card);
    auto *notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(0, 5, 0, 5);
    notice->setSpacing(9);
    m_noticeSymbol = new SymbolMark(std::string(), noticeSymbolSide, Palette::mint, m_notice);
    notice->addWidget(m_noticeSymbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_noticeTitle =
        new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::primary, PaletteLabel::Fit::wrap, m_notice);
    m_noticeLine = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap, m_notice);
    texts->addWidget(m_noticeTitle);
    texts->addWidget(m_noticeLine);
    notice->addLayout(texts, 1);
    layout->addWidget(m_notice);

    m_direct = new QWidget(card);
    m_directRows = overviewAttentionStack(m_direct, directSpacing);
    layout->addWidget(m_direct);

    // A render gets no list, so the code below tests m_list before using it and showFindings puts
    // every row into the card's stack instead.
    if (!m_rendering) {
        LazyRowList::Rows rows;
        // The three callbacks look findings up by index when called, so the keys given to setRows
        // must have the order and length of m_findings.
        rows.make = [this](std::size_t index) -> QWidget * {
            return new FindingRow(m_findings[index], false, findingRowActions(m_pages));
        };
        rows.update = [this](QWidget *row, std::size_t index) {
            static_cast<FindingRow *>(row)->update(m_findings[index]);
        };
        rows.height = [this](std::size_t index, int width) {
            return FindingRow::heightFor(m_findings[index], false, width);
        };
        m_list = new LazyRowList(std::move(rows), card);
        m_list->setSpacing(listSpacing);
        // Row heights depend on the width, so eventFilter watches the list's resizes and fits its
        // height again.
        m_list->installEventFilter(this);
        layout->addWidget(m_list);
    }

    auto *footer = new TextButton(Fonts::system(11, QFont::Medium), Palette::orange, card);
    connect(footer, &QAbstractButton::clicked, this, [this] { setShowAllFindings(!m_showAllFindings); });
    m_footer = footer;
    layout->addWidget(m_footer, 0, Qt::AlignLeft);
    return card;
}

QWidget *OverviewAttention::timelineCard() {
    auto *card = new QWidget(this);
    m_timeline = overviewAttentionStack(card, 12);
    auto *header = new QHBoxLayout;
    header->addWidget(new Eyebrow("The last 15 minutes", card));
    header->addStretch(1);
    m_timeline->addLayout(header);
    m_caption = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::elide, card);
    m_timeline->addWidget(m_caption);

    m_waiting = new QWidget(card);
    m_waiting->setFixedHeight(waitingHeight);
    auto *waiting = overviewAttentionStack(m_waiting, 0);
    m_waitingLabel = new PaletteLabel(Fonts::system(12), Palette::tertiaryText, PaletteLabel::Fit::wrap, m_waiting);
    waiting->addWidget(m_waitingLabel, 0, Qt::AlignVCenter);
    m_timeline->addWidget(m_waiting);
    return card;
}

void OverviewAttention::setSnapshot(const MonitorSnapshot &snapshot) {
    m_findings = snapshot.findings;
    m_keys = keysOf(m_findings);
    m_ready = measurementsReady(snapshot);
    showFindings();
    if (m_chart != nullptr) {
        m_chart->setPoints(snapshot.history);
    } else if (snapshot.history.size() >= 2) {
        // The chart is created once, when the history first has two points, and lands below the
        // caption and the waiting text. Later snapshots only replace its points, even with fewer
        // than two; showTimeline then hides it.
        m_chart = new CPUChart(snapshot.history, false, m_waiting->parentWidget());
        m_chart->setFixedHeight(chartHeight);
        m_timeline->addWidget(m_chart);
    }
    showTimeline();
}

void OverviewAttention::setShowFindingRules(bool shown) {
    if (m_rendering || shown == m_showFindingRules)
        return;
    if (!shown) {
        // Closing it clears the flag.
        if (m_popover != nullptr)
            m_popover->close();
        m_showFindingRules = false;
        return;
    }
    m_showFindingRules = true;
    // The callback may run when this widget is already gone; the guarded pointer turns it into a
    // no-op then.
    QPointer<OverviewAttention> self(this);
    auto *popover = new MetricPopover(new FindingRules, [self] {
        if (self != nullptr)
            self->m_showFindingRules = false;
    });
    m_popover = popover;
    popover->showBy(m_info);
}

void OverviewAttention::setShowAllFindings(bool shown) {
    if (shown == m_showAllFindings)
        return;
    m_showAllFindings = shown;
    showFindings();
}

void OverviewAttention::showFindings() {
    std::size_t count = m_findings.size();
    m_count->setText(QString::number(count));
    // With five findings, collapsed gives two direct rows and an empty list; expanded gives no
    // direct rows and five in the list; expanded in a render gives five direct rows, set at the
    // list's tighter spacing.
    bool listed = m_showAllFindings && count > 0 && m_list != nullptr;
    m_notice->setVisible(count == 0);
    if (count == 0)
        showNotice();
    m_directRows->setSpacing(m_showAllFindings ? listSpacing : directSpacing);
    // A render has no scroll area: the full list goes in the card itself.
    showDirectRows(listed ? 0 : m_showAllFindings ? count : std::min(count, directLimit));
    if (m_list != nullptr) {
        // An empty key list, not just hiding, marks the list as unused: fitList and findingList
        // both go by its ids.
        m_list->setRows(listed ? m_keys : std::vector<std::string>{});
        m_list->setVisible(listed);
        fitList();
    }
    showFooter();
}

// Makes the card's stack show the first count findings, reusing rows by key so that a finding
// which stays keeps its widget. Rows no longer wanted go first, then the rest are created or
// updated and put in order.
void OverviewAttention::showDirectRows(std::size_t count) {
    std::unordered_map<std::string, std::size_t> wanted;
    for (std::size_t index = 0; index < count; ++index)
        wanted.emplace(m_keys[index], index);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        // Later: the row may be the one whose "Ignore" led here.
        m_directRows->removeWidget(it->second);
        // Deletion waits for the event loop, so the row is hidden now to vanish at once.
        it->second->hide();
        it->second->deleteLater();
        it = m_rows.erase(it);
    }
    for (std::size_t index = 0; index < count; ++index) {
        auto found = m_rows.find(m_keys[index]);
        FindingRow *row = nullptr;
        if (found == m_rows.end()) {
            row = new FindingRow(m_findings[index], false, findingRowActions(m_pages), m_direct);
            m_rows.emplace(m_keys[index], row);
        } else {
            row = found->second;
            row->update(m_findings[index]);
        }
        // Positions before index are already settled, so one pass sorts the stack. Going from A, B
        // to B, A moves B to 0, after which A is already at 1. A new row has index -1 and is
        // inserted the same way.
        if (m_directRows->indexOf(row) != static_cast<int>(index)) {
            m_directRows->removeWidget(row);
            m_directRows->insertWidget(static_cast<int>(index), row);
        }
        row->show();
    }
    m_direct->setVisible(count > 0);
}

void OverviewAttention::fitList() {
    if (m_list == nullptr || m_list->ids().empty())
        return;
    int width = m_list->width();
    int height = 0;
    // Measuring stops once the sum passes the limit, so a long list is not measured to its end.
    // Two rows of 40 give 40 + 4 + 40 = 84.
    for (std::size_t index = 0; index < m_findings.size() && height <= listLimit; ++index)
        height += FindingRow::heightFor(m_findings[index], false, width) + (index > 0 ? listSpacing : 0);
    // This resize comes back through eventFilter; with the width unchanged the same height results
    // and the repetition ends.
    m_list->setFixedHeight(std::min(height, listLimit));
}

void OverviewAttention::showNotice() {
    m_noticeSymbol->setSymbol(m_ready ? "checkmark.circle" : "hourglass");
    m_noticeTitle->setText(lookedUp(m_ready ? "Nothing needs your attention." : "Still gathering evidence."));
    m_noticeLine->setText(
        lookedUp(m_ready ? "Your computer gets a pass. For now." : "Waiting for enough data to check."));
}

void OverviewAttention::showFooter() {
    std::size_t count = m_findings.size();
    m_footer->setVisible(count >= 3);
    std::string text = m_showAllFindings ? "Show fewer" : "Show all " + countedText(count, "finding", "findings");
    m_footer->setText(lookedUp(text));
    // The size is fixed, so it must be taken again after each change of text.
    m_footer->setFixedSize(m_footer->sizeHint());
}

void OverviewAttention::showTimeline() {
    // Chart and waiting text exclude each other; a history that shrinks below two points brings
    // the waiting text back.
    bool charted = m_chart != nullptr && m_chart->points().size() >= 2;
    if (m_chart != nullptr)
        m_chart->setVisible(charted);
    m_waiting->setVisible(!charted);
}

std::string OverviewAttention::noticeSymbol() const {
    return m_noticeSymbol->symbol();
}

// Gives the rows of the card's own stack from top to bottom; while the list is in use this is
// empty.
std::vector<FindingRow *> OverviewAttention::shownRows() const {
    std::vector<FindingRow *> rows;
    for (int index = 0; index < m_directRows->count(); ++index)
        if (auto *row = dynamic_cast<FindingRow *>(m_directRows->itemAt(index)->widget()))
            rows.push_back(row);
    return rows;
}

LazyRowList *OverviewAttention::findingList() const {
    return m_list != nullptr && !m_list->ids().empty() ? m_list : nullptr;
}

void OverviewAttention::retranslate() {
    m_info->setAccessibleName(lookedUp("What appears in Needs attention?"));
    m_caption->setText(lookedUp("Whole machine CPU"));
    m_waitingLabel->setText(lookedUp("Building your CPU timeline…"));
    showNotice();
    showFooter();
    fitList();
}

bool OverviewAttention::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_list && event->type() == QEvent::Resize)
        fitList();
    // The event is passed on, so the list still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace caldrix
