#pragma once

#include "core/monitor/CPUWindow.h"
#include "core/monitor/EnergyImpactSampler.h"
#include "core/monitor/ProcessSample.h"
#include "core/monitor/ProjectResolver.h"
#include "engine/EngineSeams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace caldrix {

// The per-process step of a sampling pass: one probe record becomes a sample
// with CPU, average CPU, memory, energy, arguments, working folder, ports,
// project and system flag. Keeps per process the CPU counters, the slowly
// changing details and the figures light passes reuse. Ages use the
// monotonic clock (seconds), never the wall clock.
class ProcessMeasurement {
public:
    struct Pass {
        bool full = false;      // the list came from cx_processes
        double now = 0;         // monotonic seconds at the pass's start
        std::uint64_t boot = 0; // the engine's boot time
        std::uint32_t uid = 0;  // the program's own user
        int cores = 1;
        // Identities that had a project in the engine's latest snapshot.
        const std::unordered_set<ProcessIdentity> *previousProjects = nullptr;
        // The pass's one reading of the machine's listening sockets, taken
        // at its first process whose ports are due.
        mutable std::optional<EngineSeams::PortReader> listening;
    };

    ProcessMeasurement(const EngineSeams &seams, ProjectResolver &resolver);

    ProcessSample measure(const CXProcessRecord &record, const Pass &pass);
    // After a successful pass: keeps only the live identities.
    void prune(const IdentitySet &live);
    // After sleep or a long gap: forgets every table and the energy history.
    void reset();
    // After a failed pass: the energy figures start over.
    void forgetEnergy();
    // After the user granted more folders: details are read again.
    void forgetMetadata() { m_metadata.clear(); }

    static constexpr int portCapacity = 64;
    static constexpr double refreshInterval = 10; // seconds

private:
    struct Counters {
        std::uint64_t cpu = 0; // nanoseconds
        double date = 0;       // monotonic
        CPUWindow history;
    };
    struct Metadata {
        std::string executable;
        std::vector<std::string> arguments;
        std::optional<std::string> cwd;
        std::optional<double> updated; // never when absent
        std::vector<int> ports;
        bool portsAvailable = false;
        std::optional<double> portDate;
        bool development = false;
        std::string name;
        bool classified = false;
    };
    struct Metrics {
        std::optional<double> cpu;
        std::optional<double> average;
        std::optional<std::uint64_t> memory;
    };

    std::string executableOf(const CXProcessRecord &record, const ProcessIdentity &id, bool full) const;
    Metrics measureUsage(const CXProcessRecord &record, const ProcessIdentity &id, const Pass &pass);
    Metadata &refreshMetadata(const ProcessIdentity &id, const std::string &executable, const std::string &name,
                              const CXProcessRecord &record, const Pass &pass);

    const EngineSeams &m_seams;
    ProjectResolver &m_resolver;
    std::unordered_map<ProcessIdentity, Counters> m_counters;
    std::unordered_map<ProcessIdentity, Metadata> m_metadata;
    std::unordered_map<ProcessIdentity, Metrics> m_cachedMetrics;
    std::unordered_map<ProcessIdentity, EnergyImpactSampler::Impact> m_cachedEnergy;
    EnergyImpactSampler m_energySampler;
};

} // namespace caldrix
