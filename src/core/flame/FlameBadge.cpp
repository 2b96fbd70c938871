/*
 * Holds the fixed badge catalogue and measures how far an archive has come towards one badge. A
 * badge names its metric by text, and progress looks that text up in the archive, so only the
 * spelling links a row to the code that raises the figure; a name absent from the metrics reads as
 * 0. Awarding and the sample archive both treat a progress of 1 as reached.
 */
#include "core/flame/FlameBadge.h"

#include "core/flame/FlameArchive.h"

#include <algorithm>
#include <cmath>

namespace caldrix {

const std::vector<FlameBadge> &FlameBadge::all() {
    // Each row fills the struct by position: id, title, symbol, rule, quip, metric, target, tier.
    // Ids are stored in archives, so a changed id makes an earned badge look new. Rows may share a
    // metric with rising targets: 5 ghosts satisfy ghost and ghost-patrol, while ghost-legend
    // stands at 5/25 = 0.2. The rule text states the target in words, so both change together: 10
    // minutes is 600 for quiet, 1 GB is 1'000'000'000 for light-pack.
    static const std::vector<FlameBadge> badges = {
        {"first-light", "First light", "flame", "Observe your computer for one minute.",
         "The investigation is officially none of your apps\u2019 business.", "seconds", 60, "Starter"},
        {"detective", "Private eye", "magnifyingglass", "Inspect an app, a project and a system process.",
         "Everyone has a file now.", "inspections", 3, "Starter"},
        {"ghost", "Ghostbuster", "moon.zzz", "Confirm the stop of one server marked Possibly forgotten.",
         "One less ghost in the machine.", "ghosts", 1, "Starter"},
        {"ghost-patrol", "Ghost patrol", "sparkles", "Confirm stops for 5 different forgotten servers.",
         "Your localhost has a neighbourhood watch.", "ghosts", 5, "Rare"},
        {"ghost-legend", "Afterlife support", "crown", "Confirm stops for 25 different forgotten servers.",
         "Have you tried turning the afterlife off?", "ghosts", 25, "Legendary"},
        {"ancient", "Ancient history", "hourglass",
         "Stop a forgotten server that has been running for at least 24 hours.", "It was about to start paying rent.",
         "ancient", 1, "Rare"},
        {"spring", "Spring cleaning", "leaf", "Complete one reviewed folder move to Trash.",
         "Your agents packed. You finally unpacked.", "cleanups", 1, "Starter"},
        {"tidy", "House proud", "house", "Complete reviewed cleanups on 3 different days.",
         "A floor you can actually see. Digitally.", "cleanupDays", 3, "Rare"},
        {"light-pack", "Travelling light", "backpack", "Move 1 GB of reviewed folders to Trash in total.",
         "Emotional baggage sold separately.", "trashBytes", 1'000'000'000, "Starter"},
        {"baggage", "Baggage claim", "suitcase.rolling", "Move 10 GB of reviewed folders to Trash in total.",
         "Your node_modules had a checked bag.", "trashBytes", 10'000'000'000, "Rare"},
        {"big-move", "Moving day", "shippingbox", "Move 25 GB of reviewed folders to Trash in total.",
         "Your dependencies needed their own postcode.", "trashBytes", 25'000'000'000, "Legendary"},
        {"quiet", "A quiet moment", "cup.and.saucer",
         "Observe 10 continuous minutes below 15% whole machine CPU with nominal thermal pressure.",
         "Nothing\u2019s on fire. We checked.", "quietBest", 600, "Starter"},
        {"zen", "Zen master", "sparkle", "Observe one continuous hour below 15% CPU with nominal thermal pressure.",
         "Even the fan has a work-life balance.", "quietBest", 3600, "Legendary"},
        {"field-notes", "Field notes", "book.closed", "Monitor at least 10 minutes on 3 different days.",
         "Three days. Several opinions.", "days", 3, "Starter"},
        {"regular", "Usual suspect", "calendar", "Monitor at least 10 minutes on 7 different days. No streak needed.",
         "The flame knows your order.", "days", 7, "Rare"},
        {"resident", "Resident hothead", "medal", "Monitor at least 10 minutes on 30 different days. No streak needed.",
         "You and your computer have history.", "days", 30, "Legendary"},
        {"team", "Group project", "person.3",
         "Observe local processes with verified origins from 3 different supported tools.",
         "Everyone brought a plus-one.", "tools", 3, "Rare"},
        {"cast", "The full cast", "theatermasks",
         "Observe verified local process origins from 5 different supported tools.",
         "Your CPU would like fewer collaborators.", "tools", 5, "Legendary"},
        {"takeoff", "Ground control", "airplane",
         "Witness a confirmed fan takeoff state: 85% of a valid maximum for 10 seconds.",
         "A souvenir, not a challenge. Don\u2019t heat your computer for this.", "takeoff", 1, "Rare"},
        {"double", "Seeing double", "square.on.square", "Observe a Possible duplicate server finding.",
         "One localhost. A suspicious number of twins.", "duplicate", 1, "Starter"},
    };
    // The list is built on the first call and lives until the program ends, so callers may keep
    // references to its badges.
    return badges;
}

double FlameArchive::progress(const FlameBadge &badge) const {
    // For quiet, a best of 300 s gives 300 / 600 = 0.5 and 750 s gives 1.25, capped to 1 below.
    double ratio = metric(badge.metric) / badge.target;
    // NaN must be caught here: an ordered comparison with it is false, so award's test for less
    // than 1 would let the badge through.
    if (std::isnan(ratio) || ratio < 0)
        return 0;
    return std::min(ratio, 1.0);
}

} // namespace caldrix
