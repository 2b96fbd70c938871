#pragma once

#include <string>
#include <vector>

namespace caldrix {

// One badge of the collection: earned the first time the archive's metric
// reaches the target. Its texts are English keys of the text lookup.
struct FlameBadge {
    std::string id; // key of FlameArchive::unlocked
    std::string title;
    std::string symbol;
    std::string rule;
    std::string quip;
    std::string metric; // key of FlameArchive::metrics
    double target = 0;
    std::string tier; // "Starter", "Rare" or "Legendary": for display only

    // The twenty badges in catalogue order, in which they are tested, reported
    // and listed.
    static const std::vector<FlameBadge> &all();
};

} // namespace caldrix
