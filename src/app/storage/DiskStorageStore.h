#pragma once

#include "app/base/Observed.h"
#include "app/storage/WholeDiskStore.h"
#include "core/monitor/ApplicationDescriptor.h"
#include "core/monitor/Project.h"
#include "core/storage/StorageCancellation.h"
#include "core/storage/StorageCleanup.h"
#include "core/storage/StorageRecords.h"
#include "core/storage/StorageScanner.h"
#include "platform/DesktopEntries.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <QString>
#include <string>
#include <thread>
#include <vector>

namespace caldrix {

class AppLocalization;
class UserDefaults;

// What the store asks of the system; each empty member takes the real one.
struct DiskStorageServices {
    std::optional<std::string> home;         // homeFolder() when absent
    AppLocalization *localization = nullptr; // the shared one when empty
    // One scan on the worker: the token, locations, related worktrees, callbacks.
    std::function<StorageScan(std::shared_ptr<StorageCancellation>, const std::vector<StorageLocation> &, bool,
                              const StorageScanner::Progress &, const StorageScanner::Update &)>
        scan;
    // The folder chooser with its title and prompt; none when cancelled.
    std::function<std::optional<std::string>(const QString &title, const QString &prompt)> chooseFolder;
    // Shows paths in the file manager; the callback runs when nothing could.
    std::function<bool(const std::vector<std::string> &, HandOffFailed)> reveal;
    // Shows the Trash, given its files folder; the callback runs when nothing could.
    std::function<bool(const std::string &, HandOffFailed)> showTrash;
    // The Conductor entry and its launch.
    std::function<std::optional<DesktopEntry>()> conductorEntry;
    std::function<bool(const DesktopEntry &)> launch;
    // One cleanup move on the worker; the active paths read each time.
    std::function<std::optional<std::string>(const StorageCandidate &,
                                             const std::function<std::vector<std::string>()> &)>
        moveToTrash;
    std::function<std::vector<std::string>()> activePaths;
    // The whole-disk scope's walk, inventory and queries.
    WholeDiskServices wholeDisk;
};

// The state behind the project scope of the storage page: scans, the added
// folders, the reviewed cleanup and the page's small actions. Lives on the
// main thread; a scan and a cleanup each run on a worker thread of their own
// and report back through toMainThread. A preview store touches nothing on
// disk: it holds the sample scan and answers with example messages.
class DiskStorageStore {
public:
    using CleanupHook = std::function<void(int folders, std::uint64_t bytes)>;
    using Services = DiskStorageServices;

    DiskStorageStore(bool preview, UserDefaults &defaults, Services services = {});
    // Stops and joins the workers.
    ~DiskStorageStore();
    DiskStorageStore(const DiskStorageStore &) = delete;
    DiskStorageStore &operator=(const DiskStorageStore &) = delete;

    bool isPreview() const { return m_preview; }
    // The home folder the default locations lie in.
    const std::string &home() const { return *m_services.home; }

    // The store of the whole-disk scope, with this store's preview flag.
    WholeDiskStore wholeDisk;

    // Partial while a scan runs; none before the first and after a removal.
    const Observed<std::optional<StorageScan>, true> &scan = m_scan;
    const Observed<bool> &scanning = m_scanning;
    // The one location the last refresh was limited to.
    const Observed<std::optional<StorageLocation>> &focusedFolder = m_focusedFolder;
    // English texts: the page looks them up when it shows them.
    const Observed<std::string> &progress = m_progress;
    const Observed<std::optional<std::string>> &message = m_message;
    const Observed<bool> &cleaning = m_cleaning;
    const Observed<std::optional<StorageProject>, true> &selected = m_selected;
    const Observed<std::optional<StorageProject>, true> &review = m_review;
    // Canonical folders the user added, in the order added.
    const Observed<std::vector<std::string>> &savedFolders = m_savedFolders;
    // Where the folders of the last cleanup landed in the Trash.
    const Observed<std::vector<std::string>> &trashLocations = m_trashLocations;

    // Called after each completed cleanup; setting it releases the previous one.
    void setDidClean(CleanupHook hook) { m_didClean = std::move(hook); }
    const CleanupHook &didClean() const { return m_didClean; }
    // The cancel flag of the running scan; none when no scan runs. The page's
    // Stop cancels it without clearing it.
    const std::shared_ptr<StorageCancellation> &cancellation() const { return m_cancellation; }

