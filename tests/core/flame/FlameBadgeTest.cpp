/*
 * Checks the fixed list of badges and the progress an archive shows towards them. A badge names a
 * metric and a target, and FlameArchive::progress compares the archive's value for that metric
 * with the target. The tests find badges by id through the badge helper, because their place in
 * the list matters for the first and the last alone.
 */
#include "core/flame/FlameBadge.h"

#include "core/flame/FlameArchive.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace caldrix {
namespace {

const FlameBadge &badge(const std::string &id) {
    // A misspelled id throws and so fails the calling test, instead of handing back a reference to
    // nothing.
    for (const FlameBadge &candidate : FlameBadge::all())
        if (candidate.id == id)
            return candidate;
    throw std::out_of_range(id);
}

TEST(FlameBadge, CatalogueHasTwentyDistinctBadgesInTiers) {
    const std::vector<FlameBadge> &all = FlameBadge::all();
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(all.front().id, "first-light");
    EXPECT_EQ(all.back().id, "double");
    std::set<std::string> ids;
    std::map<std::string, int> tiers;
    // The keys the collection rules set; a badge on any other could never be earned.
    const std::set<std::string> metrics = {"seconds", "days",      "quietBest",   "tools",
                                           "takeoff", "duplicate", "inspections", "ghosts",
                                           "ancient", "cleanups",  "cleanupDays", "trashBytes"};
    for (const FlameBadge &entry : all) {
        ids.insert(entry.id);
        ++tiers[entry.tier];
        EXPECT_TRUE(metrics.contains(entry.metric)) << entry.id;
        EXPECT_GT(entry.target, 0) << entry.id;
    }
    // The set drops duplicates, so 20 ids left from 20 entries means that no id is used twice.
    EXPECT_EQ(ids.size(), 20u);
    EXPECT_EQ(tiers, (std::map<std::string, int>{{"Starter", 8}, {"Rare", 7}, {"Legendary", 5}}));
    EXPECT_EQ(badge("baggage").target, 10'000'000'000.0) << "decimal gigabytes";
}

TEST(FlameBadge, ProgressIsTheShareOfTheTargetWithinZeroAndOne) {
    struct Case {
        const char *name;
        const char *metric;
        double value;
        const char *badge;
        double progress;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three ghosts are 3 / 5 = 0.6 of one target and 3 / 25 = 0.12 of another. Values past the
    // target, infinity included, stop at 1; negative ones and NaN give 0. One byte short of
    // 1,000,000,000 has to stay below 1, or the badge would look earned too early.
    const Case cases[] = {
        {"ghosts 3 of 1", "ghosts", 3, "ghost", 1},
        {"ghosts 3 of 5", "ghosts", 3, "ghost-patrol", 0.6},
        {"ghosts 3 of 25", "ghosts", 3, "ghost-legend", 0.12},
        {"far above the target", "seconds", 1e12, "first-light", 1},
        {"one byte short", "trashBytes", 999'999'999, "light-pack", 0.999999999},
        {"not a number", "seconds", nan, "first-light", 0},
        {"negative", "ghosts", -4, "ghost", 0},
        {"infinite", "trashBytes", std::numeric_limits<double>::infinity(), "big-move", 1},
    };
    for (const Case &c : cases) {
        FlameArchive archive;
        archive.metrics[c.metric] = c.value;
        EXPECT_DOUBLE_EQ(archive.progress(badge(c.badge)), c.progress) << c.name;
    }
    // This archive has no metrics at all, and a missing key counts as 0.
    FlameArchive fresh;
    for (const FlameBadge &entry : FlameBadge::all())
        EXPECT_EQ(fresh.progress(entry), 0) << entry.id;
}

} // namespace
} // namespace caldrix
