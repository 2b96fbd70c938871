#pragma once

// What the Battery page tests share: readings and dashboards of each state,
// snapshots that carry them, and the interface in English and light.

#include "core/battery/BatteryDashboard.h"
#include "core/monitor/MonitorSnapshot.h"
#include "InterfaceDefaults.h"

#include <optional>
#include <QWidget>
#include <vector>

namespace caldrix::batterytest {

inline constexpr double fixtureUnix = 1'700'000'000;

// The descendants of parent that are a T, in creation order. Most widgets
// of the interface have no meta object of their own, so findChildren cannot
// tell them apart.
template <class T> std::vector<T *> childrenOf(const QWidget *parent) {
    std::vector<T *> found;
    for (QWidget *child : parent->findChildren<QWidget *>())
        if (auto *typed = dynamic_cast<T *>(child))
            found.push_back(typed);
    return found;
}

template <class T> T *childOf(const QWidget *parent) {
    std::vector<T *> found = childrenOf<T>(parent);
    return found.empty() ? nullptr : found.front();
}

// An available reading of state at charge, with the health tile's and the
// panels' figures filled in.
inline BatteryReading readingOf(BatteryState state, std::optional<double> charge) {
    BatteryReading reading = BatteryReading::empty(Date::fromUnix(fixtureUnix), BatteryAvailability::available);
    reading.state = state;
    reading.charge = charge;
    reading.health = 87;
    reading.condition = BatteryCondition::normal;
    reading.cycles = 412;
    return reading;
}

inline BatteryDashboard dashboardOf(BatteryReading reading, std::optional<double> dischargeWatts = std::nullopt,
                                    std::optional<std::string> warning = std::nullopt) {
    return BatteryDashboard(std::move(reading), BatteryArchive{}, std::nullopt, dischargeWatts, std::move(warning));
}

inline BatteryDashboard absentDashboard(bool lowPowerMode = false) {
    BatteryReading reading = BatteryReading::empty(Date::fromUnix(fixtureUnix), BatteryAvailability::absent);
    reading.lowPowerMode = lowPowerMode;
    return dashboardOf(reading);
}

inline BatteryDashboard unavailableDashboard(bool lowPowerMode = false) {
    BatteryReading reading = BatteryReading::empty(Date::fromUnix(fixtureUnix), BatteryAvailability::unavailable);
    reading.lowPowerMode = lowPowerMode;
    return dashboardOf(reading);
}

// On battery at 54.4 %, 143 minutes left, a smoothed drain of 6.26 W.
inline BatteryDashboard onBatteryDashboard() {
    BatteryReading reading = readingOf(BatteryState::onBattery, 54.4);
    reading.minutesRemaining = 143;
    reading.watts = -6.1;
    reading.temperature = 31;
    return dashboardOf(reading, 6.26);
}

inline MonitorSnapshot snapshotOf(BatteryDashboard dashboard) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(fixtureUnix);
    MonitorSnapshot snapshot(std::move(fields));
    snapshot.battery = std::move(dashboard);
    return snapshot;
}

// A stored charge point seconds before the fixture date (after it when
// negative).
inline BatteryPoint pointBefore(double seconds, double charge, BatteryState state, const Uuid &segment) {
    return BatteryPoint{Date::fromUnix(fixtureUnix) - seconds, charge, state, std::nullopt, segment};
}

// The on-battery reading's snapshot over archive, with currentSessionID.
inline MonitorSnapshot archiveSnapshot(BatteryArchive archive, std::optional<Uuid> currentSessionID = std::nullopt,
                                       BatteryReading reading = readingOf(BatteryState::onBattery, 58)) {
    return snapshotOf(BatteryDashboard(std::move(reading), std::move(archive), currentSessionID));
}

} // namespace caldrix::batterytest
