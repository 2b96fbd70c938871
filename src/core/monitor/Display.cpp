#include "Display.h"

#include "base/LocaleNumbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace caldrix::Display {

namespace {

const char *const missing = "—";

std::string digits(std::int64_t value) {
    char text[24];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

} // namespace

std::string cpu(std::optional<double> percent) {
    if (!percent || !std::isfinite(*percent))
        return missing;
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, *percent, std::chars_format::fixed,
                                      *percent < 10 ? 1 : 0);
    if (error != std::errc())
        return missing;
    return std::string(text, end) + "%";
}

std::string rpm(std::optional<double> speed) {
    if (!speed || !std::isfinite(*speed) || *speed < 0)
        return missing;
    // Halves away from zero; + 0.0 turns -0 into 0, which ICU would sign.
    return localeNumbers::decimal(std::round(*speed) + 0.0, 0) + " RPM";
}

std::string memory(std::optional<std::uint64_t> bytes) {
    if (!bytes)
        return missing;
    std::uint64_t count = std::min<std::uint64_t>(*bytes, std::numeric_limits<std::int64_t>::max());
    if (count < 1024)
        return digits(static_cast<std::int64_t>(count)) + (count == 1 ? " byte" : " bytes");
    struct Unit {
        const char *name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units = {
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = static_cast<double>(count) / 1024;
    std::size_t unit = 0;
    while (unit + 1 < units.size()) {
        // A value that rounds to 1,024 reads better one unit up.
        double scale = std::pow(10.0, units[unit].decimals);
        if (std::nearbyint(value * scale) / scale < 1024)
            break;
        value /= 1024;
        ++unit;
    }
    return localeNumbers::decimalUpTo(value, units[unit].decimals) + " " + units[unit].name;
}

std::string duration(Date date, Date now) {
    double difference = now - date;
    std::int64_t seconds = 0;
    if (difference > 0) // a negative or NaN difference is no time at all
        seconds = difference >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                                       : static_cast<std::int64_t>(difference);
    if (seconds >= 3600)
        return digits(seconds / 3600) + "h " + digits(seconds % 3600 / 60) + "m";
    return digits(seconds / 60) + "m";
}

} // namespace caldrix::Display
