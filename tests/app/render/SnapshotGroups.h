#pragma once

#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/MonitorSnapshot.h"

#include <cstdint>

namespace caldrix::renderfixtures {

// The group whose processes include pid, or none.
inline const ApplicationGroup *groupHolding(const MonitorSnapshot &snapshot, std::int32_t pid) {
    for (const ApplicationGroup &group : snapshot.groups)
        for (const ProcessSample &process : group.processes)
            if (process.id.pid == pid)
                return &group;
    return nullptr;
}

} // namespace caldrix::renderfixtures
