#pragma once

#include "core/base/Date.h"
#include "core/flame/FlameCalendar.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

struct FlameBadge;
struct FlameWeek;

// One personal record. Units by id: "app" percent of the whole machine's CPU,
// "fan" rpm, "leftover" seconds, "cleanup" bytes.
struct FlameRecord {
    std::string id;
    std::string label;
    double value = 0;
    Date date;

    // The labels of the records other than "app", English keys of the text lookup.
    static constexpr const char *fanLabel = "Fastest measured fan";
    static constexpr const char *leftoverLabel = "A possibly forgotten server";
    static constexpr const char *cleanupLabel = "Largest reviewed cleanup";

    friend bool operator==(const FlameRecord &, const FlameRecord &) = default;
};

// One calendar day's totals.
struct FlameDay {
    Date date;                     // the day's start in the archive's calendar
    double seconds = 0;            // observed
    std::optional<double> peakCPU; // whole machine, percent
    std::int64_t stops = 0;
    std::int64_t ghosts = 0; // stops of servers flagged possibly forgotten
    std::int64_t folders = 0;
    std::uint64_t trashBytes = 0;
    std::optional<FlameRecord> topApp;

    friend bool operator==(const FlameDay &, const FlameDay &) = default;
};

// The whole flame collection; the body of flame-collection.json. Only
// FlameCollection changes it after creation. Decoding keeps what it reads:
// it neither checks nor restores the rules' invariants (days sorted, unique
// and at most 90; at most 2048 credited stops).
struct FlameArchive {
    std::int64_t schema = 1;
    Date started;
    std::string timezone;                  // the zone its days count in, fixed at creation
    std::map<std::string, double> metrics; // a missing key counts as 0
    std::map<std::string, Date> unlocked;  // badge id to when it was earned
    std::map<std::string, FlameRecord> records;
    std::vector<FlameDay> days;
    std::set<Date> qualifiedDays; // days that reached 600 observed seconds
    std::set<Date> cleanupDays;
    std::set<std::string> tools;
    std::set<std::string> inspectedKinds;
    std::vector<std::string> creditedStops; // identity ids, oldest first

    // A new archive: now, in the system's current zone.
    static FlameArchive init();

    FlameCalendar calendar() const { return FlameCalendar(timezone); }
    double metric(std::string_view key) const;
    // The share of the badge's target reached, 0...1 (FlameBadge.cpp).
    double progress(const FlameBadge &badge) const;
    // The calendar week that contains the date (FlameWeek.cpp).
    FlameWeek week(Date containing) const;

    // Compact JSON, sets sorted, so equal archives give equal bytes; a day's
    // absent "peakCPU" and "topApp" are left out. Throws JsonError for a
    // number that is not finite.
    std::string encode() const;
    // Throws JsonError, with the faulty key's path, for text that is not JSON
    // (empty path), a missing key, a null, a wrong type or a number that does
    // not fit its field. Unknown keys are ignored; a day's "peakCPU" and
    // "topApp" may be missing or null.
    static FlameArchive decode(std::string_view bytes);

    friend bool operator==(const FlameArchive &, const FlameArchive &) = default;
};

} // namespace caldrix
