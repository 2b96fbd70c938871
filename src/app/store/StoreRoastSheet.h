#pragma once

#include "app/base/Observed.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/roast/Roast.h"

#include <optional>
#include <utility>

namespace caldrix {

// The roast sheet: whether it shows, and the snapshot and roast it froze.
// Part of CaldrixStore: read here, written through the setters. Main thread only.
class StoreRoastSheet {
public:
    const Observed<bool> &showRoast = m_showRoast;
    const Observed<std::optional<MonitorSnapshot>, true> &roastSnapshot = m_roastSnapshot;
    const Observed<std::optional<Roast>, true> &frozenRoast = m_frozenRoast;

    void setShowRoast(bool value) { m_showRoast.set(std::move(value)); }
    void setRoastSnapshot(std::optional<MonitorSnapshot> value) { m_roastSnapshot.set(std::move(value)); }
    void setFrozenRoast(std::optional<Roast> value) { m_frozenRoast.set(std::move(value)); }

private:
    ObservedValue<bool> m_showRoast{false};
    ObservedValue<std::optional<MonitorSnapshot>, true> m_roastSnapshot;
    ObservedValue<std::optional<Roast>, true> m_frozenRoast;
};

} // namespace caldrix
