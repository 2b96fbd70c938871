#pragma once

#include "core/monitor/ProcessSample.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

enum class GroupKind { application, project, system, unassigned };

std::string_view rawValue(GroupKind kind);
std::optional<GroupKind> parseGroupKind(std::string_view raw);
inline constexpr std::array<GroupKind, 4> allGroupKinds = {GroupKind::application, GroupKind::project,
                                                           GroupKind::system, GroupKind::unassigned};

// One row of the lists.
struct ApplicationGroup {
    std::string id;
    std::string name;
    std::string subtitle;
    GroupKind kind = GroupKind::unassigned;
    std::vector<ProcessSample> processes; // in process-list order
    std::optional<ApplicationDescriptor> application;
    std::optional<Project> project;

    // Sums over the processes that have the figure; absent when none has it.
    std::optional<double> cpu() const; // of averageCPU
    std::optional<double> instantaneousCPU() const;
    std::optional<std::uint64_t> memory() const;
    std::optional<double> energyImpact() const;
    std::optional<double> instantaneousEnergyImpact() const;
    bool energyIncomplete() const; // some process lacks energyImpact
    bool incomplete() const;       // some process lacks cpu or memory
    // Some process lacks a reading it has: its cpu, or its memory unless it
    // is a kernel thread, which has none to read.
    bool partlyRead() const;
    std::vector<int> ports() const;          // distinct, ascending
    std::vector<std::string> agents() const; // distinct, by Unicode scalar order
};

} // namespace caldrix
