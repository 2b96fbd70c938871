#pragma once

#include "app/base/Observed.h"
#include "app/detail/DetailItem.h"
#include "app/detail/views/DetailSections.h"
#include "app/stop/StopSelection.h"
#include "app/store/RowStore.h"
#include "core/monitor/ProcessTreeNode.h"

#include <concepts>
#include <cstdint>
#include <QMargins>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

namespace caldrix {

class LazyRowList;
class ProcessRow;
struct ProcessLine;

// The column beside the page that shows the selected group or server: its
// header, CPU and memory, the actions that fit it, the server's credit and
// pages, a project's running servers, its folder and its processes as a
// tree. It follows every published snapshot, looking the selection up again;
// when the item is gone it says so, keeping its ticks and disclosures for
// the item's return. Main thread only.
class DetailInspector : public QWidget {
public:
    explicit DetailInspector(RowStore store, QWidget *parent = nullptr);
    ~DetailInspector() override;

    // The ticks of the process list and of the running servers.
    StopSelection &selection() { return m_selection; }
    bool showProcesses() const { return m_showProcesses; }
    void setShowProcesses(bool shown);
    bool showFolder() const { return m_showFolder; }
    void setShowFolder(bool shown);
    // The tree's nodes shown open and the processes whose technical details are.
    void setExpanded(const std::string &processID, bool expanded);
    void setDetailsOpen(const std::string &processID, bool open);

    // What it shows now, from the snapshot last published.
    const DetailItem &item() const { return m_item; }
    // Empties both selections and closes the disclosures.
    void reset();

    // The scrolling column and the ids of its rows, in order: sections by
    // name ("#close", "#moved", "#header", "#metrics", "#actions", "#server",
    // "#running", "#folder", "#divider", "#processes", "#controls"), then the
    // open tree's processes by their identity id.
    LazyRowList *rows() const { return m_rows; }
    const std::vector<std::string> &rowIDs() const;
    // The widget of a row now in view; none otherwise.
    QWidget *row(const std::string &id) const;
    ProcessRow *processRow(const std::string &processID) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followSnapshot();
    void followSelection();
    void lookUp();
    void showRows();
    // The "moved on" block fills what the column leaves below the close row.
    int movedRoom() const;
    void fitMovedState();
    QWidget *makeRow(std::size_t index);
    void updateRow(QWidget *widget, std::size_t index);
    int estimatedHeight(std::size_t index, int width) const;
    QMargins bleed(std::size_t index) const;
    void showProcessRow(ProcessRow *row, const ProcessLine &line);
    void close();

    RowStore m_store; // Its parts not owned.
    std::uint32_t m_uid;
    std::int32_t m_pid;
    StopSelection m_selection;
    StopSelection m_serverSelection;
    bool m_showProcesses = false;
    bool m_showFolder = false;
    std::set<std::string> m_expanded;
    std::set<std::string> m_detailsOpen;
    std::optional<std::string> m_group; // the selection last seen
    std::optional<std::string> m_service;
    DetailItem m_item;
    DetailActions::State m_actions;        // what the item's actions are, for m_item
    std::vector<ProcessTreeNode> m_forest; // while the processes show
    std::vector<ProcessLine> m_lines;
    std::vector<std::string> m_sections; // the section rows' ids, in order
    LazyRowList *m_rows;                 // Owned, as a child.
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
