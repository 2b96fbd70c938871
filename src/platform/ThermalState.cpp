#include "ThermalState.h"

#include "base/BoundedFile.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>

namespace caldrix {

namespace {

constexpr std::size_t attributeCap = 256;
constexpr long long fairMargin = 10000; // millidegrees below the lowest hot or passive trip

std::optional<std::string> attribute(const std::filesystem::path &path) {
    return boundedFile::readAttribute(path.string(), attributeCap);
}

std::optional<long long> millidegrees(const std::filesystem::path &path) {
    return boundedFile::readInteger(path.string(), attributeCap);
}

int zoneLevel(const std::filesystem::path &zone) {
    std::optional<long long> temperature = millidegrees(zone / "temp");
    if (!temperature)
        return 0;
    std::optional<long long> critical, hot; // the lowest of each kind
    for (int index = 0;; ++index) {
        std::filesystem::path type = zone / ("trip_point_" + std::to_string(index) + "_type");
        std::error_code error;
        if (!std::filesystem::exists(type, error))
            break;
        std::optional<std::string> kind = attribute(type);
        std::optional<long long> at = millidegrees(zone / ("trip_point_" + std::to_string(index) + "_temp"));
        if (!kind || !at || *at <= 0)
            continue; // unreadable or disabled
        if (*kind == "critical")
            critical = std::min(critical.value_or(LLONG_MAX), *at);
        else if (*kind == "hot" || *kind == "passive")
            hot = std::min(hot.value_or(LLONG_MAX), *at);
    }
    if (critical && *temperature >= *critical)
        return 3;
    if (hot && *temperature >= *hot)
        return 2;
    if (hot && *temperature >= *hot - fairMargin)
        return 1;
    return 0;
}

} // namespace

SysfsThermalSource::SysfsThermalSource(std::string root) : m_root(std::move(root)) {}

int SysfsThermalSource::rawLevel() const {
    std::filesystem::path folder = std::filesystem::path(m_root) / "sys/class/thermal";
    int level = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("thermal_zone"))
            level = std::max(level, zoneLevel(it->path()));
    return level;
}

} // namespace caldrix
