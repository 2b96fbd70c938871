#pragma once

#include "app/base/Observed.h"
#include "core/monitor/StopRecords.h"

#include <optional>
#include <utility>
#include <vector>

namespace caldrix {

// One stop or quit under review or running, and its results.
// Part of CaldrixStore: read here, written through the setters. Main thread only.
class StoreStopping {
public:
    const Observed<std::optional<StopPlan>, true> &stopPlan = m_stopPlan;
    const Observed<std::optional<std::vector<StopResult>>, true> &stopResults = m_stopResults;
    const Observed<bool> &isStopping = m_isStopping;
    const bool &stopIsService = m_stopIsService;
    const bool &stopWasForgotten = m_stopWasForgotten;

    void setStopPlan(std::optional<StopPlan> value) { m_stopPlan.set(std::move(value)); }
    void setStopResults(std::optional<std::vector<StopResult>> value) { m_stopResults.set(std::move(value)); }
    void setIsStopping(bool value) { m_isStopping.set(std::move(value)); }
    void setStopIsService(bool value) { m_stopIsService = std::move(value); }
    void setStopWasForgotten(bool value) { m_stopWasForgotten = std::move(value); }

private:
    ObservedValue<std::optional<StopPlan>, true> m_stopPlan;
    ObservedValue<std::optional<std::vector<StopResult>>, true> m_stopResults;
    ObservedValue<bool> m_isStopping{false};
    bool m_stopIsService = false;
    bool m_stopWasForgotten = false;
};

} // namespace caldrix
