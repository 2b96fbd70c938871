/*
 * Plays back a prepared list of entries as a disk walk and answers status, space and label queries
 * from maps, so tests need no real disk. Opening a walk records the root and options, then hands
 * out a FakeWalk that reads the file system's own list and reports through its stalled flag. The
 * FakeDiskFileSystem must therefore outlive its walks, and its entries must not change while one
 * runs. One thread calls next and skip; interrupt may come from another.
 */
#include "FakeDiskFileSystem.h"

#include <condition_variable>
#include <mutex>

namespace {

class FakeWalk final : public caldrix::DiskWalkSource {
public:
    FakeWalk(const std::vector<FakeEntry> &entries, bool error, bool stall, std::atomic<bool> &stalled)
        : m_entries(entries), m_error(error), m_stall(stall), m_stalled(stalled) {}

    int next(CXDiskEntry &entry) override {
        if (m_next >= m_entries.size()) {
            // The flag is set under the lock before waiting, so a test can watch for it and then
            // interrupt. An interrupt that came earlier is remembered and the wait ends at once;
            // it doesn't cut short the entries before this point.
            std::unique_lock guard(m_lock);
            m_stalled = m_stall;
            m_woken.wait(guard, [this] { return !m_stall || m_interrupted; });
            return m_error ? -1 : 0;
        }
        const FakeEntry &fake = m_entries[m_next++];
        m_last = fake.path;
        entry = CXDiskEntry{};
        // Points into m_last, so the path is valid only until the following call of next.
        entry.path = m_last.c_str();
        entry.kind = fake.kind;
        // An error entry carries just its path and kind; the other fields stay zero.
        if (fake.kind == CX_DISK_ERROR)
            return 1;
        entry.allocated = fake.allocated;
        entry.links = fake.links;
        entry.inode = fake.inode;
        entry.device = fake.device;
        return 1;
    }

    void interrupt() override {
        std::lock_guard guard(m_lock);
        m_interrupted = true;
        m_woken.notify_all();
    }

    void skip() override {
        // The slash keeps siblings apart: after "/a" this drops "/a/b" but stops at "/ab". The
        // root already ends in one.
        const std::string prefix = m_last == "/" ? "/" : m_last + "/";
        while (m_next < m_entries.size() && m_entries[m_next].path.starts_with(prefix))
            m_next++;
    }

private:
    const std::vector<FakeEntry> &m_entries;
    bool m_error;
    bool m_stall;
    std::atomic<bool> &m_stalled;
    std::mutex m_lock;
    std::condition_variable m_woken;
    bool m_interrupted = false; // guarded by m_lock
    std::size_t m_next = 0;
    std::string m_last;
};

} // namespace

std::optional<caldrix::DiskItemStatus> FakeDiskFileSystem::status(const std::string &path) const {
    // An explicit status wins over a walk entry with the same path.
    if (auto found = statuses.find(path); found != statuses.end())
        return found->second;
    for (const FakeEntry &entry : entries)
        if (entry.path == path)
            return caldrix::DiskItemStatus{entry.kind == CX_DISK_DIRECTORY, entry.device};
    return std::nullopt;
}

std::unique_ptr<caldrix::DiskWalkSource> FakeDiskFileSystem::open(const std::string &root,
                                                                  const caldrix::DiskWalkOptions &options) const {
    // The root is only recorded; the walk returns the whole list whatever root was asked for.
    opened.push_back(root);
    lastOptions = options;
    return std::make_unique<FakeWalk>(entries, walkError, stallAtTheEnd, stalled);
}

std::optional<caldrix::DiskSpace> FakeDiskFileSystem::space(const std::string &path) const {
    // Matches the exact path only; a folder below a listed one gets nullopt.
    if (auto found = spaces.find(path); found != spaces.end())
        return found->second;
    return std::nullopt;
}

std::optional<std::string> FakeDiskFileSystem::label(const std::string &source) const {
    if (auto found = labels.find(source); found != labels.end())
        return found->second;
    return std::nullopt;
}
