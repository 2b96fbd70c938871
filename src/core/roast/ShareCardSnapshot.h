#pragma once

#include "core/base/Date.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/roast/Roast.h"

#include <string>
#include <vector>

namespace caldrix {

// The frozen data of the shareable report card. Outside the roast's own
// texts it carries no process name, path, port or application name, and
// project names only when the person chose to include them. Its fixed texts
// are English; the views look them up.
struct ShareCardSnapshot {
    Date date;
    Roast roast;
    std::string cpu;       // whole-machine CPU
    std::string memory;    // memory of all processes
    std::string fans;      // fastest fan, or "Fanless"
    std::string fanDetail; // what the fan figure means
    int serverCount = 0;
    int toolCount = 0;                     // recognised AI tools that are live processes
    std::vector<std::string> projectNames; // one per canonical spelling, sorted

    ShareCardSnapshot(const MonitorSnapshot &snapshot, Roast roast, bool includeProjectNames);
};

} // namespace caldrix
