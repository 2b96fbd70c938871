/*
 * Runs the scans and cleanups of the storage page on worker threads and puts their results into
 * the observed fields on the main thread. refresh starts a scan whose callbacks and final result
 * pass through onMainThread, and finishScan ends it. clean starts runCleanup on a second worker,
 * and finishCleanup follows it with a new refresh. The scanning and cleaning flags keep the two
 * from overlapping. m_cancellation is also the identity of the current scan: posted scan results
 * with another token are dropped.
 */
#include "app/storage/DiskStorageStore.h"

#include "core/base/Saturating.h"
#include "core/storage/StoragePaths.h"
#include "core/text/PluralForms.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <QStringList>

namespace caldrix {

// wholeDisk is declared before m_services, so it copies its part of services before the rest is
// moved away.
DiskStorageStore::DiskStorageStore(bool preview, UserDefaults &defaults, Services services)
    : wholeDisk(preview, services.wholeDisk), m_preview(preview), m_defaults(defaults),
      m_services(withSystemServices(std::move(services))) {
    // A preview store returns before it reads the defaults, so its list of added folders starts
    // empty.
    if (m_preview) {
        m_scan = sample();
        return;
    }
    std::vector<std::string> folders;
    if (std::optional<QStringList> saved = m_defaults.textList("storageFolders"))
        for (const QString &folder : *saved)
            folders.push_back(folder.toStdString());
    m_savedFolders = std::move(folders);
}

DiskStorageStore::~DiskStorageStore() {
    shutDown();
}

void DiskStorageStore::shutDown() {
    // Set before the joins: the cleanup loop checks it between folders, and refresh and clean
    // start no new worker once it is set.
    m_stopping = true;
    *m_alive = false;
    // Cancelled before the join, which would otherwise wait for the whole scan.
    if (m_cancellation)
        m_cancellation->cancel();
    if (m_scanWorker.joinable())
        m_scanWorker.join();
    if (m_cleanupWorker.joinable())
        m_cleanupWorker.join();
    wholeDisk.shutDown();
}

void DiskStorageStore::onMainThread(std::function<void()> work) const {
    toMainThread(m_alive, std::move(work));
}

void DiskStorageStore::refresh(const std::vector<Project> &projects, std::optional<StorageLocation> only) {
    if (scanning.get() || cleaning.get() || m_preview || m_stopping)
        return;
    m_scan = std::nullopt;
    m_scanning = true;
    m_focusedFolder = only;
    m_message = std::nullopt;
    m_progress = std::string("Finding workspaces\u2026");
    // A fresh token for each scan. The callbacks below compare it with m_cancellation, so an
    // update that arrives after finishScan has reset the pointer changes nothing.
    auto token = std::make_shared<StorageCancellation>();
    m_cancellation = token;

    std::vector<StorageLocation> locations;
    if (only) {
        locations.push_back(*only);
    } else {
        locations = StoragePaths::defaults(*m_services.home);
        for (const std::string &folder : savedFolders.get())
            locations.push_back({folder, "Added folder"});
        for (const Project &project : projects)
            locations.push_back({project.root, "Observed project"});
    }
    // The last scan's worker has posted its result already: it is ending.
    if (m_scanWorker.joinable())
        m_scanWorker.join();
    auto scanner = m_services.scan;
    bool related = !only.has_value();
    // The worker gets its own copies of the scanner and the locations, since the locals of this
    // call are gone while it runs.
    m_scanWorker = std::thread([this, scanner, token, locations = std::move(locations), related] {
        StorageScan result = scanner(
            token, locations, related,
            [this, token](const std::string &text) {
                // The line is built on the worker, but m_progress is written on the main thread,
                // where the observed fields live.
                onMainThread([this, token, line = "Measuring " + text + "\u2026"] {
                    if (m_cancellation == token)
                        m_progress = line;
                });
            },
            [this, token](const StorageScan &partial) {
                onMainThread([this, token, partial] {
                    if (m_cancellation == token)
                        m_scan = partial;
                });
            });
        onMainThread([this, token, result = std::move(result)]() mutable { finishScan(token, std::move(result)); });
    });
}

void DiskStorageStore::finishScan(const std::shared_ptr<StorageCancellation> &token, StorageScan result) {
    // A scan stopped from the page still holds the current token, so whatever the scanner returned
    // is kept and scanning ends in the normal way.
    if (m_cancellation != token)
        return;
    m_scan = std::move(result);
    m_scanning = false;
    m_cancellation.reset();
}

void DiskStorageStore::clean(const std::vector<StorageCandidate> &candidates, const std::vector<Project> &projects) {
    if (m_preview) {
        m_message = std::string("Example data \u2014 no files were moved.");
        return;
    }
    if (cleaning.get() || scanning.get() || candidates.empty() || m_stopping)
        return;
    m_cleaning = true;
    m_message = std::nullopt;
    // cleaning is cleared by work the previous worker posts as its last step, so this join is
    // short. It is needed because assigning to a joinable std::thread terminates the program.
    if (m_cleanupWorker.joinable())
        m_cleanupWorker.join();
    m_cleanupWorker = std::thread([this, candidates, projects] {
        CleanupResult result = runCleanup(candidates);
        onMainThread([this, result = std::move(result), projects] { finishCleanup(result, projects); });
    });
}

// Runs on the cleanup worker, so it touches no observed field and returns everything in the
// result.
DiskStorageStore::CleanupResult DiskStorageStore::runCleanup(const std::vector<StorageCandidate> &candidates) const {
    CleanupResult result;
    for (const StorageCandidate &candidate : candidates) {
        // At shutdown the folder in hand finishes; the next ones stay.
        if (m_stopping)
            break;
        // A failure becomes one line of the summary, and the loop goes on with the next candidate.
        try {
            std::optional<std::string> landed = m_services.moveToTrash(candidate, m_services.activePaths);
            ++result.moved;
            result.bytes = saturatingAdd(result.bytes, candidate.bytes);
            if (landed)
                result.locations.push_back(*landed);
        } catch (const std::exception &failure) {
            result.failures.push_back(candidate.relativePath() + ": " + failure.what());
        }
    }
    return result;
}

void DiskStorageStore::finishCleanup(CleanupResult result, const std::vector<Project> &projects) {
    // Cleared before refresh, which returns at once while cleaning is set.
    m_cleaning = false;
    m_review = std::nullopt;
    m_trashLocations = std::move(result.locations);
    if (m_didClean)
        m_didClean(result.moved, result.bytes);
    refresh(projects, focusedFolder.get());
    // Set after refresh, because refresh clears the message when it starts a scan.
    m_message = summary(result.moved, result.failures);
}

// With moved 2 and one failure "app/node_modules: busy" the text is "2 moved; 1 skipped.
// app/node_modules: busy"; further failures each start a new line.
std::string DiskStorageStore::summary(int moved, const std::vector<std::string> &failures) {
    if (failures.empty())
        return "Moved " + countedText(static_cast<std::size_t>(std::max(moved, 0)), "folder", "folders") +
               " to Trash. Space is freed when you empty Trash. Reinstall dependencies before using that project "
               "again.";
    std::string text = std::to_string(moved) + " moved; " + std::to_string(failures.size()) + " skipped. ";
    for (std::size_t index = 0; index < failures.size(); ++index)
        text += (index == 0 ? "" : "\n") + failures[index];
    return text;
}

} // namespace caldrix
