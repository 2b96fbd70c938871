/*
 * Shows the selected group or server as a column of rows built on demand. A new snapshot or
 * selection runs lookUp, which rebuilds the item, its actions and the open process lines, and then
 * showRows, which turns them into row ids. The list calls back by index: makeRow builds a widget
 * and updateRow fills it from the current item. Both read m_sections and m_lines, so these have to
 * be settled before the ids go to the list. Tick and disclosure state outlasts a snapshot, but not
 * a change of selection.
 */
#include "app/detail/views/DetailInspector.h"

#include "app/components/Cards.h"
#include "app/components/EmptyState.h"
#include "app/components/Hairline.h"
#include "app/components/LazyRowList.h"
#include "app/components/MetricHelpViews.h"
#include "app/detail/views/DetailSections.h"
#include "app/detail/views/ProcessRows.h"
#include "app/detail/views/ServerSections.h"
#include "app/stop/views/StopSelectionControls.h"
#include "core/monitor/StopPlanner.h"

#include <QVBoxLayout>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr int padding = 20;        // around the column
constexpr int sectionSpacing = 18; // between its sections

// A section as one row of the column: the section below its spacing.
class SectionRow : public QWidget {
public:
    SectionRow(std::string kind, QWidget *section, int above) : m_kind(std::move(kind)), m_section(section) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, above, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(section);
    }
    const std::string &kind() const { return m_kind; }
    QWidget *section() const { return m_section; }

private:
    std::string m_kind;
    QWidget *m_section; // Owned, as a child.
};

// The "moved on" block, as tall as the room the column has left below the
// close row, so it sits in the middle of the column rather than at its top.
class MovedOnState : public EmptyState {
public:
    MovedOnState()
        : EmptyState("This process has moved on", "It may have exited since you opened the detail.",
                     "checkmark.circle") {}
    void setRoom(int room) {
        if (room == m_room)
            return;
        m_room = room;
        updateGeometry();
    }
    // Asks for the whole room but never less than the block: a block 160 high gives 512 in a room
    // of 512, and 160 in a room of 100. minimumSizeHint leaves the room out, so the state can
    // still shrink to the block.
    QSize sizeHint() const override {
        QSize block = EmptyState::sizeHint();
        return {block.width(), std::max(block.height(), m_room)};
    }
    QSize minimumSizeHint() const override { return EmptyState::sizeHint(); }

private:
    int m_room = 0;
};

// Chooses by precedence: an application group first, even with a server selected, then a server,
// then another group. Nothing found, or a project group without a server, gets the default state.
// A reason is looked up only when stopping isn't offered.
DetailActions::State actionsOf(const DetailItem &item, const StopActions &stops, std::uint32_t uid, std::int32_t pid) {
    using Kind = DetailActions::Kind;
    const ApplicationGroup *group = item.group;
    if (group != nullptr && group->application) {
        bool offered = !stops.batchRequests(*group).empty();
        return {Kind::application, offered, offered ? std::string() : stops.stopUnavailableReason(*group)};
    }
    if (item.service != nullptr) {
        bool offered = StopPlanner::canStopProcess(item.service->root, uid, pid);
        return {Kind::server, offered, offered ? std::string() : stops.stopUnavailableReason(item.service->root)};
    }
    if (group == nullptr || group->kind == GroupKind::project)
        return {};
    bool offered = !stops.batchRequests(*group).empty();
    return {Kind::process, offered, offered ? std::string() : stops.stopUnavailableReason(*group)};
}

} // namespace

// The selection is copied at the start so that followSelection can tell a real change from a
// repeated assignment.
DetailInspector::DetailInspector(RowStore store, QWidget *parent)
    : QWidget(parent), m_store(store), m_uid(static_cast<std::uint32_t>(getuid())),
      m_pid(static_cast<std::int32_t>(getpid())), m_group(store.navigation.selectedGroup.get()),
      m_service(store.navigation.selectedService.get()) {
    m_rows = new LazyRowList({[this](std::size_t index) { return makeRow(index); },
                              [this](QWidget *widget, std::size_t index) { updateRow(widget, index); },
                              [this](std::size_t index, int width) { return estimatedHeight(index, width); }},
                             this);
    m_rows->setBleed([this](std::size_t index) { return bleed(index); });
    m_rows->setContentMargins(QMargins(padding, padding, padding, padding));
    // The moved-on block is sized from the viewport's height, so the viewport's resizes have to
    // reach eventFilter.
    m_rows->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rows);
    m_subscriptions.push_back(store.monitoring.snapshot.observe([this] { followSnapshot(); }));
    m_subscriptions.push_back(store.navigation.selectedGroup.observe([this] { followSelection(); }));
    m_subscriptions.push_back(store.navigation.selectedService.observe([this] { followSelection(); }));
    lookUp();
    showRows();
}

