#pragma once

#include "core/base/Date.h"

namespace caldrix {

// The engine's two clocks. The wall clock dates what is stored or shown; the
// monotonic one (CLOCK_BOOTTIME, counting through suspend) drives every age,
// timer, rate and deadline, so a stepped wall clock changes none of them.
class EngineClock {
public:
    virtual ~EngineClock() = default;
    virtual Date wallNow() const = 0;
    // Seconds since boot.
    virtual double monotonicNow() const = 0;
};

class SystemClock : public EngineClock {
public:
    Date wallNow() const override;
    double monotonicNow() const override;
};

} // namespace caldrix
