#pragma once

#include "app/components/FindingRow.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/roast/Roast.h"

#include <functional>
#include <map>
#include <QWidget>
#include <string>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace caldrix {

class DetailsButton;
class GroupRow;
class MascotFrame;
class MetricSymbolLabel;
class PaletteLabel;
class PanelFigures;

// The tray panel's sections, top to bottom, 17 pt apart, padded 20 left and
// right and 15 below: the roast's headline and explanation beside the flame
// mascot, the three figures, the busiest groups as rows that open them, the
// first two findings with a link to all of them from three on, and the
// measuring error in the warning tone. Rows are kept by id and updated in
// place. Reads only what it is shown; what its buttons do comes in.
class PanelContent : public QWidget {
public:
    struct Actions {
        std::function<void(const ApplicationGroup &)> inspect;
        FindingRow::Actions findings;
        std::function<void()> viewAll;
    };

    PanelContent(bool rendering, Actions actions, QWidget *parent = nullptr);

    static constexpr int spacing = 17;
    static constexpr int horizontalPadding = 20;
    static constexpr int bottomPadding = 15;
    static constexpr std::size_t shownFindings = 2;

    // top: the busiest groups' rows, in order.
    void showState(const MonitorSnapshot &snapshot, const Roast &roast, const std::vector<ApplicationGroup> &top);

    // What it shows now, for tests and renders.
    QString headline() const;
    PaletteLabel *explanation() const { return m_explanation; }
    MascotFrame *mascot() const { return m_mascot; }
    PanelFigures *figures() const { return m_figures; }
    // The group rows' buttons in order, and the rows they show.
    std::vector<DetailsButton *> groupButtons() const;
    std::vector<GroupRow *> groupRows() const;
    // Shown while there is no group row.
    PaletteLabel *placeholder() const { return m_placeholder; }
    // The findings section, hidden without findings.
    QWidget *findingsDivider() const { return m_findingsDivider; }
    std::vector<FindingRow *> findingRows() const;
    // "View all N findings", hidden below three.
    QAbstractButton *viewAllButton() const { return m_viewAll; }
    // The measuring error, hidden without one.
    MetricSymbolLabel *warning() const { return m_warning; }

private:
    QWidget *makeRoast(bool rendering);
    QWidget *makeGroups();
    QWidget *makeFindings();
    void showRoast(const Roast &roast);
    void showGroups(const std::vector<ApplicationGroup> &top, int cores);
    void showFindings(const std::vector<Finding> &findings);
    void retranslate();

    Actions m_actions;
    std::string m_headlineText;
    std::string m_explanationText;
    std::size_t m_findingCount = 0;
    // Owned, as children (directly or further down).
    PaletteLabel *m_headline;
    PaletteLabel *m_explanation;
    MascotFrame *m_mascot;
    PanelFigures *m_figures;
    PaletteLabel *m_columns;
    QVBoxLayout *m_groupRows;
    PaletteLabel *m_placeholder;
    QWidget *m_placeholderRoom;
    std::vector<std::string> m_groupOrder;
    std::map<std::string, DetailsButton *> m_groupButtons;
    std::map<std::string, ApplicationGroup> m_groups; // what each row shows, for its click
    QWidget *m_findingsDivider;
    QWidget *m_findings;
    QVBoxLayout *m_findingList;
    std::vector<std::string> m_findingOrder;
    std::map<std::string, FindingRow *> m_findingRows;
    QAbstractButton *m_viewAll;
    MetricSymbolLabel *m_warning;
};

} // namespace caldrix
