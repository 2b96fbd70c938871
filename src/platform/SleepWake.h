#pragma once

#include <functional>

namespace caldrix {

// The system's sleep and wake notices (logind's PrepareForSleep over D-Bus,
// built with the monitoring loop). The store registers both at start.
class SleepWakeSource {
public:
    virtual ~SleepWakeSource() = default;
    virtual void observe(std::function<void()> willSleep, std::function<void()> didWake) = 0;
};

} // namespace caldrix
