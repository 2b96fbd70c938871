#pragma once

#include "core/base/Date.h"

#include <optional>

namespace caldrix::UpdateSchedule {

inline constexpr double checkInterval = 86400; // seconds between automatic checks

// Whether an automatic check is due: never while automatic checks are off;
// always without a last attempt, once checkInterval has passed since it, and
// when it lies in the future (a clock set back must not stop the checks).
bool isDue(bool automatic, std::optional<Date> lastAttempt, Date now);

} // namespace caldrix::UpdateSchedule
