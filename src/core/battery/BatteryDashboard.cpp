/*
 * Builds the battery part of a snapshot around an archive held through a shared pointer to const.
 * Both constructors end in the pointer form of setArchive, and setting an archive swaps the
 * pointer instead of editing the old archive, so copies made earlier keep what they had.
 */
#include "core/battery/BatteryDashboard.h"

#include "core/base/WallClock.h"

namespace caldrix {

BatteryDashboard::BatteryDashboard(BatteryReading reading, BatteryArchive archive, std::optional<Uuid> currentSessionID,
                                   std::optional<double> dischargeWatts, std::optional<std::string> warning)
    : BatteryDashboard(std::move(reading), std::make_shared<const BatteryArchive>(std::move(archive)), currentSessionID,
                       dischargeWatts, std::move(warning)) {}

BatteryDashboard::BatteryDashboard(BatteryReading reading, std::shared_ptr<const BatteryArchive> archive,
                                   std::optional<Uuid> currentSessionID, std::optional<double> dischargeWatts,
                                   std::optional<std::string> warning)
    : reading(std::move(reading)), currentSessionID(currentSessionID), dischargeWatts(dischargeWatts),
      warning(std::move(warning)) {
    setArchive(std::move(archive));
}

BatteryDashboard BatteryDashboard::placeholder() {
    // One empty archive serves every placeholder: it never changes.
    static const auto emptyArchive = std::make_shared<const BatteryArchive>();
    // The reading is dated anew on each call; only the archive is shared.
    return BatteryDashboard(BatteryReading::empty(WallClock::now(), BatteryAvailability::unavailable), emptyArchive);
}

void BatteryDashboard::setArchive(BatteryArchive archive) {
    m_archive = std::make_shared<const BatteryArchive>(std::move(archive));
}

// A null pointer is replaced by a new empty archive, because archive() dereferences m_archive
// without a test.
void BatteryDashboard::setArchive(std::shared_ptr<const BatteryArchive> archive) {
    m_archive = archive ? std::move(archive) : std::make_shared<const BatteryArchive>();
}

} // namespace caldrix
