#pragma once

#include "app/components/Cards.h"
#include "app/store/RowStore.h"
#include "core/monitor/MonitorSnapshot.h"

#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace caldrix {

class ActionGroupRow;
class EmptyState;
class PaletteLabel;
class StopSelection;
class StopSelectionControls;

// One item of the overview's legend: a dot in the category's colour and its
// looked-up title with the category's share of the whole machine. Not a
// control.
class CategoryItem : public QWidget {
public:
    CategoryItem(std::string title, GroupKind kind, AdaptiveColor color, QWidget *parent = nullptr);

    // The groups of kind (system takes the unassigned ones too): 0 without
    // members, none when no member has a CPU figure, else their sum.
    static std::optional<double> total(const MonitorSnapshot &snapshot, GroupKind kind);
    // The total over the machine's capacity, 0 to 100; none until the
    // measurements are ready.
    static std::optional<double> share(const MonitorSnapshot &snapshot, GroupKind kind);

    void setSnapshot(const MonitorSnapshot &snapshot);
    // "Dev 3.4%", in the interface language.
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string m_title;
    GroupKind m_kind;
    AdaptiveColor m_color;
    std::optional<double> m_share;
};

// The overview's "Using the most CPU" card: the first five groups of the
// snapshot as action rows kept by id, the stop selection's controls (live
// only), "View all" and the category legend.
class OverviewContributors : public CardBackground {
public:
    // selection: the page's; it and the store's parts must outlive the card.
    OverviewContributors(RowStore store, StopSelection &selection, bool rendering, QWidget *parent = nullptr);

    static constexpr std::size_t shown = 5;

    void setSnapshot(const MonitorSnapshot &snapshot);

    // The rows in order, none while the empty state shows.
    const std::vector<ActionGroupRow *> &rows() const { return m_rows; }
    EmptyState *emptyState() const { return m_empty; }
    StopSelectionControls *controls() const { return m_controls; }
    QAbstractButton *viewAllButton() const { return m_viewAll; }
    const std::vector<CategoryItem *> &legend() const { return m_legend; }

private:
    QWidget *makeHeader();
    QWidget *makeLegend();
    void showRows(const MonitorSnapshot &snapshot);
    void retranslate();

    RowStore m_store;                               // Its parts not owned.
    StopSelection &m_selection;                     // Not owned.
    PaletteLabel *m_caption;                        // Owned, as a child.
    QVBoxLayout *m_rowsLayout;                      // Owned by the card's layout.
    std::vector<ActionGroupRow *> m_rows;           // Owned, as children.
    std::map<std::string, ActionGroupRow *> m_byId; // The same rows.
    EmptyState *m_empty;                            // Owned, as a child.
    StopSelectionControls *m_controls = nullptr;    // Owned, as a child; none in a render.
    QAbstractButton *m_viewAll;                     // Owned, as a child.
    std::vector<CategoryItem *> m_legend;           // Owned, as children.
};

} // namespace caldrix
