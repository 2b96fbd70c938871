#pragma once

#include "core/monitor/MachineRecords.h"

#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

// The English texts of the settings form that are worked out from values;
// each is looked up whole where it is shown.
namespace SettingsTexts {

// "Available", "Fanless", "Unavailable", "Stale".
std::string availability(FanAvailability availability);
// "Fan 1" for the fan of id 0.
std::string fanLabel(const Fan &fan);
// "2400 RPM": the speed truncated toward zero; "—" for a speed that is not
// finite or does not fit a 64-bit integer.
std::string fanSpeed(double rpm);
// " / 6000 max"; none for a maximum that is absent, not finite or too large,
// which reads " · maximum unknown".
std::optional<std::string> fanMaximum(const std::optional<double> &maximum);
// "Ignored findings (3)".
std::string ignoredTitle(std::size_t count);
// What kind of finding an ignored key names, by its prefix: "High CPU
// finding", "Similar servers" or "Process finding".
std::string ignoredKind(std::string_view key);

} // namespace SettingsTexts

} // namespace caldrix
