/*
 * Turns build texts and kernel releases into values a release can be compared with, strict for the
 * former and lenient for the latter.
 */
#include "core/release/RunningRelease.h"

#include <charconv>

namespace caldrix::RunningRelease {

std::optional<std::int64_t> decimal(std::string_view text) {
    std::int64_t value = 0;
    // std::from_chars would take a leading minus and stop quietly before a trailing letter, so
    // "-3" and "12a" are turned away here first.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With digits alone left, what fails here is a value above 9223372036854775807.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::int64_t buildNumber(std::string_view text) {
    return decimal(text).value_or(0);
}

std::string systemVersion(std::string_view kernelRelease) {
    std::string numbers[3] = {"0", "0", "0"};
    std::size_t position = 0;
    for (std::string &number : numbers) {
        std::size_t end = kernelRelease.find_first_not_of("0123456789", position);
        end = end == std::string_view::npos ? kernelRelease.size() : end;
        // No digit at this place leaves this number and the later ones at "0", so "6.x" gives
        // "6.0.0".
        if (end == position)
            break;
        number = std::string(kernelRelease.substr(position, end - position));
        // Only a dot followed by another number continues the version.
        if (end >= kernelRelease.size() || kernelRelease[end] != '.')
            break;
        position = end + 1;
    }
    return numbers[0] + "." + numbers[1] + "." + numbers[2];
}

} // namespace caldrix::RunningRelease
