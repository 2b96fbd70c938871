/*
 * Decides from the setting and two times alone whether an automatic check should run now, keeping
 * no state.
 */
#include "core/release/UpdateSchedule.h"

namespace caldrix::UpdateSchedule {

bool isDue(bool automatic, std::optional<Date> lastAttempt, Date now) {
    if (!automatic)
        return false;
    if (!lastAttempt)
        return true;
    double elapsed = now - *lastAttempt;
    return elapsed < 0 || elapsed >= checkInterval;
}

} // namespace caldrix::UpdateSchedule
