#pragma once

#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/Finding.h"
#include "core/monitor/Service.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace caldrix {

// Derives one pass's findings: a group hot for over a minute, a server left
// running long after its agent exited, and copies of one server on different
// ports. Remembers only since when each group instance has been hot.
class FindingEngine {
public:
    // processes is every process of the pass. Sorted: highCPU, duplicate,
    // forgotten, each by id.
    std::vector<Finding> evaluate(const std::vector<ApplicationGroup> &groups, const std::vector<Service> &services,
                                  const std::vector<ProcessSample> &processes, Date now);
    void reset() { m_highSince.clear(); }

    // The arguments tab-joined with port values replaced by "<port>".
    static std::string normalizedCommand(const std::vector<std::string> &arguments);

private:
    std::unordered_map<std::string, Date> m_highSince; // by group instance key
};

} // namespace caldrix