DetailInspector::~DetailInspector() = default;

const std::vector<std::string> &DetailInspector::rowIDs() const {
    return m_rows->ids();
}

// m_item points into the snapshot, so its pointers have to be taken again from the new one even if
// the item looks the same. Ticks and open rows are kept.
void DetailInspector::followSnapshot() {
    lookUp();
    showRows();
}

void DetailInspector::followSelection() {
    const std::optional<std::string> &group = m_store.navigation.selectedGroup.get();
    const std::optional<std::string> &service = m_store.navigation.selectedService.get();
    if (group == m_group && service == m_service)
        return;
    // Once per change of either value: the same item assigned again is none.
    if (group != m_group) {
        m_group = group;
        reset();
    }
    if (service != m_service) {
        m_service = service;
        reset();
    }
    // Runs after any reset, so no process tree is built for a list that has just been closed.
    lookUp();
    showRows();
}

void DetailInspector::reset() {
    m_selection.clear();
    m_serverSelection.clear();
    m_showProcesses = false;
    m_showFolder = false;
    m_expanded.clear();
    m_detailsOpen.clear();
}

// Rebuilds all that derives from the snapshot, in order: the actions need the new item, and the
// lines need the new forest. The tree is built only while the process list is open; otherwise
// m_lines stays empty and showRows adds no process rows.
void DetailInspector::lookUp() {
    m_item = DetailItem::lookUp(m_store.monitoring.snapshot.get(), m_group, m_service, m_uid, m_pid, Date::now());
    m_actions = actionsOf(m_item, m_store.stops, m_uid, m_pid);
    m_lines.clear();
    m_forest.clear();
    if (m_showProcesses && m_item.found()) {
        m_forest = ProcessTreeNode::roots(m_item.processes());
        m_lines = openLines(m_forest, m_expanded);
    }
}

void DetailInspector::showRows() {
    std::vector<std::string> ids = {"#close"};
    if (!m_item.found()) {
        ids.push_back("#moved");
    } else {
        ids.insert(ids.end(), {"#header", "#metrics"});
        if (m_actions.kind != DetailActions::Kind::none)
            ids.push_back("#actions");
        if (m_item.service != nullptr)
            ids.push_back("#server");
        if (m_item.group != nullptr && m_item.group->kind == GroupKind::project)
            ids.push_back("#running");
        if (m_item.project() != nullptr)
            ids.push_back("#folder");
        ids.insert(ids.end(), {"#divider", "#processes"});
        if (m_showProcesses)
            ids.push_back("#controls");
    }
    // Taken before the process ids are appended, as its size is the border between sections and
    // process rows. A server with a project, actions and an open list but no group has 9 sections,
    // so index 9 is m_lines[0].
    m_sections = ids;
    ids.reserve(ids.size() + m_lines.size());
    for (const ProcessLine &line : m_lines)
        ids.push_back(line.node->id().id());
    m_rows->setRows(std::move(ids));
    fitMovedState();
}

// What is left under the close row after the padding at top and bottom and the spacing above the
// block: a viewport of 600 and a close row of 30 leave 600 - 40 - 18 - 30 = 512. A close row
// without a widget counts as 0.
int DetailInspector::movedRoom() const {
    QWidget *close = m_rows->rowWidget("#close");
    return m_rows->viewport()->height() - 2 * padding - sectionSpacing - (close != nullptr ? close->height() : 0);
}

// A missing row casts to null and nothing is resized. The static cast holds because makeRow puts a
// MovedOnState under this id.
void DetailInspector::fitMovedState() {
    if (auto *moved = dynamic_cast<SectionRow *>(m_rows->rowWidget("#moved")))
        static_cast<MovedOnState *>(moved->section())->setRoom(movedRoom());
}

bool DetailInspector::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_rows->viewport() && event->type() == QEvent::Resize)
        fitMovedState();
    return QWidget::eventFilter(watched, event);
}

