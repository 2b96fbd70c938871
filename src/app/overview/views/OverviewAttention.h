#pragma once

#include "core/monitor/MonitorSnapshot.h"

#include <QPointer>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace caldrix {

class CPUChart;
class FindingRow;
class LazyRowList;
class PageActions;
class PaletteLabel;
class SymbolMark;

// At least one process, no error and a whole-machine CPU figure.
bool measurementsReady(const MonitorSnapshot &snapshot);

// The overview's column of two cards: "Needs attention" (findings, the
// rules popover) and "The last 15 minutes" (the CPU chart), 16 pt apart.
// Its two flags live as long as the column. The page hands it every new
// snapshot; finding rows are kept by finding id and updated in place. The
// cards' shadows lie inside the column's bounds (CardPainter::shadowMargins).
class OverviewAttention : public QWidget {
public:
    // pages: where a finding's buttons lead; must outlive the column.
    OverviewAttention(PageActions &pages, bool rendering, QWidget *parent = nullptr);
    ~OverviewAttention() override;

    void setSnapshot(const MonitorSnapshot &snapshot);

    // Whether the rules popover is open; setting it opens or closes it (never
    // in a render).
    bool showFindingRules() const { return m_showFindingRules; }
    void setShowFindingRules(bool shown);
    // Whether every finding is listed; it outlives changes in their number.
    bool showAllFindings() const { return m_showAllFindings; }
    void setShowAllFindings(bool shown);

    QAbstractButton *infoButton() const { return m_info; }
    // The number of findings in the header.
    PaletteLabel *countLabel() const { return m_count; }
    // "Show all N findings" / "Show fewer"; hidden under 3 findings.
    QAbstractButton *footerButton() const { return m_footer; }
    // The notice shown without findings: its symbol, title and line.
    QWidget *notice() const { return m_notice; }
    std::string noticeSymbol() const;
    PaletteLabel *noticeTitle() const { return m_noticeTitle; }
    PaletteLabel *noticeLine() const { return m_noticeLine; }
    // The rows in the card itself (the first two, or all in a render).
    std::vector<FindingRow *> shownRows() const;
    // The scrolling list of every finding while it is shown; none in a render.
    LazyRowList *findingList() const;
    // The popover while it is open.
    QWidget *rulesPopover() const { return m_popover; }

    // The chart from 2 history points on, else the waiting line in its frame.
    CPUChart *chart() const { return m_chart; }
    QWidget *waitingFrame() const { return m_waiting; }
    PaletteLabel *waitingLabel() const { return m_waitingLabel; }

    // The height the open list stops growing at.
    static constexpr int listLimit = 300;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *attentionCard();
    QWidget *timelineCard();
    void showFindings();
    void showDirectRows(std::size_t count);
    void showList();
    void showNotice();
    void showFooter();
    void showTimeline();
    void fitList();
    void retranslate();

    PageActions &m_pages; // Not owned.
    bool m_rendering;
    bool m_showFindingRules = false;
    bool m_showAllFindings = false;
    std::vector<Finding> m_findings; // the snapshot's, in its order
    std::vector<std::string> m_keys; // one per finding, unique
    bool m_ready = false;            // measurementsReady of the snapshot

    QAbstractButton *m_info = nullptr;                    // Owned, as a child.
    PaletteLabel *m_count = nullptr;                      // Owned, as a child.
    QWidget *m_notice = nullptr;                          // Owned, as a child.
    SymbolMark *m_noticeSymbol = nullptr;                 // Owned, inside the notice.
    PaletteLabel *m_noticeTitle = nullptr;                // Owned, inside the notice.
    PaletteLabel *m_noticeLine = nullptr;                 // Owned, inside the notice.
    QWidget *m_direct = nullptr;                          // Owned, as a child: the rows in the card.
    QVBoxLayout *m_directRows = nullptr;                  // Owned by m_direct.
    std::unordered_map<std::string, FindingRow *> m_rows; // Owned, inside m_direct; by key.
    LazyRowList *m_list = nullptr;                        // Owned, as a child; none in a render.
    QAbstractButton *m_footer = nullptr;                  // Owned, as a child.
    QPointer<QWidget> m_popover;                          // Owned: deletes itself on close.

    CPUChart *m_chart = nullptr;            // Owned, as a child; made at the second point.
    QVBoxLayout *m_timeline = nullptr;      // Owned by the timeline card's content.
    PaletteLabel *m_caption = nullptr;      // Owned, as a child.
    QWidget *m_waiting = nullptr;           // Owned, as a child.
    PaletteLabel *m_waitingLabel = nullptr; // Owned, inside m_waiting.
};

} // namespace caldrix
