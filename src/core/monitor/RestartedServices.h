#pragma once

#include "core/monitor/MonitorSnapshot.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// One remembered stop of a development server, watched for a restart.
struct StoppedService {
    std::string name;
    std::optional<std::string> project; // the root process's project root
    std::optional<std::string> cwd;
    ProcessIdentity identity;
    Date date; // when the stop started: a restart during the wait still counts

    // The remembered stop of a server's root.
    static StoppedService of(const Service &source, Date date);
};

// The project root of a process, when it has a project.
std::optional<std::string> projectRoot(const ProcessSample &process);

// The findings of servers that started again after a stop, in record order:
// for each record, the first service of shown with its name, project and
// folder whose root is another process started after the stop. None whose id
// shown already has or ignored holds.
std::vector<Finding> restartedServiceFindings(const MonitorSnapshot &shown, const std::vector<StoppedService> &stopped,
                                              const std::map<std::string, Date> &ignored);

} // namespace caldrix
