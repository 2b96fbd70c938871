#pragma once

#include <string>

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
class SysfsThermalSource : public ThermalSource {
public:
    explicit SysfsThermalSource(std::string root = "/");
    int rawLevel() const override;

private:
    std::string m_root;
};

} // namespace caldrix
