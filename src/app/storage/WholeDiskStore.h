#pragma once

#include "app/base/Observed.h"
#include "core/base/JoinedThreads.h"
#include "core/diskmap/DiskUsage.h"
#include "core/diskmap/DiskUsageIndex.h"
#include "core/diskmap/DiskUsageScanner.h"
#include "core/storage/StorageCancellation.h"
#include "platform/UrlOpener.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// What the whole-disk store asks of the system; each empty member takes the
// real one.
struct WholeDiskServices {
    // A fresh inventory in the temporary folder; throws when none can be made.
    std::function<std::shared_ptr<DiskUsageIndex>()> makeIndex;
    // The walk of the whole disk into index on the calling thread, stopping
    // when token is cancelled; update gets each published state, on that
    // thread. Returns the last state.
    std::function<DiskUsageScan(const std::shared_ptr<StorageCancellation> &token, DiskUsageIndex &index,
                                const DiskUsageScanner::Update &update)>
        walk;
    // One folder of index (absent: the top level), as DiskUsageIndex::folder
    // answers; throws as it does.
    std::function<std::optional<DiskUsageScan>(const DiskUsageIndex &index, const std::optional<std::string> &path)>
        folder;
    std::function<std::optional<DiskCapacity>()> capacity;
    // Shows the paths selected in the file manager; the callback runs when
    // nothing could.
    std::function<bool(const std::vector<std::string> &paths, HandOffFailed failed)> reveal;
};

// The state behind the "Whole disk" scope of the storage page: at most one
// walk of the disk at a time into a fresh inventory, and the shown folder as
// one query of that inventory answers it. Lives on the main thread; the walk
// runs on a thread of its own at utility priority, each folder query on a
// short-lived thread, and both report back through toMainThread, where a
// result counts only while it is still current: a walk's while token is the
// walk's own, a query's while no later query was asked for and index is the
// one it read. A preview store holds a sample folder and walks nothing.
class WholeDiskStore {
public:
    using Services = WholeDiskServices;

    explicit WholeDiskStore(bool preview = false, Services services = {});
    // Shuts down: joins every thread.
    ~WholeDiskStore();
    WholeDiskStore(const WholeDiskStore &) = delete;
    WholeDiskStore &operator=(const WholeDiskStore &) = delete;

    bool isPreview() const { return m_preview; }

    // The shown folder as last read; none while nothing was read for it.
    // Every assignment notifies, an equal one too.
    const Observed<std::optional<DiskUsageScan>, true> &scan = m_scan;
    const Observed<std::optional<DiskCapacity>, true> &capacity = m_capacity;
    // The shown folder; none: the top level of the map.
    const Observed<std::optional<std::string>> &path = m_path;
    const Observed<bool> &scanning = m_scanning;
    // An English text, looked up where it is shown.
    const Observed<std::optional<std::string>> &failure = m_failure;
    // Entries the running or last walk has read.
    const Observed<std::uint64_t> &itemsChecked = m_itemsChecked;

    // The running walk's cancel flag; its identity names the walk. The stop
    // controls cancel it in place: the walk then ends as stopped and what it
    // found stays browsable.
    std::shared_ptr<StorageCancellation> token;
    // The inventory of the latest walk that started; a walk or a query that
    // still reads it holds it too, and the last holder deletes it.
    std::shared_ptr<DiskUsageIndex> index;

    // Shows a folder (none: the top level) and reads it from the inventory;
    // with rescan, or before the first walk, starts a new walk. A preview
    // store ignores it.
    void open(const std::optional<std::string> &shown, bool rescan);
    // Drops the running walk's results and any running query's; neither
    // changes anything afterwards.
    void cancel();
    // As cancel, for an inventory discardIndex deletes next: the walk stops
    // without writing out what it has.
    void abandon();
    // Shows the item selected in the file manager; nothing for the grouped
    // ids that begin with "__", nor in a preview store. failed runs when
    // nothing could show it.
    void reveal(const std::string &itemPath, HandOffFailed failed = {});

    // Waits until the walk and a running query have ended, at most seconds:
    // whether none is left. The quit sequence abandons first.
    bool waitUntilIdle(double seconds);
    // Deletes the inventory's folder and lets the index go.
    void discardIndex();
    // Nothing reaches the store afterwards: cancels the walk and joins every
    // thread, however long that takes.
    void shutDown();

    // The fields checks and pictures set to draw a given state without a walk
    // or a query (renders edit the preview's sample in place); each write
    // notifies as the store's own do. The page never stages anything.
    struct Staged {
        ObservedValue<std::optional<DiskUsageScan>, true> &scan;
        ObservedValue<std::optional<DiskCapacity>, true> &capacity;
        ObservedValue<std::optional<std::string>> &path;
        ObservedValue<bool> &scanning;
        ObservedValue<std::optional<std::string>> &failure;
        ObservedValue<std::uint64_t> &itemsChecked;
    };
    void stage(const std::function<void(Staged &)> &edit) {
        Staged fields{m_scan, m_capacity, m_path, m_scanning, m_failure, m_itemsChecked};
        edit(fields);
    }

    // The sample a preview store shows.
    static DiskUsageScan sampleScan();
    static DiskCapacity sampleCapacity();

    // The failure texts (English).
    static constexpr const char *createFailure = "Couldn\u2019t create the disk map. Try rescanning.";
    static constexpr const char *openFailure = "Couldn\u2019t open the disk map. Try rescanning.";

private:
    ObservedValue<std::optional<DiskUsageScan>, true> m_scan;
    ObservedValue<std::optional<DiskCapacity>, true> m_capacity;
    ObservedValue<std::optional<std::string>> m_path;
    ObservedValue<bool> m_scanning{false};
    ObservedValue<std::optional<std::string>> m_failure;
    ObservedValue<std::uint64_t> m_itemsChecked{0};
    void startScan();
    void refreshFolder();
    void progressed(const std::shared_ptr<StorageCancellation> &walkToken, std::uint64_t entriesRead);
    void finishWalk(const std::shared_ptr<StorageCancellation> &walkToken, const DiskUsageScan &last);
    void finishQuery(const std::weak_ptr<DiskUsageIndex> &queried, std::uint64_t revision,
                     std::optional<DiskUsageScan> result, bool failed);
    static Services withSystemServices(Services services);

    bool m_preview;
    Services m_services; // every member set
    std::uint64_t m_queryRevision = 0;
    bool m_querying = false;
    bool m_needsQuery = false;
    bool m_shutDown = false;
    JoinedThreads m_threads;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace caldrix
