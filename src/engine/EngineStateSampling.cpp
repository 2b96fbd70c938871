// One sampling pass: the cadence, the process list, per-process measurement,
// exited agent origins, assembly, findings, and the archive merge.
#include "engine/EngineState.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <map>

namespace caldrix {

namespace {

constexpr double gapLimit = 15;      // seconds: more resets every rate
constexpr double measureSpacing = 2; // a pass sooner than this is cached
constexpr double fanInterval = 5;
constexpr double mergeInterval = 30;
constexpr double lineageKeep = 604800; // 7 days

// Infinity makes a first pass satisfy the interval checks without a case of its own.
double age(const std::optional<double> &last, double now) {
    return last ? now - *last : INFINITY; // never counts as long ago
}

} // namespace

// The switch has no default, so a compiler can warn about a kind it lacks; a value outside the
// enumeration reads as failed.
const char *rawValue(PassReport::Kind kind) {
    switch (kind) {
    case PassReport::Kind::cached:
        return "cached";
    case PassReport::Kind::full:
        return "full";
    case PassReport::Kind::light:
        return "light";
    case PassReport::Kind::failed:
        break;
    }
    return "failed";
}

SharedSnapshot EngineState::sample(const std::vector<ApplicationDescriptor> &applications, Thermal thermal,
                                   bool isUIVisible) {
    // Capturing by reference holds because samplePass calls the function, if at all, before it
    // returns.
    return samplePass([&](const std::vector<ProcessSample> &) { return applications; }, thermal, isUIVisible);
}

SharedSnapshot EngineState::sampleMatching(const ApplicationMatching &matching, Thermal thermal, bool isUIVisible) {
    return samplePass(
        [&](const std::vector<ProcessSample> &processes) {
            // Called only once a process list was obtained, so a cached or failed pass leaves
            // lastApplications as it was.
            lastApplications = applicationMatches.applications(processes, matching);
            return lastApplications;
        },
        thermal, isUIVisible);
}

// Chooses between the kept snapshot and a new measurement. With the window hidden and a full pass
// at 100 s, a call at 101 is cached, one at 102.5 is light, and one at 105 is full again.
SharedSnapshot EngineState::samplePass(const Applications &applications, Thermal thermal, bool isUIVisible) {
    // Wall time dates records; the monotonic clock drives the cadence.
    Date now = seams.clock->wallNow();
    double monotonic = seams.clock->monotonicNow();
    auto started = std::chrono::steady_clock::now();
    lastReport = PassReport{PassReport::Kind::cached, false, false, false, monotonic, 0};

    // Must come before the ages are taken: the reset clears lastSample, lastMetrics and
    // lastFanRead, which makes this pass a full one.
    if (lastSample && monotonic - *lastSample > gapLimit)
        resetAfterSleep();
    double fullInterval = isUIVisible ? 2 : 5;
    double metricsAge = age(lastMetrics, monotonic);
    // A pass is cached until the first of these is due again.
    auto cachedFor = [&] {
        if (!lastSample || !lastMetrics || !lastFanRead)
            return 0.0;
        // For a visible full pass at 100 with the fans last read at 96, this is min(102, 102, 101)
        // = 101, so the snapshot serves for 1 second.
        double until =
            std::min({*lastSample + measureSpacing, *lastMetrics + fullInterval, *lastFanRead + fanInterval});
        return until > monotonic ? until - monotonic : 0.0;
    };
    if (lastSample && monotonic - *lastSample < measureSpacing && metricsAge < fullInterval &&
        age(lastFanRead, monotonic) < fanInterval) {
        lastReport.cachedFor = cachedFor();
        return mostRecent;
    }
    // Set before measuring, so failed passes count too and a run of them is not mistaken for a
    // sleep.
    lastSample = monotonic;
    bool full = !(metricsAge < fullInterval); // a NaN age reads fully too
    SharedSnapshot snapshot = measure(applications, thermal, full, now, monotonic);
    // Computed after measure(), which may have moved lastMetrics and lastFanRead.
    lastReport.cachedFor = cachedFor();
    lastReport.duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return snapshot;
}

SharedSnapshot EngineState::measure(const Applications &applications, Thermal thermal, bool full, Date now,
                                    double monotonic) {
    std::optional<EngineSeams::ProcessRecords> records = full ? seams.processes() : seams.processGraph();
    if (!records) {
        lastReport.kind = PassReport::Kind::failed;
        return failedPass(now);
    }
    lastReport.kind = full ? PassReport::Kind::full : PassReport::Kind::light;
    // A failed list returns before this, so a full pass that failed is still due at the next
    // measurement.
    if (full)
        lastMetrics = monotonic;

    // Gathered while mostRecent is still the previous snapshot. The pass holds a pointer to this
    // set, so it must outlive the measuring loop.
    std::unordered_set<ProcessIdentity> previousProjects;
    for (const ProcessSample &process : mostRecent->processes)
        if (process.project)
            previousProjects.insert(process.id);
    ProcessMeasurement::Pass pass{full, monotonic, boot, uid, cores, &previousProjects, {}};
    std::vector<ProcessSample> samples;
    samples.reserve(records->size());
    for (const CXProcessRecord &record : *records)
        samples.push_back(measurement.measure(record, pass));
    // Collected before samples is moved into the assembler; pruning, the exit check and the merge
    // use the resulting set.
    std::vector<ProcessIdentity> identities;
    identities.reserve(samples.size());
    for (const ProcessSample &sample : samples)
        identities.push_back(sample.id);
    IdentitySet live(std::move(identities));
    measurement.prune(live);

    // Runs before assembly so that exit times found now are already in the lineage the assembler
    // works with.
    markExitedOrigins(live, now);
    std::vector<ApplicationDescriptor> running = applications(samples);
    SnapshotAssembler::Result assembled = assembler.assemble(std::move(samples), running, now, uid);
    std::vector<Finding> found = findings.evaluate(assembled.groups, assembled.services, assembled.processes, now);
    // Ignored findings are still evaluated and only left out of the result, so one that is
    // unignored can show in the next measured pass.
    std::erase_if(found, [&](const Finding &finding) { return archive.ignored.contains(finding.id); });

    std::optional<double> systemCPU = cpuStep(now);
    if (age(lastFanRead, monotonic) >= fanInterval)
        fanStep(now, monotonic);
    if (full)
        memoryStep();

    MonitorSnapshot::Fields fields;
    fields.date = now;
    fields.processes = std::move(assembled.processes);
    fields.groups = std::move(assembled.groups);
    fields.services = std::move(assembled.services);
    fields.findings = std::move(found);
    fields.fans = lastFan;
    fields.thermal = thermal;
    fields.systemCPU = systemCPU;
    fields.physicalMemory = seams.physicalMemory();
    fields.systemMemory = lastMemory;
    fields.history = cpuHistory;
    fields.logicalCores = cores;
    MonitorSnapshot snapshot(std::move(fields));
    // Takes the groups from the snapshot, since fields was moved from. A light pass carries over
    // the previous battery dashboard, so this must precede the replacement of mostRecent.
    snapshot.battery = full ? batteryStep(now, snapshot.groups) : mostRecent->battery;
    // Kept and handed out as one shared record, never copied.
    mostRecent = SharedSnapshot(std::move(snapshot));

    if (age(lastArchiveWrite, monotonic) > mergeInterval) {
        // The last use of live, hence the move. A merge still waiting from an earlier pass is
        // replaced by this one.
        m_pendingMerge = PendingMerge{std::move(live), now};
        if (!mergesAfterThePass)
            mergeDue();
        // Counted from the pass that made the merge due, even when the merge itself is left for
        // mergeDue().
        lastArchiveWrite = monotonic;
        lastReport.merged = true;
    }
    return mostRecent;
}

// Reads the processes from mostRecent at the time of the call, so mostRecent must already hold the
// pass that left the merge.
void EngineState::mergeDue() {
    if (!m_pendingMerge)
        return;
    PendingMerge pending = std::move(*m_pendingMerge);
    m_pendingMerge.reset();
    mergeArchive(mostRecent->processes, pending.live, pending.now);
}

// Answers from a copy, so mostRecent stays the last measured snapshot, without the error.
// Processes and groups carry over, system memory is emptied, and the battery step still runs, with
// no groups.
SharedSnapshot EngineState::failedPass(Date now) {
    measurement.forgetEnergy();
    MonitorSnapshot result = *mostRecent;
    if (result.fans.availability == FanAvailability::available)
        result.fans.availability = FanAvailability::stale;
    result.systemMemory = SystemMemorySnapshot();
    result.error = failureText;
    result.battery = batteryStep(now, {});
    result.date = now;
    return SharedSnapshot(std::move(result));
}

void EngineState::markExitedOrigins(const IdentitySet &live, Date now) {
    for (auto &[identity, attribution] : assembler.lineage) {
        // Looks only at live processes whose origin is not in the list and has no exit time yet,
        // so the first time recorded stays.
        if (!live.contains(identity) || live.contains(attribution.origin) || attribution.exitedAt)
            continue;
        const ProcessIdentity &origin = attribution.origin;
        bool exited;
        // Absence from the list is not taken as proof of an exit. If the origin was pid 50 started
        // at 900 and pid 50 now reports 1200, the origin is gone.
        if (std::optional<std::uint64_t> start = seams.startTime(origin.pid)) {
            // Another start: the pid was reused. The same one: gone only as an
            // unreaped zombie.
            exited = *start != origin.start || seams.exited(origin.pid).value_or(false);
        } else {
            exited = seams.signalZero(origin.pid) == ESRCH; // EPERM still runs
        }
        if (exited)
            attribution.exitedAt = now;
    }
}

// Merges by identity: archived entries first, then the given processes that have an attribution,
// dated now, which replace older entries.
void EngineState::mergeArchive(const std::vector<ProcessSample> &processes, const IdentitySet &live, Date now) {
    std::unordered_map<ProcessIdentity, SavedLineage> saved;
    for (const SavedLineage &entry : archive.lineage)
        saved.insert_or_assign(entry.identity, entry); // the later entry wins
    for (const ProcessSample &process : processes)
        if (process.attribution)
            saved.insert_or_assign(process.id, SavedLineage{process.id, *process.attribution, now});
    archive.lineage.clear();
    for (const auto &[identity, entry] : saved)
        archive.lineage.push_back(entry);
    // Prunes the archive only; saved keeps the dropped entries for the check below, which applies
    // its own limit.
    archive.prune(now, live);
    // A gone process keeps its credit while the archive saw it within 7 days.
    std::erase_if(assembler.lineage, [&](const auto &entry) {
        if (live.contains(entry.first))
            return false;
        auto found = saved.find(entry.first);
        // An entry last seen 604799 seconds ago stays and one at 604800 goes, as does an identity
        // that was never saved.
        return found == saved.end() || !(now - found->second.lastSeen < lineageKeep);
    });
    saveArchive();
}

} // namespace caldrix
