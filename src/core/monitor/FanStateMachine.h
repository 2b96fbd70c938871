#pragma once

#include "core/monitor/MachineRecords.h"

#include <optional>
#include <vector>

namespace caldrix {

// Turns raw fan readings into a level held by hysteresis and dwell times, and
// a one-shot spin-up flag (fans that were all still have turned for 10 s).
class FanStateMachine {
public:
    FanSnapshot update(const std::vector<Fan> &fans, FanAvailability availability, Date now);
    void reset() { *this = FanStateMachine(); }

private:
    FanLevel targetLevel(std::optional<double> ratio, FanLevel base);

    FanLevel m_level = FanLevel::stopped;
    std::optional<FanLevel> m_candidate;
    std::optional<Date> m_candidateSince;
    bool m_hadZero = false;
    std::optional<Date> m_positiveSince;
    std::optional<Date> m_lastDate;
};

} // namespace caldrix
