#pragma once

#include "core/battery/BatteryReading.h"

#include <functional>
#include <optional>
#include <string>

namespace caldrix {

// Reads the internal battery from <root>/sys/class/power_supply and hands the
// figures to BatteryReading::parse in the two dictionaries it takes. Keeps
// nothing between calls. With two batteries only the first by name is read.
class BatteryReader {
public:
    // Whether the system's low-power mode is on; absent when it cannot tell.
    using LowPowerMode = std::function<std::optional<bool>()>;

    // root: "/" or a fixture tree. lowPowerMode: the power-profile service when
    // there is one; by default <root>/sys/firmware/acpi/platform_profile.
    explicit BatteryReader(std::string root = "/", LowPowerMode lowPowerMode = {});

    // A reading dated at; absent or unavailable instead of failing.
    BatteryReading read(Date at) const;

private:
    std::string m_root;
    LowPowerMode m_lowPowerMode;
};

} // namespace caldrix
