/*
 * Backs the engine's clock interface with the system's wall clock and boot clock.
 */
#include "engine/EngineClock.h"

#include "core/base/SystemText.h"
#include "core/base/WallClock.h"

#include <ctime>

namespace caldrix {

Date SystemClock::wallNow() const {
    return WallClock::now();
}

double SystemClock::monotonicNow() const {
    return bootClockSeconds();
}

} // namespace caldrix
