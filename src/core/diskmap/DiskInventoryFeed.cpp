/*
 * Hands the walk's calls to a background thread as small commands. The walk's side packs each call
 * into m_batch, and flush() moves a full batch into m_queue, waiting while the queue is full;
 * run() takes batches off in order and execute() turns each command into writer calls. One mutex
 * and one condition variable serve both sides, but m_batch is filled without the lock and so
 * belongs to a single calling thread. commit() is where the walk waits for the writer's result.
 */
#include "core/diskmap/DiskInventoryFeed.h"

namespace caldrix {
namespace {

constexpr std::size_t batchSize = 2048;
// The walk runs at most this far ahead of the writer, so a failed write stops
// it soon after.
constexpr std::size_t queuedBatches = 4;

} // namespace

DiskInventoryFeed::DiskInventoryFeed(const std::string &database)
    : m_writer(std::make_unique<DiskUsageIndexWriter>(database)) {
    // Started only after the writer has opened, so a writer that throws leaves no thread behind to
    // join.
    m_thread = std::thread([this] { run(); });
}

// Queued batches are still written before the thread ends, because run() returns only on an empty
// queue. Commands left in m_batch are not flushed here; commit() is what hands them over.
DiskInventoryFeed::~DiskInventoryFeed() {
    {
        std::lock_guard guard(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DiskInventoryFeed::startRoot(const std::string &path) {
    post(Operation::startRoot, path, false, false, 0, {});
}

void DiskInventoryFeed::record(std::string_view path, bool directory, std::uint64_t bytes, bool unreadable,
                               Counters counters) {
    post(Operation::record, path, directory, unreadable, bytes, counters);
}

void DiskInventoryFeed::finishRoot(bool finished, bool readError) {
    post(Operation::finishRoot, {}, finished, readError, 0, {});
}

void DiskInventoryFeed::closeOpenFolders() {
    post(Operation::closeOpen, {}, false, false, 0, {});
}

bool DiskInventoryFeed::commit(const DiskUsageScan &scan) {
    flush();
    std::unique_lock guard(m_lock);
    // Once the queue is empty and m_busy is false, no earlier command is still running, and
    // m_commitScan can be replaced.
    m_changed.wait(guard, [this] { return (m_queue.empty() && !m_busy) || m_abandoned; });
    if (m_abandoned)
        return false;
    m_commitScan = scan;
    m_commitScan.entries.clear();
    Batch batch;
    batch.commands.push_back(Command{Operation::commit, 0, 0, false, false, 0, {}});
    m_queue.push_back(std::move(batch));
    m_changed.notify_all();
    // run() empties the queue and sets m_busy under one hold of the lock, so this wait cannot end
    // between the two and read an old result.
    m_changed.wait(guard, [this] { return (m_queue.empty() && !m_busy) || m_abandoned; });
    return m_commitResult && !m_abandoned;
}

void DiskInventoryFeed::abandon() {
    {
        // Changed under the lock, so a thread between testing its condition and going to sleep
        // cannot miss it.
        std::lock_guard guard(m_lock);
        m_abandoned = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    // Safe beside the writer's thread, and the writer lives as long as this.
    m_writer->interrupt();
}

void DiskInventoryFeed::post(Operation operation, std::string_view path, bool first, bool second, std::uint64_t bytes,
                             Counters counters) {
    // The start is taken before the text is appended: after "/a", a record of "/a/b" gets start 2
    // and length 4.
    m_batch.commands.push_back(Command{operation, m_batch.paths.size(), path.size(), first, second, bytes, counters});
    m_batch.paths.append(path);
    if (m_batch.commands.size() >= batchSize)
        flush();
}

void DiskInventoryFeed::flush() {
    if (m_batch.commands.empty())
        return;
    std::unique_lock guard(m_lock);
    // Holds the walk back at 4 queued batches, which is 8192 commands when they are full, beside
    // the batch being written.
    m_changed.wait(guard, [this] { return m_queue.size() < queuedBatches || m_abandoned; });
    if (m_abandoned) {
        m_batch.commands.clear();
        m_batch.paths.clear();
        return;
    }
    m_queue.push_back(std::move(m_batch));
    m_batch = Batch{};
    if (!m_spare.empty()) {
        m_batch = std::move(m_spare.back());
        m_spare.pop_back();
    }
    guard.unlock();
    m_changed.notify_all();
}

void DiskInventoryFeed::run() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [this] { return m_closing || !m_queue.empty(); });
        if (m_queue.empty()) {
            // Closing without copying the log into the inventory: nobody
            // reads it.
            if (m_abandoned)
                m_writer->abandon();
            return;
        }
        // Moved out so the lock can be released while SQLite works; the path views below point
        // into this local batch.
        Batch batch = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        guard.unlock();
        m_changed.notify_all();
        const std::string_view paths = batch.paths;
        for (const Command &command : batch.commands) {
            // Tested without the lock, hence atomic: abandon() takes effect between two commands,
            // not only between batches.
            if (m_abandoned)
                break;
            execute(command, paths.substr(command.pathStart, command.pathLength));
        }
        batch.commands.clear();
        batch.paths.clear();
        guard.lock();
        if (m_spare.size() < queuedBatches)
            m_spare.push_back(std::move(batch));
        m_busy = false;
        m_changed.notify_all();
    }
}

void DiskInventoryFeed::execute(const Command &command, std::string_view path) {
    const bool failedBefore = failed();
    try {
        switch (command.operation) {
        case Operation::startRoot:
            if (!failedBefore)
                m_writer->startRoot(std::string(path));
            break;
        case Operation::record:
            if (failedBefore)
                break;
            m_writer->record(path, command.first, command.bytes, command.second);
            if (m_writer->commitDue()) {
                DiskUsageScan counters;
                counters.entriesRead = command.counters.entriesRead;
                counters.unreadable = command.counters.unreadable;
                counters.skippedVolumes = command.counters.skippedVolumes;
                // complete and stopped stay false in this progress row, as the walk is still under
                // way.
                m_writer->checkpoint(counters, false);
            }
            break;
        case Operation::finishRoot:
            if (!failedBefore)
                m_writer->finishRoot(command.first, command.second);
            break;
        case Operation::closeOpen:
            m_writer->resumeTransaction();
            while (m_writer->hasOpenFolders())
                m_writer->closeDirectory(false);
            break;
        case Operation::commit: {
            DiskUsageScan scan;
            {
                // Copied so that the lock is free during the checkpoint; abandon() needs it before
                // it can interrupt a long commit.
                std::lock_guard guard(m_lock);
                scan = m_commitScan;
            }
            m_writer->checkpoint(scan, true);
            std::lock_guard guard(m_lock);
            m_commitResult = true;
            break;
        }
        }
    } catch (const DiskIndexError &) {
        // Kept as a flag, since an exception leaving the thread's function would end the program.
        m_failed = true;
        if (command.operation == Operation::commit) {
            std::lock_guard guard(m_lock);
            m_commitResult = false;
        }
    }
}

} // namespace caldrix
