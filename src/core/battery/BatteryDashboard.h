#pragma once

#include "core/base/Uuid.h"
#include "core/battery/BatteryHistory.h"
#include "core/battery/BatteryReading.h"

#include <memory>
#include <optional>
#include <string>

namespace caldrix {

// The battery part of every snapshot. The archive is an immutable shared
// value: copying a snapshot does not copy 12,000 points, and a dashboard that
// was handed out never changes when the tracker's history moves on.
class BatteryDashboard {
public:
    BatteryDashboard(BatteryReading reading, BatteryArchive archive, std::optional<Uuid> currentSessionID = {},
                     std::optional<double> dischargeWatts = {}, std::optional<std::string> warning = {});
    BatteryDashboard(BatteryReading reading, std::shared_ptr<const BatteryArchive> archive,
                     std::optional<Uuid> currentSessionID = {}, std::optional<double> dischargeWatts = {},
                     std::optional<std::string> warning = {});

    // What a new snapshot carries: the empty reading dated now (wall clock),
    // unavailable; an empty archive; nothing else.
    static BatteryDashboard placeholder();

    BatteryReading reading;
    std::optional<Uuid> currentSessionID; // the open session on battery
    std::optional<double> dischargeWatts; // smoothed, zero or positive
    std::optional<std::string> warning;   // about the battery history file

    const BatteryArchive &archive() const { return *m_archive; }
    const std::shared_ptr<const BatteryArchive> &sharedArchive() const { return m_archive; }
    void setArchive(BatteryArchive archive);
    void setArchive(std::shared_ptr<const BatteryArchive> archive);

private:
    std::shared_ptr<const BatteryArchive> m_archive; // never null
};

} // namespace caldrix
