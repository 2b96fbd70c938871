/*
 * Holds the state of one batch stop and the list of services stopped earlier. The public const
 * references are bound to the private members of the same object, so readers see a setter's value
 * at once but cannot write it themselves. The stopped services are a plain vector: unlike the
 * observed members, they change without a signal, and whoever needs them has to read them again.
 */
#pragma once

#include "app/base/Observed.h"
#include "app/store/StoreTypes.h"
#include "core/monitor/BatchStopPlanner.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace caldrix {

// A batch stop under review or running, its servers and the servers stopped before, which the
// loop watches for a restart.
// Part of CaldrixStore: read here, written through the setters. Main thread only.
class StoreBatchStop {
public:
    struct BatchService {
        StopPlan plan;
        Service source;
        // batchServices is read-only, so changing this flag in one entry means passing a changed
        // copy of the whole list to setBatchServices.
        bool forgotten = false;
    };

    const Observed<std::optional<BatchStopPlan>, true> &batchStopPlan = m_batchStopPlan;
    const Observed<std::optional<std::vector<StopResult>>, true> &batchStopResults = m_batchStopResults;
    const Observed<bool> &isBatchStopping = m_isBatchStopping;
    const Observed<std::vector<BatchService>, true> &batchServices = m_batchServices;
    const std::vector<StoppedService> &stoppedServices = m_stoppedServices;

    void setBatchStopPlan(std::optional<BatchStopPlan> value) { m_batchStopPlan.set(std::move(value)); }
    void setBatchStopResults(std::optional<std::vector<StopResult>> value) { m_batchStopResults.set(std::move(value)); }
    void setIsBatchStopping(bool value) { m_isBatchStopping.set(std::move(value)); }
    void setBatchServices(std::vector<BatchService> value) { m_batchServices.set(std::move(value)); }
    void setStoppedServices(std::vector<StoppedService> value) { m_stoppedServices = std::move(value); }
    void rememberStoppedService(StoppedService stopped) { m_stoppedServices.push_back(std::move(stopped)); }
    // Removes each entry for which the test returns true and keeps the others in order.
    // rememberStoppedService does not look for duplicates, so with entries A, B, A a test that
    // matches A leaves just B.
    void forgetStoppedServices(const std::function<bool(const StoppedService &)> &which) {
        std::erase_if(m_stoppedServices, which);
    }

private:
    ObservedValue<std::optional<BatchStopPlan>, true> m_batchStopPlan;
    ObservedValue<std::optional<std::vector<StopResult>>, true> m_batchStopResults;
    ObservedValue<bool> m_isBatchStopping{false};
    ObservedValue<std::vector<BatchService>, true> m_batchServices;
    std::vector<StoppedService> m_stoppedServices;
};

} // namespace caldrix
