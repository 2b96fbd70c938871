/*
 * Builds the settings form's English texts from readings, counts and keys. Speeds pass through
 * whole(), which rejects what cannot be shown as an integer, and then decimal(), whose digits do
 * not depend on the locale.
 */
#include "app/settings/SettingsTexts.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace caldrix::SettingsTexts {

namespace {

// A whole number truncated toward zero, when it fits 64 bits.
std::optional<std::int64_t> whole(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    // 2400.9 becomes 2400 and -0.5 becomes 0. The range test has to precede the cast, which is
    // undefined for a double that does not fit.
    double truncated = std::trunc(value);
    // -2^63 is the lowest value that fits; 2^63 is the first that does not.
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(truncated);
}

std::string decimal(std::int64_t value) {
    // The longest value, the lowest 64-bit number, takes 20 characters with its sign. to_chars
    // adds no terminator, so the string is built from both ends.
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return error == std::errc{} ? std::string(digits, end) : std::string();
}

} // namespace

std::string availability(FanAvailability availability) {
    std::string word(rawValue(availability));
    // Holds for a lowercase ASCII first letter, as in 'f' - 'a' + 'A' = 'F'; another character
    // would come out wrong.
    if (!word.empty())
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

std::string fanLabel(const Fan &fan) {
    return "Fan " + decimal(static_cast<std::int64_t>(fan.id) + 1);
}

std::string fanSpeed(double rpm) {
    std::optional<std::int64_t> speed = whole(rpm);
    return speed ? decimal(*speed) + " RPM" : std::string("\u2014");
}

std::optional<std::string> fanMaximum(const std::optional<double> &maximum) {
    std::optional<std::int64_t> top = maximum ? whole(*maximum) : std::nullopt;
    if (!top)
        return std::nullopt;
    return " / " + decimal(*top) + " max";
}

std::string ignoredTitle(std::size_t count) {
    return "Ignored findings (" + decimal(static_cast<std::int64_t>(count)) + ")";
}

std::string ignoredKind(std::string_view key) {
    if (key.starts_with("cpu:"))
        return "High CPU finding";
    if (key.starts_with("duplicate:"))
        return "Similar servers";
    return "Process finding";
}

} // namespace caldrix::SettingsTexts
