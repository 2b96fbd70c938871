/*
 * Builds one filled archive around the current time for drawing: metrics first, then the badges
 * they earn, then one day and the records.
 */
#include "core/flame/CollectionExamples.h"

#include "core/flame/FlameBadge.h"

namespace caldrix {

FlameArchive CollectionExamples::archive() {
    Date now = Date::now();
    FlameArchive archive = FlameArchive::init();
    archive.started = now - 1'036'800; // twelve days
    archive.metrics = {{"seconds", 28800}, {"inspections", 3}, {"ghosts", 3},
                       {"cleanups", 2},    {"cleanupDays", 2}, {"trashBytes", 2'400'000'000},
                       {"quietBest", 750}, {"days", 4},        {"tools", 2}};
    // Runs after the metrics are set, because progress reads them: 3 ghosts reach the ghost
    // badge's 1 but only 3/5 of ghost-patrol, which stays locked.
    for (const FlameBadge &badge : FlameBadge::all())
        if (archive.progress(badge) >= 1)
            archive.unlocked[badge.id] = now - 3600;

    FlameRecord app{"app", "Figma", 32, now};
    FlameDay today;
    // Falls back to the raw time when the calendar has no day start, so the day still has a date.
    today.date = archive.calendar().startOfDay(now).value_or(now);
    today.seconds = 28800;
    today.peakCPU = 62;
    today.stops = 4;
    today.ghosts = 3;
    today.folders = 5;
    today.trashBytes = 2'400'000'000;
    today.topApp = app;
    archive.days = {today};

    for (const FlameRecord &record : {app, FlameRecord{"fan", FlameRecord::fanLabel, 4100, now},
                                      FlameRecord{"leftover", FlameRecord::leftoverLabel, 18300, now},
                                      FlameRecord{"cleanup", FlameRecord::cleanupLabel, 1'600'000'000, now}})
        archive.records[record.id] = record;
    return archive;
}

} // namespace caldrix
