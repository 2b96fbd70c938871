/*
 * Decides whether a snapshot's fan figures are recent and believable enough to use; the plausible
 * test builds on the fresh one.
 */
#include "core/flame/FanReading.h"

#include "core/flame/FlameTiming.h"

#include <algorithm>

namespace caldrix {

bool freshFanReading(const MonitorSnapshot &snapshot) {
    const FanSnapshot &fans = snapshot.fans;
    if (fans.availability != FanAvailability::available || !fans.measuredAt)
        return false;
    double age = snapshot.date - *fans.measuredAt;
    // A reading dated after the snapshot has a negative age and fails.
    return age >= 0 && age <= FlameTiming::maximumSampleGap;
}

bool plausibleFanReading(const MonitorSnapshot &snapshot) {
    const std::vector<Fan> &fans = snapshot.fans.fans;
    return freshFanReading(snapshot) &&
           std::any_of(fans.begin(), fans.end(), [](const Fan &fan) { return fan.ratio().has_value(); });
}

} // namespace caldrix
