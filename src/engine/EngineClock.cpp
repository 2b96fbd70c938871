#include "EngineClock.h"

#include "base/WallClock.h"
#include "base/SystemText.h"

#include <ctime>

namespace caldrix {

Date SystemClock::wallNow() const { return WallClock::now(); }

double SystemClock::monotonicNow() const { return bootClockSeconds(); }

} // namespace caldrix
