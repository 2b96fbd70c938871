#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// The system's thermal pressure as a raw level: 0 nominal, 1 fair, 2 serious,
// 3 critical (the loop maps anything else to nominal).
class ThermalSource {
public:
    virtual ~ThermalSource() = default;
    virtual int rawLevel() const = 0;
};

// From /sys/class/thermal/thermal_zone*: critical at or above a "critical"
// trip, serious at or above a "hot" or "passive" trip, fair within 10 °C below
// the lowest of those, else nominal; the hottest zone decides. Disabled trips
// (0 or below) and unreadable files are skipped; no zone is nominal.
// The loop asks every second: the zones and their trips are listed again only
// once a minute, the temperatures read at every call. One thread at a time.
class SysfsThermalSource : public ThermalSource {
public:
    using Clock = std::function<double()>; // monotonic seconds

    explicit SysfsThermalSource(std::string root = "/", Clock clock = {});
    int rawLevel() const override;

    static constexpr double relistInterval = 60; // seconds

private:
    struct Zone {
        std::string temperature;                // path of its temp file
        std::optional<long long> critical, hot; // the lowest trip of each kind
    };
    void list() const;

    std::string m_root;
    Clock m_clock;
    mutable std::vector<Zone> m_zones;
    mutable std::optional<double> m_listed;
};

} // namespace caldrix
