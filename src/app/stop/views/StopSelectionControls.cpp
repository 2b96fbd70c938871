/*
 * Draws the controls that tick rows and stop them together, while the ticks themselves live in a
 * shared StopSelection. Clicks only change that selection or hand its requests to StopActions; the
 * selection's observer then calls refresh, which rewrites texts, colours and visibility. A second
 * observer watches the batch results and clears the ticks when results appear. setCandidates
 * brings in the current list and drops the ticks of rows that left it.
 */
#include "app/stop/views/StopSelectionControls.h"

#include "app/components/Fonts.h"
#include "app/components/PlainHelp.h"
#include "app/store/StoreBatchStop.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <QHBoxLayout>

namespace caldrix {

// The lambdas hold a reference, not a copy, so each box reads and changes the one shared
// selection. The last link returns what observe gives, leaving the subscription to the caller.
TickLinks tickLinks(StopSelection &selection) {
    return {[&selection](const std::string &id) { return selection.contains(id); },
            [&selection](const std::string &id, std::vector<BatchStopRequest> requests) {
                selection.toggle(id, std::move(requests));
            },
            [&selection](std::function<void()> changed) { return selection.items.observe(std::move(changed)); }};
}

namespace {

constexpr double boxSymbolSize = SelectionButton::boxSymbolSize;

// The cast is unchecked. It holds because the constructor puts nothing but a SelectionButton in
// these fields; callers rule out null first.
SelectionButton *selectionButton(QAbstractButton *button) {
    return static_cast<SelectionButton *>(button);
}

// Keeps the order of the candidates, so two id lists can be compared as whole vectors.
std::vector<std::string> idsOf(const StopActions::BatchCandidates &candidates) {
    std::vector<std::string> ids;
    for (const auto &[id, requests] : candidates)
        ids.push_back(id);
    return ids;
}

} // namespace

// m_candidateIds is built from the member, not the parameter, which has been moved from by then;
// this needs m_candidates to be declared first. m_hadResults starts from the present state, so
// results that were there before this row do not clear new ticks.
StopSelectionControls::StopSelectionControls(const StoreBatchStop &batchStop, StopActions &stops,
                                             StopSelection &selection, StopActions::BatchCandidates candidates,
                                             bool compact, bool selectAllOnly, QWidget *parent)
    : QWidget(parent), m_batchStop(batchStop), m_stops(stops), m_selection(selection),
      m_candidates(std::move(candidates)), m_compact(compact), m_selectAllOnly(selectAllOnly),
      m_candidateIds(idsOf(m_candidates)), m_hadResults(batchStop.batchStopResults.get().has_value()) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    setFont(Fonts::system(11, QFont::Medium));
    // Without the spacer the row is only as wide as its content.
    bool spread = !m_compact && !m_selectAllOnly;
    setSizePolicy(spread ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!m_compact) {
        m_selectAll = new SelectionButton(SelectionButton::Style::plain, this);
        connect(m_selectAll, &QAbstractButton::clicked, this, [this] { selectAll(); });
        layout->addWidget(m_selectAll, 0, Qt::AlignVCenter);
        if (spread)
            layout->addStretch(1);
    }
    if (!m_selectAllOnly) {
        m_clear = new SelectionButton(SelectionButton::Style::plain, this);
        connect(m_clear, &QAbstractButton::clicked, this, [this] { m_selection.clear(); });
        layout->addWidget(m_clear, 0, Qt::AlignVCenter);
        m_stop = new SelectionButton(SelectionButton::Style::filled, this);
        // The requests are read at the click, so they match the ticks of that moment.
        connect(m_stop, &QAbstractButton::clicked, this, [this] { m_stops.prepareBatchStop(m_selection.requests()); });
        layout->addWidget(m_stop, 0, Qt::AlignVCenter);
    }
    m_selectionChanged = m_selection.items.observe([this] { refresh(); });
    m_resultsChanged = m_batchStop.batchStopResults.observe([this] { followResults(); });
    onLanguageChange(this, [this] { refresh(); });
    refresh();
}

