#include "core/monitor/Display.h"

#include "core/base/LocaleNumbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace caldrix::Display {

namespace {

const char *const missing = "—";
// Between a figure and its unit, so a line never breaks inside "16 GB".
const char *const noBreak = "\u00A0";

struct MemoryUnit {
    const char *name;
    int decimals;
    double scale; // 10 to the decimals
};
constexpr std::array<MemoryUnit, 6> memoryUnits = {
    {{"KB", 0, 1}, {"MB", 1, 10}, {"GB", 2, 100}, {"TB", 2, 100}, {"PB", 2, 100}, {"EB", 2, 100}}};

std::uint64_t clamped(std::uint64_t bytes) {
    return std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max());
}

// The unit a count of at least base bytes reads in (KB the first), and its
// value there.
std::pair<std::size_t, double> scaledUnit(std::uint64_t count, double base) {
    double value = static_cast<double>(count) / base;
    std::size_t unit = 0;
    while (unit + 1 < memoryUnits.size()) {
        // A value that rounds to base reads better one unit up.
        double scale = memoryUnits[unit].scale;
        if (std::nearbyint(value * scale) / scale < base)
            break;
        value /= base;
        ++unit;
    }
    return {unit, value};
}

std::string inUnit(double value, std::size_t unit) {
    return localeNumbers::decimalUpTo(value, memoryUnits[unit].decimals) + noBreak + memoryUnits[unit].name;
}

std::string digits(std::int64_t value) {
    char text[24];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

// count bytes in units of base: plain bytes below base.
std::string scaled(std::uint64_t bytes, double base) {
    std::uint64_t count = clamped(bytes);
    if (static_cast<double>(count) < base)
        return digits(static_cast<std::int64_t>(count)) + noBreak + (count == 1 ? "byte" : "bytes");
    auto [unit, value] = scaledUnit(count, base);
    return inUnit(value, unit);
}

// The CPU figure's digits: one decimal below 10, none from 10; none for a
// value that has no figure.
std::optional<std::string> cpuDigits(std::optional<double> percent) {
    if (!percent || !std::isfinite(*percent))
        return std::nullopt;
    char text[64];
    auto [end, error] =
        std::to_chars(text, text + sizeof text, *percent, std::chars_format::fixed, *percent < 10 ? 1 : 0);
    if (error != std::errc())
        return std::nullopt;
    return std::string(text, end);
}

} // namespace

std::string cpu(std::optional<double> percent) {
    std::optional<std::string> shown = cpuDigits(percent);
    return shown ? *shown + "%" : missing;
}

// Read back from the very digits shown, so the number rounds as they do.
std::optional<double> shownCPU(std::optional<double> percent) {
    std::optional<std::string> shown = cpuDigits(percent);
    if (!shown)
        return std::nullopt;
    double value = 0;
    std::from_chars(shown->data(), shown->data() + shown->size(), value);
    return value;
}

std::string rpm(std::optional<double> speed) {
    if (!speed || !std::isfinite(*speed) || *speed < 0)
        return missing;
    // Halves away from zero; + 0.0 turns -0 into 0, which ICU would sign.
    return localeNumbers::decimal(std::round(*speed) + 0.0, 0) + noBreak + "RPM";
}

std::string memory(std::optional<std::uint64_t> bytes) {
    if (!bytes)
        return missing;
    return scaled(*bytes, 1024);
}

std::optional<double> shownMemory(std::optional<std::uint64_t> bytes) {
    if (!bytes)
        return std::nullopt;
    std::uint64_t count = clamped(*bytes);
    if (count < 1024)
        return static_cast<double>(count);
    auto [unit, value] = scaledUnit(count, 1024);
    // Halves to even, as the locale's numbers round; the product is exact
    // for any count a process has.
    double scale = memoryUnits[unit].scale;
    return std::ldexp(std::nearbyint(value * scale) / scale, 10 * static_cast<int>(unit + 1));
}

std::string memory(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> beside) {
    if (!bytes || clamped(*bytes) >= 1024 || !beside || clamped(*beside) < 1024)
        return memory(bytes);
    std::size_t unit = scaledUnit(clamped(*beside), 1024).first;
    return inUnit(static_cast<double>(*bytes) / std::pow(1024.0, static_cast<double>(unit + 1)), unit);
}

std::string fileSize(std::uint64_t bytes) {
    return scaled(bytes, 1000);
}

std::string fileSize(std::uint64_t bytes, std::uint64_t beside) {
    if (clamped(bytes) >= 1000 || clamped(beside) < 1000)
        return fileSize(bytes);
    std::size_t unit = scaledUnit(clamped(beside), 1000).first;
    return inUnit(static_cast<double>(bytes) / std::pow(1000.0, static_cast<double>(unit + 1)), unit);
}

std::string duration(Date date, Date now) {
    double difference = now - date;
    std::int64_t seconds = 0;
    if (difference > 0) // a negative or NaN difference is no time at all
        seconds =
            difference >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(difference);
    if (seconds >= 3600)
        return digits(seconds / 3600) + "h " + digits(seconds % 3600 / 60) + "m";
    return digits(seconds / 60) + "m";
}

} // namespace caldrix::Display
