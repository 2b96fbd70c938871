#pragma once

#include <optional>
#include <string>

// The short battery texts of the battery page. A missing or non-finite value
// shows "—"; time has its own "Estimating…".
namespace caldrix::BatteryDisplay {

std::string percent(std::optional<double> value); // 80.4 gives "80%"
std::string watts(std::optional<double> value);   // -12.34 gives "12.3 W"
std::string time(std::optional<double> minutes);  // 125 gives "2 hr 5 min"
std::string score(std::optional<double> value);   // 7.24 gives "7.2"

} // namespace caldrix::BatteryDisplay