// Needs lookUp and not just showRows, since the tree and its lines are built only while the list
// is open. m_expanded is left alone, so opening the list again shows the same branches.
void DetailInspector::setShowProcesses(bool shown) {
    if (shown == m_showProcesses)
        return;
    m_showProcesses = shown;
    lookUp();
    showRows();
}

void DetailInspector::setShowFolder(bool shown) {
    if (shown == m_showFolder)
        return;
    m_showFolder = shown;
    showRows();
}

// Only the choice of open lines changes, so they are taken from the present forest without a new
// lookup.
void DetailInspector::setExpanded(const std::string &processID, bool expanded) {
    if (expanded == m_expanded.contains(processID))
        return;
    if (expanded)
        m_expanded.insert(processID);
    else
        m_expanded.erase(processID);
    m_lines = openLines(m_forest, m_expanded);
    showRows();
}

// The row ids stay the same, so just this row is filled again. If it has no widget, the set alone
// remembers the state, and showProcessRow reads it once the row is made.
void DetailInspector::setDetailsOpen(const std::string &processID, bool open) {
    if (open == m_detailsOpen.contains(processID))
        return;
    if (open)
        m_detailsOpen.insert(processID);
    else
        m_detailsOpen.erase(processID);
    ProcessRow *row = processRow(processID);
    if (row == nullptr)
        return;
    for (const ProcessLine &line : m_lines)
        if (line.node->id().id() == processID)
            showProcessRow(row, line);
}

// Gives the section itself, without its spacing wrapper; a process row comes back as it is.
QWidget *DetailInspector::row(const std::string &id) const {
    QWidget *widget = m_rows->rowWidget(id);
    if (auto *section = dynamic_cast<SectionRow *>(widget))
        return section->section();
    return widget;
}

ProcessRow *DetailInspector::processRow(const std::string &processID) const {
    return dynamic_cast<ProcessRow *>(m_rows->rowWidget(processID));
}

// Fills the new widget through updateRow, so a fresh row and a refreshed one show the same. Any
// index past the sections is a process row.
QWidget *DetailInspector::makeRow(std::size_t index) {
    if (index >= m_sections.size()) {
        auto *row = new ProcessRow({tickLinks(m_selection),
                                    [this](const std::string &id, bool expanded) { setExpanded(id, expanded); },
                                    [this](const std::string &id, bool open) { setDetailsOpen(id, open); }});
        updateRow(row, index);
        return row;
    }
    const std::string &kind = m_sections[index];
    QWidget *section = nullptr;
    int above = sectionSpacing;
    if (kind == "#close") {
        section = new DetailCloseRow([this] { close(); });
        above = 0;
    } else if (kind == "#moved") {
        auto *state = new MovedOnState;
        state->setRoom(movedRoom());
        section = state;
    } else if (kind == "#header") {
        section = new DetailHeader;
    } else if (kind == "#metrics") {
        section = new DetailMetrics;
    } else if (kind == "#actions") {
        // The callbacks read m_item when they run, not when the row is made, as the snapshot may
        // have moved on in between; the null checks cover an item that has gone. The application
        // and the server are passed as copies, not as references into the snapshot.
        section = new DetailActions(
            DetailActions::Actions{[this] {
                                       if (m_item.group != nullptr && m_item.group->application)
                                           m_store.stops.showApp(ApplicationDescriptor(*m_item.group->application));
                                   },
                                   [this] {
                                       if (m_item.group != nullptr && m_item.group->application)
                                           m_store.stops.quit(ApplicationDescriptor(*m_item.group->application), false);
                                   },
                                   [this] {
                                       if (m_item.service != nullptr)
                                           m_store.stops.prepareStop(Service(*m_item.service));
                                   },
                                   [this] {
                                       if (m_item.group != nullptr)
                                           m_store.stops.prepareBatchStop(m_store.stops.batchRequests(*m_item.group));
                                   }});
    } else if (kind == "#server") {
        section = new ServerDetails;
    } else if (kind == "#running") {
        section = new RunningServers(m_store.batchStop, m_store.stops, m_serverSelection,
                                     [this](const std::string &id) { m_store.pages.openServer(id); });
    } else if (kind == "#folder") {
        section = new DetailFolder(m_showFolder, [this](bool open) { setShowFolder(open); });
    } else if (kind == "#divider") {
        section = new Hairline(Qt::Horizontal);
    } else if (kind == "#processes") {
        section = new ProcessesHeader(m_showProcesses, [this](bool open) { setShowProcesses(open); });
    } else {
        // #controls is the one listed kind that reaches this branch; a new section kind needs a
        // branch of its own before it.
        section = new StopSelectionControls(m_store.batchStop, m_store.stops, m_selection, m_item.stoppableProcesses,
                                            true, false);
        above = 10;
    }
    auto *row = new SectionRow(kind, section, above);
    updateRow(row, index);
    return row;
}

