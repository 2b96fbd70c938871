#pragma once

#include "core/flame/FlameArchive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// One calendar week of a flame archive (FlameArchive::week), with every
// figure and text the weekly views show, computed on each read. Sums of
// counters stop at their type's bounds.
struct FlameWeek {
    Date start;                 // Monday's start of day in the archive's calendar
    Date end;                   // the next Monday's: the week is [start, end)
    std::vector<FlameDay> days; // the archive's days in the week, in its order
    int badges = 0;             // earned within the week

    // Who the week is: two weeks are the same when they start at the same moment.
    Date id() const { return start; }

    double seconds() const;
    std::int64_t stops() const;
    std::int64_t ghosts() const;
    std::int64_t folders() const;
    std::uint64_t trashBytes() const;
    std::optional<double> peakCPU() const;
    // The highest of the days' top applications; the earliest day's on a tie.
    std::optional<FlameRecord> topApp() const;

    // The weekly roast line, an English key of the text lookup: one list by
    // what the week holds (ghosts, folders, stops, a peak of 60 % or calm),
    // stepping one line each week.
    std::string headline() const;
    // "1h 2m observed · 1 day"
    std::string coverage() const;
};

} // namespace caldrix
