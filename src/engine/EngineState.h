#pragma once

#include "core/base/AtomicFile.h"
#include "core/monitor/ApplicationMatching.h"
#include "core/monitor/FanStateMachine.h"
#include "core/monitor/FindingEngine.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/ProjectResolver.h"
#include "core/monitor/SessionArchive.h"
#include "core/monitor/SharedSnapshot.h"
#include "core/monitor/SnapshotAssembler.h"
#include "engine/BatteryMonitoring.h"
#include "engine/EngineSeams.h"
#include "engine/ProcessMeasurement.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace caldrix {

// What one pass did, for tools and tests (not part of the snapshot).
struct PassReport {
    enum class Kind { cached, full, light, failed };
    Kind kind = Kind::cached;
    bool fansRead = false;
    bool batteryRead = false;
    bool merged = false;
    double start = 0;    // monotonic seconds
    double duration = 0; // seconds
    // Seconds after start during which a pass with the same visibility
    // returns this pass's snapshot without measuring.
    double cachedFor = 0;
};

const char *rawValue(PassReport::Kind kind);

// Everything the monitoring engine keeps between passes. Only the engine's
// executor touches it; only value copies leave it.
class EngineState {
public:
    // The largest history.json read: ten times what a busy week leaves
    // (about 1,400 attributions, 250 actions and 100 ignored findings).
    static constexpr std::size_t archiveCap = 4 * 1024 * 1024;

    static constexpr const char *failureText = "Process measurements are unavailable. Last successful update is shown.";

    // storageURL: the data folder as given (empty: no folder, every save
    // fails); the default data folder otherwise.
    EngineState(std::optional<std::string> storageURL, EngineSeams seams);

    // One sampling pass: cached, full, light or failed by the cadence. A
    // cached pass hands out the kept snapshot itself.
    SharedSnapshot sample(const std::vector<ApplicationDescriptor> &applications, Thermal thermal, bool isUIVisible);
    // As above, the applications matched among the pass's own processes, on
    // this thread, so a new application is grouped in the pass that first
    // lists it. The matched list stays in lastApplications.
    SharedSnapshot sampleMatching(const ApplicationMatching &matching, Thermal thermal, bool isUIVisible);

    // Operations (run on the executor).
    void resetAfterSleep();
    void restoreBattery(BatteryArchive archive); // throws what the restore throws
    // True only when the file was written.
    bool saveBatteryHistory() { return batteryMonitor.save(); }
    void ignore(const Finding &finding);
    void refreshProjectAccess();
    // Shared, and made again only after the archive changed: a visible pass
    // hands them to the views without copying.
    IgnoredFindings ignored() const;
    void unignore(const std::string &id);
    void action(HistoryRecord record);
    ActionHistory actions() const;
    std::map<std::string, std::int64_t> roastChoices() const { return archive.roastChoices; }
    void setRoastChoices(std::map<std::string, std::int64_t> choices);
    void clearHistory();
    std::optional<std::string> historyError() const;
    // Writes history.json; sets or clears persistenceError. Bytes the file
    // already holds, as this state last wrote it, are not written again.
    void saveArchive();
    // Whether a pass leaves its archive merge to mergeDue(), so whoever
    // waits for the snapshot has it before the save.
    bool mergesAfterThePass = false;
    // The merge the last pass left, if any.
    void mergeDue();

    EngineSeams seams;
    std::string archiveURL; // empty without a data folder
    std::uint64_t boot = 0;
    std::uint32_t uid = 0;
    int cores = 1;
    std::string model;

    ProjectResolver resolver;
    ProcessMeasurement measurement;
    SnapshotAssembler assembler;
    FindingEngine findings;
    FanStateMachine fanMachine;
    std::optional<CXCPUTicks> cpuTicks;
    std::vector<CPUPoint> cpuHistory;
    FanSnapshot lastFan;
    SystemMemorySnapshot lastMemory;
    BatteryMonitoring batteryMonitor;
    // Monotonic seconds; absent is "never".
    std::optional<double> lastSample;
    std::optional<double> lastArchiveWrite;
    std::optional<double> lastMetrics;
    std::optional<double> lastFanRead;
    std::optional<std::string> persistenceError;
    SessionArchive archive;
    SharedSnapshot mostRecent;
    PassReport lastReport;
    ApplicationMatches applicationMatches;
    // The applications of the last successful pass that matched them.
    std::vector<ApplicationDescriptor> lastApplications;

private:
    // The applications of a pass, given its processes.
    using Applications = std::function<std::vector<ApplicationDescriptor>(const std::vector<ProcessSample> &)>;

    SharedSnapshot samplePass(const Applications &applications, Thermal thermal, bool isUIVisible);
    SharedSnapshot measure(const Applications &applications, Thermal thermal, bool full, Date now, double monotonic);
    SharedSnapshot failedPass(Date now);
    void markExitedOrigins(const IdentitySet &live, Date now);
    void mergeArchive(const std::vector<ProcessSample> &processes, const IdentitySet &live, Date now);
    std::optional<double> cpuStep(Date now);
    void fanStep(Date now, double monotonic);
    void memoryStep();
    BatteryDashboard batteryStep(Date now, const std::vector<ApplicationGroup> &groups);

    // Why history.json could not be read, while it waits to be moved aside
    // before the first save replaces it.
    std::optional<std::string> m_unreadableArchive;
    // What the person is told once it was moved aside.
    std::optional<std::string> m_archiveNotice;
    // The archive's ignored map and actions as last handed out; dropped by
    // every save, which follows every change.
    mutable std::optional<IgnoredFindings> m_sharedIgnored;
    mutable std::optional<ActionHistory> m_sharedActions;

    struct PendingMerge {
        IdentitySet live;
        Date now;
    };
    std::optional<PendingMerge> m_pendingMerge;
    atomicFile::WrittenFile m_written; // history.json

    void loadArchive();
};

} // namespace caldrix
