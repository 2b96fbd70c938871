#pragma once

// What the overview page's tests share with the list tests: a live store
// over fakes, groups of this test's own user, and snapshots whose
// measurements are ready unless a test says otherwise.

#include "AppFixtures.h"
#include "core/monitor/MonitorSnapshot.h"

#include <string>
#include <vector>

namespace caldrix::overview {

using namespace caldrix::fixtures;

// groups as the engine gives them, with a whole-machine CPU figure.
inline MonitorSnapshot readySnapshot(std::vector<ApplicationGroup> groups, int cores = 8, double systemCPU = 24) {
    MonitorSnapshot snapshot = snapshotOf(std::move(groups), {}, {}, cores);
    snapshot.systemCPU = systemCPU;
    return snapshot;
}

// A group of nobody's kind: name, kind and CPU (none: no figure).
inline ApplicationGroup groupOf(int offset, const std::string &name, GroupKind kind, std::optional<double> cpu) {
    ProcessSample::Fields fields = processFields(offset, name);
    fields.averageCPU = fields.cpu = cpu;
    fields.memory = 30ull << 20;
    ApplicationGroup group;
    group.id = std::string(rawValue(kind)) + ":" + name;
    group.name = name;
    group.subtitle = "1 process";
    group.kind = kind;
    group.processes.emplace_back(fields);
    return group;
}

} // namespace caldrix::overview
