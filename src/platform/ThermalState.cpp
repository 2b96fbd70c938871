/*
 * Works out one thermal level from the kernel's thermal zones below a root folder. list caches
 * each zone's temperature path and its lowest trips; rawLevel renews that cache when it is old,
 * reads the temperatures afresh and keeps the highest level found. The cache changes inside const
 * methods without a lock, so calls must not overlap.
 */
#include "platform/ThermalState.h"

#include "core/base/BoundedFile.h"

#include <algorithm>
#include <chrono>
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

} // namespace

SysfsThermalSource::SysfsThermalSource(std::string root, Clock clock)
    : m_root(std::move(root)), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
}

void SysfsThermalSource::list() const {
    m_zones.clear();
    // The second part has no leading slash, since an absolute path there would replace the root.
    std::filesystem::path folder = std::filesystem::path(m_root) / "sys/class/thermal";
    std::error_code error;
    // With the error_code forms a missing folder does not throw; the list stays empty and the
    // level is 0.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().starts_with("thermal_zone"))
            continue;
        Zone zone{(it->path() / "temp").string(), std::nullopt, std::nullopt};
        // Trips are numbered from 0, and the first number without a type file ends the search.
        for (int index = 0;; ++index) {
            std::filesystem::path type = it->path() / ("trip_point_" + std::to_string(index) + "_type");
            std::error_code missing;
            if (!std::filesystem::exists(type, missing))
                break;
            std::optional<std::string> kind = attribute(type);
            std::optional<long long> at = millidegrees(it->path() / ("trip_point_" + std::to_string(index) + "_temp"));
            if (!kind || !at || *at <= 0)
                continue; // unreadable or disabled
            // LLONG_MAX stands for no trip yet, so the first one found always wins. Hot at 80000
            // and passive at 70000 leave 70000 in zone.hot.
            if (*kind == "critical")
                zone.critical = std::min(zone.critical.value_or(LLONG_MAX), *at);
            else if (*kind == "hot" || *kind == "passive")
                zone.hot = std::min(zone.hot.value_or(LLONG_MAX), *at);
        }
        m_zones.push_back(std::move(zone));
    }
}

int SysfsThermalSource::rawLevel() const {
    double now = m_clock();
    // Lists on the first call, after 60 s, or when the clock has gone back. The negated comparison
    // also lists again if the difference is not a number.
    if (!m_listed || !(now - *m_listed < relistInterval) || now < *m_listed) {
        list();
        m_listed = now;
    }
    int level = 0;
    // With hot at 85000 and critical at 100000, a reading of 74999 gives 0, 75000 gives 1, 85000
    // gives 2 and 100000 gives 3. A zone with only a critical trip gives 0 or 3.
    for (const Zone &zone : m_zones) {
        std::optional<long long> temperature = boundedFile::readInteger(zone.temperature, attributeCap);
        // Skipped for this call only; the zone stays listed and is read again next time.
        if (!temperature)
            continue;
        if (zone.critical && *temperature >= *zone.critical)
            level = std::max(level, 3);
        else if (zone.hot && *temperature >= *zone.hot)
            level = std::max(level, 2);
        else if (zone.hot && *temperature >= *zone.hot - fairMargin)
            level = std::max(level, 1);
    }
    return level;
}

} // namespace caldrix
