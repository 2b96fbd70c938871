/*
 * Resolves the selected group and server ids to pointers into one snapshot and derives from them
 * what the detail panel shows. lookUp fills the item in order of dependency, and the accessors
 * then settle which of the two speaks: the server goes first, with the group as fallback.
 */
#include "app/detail/DetailItem.h"

#include "core/monitor/Display.h"
#include "core/monitor/StopPlanner.h"
#include "core/text/PluralForms.h"

namespace caldrix {

namespace {

// A lasting empty list, so processes() can return a reference even when nothing was found.
const std::vector<ProcessSample> &noProcesses() {
    static const std::vector<ProcessSample> none;
    return none;
}

} // namespace

DetailItem DetailItem::lookUp(const MonitorSnapshot &snapshot, const std::optional<std::string> &groupID,
                              const std::optional<std::string> &serviceID, std::uint32_t uid, std::int32_t selfPID,
                              Date now) {
    DetailItem item;
    if (groupID)
        for (const ApplicationGroup &group : snapshot.groups)
            if (group.id == *groupID) {
                item.group = &group;
                break;
            }
    if (serviceID)
        for (const Service &service : snapshot.services)
            if (service.id() == *serviceID) {
                item.service = &service;
                break;
            }
    // Servers are matched by project root, not through the group's processes; a group without a
    // project gets none.
    if (item.group != nullptr && item.group->kind == GroupKind::project && item.group->project)
        for (const Service &service : snapshot.services)
            if (service.root.project && service.root.project->root == item.group->project->root)
                item.projectServices.push_back(&service);
    // processes() already prefers the server here, so with both selected only the server's members
    // are offered. Two processes with one row id leave a single entry, the later one.
    for (const ProcessSample &process : item.processes())
        if (StopPlanner::canStopProcess(process, uid, selfPID))
            item.stoppableProcesses.insert_or_assign(process.id.id(),
                                                     std::vector{BatchStopRequest::process(process.id)});
    // Comes last, because a project's subtitle counts projectServices.
    item.subtitle = detailSubtitle(item, now);
    return item;
}

const std::vector<ProcessSample> &DetailItem::processes() const {
    if (service != nullptr)
        return service->members;
    return group != nullptr ? group->processes : noProcesses();
}

const Project *DetailItem::project() const {
    if (service != nullptr && service->root.project)
        return &*service->root.project;
    if (group != nullptr && group->project)
        return &*group->project;
    return nullptr;
}

// Each figure falls back by itself: a server with a memory reading but no CPU reading shows its
// own memory beside the group's CPU.
std::optional<double> DetailItem::cpu() const {
    if (service != nullptr && service->cpu())
        return service->cpu();
    return group != nullptr ? group->cpu() : std::nullopt;
}

std::optional<std::uint64_t> DetailItem::memory() const {
    if (service != nullptr && service->memory())
        return service->memory();
    return group != nullptr ? group->memory() : std::nullopt;
}

// The server decides even when its group is found too; with neither, the line is empty.
std::string detailSubtitle(const DetailItem &item, Date now) {
    if (item.service != nullptr)
        return "Local server \u00B7 running " + Display::duration(item.service->root.id.startedAt(), now);
    if (item.group == nullptr)
        return {};
    switch (item.group->kind) {
    case GroupKind::project:
        return "Project \u00B7 " + countedText(item.projectServices.size(), "running server", "running servers");
    case GroupKind::system:
        return "System process \u00B7 managed by the system";
    default:
        return countedText(item.group->processes.size(), "process", "processes") + " running";
    }
}

} // namespace caldrix
