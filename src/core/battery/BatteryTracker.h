#pragma once

#include "core/battery/BatteryDashboard.h"
#include "core/battery/BatteryHistory.h"
#include "core/battery/BatteryReading.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/CPUWindow.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace caldrix {

// Folds battery readings and each pass's groups into the battery history:
// sessions on battery with what each group cost, charge and daily health
// points, and the smoothed discharge power. No clock of its own.
class BatteryTracker {
public:
    explicit BatteryTracker(BatteryArchive archive = {}); // taken as is, not pruned

    // One tick: the latest reading, the pass's groups and the pass's date.
    BatteryDashboard observe(const BatteryReading &reading, const std::vector<ApplicationGroup> &groups, Date at);
    // Breaks continuity (sleep, long pause): no open session, a new segment.
    void interrupt();

    const BatteryArchive &archive() const { return m_archive; }
    const std::optional<Uuid> &currentSessionID() const { return m_currentSessionID; }

private:
    BatterySession *openSession(const BatteryReading &reading, bool steady, Date at);
    void credit(BatterySession &session, const std::vector<ApplicationGroup> &groups, double elapsed) const;
    void addPoints(const BatteryReading &reading, Date at);

    BatteryArchive m_archive;
    std::optional<Uuid> m_currentSessionID;
    std::optional<Date> m_previousDate;
    std::optional<BatteryReading> m_previousReading;
    std::unordered_set<std::string> m_previousGroupIDs;
    Uuid m_segment;
    CPUWindow m_dischargeWindow;
};

// Whether two dates fall on one day of the local calendar and time zone.
bool sameLocalDay(Date a, Date b);

} // namespace caldrix
