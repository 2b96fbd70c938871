#pragma once

#include "core/base/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

// The ISO 8601 calendar (proleptic Gregorian, weeks from Monday, the first
// week holding 4 days of the year) in which a flame archive counts its days.
// A zone id ICU does not know counts in GMT. Zones are built once per id and
// shared, so a calendar is cheap to make; safe on any thread.
class FlameCalendar {
public:
    explicit FlameCalendar(std::string_view zoneID);

    // The zone it counts in: the given id when ICU knows it, else "GMT".
    const std::string &zoneID() const;

    // The first moment of the date's calendar day (after a skipped midnight,
    // the first valid time). Absent for a date that is not finite.
    std::optional<Date> startOfDay(Date date) const;
    // Calendar arithmetic that keeps the wall time, whatever the day's length.
    std::optional<Date> addingDays(Date date, int days) const;
    std::optional<Date> addingWeeks(Date date, int weeks) const;

    // Monday's start of day to the next Monday's: [start, end).
    struct Interval {
        Date start;
        Date end;
        friend bool operator==(const Interval &, const Interval &) = default;
    };
    std::optional<Interval> week(Date date) const;

    struct Zone;

private:
    std::shared_ptr<const Zone> m_zone;
};

} // namespace caldrix
