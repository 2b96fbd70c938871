#pragma once

#include "core/monitor/MonitorSnapshot.h"
#include "SampleBuilder.h"

#include <optional>
#include <vector>

namespace caldrix::testing {

constexpr double fixtureUnix = 1'700'000'000;

// A snapshot at fixtureUnix + seconds with a whole-machine CPU.
inline MonitorSnapshot machineAt(double seconds, std::optional<double> cpu = 10) {
    MonitorSnapshot snapshot = snapshotOf({SampleBuilder(100, "node")});
    snapshot.date = Date::fromUnix(fixtureUnix + seconds);
    snapshot.systemCPU = cpu;
    return snapshot;
}

// fans measured age seconds before the snapshot's date.
inline MonitorSnapshot withFans(MonitorSnapshot snapshot, FanLevel level, double age,
                                std::vector<Fan> fans = {Fan{0, 3000, 6000}},
                                FanAvailability availability = FanAvailability::available) {
    snapshot.fans = FanSnapshot{availability, std::move(fans), level, level == FanLevel::takeoff, snapshot.date - age};
    return snapshot;
}

} // namespace caldrix::testing
