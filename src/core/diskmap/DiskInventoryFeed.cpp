#include "DiskInventoryFeed.h"

namespace caldrix {
namespace {

constexpr std::size_t batchSize = 1024;
// The walk runs at most this far ahead of the writer, so a failed write stops
// it soon after.
constexpr std::size_t queuedBatches = 4;

} // namespace

DiskInventoryFeed::DiskInventoryFeed(const std::string &database)
    : m_writer(std::make_unique<DiskUsageIndexWriter>(database)) {
    m_thread = std::thread([this] { run(); });
}

DiskInventoryFeed::~DiskInventoryFeed() {
    {
        std::lock_guard guard(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DiskInventoryFeed::startRoot(const std::string &path) {
    post({Operation::startRoot, path, false, false, 0, {}});
}

void DiskInventoryFeed::record(const std::string &path, bool directory, std::uint64_t bytes, bool unreadable,
                               Counters counters) {
    post({Operation::record, path, directory, unreadable, bytes, counters});
}

void DiskInventoryFeed::finishRoot(bool finished, bool readError) {
    post({Operation::finishRoot, {}, finished, readError, 0, {}});
}

void DiskInventoryFeed::closeOpenFolders() { post({Operation::closeOpen, {}, false, false, 0, {}}); }

bool DiskInventoryFeed::commit(const DiskUsageScan &scan) {
    flush();
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [this] { return m_queue.empty() && !m_busy; });
    m_commitScan = scan;
    m_commitScan.entries.clear();
    m_queue.push_back({Command{Operation::commit, {}, false, false, 0, {}}});
    m_changed.notify_all();
    m_changed.wait(guard, [this] { return m_queue.empty() && !m_busy; });
    return m_commitResult;
}

void DiskInventoryFeed::post(Command command) {
    m_batch.push_back(std::move(command));
    if (m_batch.size() >= batchSize)
        flush();
}

void DiskInventoryFeed::flush() {
    if (m_batch.empty())
        return;
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [this] { return m_queue.size() < queuedBatches; });
    m_queue.push_back(std::move(m_batch));
    m_batch.clear();
    m_changed.notify_all();
}

void DiskInventoryFeed::run() {
    std::unique_lock guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [this] { return m_closing || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::vector<Command> batch = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        guard.unlock();
        m_changed.notify_all();
        for (const Command &command : batch)
            execute(command);
        guard.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

void DiskInventoryFeed::execute(const Command &command) {
    const bool failedBefore = failed();
    try {
        switch (command.operation) {
        case Operation::startRoot:
            if (!failedBefore)
                m_writer->startRoot(command.path);
            break;
        case Operation::record:
            if (failedBefore)
                break;
            m_writer->record(command.path, command.first, command.bytes, command.second);
            if (m_writer->commitDue()) {
                DiskUsageScan counters;
                counters.entriesRead = command.counters.entriesRead;
                counters.unreadable = command.counters.unreadable;
                counters.skippedVolumes = command.counters.skippedVolumes;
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
        m_failed = true;
        if (command.operation == Operation::commit) {
            std::lock_guard guard(m_lock);
            m_commitResult = false;
        }
    }
}

} // namespace caldrix
