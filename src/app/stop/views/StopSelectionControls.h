#pragma once

#include "app/components/StopSelectionCheck.h"
#include "app/stop/StopSelection.h"
#include "app/store/StoreActions.h"

#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

class StoreBatchStop;

// The tick boxes' links to selection, which must outlive the boxes.
TickLinks tickLinks(StopSelection &selection);

// The row over a list with ticks: the select-all box, and while rows are
// ticked "Clear" and the stop button that prepares the batch stop. It keeps
// the selection in step with the list: rows that leave the candidates are
// unticked, and a finished batch stop clears it. compact leaves out the box
// and takes no room while nothing is ticked; selectAllOnly shows only the box.
class StopSelectionControls : public QWidget {
public:
    // batchStop: whose results, once in, clear the selection.
    StopSelectionControls(const StoreBatchStop &batchStop, StopActions &stops, StopSelection &selection,
                          StopActions::BatchCandidates candidates, bool compact = false, bool selectAllOnly = false,
                          QWidget *parent = nullptr);

    // The rows the box selects, for the list as now filtered.
    void setCandidates(StopActions::BatchCandidates candidates);
    const StopActions::BatchCandidates &candidates() const { return m_candidates; }

    static constexpr int minimumHeight = 30;

    // The parts, none where the layout leaves them out; hidden while unused.
    QAbstractButton *selectAllButton() const { return m_selectAll; }
    QAbstractButton *clearButton() const { return m_clear; }
    QAbstractButton *stopButton() const { return m_stop; }
    // The box's symbol and colour as drawn; empty without the box.
    std::string selectAllSymbol() const;
    QColor selectAllColor() const;
    // The colour of the content in this widget's scheme.
    QColor foreground() const;

private:
    bool allSelected() const;
    void selectAll();
    void refresh();
    void followResults();

    const StoreBatchStop &m_batchStop; // Not owned.
    StopActions &m_stops;              // Not owned.
    StopSelection &m_selection;        // Not owned.
    StopActions::BatchCandidates m_candidates;
    bool m_compact;
    bool m_selectAllOnly;
    std::vector<std::string> m_candidateIds; // as last seen, sorted
    bool m_hadResults;                       // whether batchStopResults was present when last seen
    QAbstractButton *m_selectAll = nullptr;  // Owned, as a child.
    QAbstractButton *m_clear = nullptr;      // Owned, as a child.
    QAbstractButton *m_stop = nullptr;       // Owned, as a child.
    Subscription m_selectionChanged;
    Subscription m_resultsChanged;
};

} // namespace caldrix
