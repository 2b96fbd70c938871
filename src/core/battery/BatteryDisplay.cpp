/*
 * Turns optional battery figures into short display texts. Each function first sorts out absent
 * and non-finite values, then rounds and adds the unit.
 */
#include "core/battery/BatteryDisplay.h"

#include "core/base/LocaleNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace caldrix::BatteryDisplay {

namespace {

const char *const missing = "—";

std::string digits(long long value) {
    char text[24];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

} // namespace

std::string percent(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return missing;
    return localeNumbers::decimal(*value, 0) + "%";
}

std::string watts(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return missing;
    // The sign is dropped, so charging and discharging at the same power read alike.
    return localeNumbers::decimal(std::fabs(*value), 1) + "\u00A0W";
}

std::string time(std::optional<double> minutes) {
    if (!minutes || !std::isfinite(*minutes) || *minutes <= 0 || *minutes > 2880)
        return "Estimating…";
    // Rounding comes before the split into hours, so 119.7 gives "2 hr 0 min" and not 60 minutes
    // beside 1 hour. The lower bound lifts 0.3, which rounds to 0, to 1 minute.
    long long whole = std::max(1LL, std::llround(*minutes)); // halves away from zero
    if (whole <= 59)
        return digits(whole) + "\u00A0min";
    // No-break spaces keep each figure with its unit on one line.
    return digits(whole / 60) + "\u00A0hr " + digits(whole % 60) + "\u00A0min";
}

std::string score(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return missing;
    return localeNumbers::decimal(*value, 1);
}

} // namespace caldrix::BatteryDisplay
