#pragma once

#include "core/base/Date.h"
#include "core/cloud/CloudItem.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

struct MonitorSnapshot;

// Per-minute CPU and memory of each application and loose process, from the
// snapshots' own dates. Fed every snapshot while backup is on; hands back the
// finished minute as "app" items when a snapshot falls into another minute.
class CloudAppCollector {
public:
    // Running totals of one key in the current minute.
    struct Measure {
        std::string name;     // as first seen in the minute
        std::string category; // "application" or "process"
        double seconds = 0;
        double cpu = 0;    // seconds × percent of the whole machine (0 to 100)
        double memory = 0; // seconds × bytes

        friend bool operator==(const Measure &, const Measure &) = default;
    };

    // A new collector under a new random aggregation key.
    CloudAppCollector();

    // The items of a minute that has just ended, usually none. Throws JsonError
    // when a payload cannot be written, leaving the collector as it was.
    std::vector<CloudItem> observe(const MonitorSnapshot &snapshot);

    const std::string &aggregationKey() const { return m_aggregationKey; }
    // By key, so a minute's items always come in one order.
    const std::map<std::string, Measure> &measures() const { return m_measures; }

private:
    // One item per measure; at is the minute's start in seconds since 1970.
    std::vector<CloudItem> flush(double at, int cores, std::uint64_t ram) const;
    void count(const MonitorSnapshot &snapshot, double seconds);

    std::string m_aggregationKey; // lower-case UUID text
    std::optional<Date> m_previous;
    std::optional<std::int64_t> m_minute; // seconds since 1970 / 60
    std::map<std::string, Measure> m_measures;
};

} // namespace caldrix
