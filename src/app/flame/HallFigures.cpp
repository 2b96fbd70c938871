/*
 * Turns raw byte and second totals into the short texts of the hall's views. Double inputs go
 * through one clamp first, so the integer casts after it stay in range.
 */
#include "app/flame/HallFigures.h"

#include "core/monitor/Display.h"

#include <cmath>
#include <limits>

namespace caldrix {

namespace {

// 2^63: the first count a double holds that a signed 64-bit count cannot.
constexpr double signedLimit = 9223372036854775808.0;

std::uint64_t checkedCount(double value) {
    if (std::isnan(value) || value <= 0)
        return 0;
    // Converting a double beyond the integer type's range is undefined, and the cap also lets
    // hallHoursMinutes cast the result to a signed count.
    if (value >= signedLimit)
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::uint64_t>(value);
}

std::string digits(std::int64_t value) {
    return std::to_string(value);
}

} // namespace

std::string hallBytes(std::uint64_t bytes) {
    if (bytes == 0)
        return "0\u00A0GB";
    return Display::fileSize(bytes);
}

std::string hallBytes(double bytes) {
    return hallBytes(checkedCount(bytes));
}

std::string hallHoursMinutes(double seconds) {
    if (!std::isfinite(seconds))
        return "\u2014";
    auto whole = static_cast<std::int64_t>(checkedCount(seconds));
    // 93780 seconds give 26 whole hours with 180 seconds left, so "26h 3m".
    return digits(whole / 3600) + "h " + digits(whole % 3600 / 60) + "m";
}

} // namespace caldrix
