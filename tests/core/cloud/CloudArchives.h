#pragma once

#include "core/base/Uuid.h"
#include "core/battery/BatteryHistory.h"
#include "core/flame/FlameArchive.h"

#include <optional>
#include <string>

// Small flame collections and battery histories for the export, restore and
// recorder tests; every date is given in seconds since 1970.
namespace caldrix::testing::cloud {

inline Uuid segmentA() {
    return *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
}
inline Uuid segmentB() {
    return *Uuid::parse("A8098C1A-F86E-11DA-BD1A-00112444BE1E");
}
inline Uuid sessionID() {
    return *Uuid::parse("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
}

inline FlameArchive emptyCollection(const std::string &zone) {
    FlameArchive archive;
    archive.started = Date::fromUnix(1767225600); // 2026-01-01 00:00 UTC
    archive.timezone = zone;
    return archive;
}

// Two stops, one folder, 40 KiB trashed, no peak.
inline FlameDay day(double at, double seconds) {
    FlameDay day;
    day.date = Date::fromUnix(at);
    day.seconds = seconds;
    day.stops = 2;
    day.folders = 1;
    day.trashBytes = 40960;
    return day;
}

inline BatteryPoint point(double at, BatteryState state, const Uuid &segment,
                          std::optional<double> watts = std::nullopt) {
    return BatteryPoint{Date::fromUnix(at), 80, state, watts, segment};
}

inline BatteryHealthPoint health(double at, double capacity, std::optional<std::int64_t> cycles) {
    return BatteryHealthPoint{Date::fromUnix(at), capacity, cycles};
}

// An hour on battery from start, 3,500 s observed, ending at 61 %.
inline BatterySession session(const Uuid &id, double start) {
    return BatterySession(id, Date::fromUnix(start), Date::fromUnix(start + 3600), std::nullopt, 61, 3500, {});
}

// Every field of the collection set, with the parts the backup leaves out too.
inline FlameArchive richCollection() {
    FlameArchive archive = emptyCollection("Europe/Prague");
    archive.metrics = {{"cpuSeconds", 1234.25}, {"stops", 7}};
    archive.unlocked = {{"first-flame", Date::fromUnix(1767300000.5)}};
    archive.records = {{"app", FlameRecord{"app", "editor", 87.5, Date::fromUnix(1767300000)}},
                       {"fan", FlameRecord{"fan", FlameRecord::fanLabel, 5400, Date::fromUnix(1767300100)}}};
    archive.days = {day(1767225600, 800), day(1767312000, 3600.5)};
    archive.days[1].peakCPU = 97.25;
    archive.days[1].ghosts = 1;
    archive.days[1].topApp = FlameRecord{"app", "editor", 87.5, Date::fromUnix(1767312000)};
    archive.qualifiedDays = {Date::fromUnix(1767225600), Date::fromUnix(1767312000)};
    archive.cleanupDays = {Date::fromUnix(1767312000)};
    archive.tools = {"cargo", "git"};
    archive.inspectedKinds = {"node_modules", "target"};
    archive.creditedStops = {"identity-1"};
    return archive;
}

// A history inside the retention windows of now (seconds since 1970).
inline BatteryArchive richBattery(double now) {
    BatteryArchive archive;
    archive.points = {point(now - 3600, BatteryState::onBattery, segmentA(), 9.5),
                      point(now - 1800.25, BatteryState::charging, segmentB()),
                      point(now - 60, BatteryState::charged, segmentB())};
    archive.health = {health(now - 86400 * 2, 92, 800), health(now - 86400, 91.5, std::nullopt)};
    archive.sessions = {session(sessionID(), now - 7200)};
    archive.sessions[0].startCharge = 90;
    archive.sessions[0].apps["app:editor"] = BatteryAppImpact{"app:editor", "Editor", 12, false};
    return archive;
}

} // namespace caldrix::testing::cloud
