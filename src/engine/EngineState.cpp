/*
 * Sets up the state the engine keeps between passes, and loads, edits and saves the JSON archive
 * behind it. The constructor works out the archive's path and loads it; contents it cannot read
 * stay in place until the first save moves them aside. An operation that changes the archive edits
 * it in memory and then calls saveArchive, which also drops the shared copies that ignored() and
 * actions() hand out. A failed save is not thrown but kept in persistenceError, which
 * historyError() returns ahead of other notices.
 */
#include "engine/EngineState.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedFile.h"
#include "core/base/DataFolder.h"
#include "core/base/SystemText.h"
#include "core/base/UnusableFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <system_error>

namespace caldrix {

namespace {

// Ends in a space because the error text is appended to it directly.
const char *const saveFailure = "History could not be saved. Live monitoring continues. ";

// Fills mostRecent until the first measured pass replaces it, so a pass that fails before then
// still has a snapshot to copy.
MonitorSnapshot placeholder(Date now) {
    MonitorSnapshot::Fields fields;
    fields.date = now;
    fields.fans = FanSnapshot{FanAvailability::unavailable, {}, FanLevel::stopped, false, std::nullopt};
    fields.logicalCores = 8;
    return MonitorSnapshot(std::move(fields));
}

// loadArchive keeps lineage only from the same boot, so a 0 from the seam is replaced by an
// estimate: wall time 1000.7 less 200.2 monotonic seconds is 800.5, floored to 800.
std::uint64_t bootTime(const EngineSeams &seams) {
    if (std::uint64_t boot = seams.bootTime(); boot != 0)
        return boot;
    // The clock minus the time since boot, never negative.
    double boot = std::floor(seams.clock->wallNow().unixSeconds() - seams.clock->monotonicNow());
    // Converting a negative double to an unsigned integer is undefined, so whatever is not above 0
    // becomes 0.
    return boot > 0 ? static_cast<std::uint64_t>(boot) : 0;
}

} // namespace

// Members are initialised in the header's order, and this list relies on it: seams comes before
// its users, resolver before measurement, and archiveURL before batteryMonitor, whose folder is
// derived from it.
EngineState::EngineState(std::optional<std::string> storageURL, EngineSeams given)
    : seams(EngineSeams::system(std::move(given))), archiveURL([&] {
          // An empty folder given means there is none: saves fail, nothing
          // lands in the file system's root.
          std::optional<std::string> folder = storageURL ? storageURL : defaultDataFolder();
          return folder && !folder->empty() ? *folder + "/history.json" : std::string();
      }()),
      boot(bootTime(seams)), uid(seams.uid()), cores(std::max(seams.cores(), 1)), model(seams.model()),
      measurement(seams, resolver), lastFan{FanAvailability::unavailable, {}, FanLevel::stopped, false, std::nullopt},
      batteryMonitor(archiveURL.empty() ? std::string() : parentFolder(archiveURL),
                     [clock = seams.clock] { return clock->wallNow(); }),
      mostRecent(SharedSnapshot(placeholder(seams.clock->wallNow()))) {
    loadArchive();
    // The Battery page shows the warning; whoever started the program from a
    // terminal learns it here, as history.json tells of its own file.
    if (batteryMonitor.unusable)
        seams.report(unusableFile::leftInPlaceLine(batteryMonitor.url, *batteryMonitor.unusable,
                                                   "battery history will not be saved until it is fixed"));
}

// lstat does not follow a symbolic link, so a dangling link goes on to the read instead of passing
// for a missing file.
void EngineState::loadArchive() {
    struct stat status;
    if (archiveURL.empty() || lstat(archiveURL.c_str(), &status) != 0)
        return; // no file yet
    auto content = boundedFile::read(archiveURL, archiveCap);
    try {
        if (const auto *failure = std::get_if<boundedFile::Error>(&content)) {
            m_unreadableArchive = unusableFile::reason(*failure, archiveCap);
            return;
        }
        archive = SessionArchive::decode(std::get<std::string>(content));
    } catch (const std::exception &) {
        // An empty archive; the file is kept aside at the first save.
        archive = SessionArchive();
        m_unreadableArchive = unusableFile::unreadableContents;
        return;
    }
    // Pids and start times from another boot could match unrelated processes, so only this boot's
    // attributions reach the assembler.
    for (const SavedLineage &entry : archive.lineage)
        if (entry.identity.boot == boot)
            assembler.lineage.insert_or_assign(entry.identity, entry.attribution);
}

IgnoredFindings EngineState::ignored() const {
    if (!m_sharedIgnored)
        m_sharedIgnored = IgnoredFindings(archive.ignored);
    return *m_sharedIgnored;
}

ActionHistory EngineState::actions() const {
    if (!m_sharedActions)
        m_sharedActions = ActionHistory(archive.actions);
    return *m_sharedActions;
}

void EngineState::saveArchive() {
    // Dropped before anything can fail: the archive in memory has already changed, and readers
    // must see that even if the write does not succeed.
    m_sharedIgnored.reset();
    m_sharedActions.reset();
    try {
        if (archiveURL.empty())
            throw std::system_error(ENOENT, std::generic_category(), "no data folder");
        std::string bytes = archive.encodeWithin(archiveCap);
        // An idle machine's merges change nothing: no write and no sync for them.
        if (!m_unreadableArchive && m_written.holds(archiveURL, bytes)) {
            persistenceError.reset();
            return;
        }
        // Noted again only after the write succeeds, so a failure part way cannot let the next
        // save skip its write.
        m_written.forget();
        std::string folder = parentFolder(archiveURL);
        atomicFile::createFolders(folder);
        struct stat status;
        if (m_unreadableArchive && lstat(archiveURL.c_str(), &status) == 0) {
            // The random part of the name keeps one unreadable file from landing on another kept
            // earlier.
            std::string aside =
                unusableFile::moveAside(archiveURL, "history-unreadable-" + Uuid::random().text() + ".json");
            seams.report(unusableFile::keptAsideLine(archiveURL, *m_unreadableArchive, aside));
            m_archiveNotice =
                "Saved history could not be read and was kept as " + aside + ". A new history was started.";
        }
        // Cleared only after the move: if that throws, the reason stays and the next save tries
        // again before replacing the file.
        m_unreadableArchive.reset();
        atomicFile::write(archiveURL, bytes);
        persistenceError.reset();
        m_written.wrote(archiveURL);
    } catch (const std::system_error &error) {
        persistenceError = saveFailure + errorText(error.code().value());
    } catch (const std::exception &) {
        persistenceError = saveFailure + errorText(EINVAL); // a value JSON cannot hold
    }
}

void EngineState::resetAfterSleep() {
    batteryMonitor.tracker.interrupt();
    batteryMonitor.reading.date = Date::distantPast();
    batteryMonitor.save();
    measurement.reset();
    lastMetrics.reset();
    cpuTicks.reset();
    fanMachine.reset();
    findings.reset();
    // Only the time goes. The availability stays, so fanStep can still answer a failed read with
    // stale once fans were seen.
    lastFan.measuredAt.reset();
    lastFanRead.reset();
    lastMemory = SystemMemorySnapshot();
    lastSample.reset();
    measurement.forgetMetadata();
}

void EngineState::restoreBattery(BatteryArchive restored) {
    batteryMonitor.restore(std::move(restored));
}

void EngineState::ignore(const Finding &finding) {
    archive.ignored.insert_or_assign(finding.id, seams.clock->wallNow());
    saveArchive();
}

void EngineState::refreshProjectAccess() {
    resolver.invalidate();
    measurement.forgetMetadata();
}

void EngineState::unignore(const std::string &id) {
    archive.ignored.erase(id);
    saveArchive();
}

void EngineState::action(HistoryRecord record) {
    // New records go to the front, so the list runs from newest to oldest.
    archive.actions.insert(archive.actions.begin(), std::move(record));
    saveArchive();
}

void EngineState::setRoastChoices(std::map<std::string, std::int64_t> choices) {
    if (choices == archive.roastChoices)
        return;
    archive.roastChoices = std::move(choices);
    saveArchive();
}

void EngineState::clearHistory() {
    archive = SessionArchive();
    // The assembler holds its own copy of the attributions; left here, they could return to the
    // archive at a later merge.
    assembler.lineage.clear();
    findings.reset();
    batteryMonitor.tracker = BatteryTracker();
    batteryMonitor.canSave = true;
    batteryMonitor.reading.date = Date::distantPast();
    batteryMonitor.save();
    // Reset before the save, because that save may itself move a file aside and set a new notice.
    m_archiveNotice.reset(); // the person acted on what it said
    saveArchive();
}

std::optional<std::string> EngineState::historyError() const {
    if (persistenceError)
        return persistenceError;
    return m_archiveNotice ? m_archiveNotice : batteryMonitor.warning;
}

} // namespace caldrix
