#pragma once

#include "app/components/StopSelectionCheck.h"
#include "core/monitor/ProcessTreeNode.h"

#include <functional>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace caldrix {

class DetailsButton;
class MetricDisclosureStyle;
class PaletteLabel;
class ProcessCPUComparisonView;
class SymbolMark;

// One row of the open outline: a process at its depth (roots at 0).
struct ProcessLine {
    const ProcessTreeNode *node = nullptr;
    int depth = 0;
};

// The rows of the outline: each root, and below a node whose id (its
// ProcessIdentity id) is in expanded, its children, in order. Nodes under a
// collapsed node are not visited. Points into forest.
std::vector<ProcessLine> openLines(const std::vector<ProcessTreeNode> &forest, const std::set<std::string> &expanded);

// The technical lines of a process as shown: identity, start, executable,
// working folder, ports and, with a credit, agent and reason.
std::vector<QString> technicalLines(const ProcessSample &process);

// The help of the per-core column under each process.
extern const char *const perCoreHelp;

// One process of the outline: its disclosure (with children), tick box and
// name, the CPU comparison and a "Technical details" disclosure, indented by
// depth. It keeps no state: what it shows and whether it is open come in.
class ProcessRow : public QWidget {
public:
    struct State {
        const ProcessSample *process = nullptr;
        int depth = 0;
        bool hasChildren = false;
        bool expanded = false;    // the children shown
        bool detailsOpen = false; // the technical details shown
        std::vector<BatchStopRequest> requests;
        std::string reason; // English: why it can't be stopped
        int cores = 0;
    };
    struct Links {
        TickLinks ticks;
        std::function<void(const std::string &id, bool expanded)> expand;
        std::function<void(const std::string &id, bool open)> details;
    };

    static constexpr int indent = 16;

    explicit ProcessRow(Links links, QWidget *parent = nullptr);
    void show(const State &state);

    // The parts as shown.
    QAbstractButton *disclosureButton() const; // none for a leaf
    StopSelectionCheck *check() const { return m_check; }
    QString name() const;
    ProcessCPUComparisonView *comparison() const { return m_comparison; }
    MetricDisclosureStyle *details() const { return m_details; }
    // The technical lines as shown; empty while closed.
    std::vector<QString> detailLines() const;
    int depth() const { return m_depth; }

private:
    void showCheck(const State &state);
    void showDetails(const ProcessSample &process, bool open);

    Links m_links;
    std::string m_id;
    int m_depth = -1;
    QHBoxLayout *m_line;
    QHBoxLayout *m_top;
    DetailsButton *m_disclosure;
    SymbolMark *m_chevron;
    StopSelectionCheck *m_check = nullptr; // Owned, as a child; rebuilt when what it shows changes.
    std::vector<BatchStopRequest> m_checkRequests;
    std::string m_checkName;
    std::string m_checkReason;
    PaletteLabel *m_name;
    ProcessCPUComparisonView *m_comparison;
    MetricDisclosureStyle *m_details;
    QVBoxLayout *m_lines;
    std::vector<QString> m_shownLines;
    bool m_showing = false; // while show() runs: toggles then come from it
};

} // namespace caldrix
