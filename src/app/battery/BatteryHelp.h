#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace caldrix {

// The topics of the Battery page's help panels, in the order the panels are
// listed and drawn.
enum class BatteryHelp { charge, health, cycles, power, impact, history };

inline constexpr std::array<BatteryHelp, 6> allBatteryHelp{BatteryHelp::charge, BatteryHelp::health,
                                                           BatteryHelp::cycles, BatteryHelp::power,
                                                           BatteryHelp::impact, BatteryHelp::history};

// "charge", "health", …: the case names.
std::string_view rawValue(BatteryHelp topic);
// The topic of a raw value; none for any other text.
std::optional<BatteryHelp> parseBatteryHelp(std::string_view raw);
// The panel's title, English: "Charge, made simple", ….
std::string_view title(BatteryHelp topic);

} // namespace caldrix
