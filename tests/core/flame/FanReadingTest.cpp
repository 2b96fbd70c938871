/*
 * Checks two questions about the fans in a snapshot: whether the reading is recent enough to use,
 * and whether at least one fan in it shows a believable speed. Both functions get the same
 * snapshots from one table, so the rows also show how they relate: no reading is plausible without
 * being fresh, but a fresh one may be implausible.
 */
#include "core/flame/FanReading.h"

#include "FlameFixtures.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace caldrix {
namespace fan_reading {
namespace {

using namespace caldrix::testing;

TEST(FanReading, FreshnessAndPlausibility) {
    struct Case {
        std::string name;
        MonitorSnapshot snapshot;
        bool fresh;
        bool plausible;
    };
    // The reading is otherwise a good one, so the missing measuring date alone makes this row
    // fail.
    MonitorSnapshot noDate = withFans(machineAt(0), FanLevel::running, 0);
    noDate.fans.measuredAt.reset();
    // The third argument of withFans is the reading's age in seconds before the snapshot; 15 is
    // still fresh, 15.1 is not, and -1 puts the reading in the future. Rows without a fan list use
    // the fixture's own fans. For plausibility a fan needs a known maximum, here refused at 0 and
    // at 20,001, and a speed not above it: 6,001 of 6,000 fails. One good fan is enough, whatever
    // the others report.
    const Case cases[] = {
        {"measured now", withFans(machineAt(0), FanLevel::running, 0), true, true},
        {"15 s old", withFans(machineAt(0), FanLevel::running, 15), true, true},
        {"15.1 s old", withFans(machineAt(0), FanLevel::running, 15.1), false, false},
        {"dated after the snapshot", withFans(machineAt(0), FanLevel::running, -1), false, false},
        {"no measuring date", noDate, false, false},
        {"stale", withFans(machineAt(0), FanLevel::running, 0, {Fan{0, 3000, 6000}}, FanAvailability::stale), false,
         false},
        {"unavailable",
         withFans(machineAt(0), FanLevel::running, 0, {Fan{0, 3000, 6000}}, FanAvailability::unavailable), false,
         false},
        {"fanless", withFans(machineAt(0), FanLevel::running, 0, {}, FanAvailability::fanless), false, false},
        {"maximum 0", withFans(machineAt(0), FanLevel::running, 0, {Fan{0, 0, 0.0}}), true, false},
        {"maximum 20,001", withFans(machineAt(0), FanLevel::running, 0, {Fan{0, 3000, 20001.0}}), true, false},
        {"no maximum", withFans(machineAt(0), FanLevel::running, 0, {Fan{0, 3000, std::nullopt}}), true, false},
        {"speed above its maximum", withFans(machineAt(0), FanLevel::running, 0, {Fan{0, 6001, 6000.0}}), true, false},
        {"NaN speed",
         withFans(machineAt(0), FanLevel::running, 0, {Fan{0, std::numeric_limits<double>::quiet_NaN(), 6000.0}}), true,
         false},
        {"one implausible and one plausible fan",
         withFans(machineAt(0), FanLevel::running, 0, {Fan{0, 6001, 6000.0}, Fan{1, 2000, 6000.0}}), true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(freshFanReading(c.snapshot), c.fresh) << c.name;
        EXPECT_EQ(plausibleFanReading(c.snapshot), c.plausible) << c.name;
    }
}

} // namespace
} // namespace fan_reading
} // namespace caldrix
