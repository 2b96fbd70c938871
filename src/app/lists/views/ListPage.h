#pragma once

#include "app/components/LazyRowList.h"
#include "app/store/ListFilters.h"
#include "app/store/RowStore.h"

#include <concepts>
#include <functional>
#include <memory>
#include <QWidget>
#include <string>
#include <vector>

class QHBoxLayout;
class QLayout;

namespace caldrix {

class CardBackground;
class EmptyState;
class MenuPicker;
class PaletteLabel;
class SearchField;
class StopSelection;
class StopSelectionControls;

// The frame the list pages and the servers page share: a header over a card
// holding the controls (select-all, the search field bound to the store's
// search, the page's own pickers, the sort picker) and, while rows are
// ticked, the selection row, then the lazily built rows or the empty state;
// under the card the count line. The page fills in the texts and rows.
class ListPage : public QWidget {
public:
    ~ListPage() override;

    // What the page shows, for tests and renders.
    QString title() const;
    QString explanation() const;
    QString countLine() const;
    // The "N selected" line; empty while nothing is ticked.
    QString selectionLine() const;
    SearchField *searchField() const { return m_search; }
    MenuPicker *sortPicker() const { return m_sort; }
    StopSelectionControls *selectAllControls() const { return m_selectAll; }
    StopSelectionControls *selectionControls() const { return m_selectionControls; }
    LazyRowList *list() const { return m_list; }
    EmptyState *emptyState() const { return m_empty; }
    StopSelection &selection() const { return *m_selection; }

protected:
    // selection: none for a selection of the page's own.
    ListPage(RowStore store, StopSelection *selection, LazyRowList::Rows rows, QWidget *parent);

    // Texts in English, looked up here.
    void showHeader(const std::string &title, const std::string &explanation, const std::string &searchPrompt);
    void showCount(std::size_t count, const char *one, const char *many);
    // Where a page puts its own pickers, before the sort picker.
    void addPicker(QWidget *picker);
    void showCandidates(const StopActions::BatchCandidates &candidates);
    void showRows(std::vector<std::string> ids, const std::string &emptyTitle, const std::string &emptyText,
                  const std::string &emptySymbol);

    RowStore m_store; // Its parts not owned.

private:
    QLayout *makeHeader();
    QWidget *makeCard(LazyRowList::Rows rows);
    QLayout *makeControls();
    QWidget *makeSelectionRow();
    void showSort();
    void showSelection();
    void retranslate();

    std::unique_ptr<StopSelection> m_ownSelection; // before everything that refers to it
    StopSelection *m_selection;                    // Not owned, unless m_ownSelection.
    std::string m_title;
    std::string m_explanation;
    std::string m_count;
    CardBackground *m_card;     // Owned, as a child; holds everything that refers to the selection.
    PaletteLabel *m_titleLabel; // Owned, as a child (as are all below).
    PaletteLabel *m_explanationLabel;
    PaletteLabel *m_countLabel;
    SearchField *m_search;
    MenuPicker *m_sort;
    QHBoxLayout *m_controls;
    StopSelectionControls *m_selectAll;
    QWidget *m_selectionRow;
    PaletteLabel *m_selectionLabel;
    StopSelectionControls *m_selectionControls;
    LazyRowList *m_list;
    EmptyState *m_empty;
    Subscription m_selectionChanged;
    Subscription m_sortChanged;
};

} // namespace caldrix