    // Starts a scan of the default, added and observed folders, or of only
    // one location without related worktrees. Ignored while a scan or a
    // cleanup runs, and in a preview store.
    void refresh(const std::vector<Project> &projects, std::optional<StorageLocation> only = std::nullopt);
    // Lets the user pick a folder, saves it canonical and rescans.
    void addFolder(const std::vector<Project> &projects);
    // Forgets every entry equal to path and drops the scan; starts no scan.
    void removeFolder(const std::string &path);
    // Shows the path selected in the file manager; failed runs when nothing could.
    void reveal(const std::string &path, HandOffFailed failed = {});
    // Shows the Trash the last cleanup moved to, in the file manager's trash view.
    void revealTrash(HandOffFailed failed = {});
    // Starts Conductor so that the user archives a workspace there.
    void openConductor();
    // Moves the reviewed candidates to the Trash, one by one, then rescans.
    void clean(const std::vector<StorageCandidate> &candidates, const std::vector<Project> &projects);
    // The project the detail sheet shows, and the one the review sheet
    // shows; each sheet finishes when its project goes.
    void select(StorageProject project) { m_selected = std::move(project); }
    void clearSelection() { m_selected = std::nullopt; }
    void startReview(StorageProject project) { m_review = std::move(project); }
    void closeReview() { m_review = std::nullopt; }
    // Hides the banner; the trash locations stay.
    void dismissMessage() { m_message = std::nullopt; }

    // The fields checks and pictures set to draw a given state without a scan
    // or a cleanup; each write notifies as the store's own do. The page never
    // stages anything.
    struct Staged {
        ObservedValue<std::optional<StorageScan>, true> &scan;
        ObservedValue<bool> &scanning;
        ObservedValue<bool> &cleaning;
        ObservedValue<std::optional<std::string>> &message;
        ObservedValue<std::vector<std::string>> &savedFolders;
        ObservedValue<std::vector<std::string>> &trashLocations;
    };
    void stage(const std::function<void(Staged &)> &edit) {
        Staged fields{m_scan, m_scanning, m_cleaning, m_message, m_savedFolders, m_trashLocations};
        edit(fields);
    }

    // Cancels a running scan, lets a cleanup finish the folder in hand, and
    // joins both workers and the whole-disk store's; nothing reaches either
    // store afterwards.
    void shutDown();
    // Whether shutDown has begun; safe on any thread.
    bool stopping() const { return m_stopping; }

    // The built-in scan of preview stores.
    static StorageScan sample();
    // The summary of a cleanup: moved count and the failure lines.
    static std::string summary(int moved, const std::vector<std::string> &failures);
    // Whether an added folder is the disk, a home or a system folder.
    static bool refusedFolder(const std::string &canonicalPath, const std::string &home);
    // Conductor's entry: the ID "com.conductor.app", else the entry of a
    // running application named "Conductor", else an entry of that Name.
    static std::optional<DesktopEntry> findConductor(const DesktopEntries &entries,
                                                     const std::vector<ApplicationDescriptor> &running);

private:
    ObservedValue<std::optional<StorageScan>, true> m_scan;
    ObservedValue<bool> m_scanning{false};
    ObservedValue<std::optional<StorageLocation>> m_focusedFolder;
    ObservedValue<std::string> m_progress{"Finding workspaces\u2026"};
    ObservedValue<std::optional<std::string>> m_message;
    ObservedValue<bool> m_cleaning{false};
    ObservedValue<std::optional<StorageProject>, true> m_selected;
    ObservedValue<std::optional<StorageProject>, true> m_review;
    ObservedValue<std::vector<std::string>> m_savedFolders;
    ObservedValue<std::vector<std::string>> m_trashLocations;
    struct CleanupResult {
        int moved = 0;
        std::uint64_t bytes = 0;
        std::vector<std::string> locations;
        std::vector<std::string> failures;
    };

    void finishScan(const std::shared_ptr<StorageCancellation> &token, StorageScan result);
    void finishCleanup(CleanupResult result, const std::vector<Project> &projects);
    CleanupResult runCleanup(const std::vector<StorageCandidate> &candidates) const;
    void saveFolders();
    static Services withSystemServices(Services services);
    // Runs work on the main thread while this store is alive.
    void onMainThread(std::function<void()> work) const;

    bool m_preview;
    UserDefaults &m_defaults;
    Services m_services; // every member set: the system's where none was given
    CleanupHook m_didClean;
    std::shared_ptr<StorageCancellation> m_cancellation;
    std::thread m_scanWorker;
    std::thread m_cleanupWorker;
    std::atomic<bool> m_stopping{false}; // read by the cleanup worker between folders
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace caldrix