void StopSelectionControls::setCandidates(StopActions::BatchCandidates candidates) {
    m_candidates = std::move(candidates);
    std::vector<std::string> ids = idsOf(m_candidates);
    // Only a change of ids touches the ticks. The same ids with new requests just replace the
    // candidates that the box would tick next.
    if (ids != m_candidateIds) {
        m_candidateIds = ids;
        // Rows that stay keep the requests they were ticked with.
        m_selection.retain(ids);
    }
    refresh();
}

void StopSelectionControls::followResults() {
    bool present = m_batchStop.batchStopResults.get().has_value();
    // Reacts to the step from absent to present only. Results replaced by other results leave
    // later ticks alone, and results going away merely arm the next step.
    bool appeared = present && !m_hadResults;
    m_hadResults = present;
    if (appeared)
        m_selection.clear();
}

// Compares ids pairwise and ignores the requests, so both sides must be in the same order. The
// size test comes first because std::equal gets no end for the candidates. An empty list never
// counts as all selected.
bool StopSelectionControls::allSelected() const {
    const StopSelection::Items &items = m_selection.items.get();
    return !m_candidates.empty() && items.size() == m_candidates.size() &&
           std::equal(items.begin(), items.end(), m_candidates.begin(),
                      [](const auto &item, const auto &candidate) { return item.first == candidate.first; });
}

// A partly ticked list is filled, not cleared: with 1 of 3 rows ticked a click goes to tickAll,
// and only the next one clears.
void StopSelectionControls::selectAll() {
    if (allSelected())
        m_selection.clear();
    else
        m_selection.tickAll(m_candidates);
}

std::string StopSelectionControls::selectAllSymbol() const {
    return m_selectAll == nullptr ? std::string() : selectionButton(m_selectAll)->symbol();
}

QColor StopSelectionControls::foreground() const {
    return (m_selectAllOnly && m_selection.empty() ? Palette::secondary : Palette::accentText).in(this);
}

QColor StopSelectionControls::selectAllColor() const {
    return m_selectAll == nullptr ? QColor() : selectionButton(m_selectAll)->color();
}

void StopSelectionControls::refresh() {
    bool empty = m_selection.empty();
    AdaptiveColor color = m_selectAllOnly && empty ? Palette::secondary : Palette::orange;
    QString count = lookedUp(std::to_string(m_selection.count()) + " selected");
    if (m_selectAll != nullptr) {
        bool all = allSelected();
        SelectionButton *box = selectionButton(m_selectAll);
        // With 3 candidates, no tick gives the empty square, 2 ticks the minus and 3 the
        // checkmark.
        box->setSymbol(all ? "checkmark.square.fill" : empty ? "square" : "minus.square.fill", boxSymbolSize);
        box->setColor(color);
        // Alone, the box has no text, so its accessible name and value have to carry the state.
        box->setText(m_selectAllOnly ? QString() : empty ? lookedUp("Select all") : count);
        box->setAccessibleName(lookedUp(all ? "Deselect all" : "Select all stoppable items"));
        setAccessibleValue(box, empty ? lookedUp("None selected") : count);
        setPlainHelp(box,
                     lookedUp(all ? "Clear the selection"
                                  : "Select all stoppable items in this filtered list. Projects include their running "
                                    "servers."));
        box->setEnabled(!m_candidates.empty());
    }
    if (m_clear != nullptr) {
        m_clear->setHidden(empty);
        m_clear->setText(lookedUp("Clear"));
        setPlainHelp(m_clear, lookedUp("Clear the selection"));
        selectionButton(m_clear)->setColor(color);
    }
    if (m_stop != nullptr) {
        m_stop->setHidden(empty);
        m_stop->setText(lookedUp("Stop " + std::to_string(m_selection.count()) + " selected"));
    }
    bool collapsed = m_compact && empty;
    // Comes last, as the layout's hint depends on which buttons were just hidden. A hint of 24
    // gives 30, one of 36 stays 36.
    setFixedHeight(collapsed ? 0 : std::max(minimumHeight, layout()->sizeHint().height()));
}

} // namespace caldrix
