#pragma once

#include "core/monitor/ApplicationDescriptor.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/Attribution.h"
#include "core/monitor/ProcessSample.h"
#include "core/monitor/Service.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace caldrix {

class AssemblyPass;

// Turns one pass's samples into attributed processes, list rows and
// development servers. Between passes it keeps the agent lineage (so a server
// an agent started stays credited after the agent exits) and a recognition
// cache (so the Detector runs only for new or changed command lines).
class SnapshotAssembler {
public:
    struct Result {
        std::vector<ProcessSample> processes; // the input, in input order
        std::vector<ApplicationGroup> groups;
        std::vector<Service> services;
    };

    // samples: one per process, in process-list order. applications: the
    // running applications with an install root, in any order. now is the
    // pass's date; currentUID the program's own user.
    Result assemble(std::vector<ProcessSample> samples, const std::vector<ApplicationDescriptor> &applications,
                    Date now, std::uint32_t currentUID);

    // The agent credited to each process; the engine loads, marks and prunes it.
    std::unordered_map<ProcessIdentity, Attribution> lineage;

    std::size_t detectionCacheSize() const { return m_detectionCache.size(); }

private:
    struct Detection {
        std::string executable;
        std::string name;
        std::vector<std::string> arguments;
        std::optional<std::string> bundle;
        bool development = false;
        std::optional<std::string> agent;
    };

    void recognise(AssemblyPass &pass);
    void attribute(AssemblyPass &pass, std::size_t position);

    std::unordered_map<ProcessIdentity, Detection> m_detectionCache;
};

} // namespace caldrix
