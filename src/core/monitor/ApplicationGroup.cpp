/*
 * Computes a group's figures from its processes on each call, so they follow any change to that
 * list. Sums and ports are delegated to the sums helpers; the completeness checks tell whether
 * such a sum left a process out. The kind's text form is written and parsed through one function.
 */
#include "core/monitor/ApplicationGroup.h"

#include "core/base/UnicodeText.h"
#include "core/monitor/SampleSums.h"

#include <algorithm>
#include <map>

namespace caldrix {

std::string_view rawValue(GroupKind kind) {
    switch (kind) {
    case GroupKind::application:
        return "application";
    case GroupKind::project:
        return "project";
    case GroupKind::system:
        return "system";
    // Leaves the switch for the shared return, which also answers a value outside the enumerators.
    case GroupKind::unassigned:
        break;
    }
    return "unassigned";
}

// Compares with rawValue's own output, so the two directions cannot drift apart. The match is
// exact, including case.
std::optional<GroupKind> parseGroupKind(std::string_view raw) {
    for (GroupKind kind : allGroupKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

std::optional<double> ApplicationGroup::cpu() const {
    return sums::total(processes, &ProcessSample::averageCPU);
}

std::optional<double> ApplicationGroup::instantaneousCPU() const {
    return sums::total(processes, &ProcessSample::cpu);
}

std::optional<std::uint64_t> ApplicationGroup::memory() const {
    return sums::memory(processes);
}

std::optional<double> ApplicationGroup::energyImpact() const {
    return sums::total(processes, &ProcessSample::energyImpact);
}

std::optional<double> ApplicationGroup::instantaneousEnergyImpact() const {
    return sums::total(processes, &ProcessSample::instantaneousEnergyImpact);
}

bool ApplicationGroup::energyIncomplete() const {
    return std::any_of(processes.begin(), processes.end(),
                       [](const ProcessSample &process) { return !process.energyImpact; });
}

bool ApplicationGroup::incomplete() const {
    return std::any_of(processes.begin(), processes.end(),
                       [](const ProcessSample &process) { return !process.cpu || !process.memory; });
}

bool ApplicationGroup::partlyRead() const {
    // A kernel thread with a cpu reading but no memory makes the group incomplete, yet not partly
    // read.
    return std::any_of(processes.begin(), processes.end(), [](const ProcessSample &process) {
        return !process.cpu || (!process.memory && !process.kernelThread);
    });
}

std::vector<int> ApplicationGroup::ports() const {
    return sums::distinctPorts(processes);
}

std::vector<std::string> ApplicationGroup::agents() const {
    // Canonically equal spellings are one agent: keyed by their composed form,
    // which also gives the scalar-value order.
    std::map<std::string, std::string> distinct;
    // try_emplace keeps the first spelling in process order: if "é" comes once as one scalar and
    // later as e plus an accent, the first form is returned.
    for (const ProcessSample &process : processes)
        if (process.attribution)
            distinct.try_emplace(unicode::normalized(process.attribution->agent), process.attribution->agent);
    std::vector<std::string> agents;
    agents.reserve(distinct.size());
    for (auto &[key, agent] : distinct)
        agents.push_back(std::move(agent));
    return agents;
}

} // namespace caldrix
