/*
 * Runs a disk walk and folder queries on worker threads and publishes their results as observed
 * values on the main thread. open chooses between startScan, which replaces the index and starts a
 * walk, and refreshFolder, which queries the index already held. Workers use only what they
 * captured and post back to progressed, finishWalk and finishQuery, which check that the result is
 * still current before writing it. An accepted progress report asks for a new query, so the shown
 * folder fills in while the walk runs.
 */
#include "app/storage/WholeDiskStore.h"

#include "core/base/FreedMemory.h"
#include "platform/FileReveal.h"
#include "platform/MainThread.h"
#include "platform/ThreadPriority.h"

#include <system_error>
#include <utility>

namespace caldrix {

namespace {

constexpr double progressInterval = 0.75; // seconds between published states

} // namespace

WholeDiskStore::WholeDiskStore(bool preview, Services services)
    : m_preview(preview), m_services(withSystemServices(std::move(services))) {
    if (!m_preview)
        return;
    m_capacity = sampleCapacity();
    m_scan = sampleScan();
}

WholeDiskStore::~WholeDiskStore() {
    shutDown();
}

// Filling the gaps once lets the other methods call the services without testing for an empty
// function.
WholeDiskStore::Services WholeDiskStore::withSystemServices(Services services) {
    if (!services.makeIndex)
        services.makeIndex = [] { return std::make_shared<DiskUsageIndex>(); };
    if (!services.walk)
        services.walk = [](const std::shared_ptr<StorageCancellation> &token, DiskUsageIndex &index,
                           const DiskUsageScanner::Update &update) {
            return DiskUsageScanner(token, std::nullopt, progressInterval).scan(std::nullopt, &index, update);
        };
    if (!services.folder)
        services.folder = [](const DiskUsageIndex &index, const std::optional<std::string> &shown) {
            return index.folder(shown);
        };
    if (!services.capacity)
        services.capacity = [] { return DiskCapacity::read(); };
    if (!services.reveal)
        services.reveal = [](const std::vector<std::string> &paths, HandOffFailed failed) {
            return revealInFileManager(paths, std::nullopt, std::move(failed));
        };
    return services;
}

DiskCapacity WholeDiskStore::sampleCapacity() {
    return DiskCapacity::unlabelled(500'000'000'000, 168'000'000'000);
}

DiskUsageScan WholeDiskStore::sampleScan() {
    DiskUsageScan sample;
    for (auto [folder, bytes] :
         {std::pair{"home", 192'000'000'000ULL}, std::pair{"opt", 57'000'000'000ULL},
          std::pair{"usr", 21'000'000'000ULL}, std::pair{"var", 14'000'000'000ULL}, std::pair{"srv", 9'000'000'000ULL}})
        sample.entries.push_back(DiskUsageEntry{std::string("/") + folder, folder, true, bytes, false});
    sample.complete = true;
    sample.entriesRead = 430'000;
    return sample;
}

void WholeDiskStore::open(const std::optional<std::string> &shown, bool rescan) {
    if (m_preview || m_shutDown)
        return;
    // The old folder's items never show under the new folder's name.
    if (shown != path.get())
        m_scan = std::nullopt;
    // Must be set before refreshFolder, which copies the path for its query.
    m_path = shown;
    if (!rescan && index)
        refreshFolder();
    else
        startScan();
}

void WholeDiskStore::startScan() {
    // The older walk loses its token first, so its late posts are dropped even when no new index
    // can be made.
    cancel();
    m_failure = std::nullopt;
    m_capacity = m_services.capacity();
    std::shared_ptr<DiskUsageIndex> fresh;
    try {
        fresh = m_services.makeIndex();
    } catch (const std::exception &) {
    }
    if (!fresh) {
        // The previous map, if any, stays browsable.
        m_failure = std::string(createFailure);
        return;
    }
    index = fresh;
    m_scan = std::nullopt;
    m_scanning = true;
    m_itemsChecked = 0;
    // The worker keeps its own copy of the token, because the member may name another walk by the
    // time a post arrives.
    auto walkToken = std::make_shared<StorageCancellation>();
    token = walkToken;
    std::weak_ptr<bool> alive = m_alive;
    try {
        m_threads.start([this, alive, walkToken, fresh, walk = m_services.walk] {
            lowerToUtilityPriority();
            DiskUsageScan last;
            try {
                // Only the entry count is taken from a published state; the shown items come from
                // a query of the index.
                last = walk(walkToken, *fresh, [this, alive, walkToken](const DiskUsageScan &published) {
                    // Never waits for the main thread.
                    toMainThread(alive,
                                 [this, walkToken, read = published.entriesRead] { progressed(walkToken, read); });
                });
            } catch (const std::exception &) {
                // An exception becomes a stopped state, so finishWalk still runs and ends the
                // scanning state.
                last.stopped = true;
                last.failure = diskMapFailureText;
            }
            toMainThread(alive, [this, walkToken, last = std::move(last)] { finishWalk(walkToken, last); });
        });
    } catch (const std::system_error &) {
        // Without a worker finishWalk never runs, so the token and the scanning flag are undone
        // here.
        token.reset();
        m_scanning = false;
        m_failure = std::string(createFailure);
    }
}

void WholeDiskStore::progressed(const std::shared_ptr<StorageCancellation> &walkToken, std::uint64_t entriesRead) {
    // Identity is tested, not the cancelled flag, so a walk stopped in place through its token can
    // still report.
    if (!token || token != walkToken)
        return;
    m_itemsChecked = entriesRead;
    refreshFolder();
}

void WholeDiskStore::finishWalk(const std::shared_ptr<StorageCancellation> &walkToken, const DiskUsageScan &last) {
    if (!token || token != walkToken)
        return;
    // Has to be cleared before refreshFolder below, which reads it to decide whether the query
    // returns freed memory.
    m_scanning = false;
    token.reset();
    // A walk without a write failure clears an earlier message.
    m_failure = last.failure;
    m_itemsChecked = last.entriesRead;
    m_capacity = m_services.capacity();
    refreshFolder();
}

void WholeDiskStore::refreshFolder() {
    if (!index || m_shutDown)
        return;
    // Raised even while a query runs, which makes that query's answer outdated. If query 5 is
    // running, a new request makes the revision 6; answer 5 is dropped and the re-run becomes 7.
    const std::uint64_t revision = ++m_queryRevision;
    if (m_querying) {
        // Served by one re-run when the running query ends.
        m_needsQuery = true;
        return;
    }
    m_querying = true;
    std::weak_ptr<bool> alive = m_alive;
    // Queries while the walk runs come every progress report; once it has
    // ended, what a query freed goes back to the system.
    const bool settled = !scanning.get();
    try {
        m_threads.start(
            [this, alive, queried = index, shown = path.get(), revision, folder = m_services.folder, settled] {
                std::optional<DiskUsageScan> result;
                bool failed = false;
                try {
                    result = folder(*queried, shown);
                } catch (const std::exception &) {
                    // The failure travels as a flag, so finishQuery runs either way and clears
                    // m_querying.
                    failed = true;
                }
                if (settled)
                    returnFreedMemory();
                // The post holds only a weak handle, so an answer waiting for the main thread does
                // not keep an abandoned inventory alive.
                std::weak_ptr<DiskUsageIndex> read = queried;
                toMainThread(alive, [this, read, revision, result = std::move(result), failed]() mutable {
                    finishQuery(read, revision, std::move(result), failed);
                });
            });
    } catch (const std::system_error &) {
        // Nothing will call finishQuery now; left set, the flag would make later requests wait for
        // a query that does not exist.
        m_querying = false;
        m_failure = std::string(openFailure);
    }
}

void WholeDiskStore::finishQuery(const std::weak_ptr<DiskUsageIndex> &queried, std::uint64_t revision,
                                 std::optional<DiskUsageScan> result, bool failed) {
    // Cleared for outdated answers too, and before the re-run below, which would otherwise only
    // queue itself again.
    m_querying = false;
    // An expired handle is another inventory, whatever its address.
    std::shared_ptr<DiskUsageIndex> read = queried.lock();
    if (revision == m_queryRevision && read && read == index) {
        // A failed query leaves the items already shown in place.
        if (failed)
            m_failure = std::string(openFailure);
        else
            m_scan = std::move(result);
    }
    // Several requests made during one query end in a single re-run, which reads the path as it is
    // now.
    if (m_needsQuery) {
        m_needsQuery = false;
        refreshFolder();
    }
}

void WholeDiskStore::cancel() {
    if (token) {
        token->cancel();
        token.reset();
    }
    m_scanning = false;
    // A running query's result is dropped; it still ends and clears querying.
    ++m_queryRevision;
    // A queued re-run belongs to the dropped state, so it goes as well.
    m_needsQuery = false;
}

void WholeDiskStore::abandon() {
    // Must come before cancel, which lets go of the token.
    if (token)
        token->abandon();
    cancel();
}

void WholeDiskStore::reveal(const std::string &itemPath, HandOffFailed failed) {
    if (m_preview || itemPath.starts_with("__"))
        return;
    m_services.reveal({itemPath}, std::move(failed));
}

bool WholeDiskStore::waitUntilIdle(double seconds) {
    return m_threads.waitIdle(seconds);
}

void WholeDiskStore::discardIndex() {
    if (!index)
        return;
    // Discarding explicitly matters because letting go of the pointer deletes nothing while a
    // worker still holds the index.
    index->discard();
    index.reset();
}

void WholeDiskStore::shutDown() {
    // The flags and the cancel come before the join: m_shutDown keeps open and refreshFolder from
    // starting new threads, and joining an uncancelled walk would wait for the whole disk.
    m_shutDown = true;
    *m_alive = false;
    if (token)
        token->cancel();
    m_threads.joinAll();
}

} // namespace caldrix
