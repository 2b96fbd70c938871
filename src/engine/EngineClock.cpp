#include "EngineClock.h"

#include "base/WallClock.h"

#include <ctime>

namespace caldrix {

Date SystemClock::wallNow() const { return WallClock::now(); }

double SystemClock::monotonicNow() const {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace caldrix
