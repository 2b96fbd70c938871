#pragma once

#include "core/base/Date.h"
#include "core/monitor/BatchStopPlanner.h"
#include "core/monitor/MonitorSnapshot.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// The item the detail panel shows, looked up by id in one snapshot. The
// pointers point into that snapshot: look the item up again whenever the
// snapshot or the selection changes.
struct DetailItem {
    // The first group and the first server with the selected ids.
    const ApplicationGroup *group = nullptr;
    const Service *service = nullptr;
    // For a project group: the servers whose root works in the project's
    // root, in snapshot order.
    std::vector<const Service *> projectServices;
    // Process row id to the one request that ticking it selects, for each
    // process of the item the planner allows.
    std::map<std::string, std::vector<BatchStopRequest>> stoppableProcesses;
    // The header's summary line, English.
    std::string subtitle;

    // uid and selfPID: this program's, as the planner reads them; now: the
    // wall clock that ages are read against.
    static DetailItem lookUp(const MonitorSnapshot &snapshot, const std::optional<std::string> &groupID,
                             const std::optional<std::string> &serviceID, std::uint32_t uid, std::int32_t selfPID,
                             Date now);

    bool found() const { return group != nullptr || service != nullptr; }
    // The server's members for a server, else the group's processes.
    const std::vector<ProcessSample> &processes() const;
    // The folder section's project: the server root's, else the group's.
    const Project *project() const;
    // The figures of the card: the server's when it has them, else the group's.
    std::optional<double> cpu() const;
    std::optional<std::uint64_t> memory() const;
};

// "Project · 1 running server", "2 processes running" and the other summary
// lines, English.
std::string detailSubtitle(const DetailItem &item, Date now);

} // namespace caldrix
