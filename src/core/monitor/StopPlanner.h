#pragma once

#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/StopRecords.h"

#include <cstdint>

namespace caldrix {

// Turns a chosen process or server into a plan of exact identities, or throws
// StopPlanningError. Only reads the snapshot it is given; never signals.
// uid is the current user's; selfPID the program's own pid (-1 when no process
// is the program, as in the snapshot assembly).
class StopPlanner {
public:
    StopPlanner() = delete;

    static StopPlan make(const ProcessSample &process, const MonitorSnapshot &snapshot, std::uint32_t uid,
                         std::int32_t selfPID);
    // The plan of the server's root; a server without ports is unavailable.
    static StopPlan make(const Service &service, const MonitorSnapshot &snapshot, std::uint32_t uid,
                         std::int32_t selfPID);

    // Whether the views offer to stop the process.
    static bool canStopProcess(const ProcessSample &process, std::uint32_t uid, std::int32_t selfPID);

    // Never signalled: another user's or a system process, pids 0 and 1, the
    // program itself, an application's main process or a process inside its
    // install root, an agent.
    static bool isProtected(const ProcessSample &process, std::uint32_t uid, std::int32_t selfPID);
};

} // namespace caldrix
