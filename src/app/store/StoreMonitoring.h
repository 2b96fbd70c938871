#pragma once

#include "app/base/Observed.h"
#include "app/base/ObservedShared.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/SharedSnapshot.h"
#include "core/roast/Roast.h"

#include <optional>
#include <string>
#include <utility>

namespace caldrix {

// What the monitoring passes found: the shown snapshot and the latest one, the roast and
// the tray's figures.
// Part of CaldrixStore: read here, written through the setters. Main thread only.
class StoreMonitoring {
public:
    StoreMonitoring(SharedSnapshot shown, Roast roast, bool preview)
        : m_snapshot(shown), m_latestSnapshot(std::move(shown)), m_roast(std::move(roast)), m_isPreview(preview) {}

    // A preview shows a fixture snapshot and is never started.
    const Observed<bool> &isPreview() const { return m_isPreview; }

    // The snapshots are the engine's shared records: the store and its views read them,
    // never copy them.
    const ObservedShared<SharedSnapshot> &snapshot = m_snapshot;
    const SharedSnapshot &latestSnapshot = m_latestSnapshot;
    const Observed<Roast, true> &roast = m_roast;
    const Observed<std::optional<std::string>> &historyWarning = m_historyWarning;
    const Observed<std::optional<double>> &menuCPU = m_menuCPU;
    const Observed<int> &menuFindingCount = m_menuFindingCount;

    void setSnapshot(SharedSnapshot value) { m_snapshot.set(std::move(value)); }
    // A record makes a new shared handle of it.
    void setSnapshot(MonitorSnapshot record) { m_snapshot = std::move(record); }
    void setLatestSnapshot(SharedSnapshot value) { m_latestSnapshot = std::move(value); }
    void setRoast(Roast value) { m_roast.set(std::move(value)); }
    void setHistoryWarning(std::optional<std::string> value) { m_historyWarning.set(std::move(value)); }
    void setMenuCPU(std::optional<double> value) { m_menuCPU.set(std::move(value)); }
    void setMenuFindingCount(int value) { m_menuFindingCount.set(std::move(value)); }

private:
    ObservedSharedValue<SharedSnapshot> m_snapshot;
    SharedSnapshot m_latestSnapshot;
    ObservedValue<Roast, true> m_roast;
    ObservedValue<std::optional<std::string>> m_historyWarning;
    ObservedValue<std::optional<double>> m_menuCPU;
    ObservedValue<int> m_menuFindingCount{0};
    ObservedValue<bool> m_isPreview;
};

} // namespace caldrix
