#pragma once

#include "core/flame/FlameArchive.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/StopRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// The flame archive and the rules that fold snapshots and user actions into
// it. Every operation returns the ids of the badges it newly earned, in
// catalogue order; one that returns early changes nothing. A plain value for
// one thread; the measuring state (previous snapshot, quiet streak) is never
// saved, so every new collection starts a new measurement.
class FlameCollection {
public:
    explicit FlameCollection(FlameArchive archive) : m_archive(std::move(archive)) {}

    const FlameArchive &archive() const { return m_archive; }

    // Observed time, the day's peak, the quiet streak, tools with a verified
    // origin, the busiest application, fans and findings. A snapshot dated at
    // or before the previous one is ignored; one without a usable
    // whole-machine CPU ends the measurement and changes nothing else.
    std::vector<std::string> observe(const MonitorSnapshot &snapshot);
    // Whether observe would consider a snapshot of this date.
    bool takes(Date date) const;
    // The user inspected a group of this kind; unassigned ones do not count.
    std::vector<std::string> inspect(GroupKind kind, Date at);
    // A confirmed stop of a server whose root is identity: credited once per
    // identity, and only when the root stopped and no process survived.
    std::vector<std::string> stoppedService(const ProcessIdentity &identity, const std::vector<StopResult> &results,
                                            bool forgotten, Date at);
    // A completed reviewed cleanup that moved folders to the Trash.
    std::vector<std::string> cleaned(std::int64_t folders, std::uint64_t bytes, Date at);

private:
    // The index of the date's day, created when missing (older days beyond
    // the last 90 calendar days dropped); absent when the date has no day.
    std::optional<std::size_t> dayIndex(Date date);
    std::vector<std::string> award(Date at);

    void recordApplication(const MonitorSnapshot &snapshot, FlameDay &day);
    void recordFans(const MonitorSnapshot &snapshot);
    void recordFindings(const MonitorSnapshot &snapshot);
    void collectTools(const MonitorSnapshot &snapshot);
    // Sets records[record.id] when it has none or a lower value.
    void raiseRecord(const FlameRecord &record);

    FlameArchive m_archive;
    std::optional<Date> m_previous;
    double m_quietSeconds = 0;
    bool m_previouslyQuiet = false;
};

} // namespace caldrix
