#pragma once

#include "core/diskmap/DiskUsage.h"
#include "core/diskmap/DiskUsageIndex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace caldrix {

// Runs a DiskUsageIndexWriter on a thread of its own, fed in the walk's
// order, so the walk never waits for SQLite except where it must see the
// result (a publication). After the writer fails, only the failure clean-up
// (closeOpenFolders) and forced checkpoints still run. Paths travel in one
// text buffer per batch, and batches go back and forth without being freed.
class DiskInventoryFeed final {
public:
    // Opens the writer here: a writer that cannot be created throws.
    explicit DiskInventoryFeed(const std::string &database);
    ~DiskInventoryFeed();
    DiskInventoryFeed(const DiskInventoryFeed &) = delete;
    DiskInventoryFeed &operator=(const DiskInventoryFeed &) = delete;

    struct Counters {
        std::uint64_t entriesRead = 0;
        std::int64_t unreadable = 0;
        std::int64_t skippedVolumes = 0;
    };

    void startRoot(const std::string &path);
    // With the walk's counters as they stand after this entry, for the
    // progress row of a commit that falls due.
    void record(std::string_view path, bool directory, std::uint64_t bytes, bool unreadable, Counters counters);
    void finishRoot(bool finished, bool readError);
    // Closes the open folders as unfinished until one of them fails.
    void closeOpenFolders();
    // Writes the progress row and commits everything queued; waits. False
    // when that commit failed; failed() tells whether anything failed.
    bool commit(const DiskUsageScan &scan);

    bool failed() const { return m_failed.load(std::memory_order_relaxed); }

    // From any thread: what is queued and still to come is dropped, the
    // statement in hand is interrupted, waits end and a commit answers false.
    // For an inventory that is about to be deleted unread.
    void abandon();

private:
    enum class Operation { startRoot, record, finishRoot, closeOpen, commit };
    struct Command {
        Operation operation;
        std::size_t pathStart = 0; // in the batch's paths
        std::size_t pathLength = 0;
        bool first = false;  // directory or finished
        bool second = false; // unreadable or readError
        std::uint64_t bytes = 0;
        Counters counters;
    };
    struct Batch {
        std::vector<Command> commands;
        std::string paths;
    };

    void post(Operation operation, std::string_view path, bool first, bool second, std::uint64_t bytes,
              Counters counters);
    void flush();
    void run();
    void execute(const Command &command, std::string_view path);

    std::unique_ptr<DiskUsageIndexWriter> m_writer; // Owned; used by the thread only once it runs.
    Batch m_batch;                                  // the walk's side, not yet handed over
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;   // guarded by m_lock
    std::vector<Batch> m_spare;  // written batches to fill again; guarded by m_lock
    bool m_busy = false;         // guarded by m_lock
    bool m_closing = false;      // guarded by m_lock
    DiskUsageScan m_commitScan;  // guarded by m_lock until handed over
    bool m_commitResult = false; // guarded by m_lock
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_abandoned{false};
    std::thread m_thread;
};

} // namespace caldrix
