/*
 * Maps the help topics to their raw values and titles, and raw values back to topics. Parsing
 * searches allBatteryHelp, so a new topic must be added there as well as to both switches before
 * its text can be parsed.
 */
#include "app/battery/BatteryHelp.h"

namespace caldrix {

std::string_view rawValue(BatteryHelp topic) {
    switch (topic) {
    case BatteryHelp::charge:
        return "charge";
    case BatteryHelp::health:
        return "health";
    case BatteryHelp::cycles:
        return "cycles";
    case BatteryHelp::power:
        return "power";
    case BatteryHelp::impact:
        return "impact";
    case BatteryHelp::history:
        return "history";
    }
    // Reached only by a value outside the enumeration; it reads as the charge topic, while title
    // gives an empty text.
    return "charge";
}

std::optional<BatteryHelp> parseBatteryHelp(std::string_view raw) {
    for (BatteryHelp topic : allBatteryHelp)
        if (rawValue(topic) == raw)
            return topic;
    return std::nullopt;
}

std::string_view title(BatteryHelp topic) {
    switch (topic) {
    case BatteryHelp::charge:
        return "Charge, made simple";
    case BatteryHelp::health:
        return "Battery health, made simple";
    case BatteryHelp::cycles:
        return "Cycles, made simple";
    case BatteryHelp::power:
        return "Battery power, made simple";
    case BatteryHelp::impact:
        return "App impact, made simple";
    case BatteryHelp::history:
        return "Your battery history";
    }
    return "";
}

} // namespace caldrix
