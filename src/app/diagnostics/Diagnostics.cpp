/*
 * Turns one monitor snapshot into a single JSON object and prints it for the diagnose mode. The
 * run settles the state folder first, loads the application catalogue, then takes two passes
 * through the same engine and reports only the second. The report builder reads nothing but the
 * snapshot it is given, and small helpers build its nested lists. Absent optional readings become
 * JSON null there, except a fan's maximum, which becomes 0.
 */
#include "app/diagnostics/Diagnostics.h"

#include "app/diagnostics/ModeEngine.h"
#include "core/base/ReportPrinter.h"
#include "platform/ApplicationCatalog.h"

#include <unordered_set>

namespace caldrix::Diagnostics {

namespace {

// Keeps a reading that was not taken apart from a measured zero: an empty optional gives null,
// while 0.0 stays 0.0. Both branches are built as json because the conditional operator needs one
// common type.
template <class T> nlohmann::json orNull(const std::optional<T> &value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Only counts are compared: the groups are made of the snapshot's own
// processes, so equal counts mean every process sits in exactly one group.
bool uniqueMembership(const MonitorSnapshot &snapshot) {
    std::unordered_set<ProcessIdentity> members;
    std::size_t total = 0;
    for (const ApplicationGroup &group : snapshot.groups) {
        for (const ProcessSample &process : group.processes)
            members.insert(process.id);
        total += group.processes.size();
    }
    // Neither count is enough alone. With processes A and B, groups {A} and {A} total 2 but hold 1
    // distinct member; groups {A, B} and {A} hold 2 distinct members but total 3. Both cases give
    // false.
    return members.size() == snapshot.processes.size() && total == snapshot.processes.size();
}

nlohmann::json servers(const MonitorSnapshot &snapshot) {
    // Starts as an explicit array, so a snapshot without services reports [] rather than null.
    nlohmann::json list = nlohmann::json::array();
    for (const Service &service : snapshot.services)
        list.push_back({{"framework", service.name()}, {"ports", service.ports()}});
    return list;
}

nlohmann::json fans(const FanSnapshot &fans) {
    nlohmann::json list = nlohmann::json::array();
    for (const Fan &fan : fans.fans)
        list.push_back({{"id", static_cast<double>(fan.id)}, {"rpm", fan.rpm}, {"maximum", fan.maximum.value_or(0.0)}});
    return list;
}

nlohmann::json topContributors(const MonitorSnapshot &snapshot) {
    nlohmann::json list = nlohmann::json::array();
    // Nothing is sorted here: the list is the first five groups in the snapshot's own order, or
    // fewer when there are fewer.
    for (std::size_t i = 0; i < snapshot.groups.size() && i < 5; ++i) {
        const ApplicationGroup &group = snapshot.groups[i];
        list.push_back({{"name", group.name},
                        {"kind", rawValue(group.kind)},
                        {"cpu", orNull(snapshot.normalized(group.cpu()))},
                        {"processes", group.processes.size()}});
    }
    return list;
}

} // namespace

nlohmann::json report(const MonitorSnapshot &snapshot) {
    auto countGroups = [&](GroupKind kind) {
        return std::count_if(snapshot.groups.begin(), snapshot.groups.end(),
                             [kind](const ApplicationGroup &group) { return group.kind == kind; });
    };
    auto countProcesses = [&](auto has) {
        return std::count_if(snapshot.processes.begin(), snapshot.processes.end(), has);
    };
    const SystemMemorySnapshot &memory = snapshot.systemMemory;
    // nlohmann turns a braced list into an object only when each element is a pair whose first
    // item is a string; one entry of another shape would turn the whole report into an array.
    return {{"processes", snapshot.processes.size()},
            {"groups", snapshot.groups.size()},
            {"applications", countGroups(GroupKind::application)},
            {"projects", countGroups(GroupKind::project)},
            {"servers", servers(snapshot)},
            {"processesWithCPU", countProcesses([](const ProcessSample &process) { return process.cpu.has_value(); })},
            {"processesWithMemory",
             countProcesses([](const ProcessSample &process) { return process.memory.has_value(); })},
            {"uniqueMembership", uniqueMembership(snapshot)},
            {"wholeMacCPU", orNull(snapshot.systemCPU)},
            {"physicalRAMBytes", snapshot.physicalMemory},
            {"usedRAMBytes", orNull(memory.usedRAM)},
            {"ramAndSwapBytes", orNull(memory.ramAndSwap())},
            {"processFootprintBytes", orNull(snapshot.processMemory())},
            {"compressedRAMBytes", orNull(memory.compressed)},
            {"swapUsedBytes", orNull(memory.swapUsed)},
            {"fanAvailability", rawValue(snapshot.fans.availability)},
            {"fans", fans(snapshot.fans)},
            {"topContributors", topContributors(snapshot)},
            {"error", orNull(snapshot.error)}};
}

int run() {
    std::optional<std::string> folder = modeEngineFolderOrRefusal("artifacts/diagnostic-state");
    // The refusal is already on standard error by now, so the mode ends without printing any JSON.
    if (!folder)
        return 1;
    MonitorEngine engine(*folder);
    ApplicationCatalog &catalog = ApplicationCatalog::shared();
    catalog.loadNow();
    // The first pass only gives the engine its first readings; the second
    // falls after its 2 s reuse window, so it carries CPU rates.
    sampleWithApplications(engine, catalog, Thermal::nominal, true);
    sleepOnBootClock(2);
    printReport(report(sampleWithApplications(engine, catalog, Thermal::nominal, true)));
    return 0;
}

} // namespace caldrix::Diagnostics
