#pragma once

#include "core/monitor/ApplicationDescriptor.h"
#include "core/monitor/Attribution.h"
#include "core/monitor/ProcessIdentity.h"
#include "core/monitor/Project.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// One process as measured in one sampling pass. CPU is percent of one core,
// memory bytes; a figure that was not measured is absent, never zero.
struct ProcessSample {
    // What the sampling pass gives; the energy scores are filled in later.
    struct Fields {
        ProcessIdentity id;
        std::int32_t parentPID = 0;
        std::uint32_t uid = 0;
        std::string name;
        std::string executable;
        std::vector<std::string> arguments;
        std::optional<std::string> cwd;
        std::optional<double> cpu;
        std::optional<double> averageCPU; // falls back to cpu
        std::optional<std::uint64_t> memory;
        std::vector<int> ports;
        bool portsAvailable = false;
        std::optional<Project> project;
        std::optional<Attribution> attribution;
        std::optional<ApplicationDescriptor> application;
        bool isSystem = false;
        bool kernelThread = false;
    };

    ProcessSample() = default;
    explicit ProcessSample(Fields fields);

    ProcessIdentity id;
    std::int32_t parentPID = 0;
    std::uint32_t uid = 0;
    std::string name;
    std::string executable; // empty when unknown
    std::vector<std::string> arguments;
    std::optional<std::string> cwd;
    std::optional<double> cpu;
    std::optional<double> averageCPU;
    std::optional<std::uint64_t> memory;
    std::optional<double> energyImpact;
    std::optional<double> instantaneousEnergyImpact;
    std::vector<int> ports; // as last read; empty when never read or the read failed
    bool portsAvailable = false;
    std::optional<Project> project;
    std::optional<Attribution> attribution;
    std::optional<ApplicationDescriptor> application;
    bool isSystem = false;
    // A kernel thread owns no memory of its own: its memory is never read.
    bool kernelThread = false;

    bool isDevelopment() const;
    std::optional<std::string> framework() const;
    // The framework, else "NAME server" for a process with ports, else the name.
    std::string serviceName() const;
    // Both without a project, or both in projects of one root.
    bool sameProjectRoot(const ProcessSample &other) const;
};

} // namespace caldrix