// The casts rest on makeRow: process rows sit past the sections, and a SectionRow's kind names the
// section it holds. #close, #moved and #divider take nothing from the item and are left as they
// are.
void DetailInspector::updateRow(QWidget *widget, std::size_t index) {
    if (index >= m_sections.size()) {
        showProcessRow(static_cast<ProcessRow *>(widget), m_lines[index - m_sections.size()]);
        return;
    }
    auto *row = static_cast<SectionRow *>(widget);
    QWidget *section = row->section();
    const std::string &kind = row->kind();
    if (kind == "#header") {
        static_cast<DetailHeader *>(section)->show(m_item);
    } else if (kind == "#metrics") {
        static_cast<DetailMetrics *>(section)->show(m_item, m_store.monitoring.snapshot.get());
    } else if (kind == "#actions") {
        static_cast<DetailActions *>(section)->show(m_actions);
    } else if (kind == "#server") {
        // showRows lists #server only when the item has a server, and #folder only when project()
        // isn't null; the dereferences here and below depend on that.
        static_cast<ServerDetails *>(section)->show(*m_item.service, Date::now());
    } else if (kind == "#running") {
        static_cast<RunningServers *>(section)->show(
            RunningServers::rowsOf(m_item.projectServices, m_store.stops, m_uid, m_pid));
    } else if (kind == "#folder") {
        auto *folder = static_cast<DetailFolder *>(section);
        // Brings the disclosure in line with the flag, which reset can clear without a click on
        // it.
        folder->disclosure()->setExpanded(m_showFolder);
        folder->show(*m_item.project());
    } else if (kind == "#processes") {
        auto *header = static_cast<ProcessesHeader *>(section);
        header->disclosure()->setExpanded(m_showProcesses);
        header->show(m_item.processes().size());
    } else if (kind == "#controls") {
        static_cast<StopSelectionControls *>(section)->setCandidates(m_item.stoppableProcesses);
    }
}

// Gathers the state afresh from the sets, so a row made again regains its open branch and details.
// The process pointer leads into the forest, which the next lookUp replaces.
void DetailInspector::showProcessRow(ProcessRow *row, const ProcessLine &line) {
    const ProcessSample &process = line.node->process;
    std::string id = process.id.id();
    ProcessRow::State state;
    state.process = &process;
    state.depth = line.depth;
    state.hasChildren = line.node->children.has_value();
    state.expanded = m_expanded.contains(id);
    state.detailsOpen = m_detailsOpen.contains(id);
    // A row gets either requests or a reason: the stop request to tick when the planner allows the
    // process, else why it can't be stopped.
    if (auto found = m_item.stoppableProcesses.find(id); found != m_item.stoppableProcesses.end())
        state.requests = found->second;
    else
        state.reason = m_store.stops.stopUnavailableReason(process);
    state.cores = m_store.monitoring.snapshot.get().logicalCores;
    row->show(state);
}

// A rough figure by kind of row, whatever the width: 48 for a section, 118 for a process, 260 with
// its details open.
int DetailInspector::estimatedHeight(std::size_t index, int) const {
    if (index < m_sections.size())
        return 48;
    const std::string &id = m_lines[index - m_sections.size()].node->id().id();
    return m_detailsOpen.contains(id) ? 260 : 118;
}

// The metric card's shadows reach past the column: its visible edges line
// up with the rows around it.
QMargins DetailInspector::bleed(std::size_t index) const {
    if (index < m_sections.size() && m_sections[index] == "#metrics")
        return CardPainter::shadowMargins();
    return {};
}

// Both have to go: with the group alone cleared, a selected server would still be found and keep
// the panel filled.
void DetailInspector::close() {
    m_store.navigation.setSelectedGroup(std::nullopt);
    m_store.navigation.setSelectedService(std::nullopt);
}

} // namespace caldrix
