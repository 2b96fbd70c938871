#pragma once

#include "core/base/Date.h"
#include "core/base/Json.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace caldrix {

enum class BatteryAvailability { available, unavailable, absent };
enum class BatteryState { onBattery, charging, charged, pluggedIn };
enum class BatteryCondition { normal, service, unknown };

std::string_view rawValue(BatteryAvailability availability);
std::string_view rawValue(BatteryState state);
std::string_view rawValue(BatteryCondition condition);
std::optional<BatteryAvailability> parseBatteryAvailability(std::string_view raw);
std::optional<BatteryState> parseBatteryState(std::string_view raw);
std::optional<BatteryCondition> parseBatteryCondition(std::string_view raw);

// "On battery", "Charging", "Fully charged", "Plugged in" (English keys of the
// translation catalogue).
std::string_view title(BatteryState state);

// One reading of the internal battery. A figure that is missing, of the wrong
// kind or implausible is absent; condition and lowPowerMode are always set.
struct BatteryReading {
    Date date;
    BatteryAvailability availability = BatteryAvailability::unavailable;
    BatteryState state = BatteryState::pluggedIn;
    std::optional<double> charge; // percent
    std::optional<double> health; // percent of the design capacity
    BatteryCondition condition = BatteryCondition::unknown;
    std::optional<std::int64_t> cycles;
    std::optional<double> fullCapacity;   // mAh
    std::optional<double> designCapacity; // mAh
    std::optional<double> watts;          // negative while discharging
    std::optional<double> temperature;    // °C
    std::optional<double> minutesRemaining;
    std::optional<double> minutesToFull;
    std::optional<double> adapterWatts;
    bool lowPowerMode = false;

    // No battery figures: availability unavailable or absent.
    static BatteryReading empty(Date date, BatteryAvailability availability);

    // Builds an available reading from the power-source description and the
    // battery registry values (as the reader assembles them from sysfs). Numbers
    // keep their JSON kind; booleans are never numbers. Never fails.
    static BatteryReading parse(const nlohmann::json &power, const nlohmann::json &registry,
                                std::optional<double> adapterWatts, bool lowPowerMode, Date date);

    // Charged on external power from 99.5 % up; the state otherwise.
    BatteryState summaryState() const;

    nlohmann::json toJson(const JsonWriter &writer) const;
    static BatteryReading fromJson(const JsonReader &json);
};

} // namespace caldrix
