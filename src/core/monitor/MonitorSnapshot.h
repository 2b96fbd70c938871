#pragma once

#include "core/battery/BatteryDashboard.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/Finding.h"
#include "core/monitor/MachineRecords.h"
#include "core/monitor/ProcessSample.h"
#include "core/monitor/Service.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// The result of one sampling pass.
struct MonitorSnapshot {
    // Everything but the battery, which starts as the placeholder dashboard.
    struct Fields {
        Date date;
        std::vector<ProcessSample> processes;
        std::vector<ApplicationGroup> groups;
        std::vector<Service> services;
        std::vector<Finding> findings;
        FanSnapshot fans;
        Thermal thermal = Thermal::nominal;
        std::optional<double> systemCPU;
        std::uint64_t physicalMemory = 0;
        SystemMemorySnapshot systemMemory;
        std::vector<CPUPoint> history;
        int logicalCores = 0;
        std::optional<std::string> error;
    };

    explicit MonitorSnapshot(Fields fields);

    Date date;
    std::vector<ProcessSample> processes; // in process-list order
    std::vector<ApplicationGroup> groups;
    std::vector<Service> services;
    std::vector<Finding> findings; // without those the user ignored
    FanSnapshot fans;
    Thermal thermal = Thermal::nominal;
    std::optional<double> systemCPU; // 0 to 100
    std::uint64_t physicalMemory = 0;
    SystemMemorySnapshot systemMemory;
    BatteryDashboard battery;
    std::vector<CPUPoint> history; // oldest first
    int logicalCores = 0;
    std::optional<std::string> error;

    std::optional<std::uint64_t> processMemory() const;
    int developmentCount() const;
    // Distinct attribution origins that are processes of this snapshot.
    int agentCount() const;
    // Percent of one core to percent of the whole machine, clamped to 0...100.
    std::optional<double> normalized(std::optional<double> value) const { return normalized(value, logicalCores); }
    // The same over cores logical cores (fewer than 1 count as 1).
    static std::optional<double> normalized(std::optional<double> value, int cores);
};

} // namespace caldrix
