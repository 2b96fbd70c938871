#pragma once

// The whole-disk store's system as tests script it: a walk the test drives
// from its own thread, folder queries it answers (at once or when it lets
// them go), inventories in a folder of its own and the file manager's
// reveals. Nothing reads the real disk.

#include "app/storage/WholeDiskStore.h"
#include "core/diskmap/DiskUsageIndex.h"
#include "platform/ThreadPriority.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace caldrix::wholedisk {

using namespace std::chrono_literals;

inline DiskUsageEntry folderEntry(const std::string &path, std::uint64_t bytes, bool partial = false) {
    return {path, path.substr(path.rfind('/') + 1), true, bytes, partial};
}
inline DiskUsageEntry fileEntry(const std::string &path, std::uint64_t bytes) {
    return {path, path.substr(path.rfind('/') + 1), false, bytes, false};
}
inline DiskUsageScan folderOf(std::vector<DiskUsageEntry> entries, std::uint64_t entriesRead = 0) {
    DiskUsageScan scan;
    scan.entries = std::move(entries);
    scan.entriesRead = entriesRead;
    return scan;
}

// A walk the test drives: it publishes what the test hands it and returns
// what the test ends it with, or, when it obeys, a stopped state as soon as
// its token is cancelled. Every run records its thread's priorities.
class ScriptedWalk {
public:
    struct Run {
        std::shared_ptr<StorageCancellation> token;
        std::string database;
        int nice = 0;
        int ioPriority = 0;
    };

    DiskUsageScan operator()(const std::shared_ptr<StorageCancellation> &token, DiskUsageIndex &index,
                             const DiskUsageScanner::Update &update) {
        std::unique_lock lock(m_lock);
        m_runs.push_back({token, index.database(), threadNice(), threadIoPriority()});
        ++m_running;
        m_changed.notify_all();
        auto deadline = std::chrono::steady_clock::now() + 30s;
        DiskUsageScan last;
        for (;;) {
            if (!m_published.empty()) {
                last = m_published.front();
                m_published.pop_front();
                lock.unlock();
                update(last);
                lock.lock();
                continue;
            }
            if (m_ending) {
                last = *m_ending;
                m_ending.reset();
                break;
            }
            if ((obeysCancel && token->cancelled()) || std::chrono::steady_clock::now() > deadline) {
                last.stopped = true;
                break;
            }
            m_changed.wait_for(lock, 5ms);
        }
        --m_running;
        m_changed.notify_all();
        return last;
    }

    // Handed to the running walk, in order.
    void publish(DiskUsageScan scan) {
        std::lock_guard lock(m_lock);
        m_published.push_back(std::move(scan));
        m_changed.notify_all();
    }
    // The running walk returns this once it has published what it was handed.
    void finish(DiskUsageScan scan) {
        std::lock_guard lock(m_lock);
        m_ending = std::move(scan);
        m_changed.notify_all();
    }
    bool waitForRuns(std::size_t count) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 10s, [&] { return m_runs.size() >= count; });
    }
    bool waitUntilEnded() {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 10s, [&] { return m_running == 0; });
    }
    std::vector<Run> runs() {
        std::lock_guard lock(m_lock);
        return m_runs;
    }

    bool obeysCancel = true; // set before the walk starts

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<DiskUsageScan> m_published;
    std::optional<DiskUsageScan> m_ending;
    std::vector<Run> m_runs;
    int m_running = 0;
};

// Folder queries: each answered by answer (the folder table by default),
// at once, or while held only once the test lets that query go.
class ScriptedQueries {
public:
    std::optional<DiskUsageScan> operator()(const DiskUsageIndex &, const std::optional<std::string> &path) {
        std::unique_lock lock(m_lock);
        const int call = static_cast<int>(m_asked.size());
        m_asked.push_back(path);
        m_changed.notify_all();
        m_changed.wait_for(lock, 10s, [&] { return !held || m_released > call; });
        if (failing)
            throw DiskIndexError(11);
        if (answer)
            return answer(call, path);
        auto found = folders.find(path.value_or(""));
        if (found == folders.end())
            return std::nullopt;
        return found->second;
    }

    // Lets the first count queries answer.
    void release(int count) {
        std::lock_guard lock(m_lock);
        m_released = count;
        m_changed.notify_all();
    }
    std::vector<std::optional<std::string>> asked() {
        std::lock_guard lock(m_lock);
        return m_asked;
    }

    // Set before the queries run: by folder path ("" for the top level).
    std::map<std::string, DiskUsageScan> folders;
    std::function<std::optional<DiskUsageScan>(int call, const std::optional<std::string> &path)> answer;
    std::atomic<bool> held{false};
    std::atomic<bool> failing{false};

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::optional<std::string>> m_asked;
    int m_released = 0;
};

// Services over the scripts; inventories go to the cache folder, which the
// test points at a folder of its own ($XDG_CACHE_HOME).
struct ScriptedSystem {
    ScriptedWalk walk;
    ScriptedQueries queries;
    bool indexFails = false;
    int indexesMade = 0;
    int capacityReads = 0;
    std::optional<DiskCapacity> capacity = DiskCapacity("Startup disk", 1000, 400);
    std::vector<std::vector<std::string>> revealed;

    WholeDiskServices services() {
        WholeDiskServices made;
        made.makeIndex = [this] {
            ++indexesMade;
            if (indexFails)
                throw std::runtime_error("no room for an inventory");
            return std::make_shared<DiskUsageIndex>();
        };
        made.walk = [this](const std::shared_ptr<StorageCancellation> &token, DiskUsageIndex &index,
                           const DiskUsageScanner::Update &update) { return walk(token, index, update); };
        made.folder = [this](const DiskUsageIndex &index, const std::optional<std::string> &path) {
            return queries(index, path);
        };
        made.capacity = [this] {
            ++capacityReads;
            return capacity;
        };
        made.reveal = [this](const std::vector<std::string> &paths, HandOffFailed) {
            revealed.push_back(paths);
            return true;
        };
        return made;
    }
};

} // namespace caldrix::wholedisk
