#include "core/diskmap/DiskUsageScanner.h"

#include "core/base/FreedMemory.h"
#include "core/base/Saturating.h"
#include "core/base/SystemText.h"
#include "core/base/UnicodeText.h"
#include "core/diskmap/DiskInventoryFeed.h"
#include "core/diskmap/DiskLayout.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace caldrix {
namespace {

constexpr std::size_t topLimit = 20000;
const std::string otherFiles = "__other_files__";

struct FileKeyHash {
    std::size_t operator()(const DiskUsageScanner::FileKey &key) const noexcept {
        return std::hash<std::uint64_t>{}(key.inode * 31 + std::uint32_t(key.device));
    }
};

// The walk's own thread and the inventory writer each keep a CPU busy; more
// readers than the CPUs left only contend for the walk's lock.
int readerCount(int threads) {
    if (threads > 0)
        return threads;
    return std::max(2, int(std::thread::hardware_concurrency()) - 2);
}

std::string rootName(const std::string &path) {
    if (path == "/")
        return path;
    std::size_t slash = path.rfind('/', path.size() > 1 && path.back() == '/' ? path.size() - 2 : std::string::npos);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

// One call of scan: the summary, the counted files and the inventory feed.
class Walk {
public:
    Walk(StorageCancellation &token, std::optional<std::int64_t> entryLimit, double interval,
         const DiskFileSystem &fileSystem, int threads, const DiskUsageScanner::Update &update)
        : m_token(token), m_entryLimit(entryLimit), m_interval(interval), m_fileSystem(fileSystem), m_threads(threads),
          m_update(update), m_lastPublish(bootClockSeconds()) {}
    // Before the feed goes: an abandonment never reaches a feed that is gone.
    ~Walk() { m_token.onAbandon({}); }
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    DiskUsageScan run(const std::string &root, DiskUsageIndex *index);

private:
    enum class Ending { finished, stopped, failed };

    Ending walkRoot(const std::string &root);
    // What an abandonment cuts short: the feed's waits and, while a folder
    // walk runs, its waits for the folders in hand.
    void wakeOnAbandon(DiskWalkSource *source);
    Ending walkEntries(const std::string &root, DiskWalkSource &walk, const DiskLayout &layout, bool &readError);
    void handle(const std::string &root, const CXDiskEntry &entry, std::string_view path);
    void unreadableRoot(const std::string &root);
    bool publish();
    void failWriter();
    DiskUsageScan stop();
    bool writerFailed() const { return m_feed && m_feed->failed(); }
    DiskInventoryFeed::Counters counters() const {
        return {m_scan.entriesRead, m_scan.unreadable, m_scan.skippedVolumes};
    }

    StorageCancellation &m_token;
    std::optional<std::int64_t> m_entryLimit;
    double m_interval;
    const DiskFileSystem &m_fileSystem;
    int m_threads;
    const DiskUsageScanner::Update &m_update;

    DiskUsageScan m_scan;
    std::unordered_map<std::string, DiskUsageEntry> m_top;
    std::unordered_set<DiskUsageScanner::FileKey, FileKeyHash> m_counted;
    DiskUsageEntry *m_current = nullptr; // in m_top, whose nodes never move
    double m_lastPublish;
    std::unique_ptr<DiskInventoryFeed> m_feed;
    // The inventory's own folder, which grows as the walk writes it: never
    // counted, by what it is rather than by its path (the cache folder may
    // be reached through a link).
    std::optional<DiskItemStatus> m_ownFolder;
    bool m_failing = false; // the inventory failed: only the last publication is left
};

DiskUsageScan Walk::run(const std::string &root, DiskUsageIndex *index) {
    if (index != nullptr) {
        try {
            m_feed = std::make_unique<DiskInventoryFeed>(index->database());
            // The walk may be waiting for the writer, which may be deep in a
            // commit: an abandoned walk waits for neither.
            wakeOnAbandon(nullptr);
            m_ownFolder = m_fileSystem.status(index->directory());
        } catch (const DiskIndexError &) {
            m_scan.stopped = true;
            m_scan.failure = diskMapFailureText;
            return m_scan;
        }
    }
    if (m_token.cancelled()) {
        m_scan.stopped = true;
        return stop();
    }
    switch (walkRoot(root)) {
    case Ending::finished:
        break;
    case Ending::stopped:
        return stop();
    case Ending::failed:
        failWriter();
        return stop();
    }
    m_scan.complete = true;
    if (!publish()) {
        failWriter();
        return stop();
    }
    return m_scan;
}

Walk::Ending Walk::walkRoot(const std::string &root) {
    if (m_feed)
        m_feed->startRoot(root);
    std::optional<DiskItemStatus> status = m_fileSystem.status(root);
    DiskLayout layout;
    if (std::optional<std::string> table = m_fileSystem.mountTable())
        layout = diskLayout(parseMountTable(*table), root);
    std::unique_ptr<DiskWalkSource> walk;
    if (status && status->directory)
        walk = m_fileSystem.open(root, DiskWalkOptions{layout.enter, layout.leaveOut, readerCount(m_threads)});
    if (!walk) {
        unreadableRoot(root);
        if (m_feed)
            m_feed->finishRoot(true, true);
        return writerFailed() ? Ending::failed : Ending::finished;
    }
    bool readError = false;
    // Readers at a low priority on a busy disk can take seconds over the
    // folders in hand; an abandoned walk waits for none of it. The wake-up
    // lets go of the folder walk before it goes, however this ends.
    struct Interruptible {
        Walk &owner;
        explicit Interruptible(Walk &walk, DiskWalkSource &source) : owner(walk) { owner.wakeOnAbandon(&source); }
        ~Interruptible() { owner.wakeOnAbandon(nullptr); }
        Interruptible(const Interruptible &) = delete;
        Interruptible &operator=(const Interruptible &) = delete;
    } interruptible(*this, *walk);
    Ending ending = m_token.cancelled() ? Ending::stopped : walkEntries(root, *walk, layout, readError);
    if (ending == Ending::stopped)
        m_scan.stopped = true;
    if (ending != Ending::failed && m_feed)
        m_feed->finishRoot(ending == Ending::finished, readError);
    return ending;
}

void Walk::wakeOnAbandon(DiskWalkSource *source) {
    DiskInventoryFeed *feed = m_feed.get();
    if (feed == nullptr && source == nullptr)
        return m_token.onAbandon({});
    m_token.onAbandon([feed, source] {
        if (feed != nullptr)
            feed->abandon();
        if (source != nullptr)
            source->interrupt();
    });
}

Walk::Ending Walk::walkEntries(const std::string &root, DiskWalkSource &walk, const DiskLayout &layout,
                               bool &readError) {
    const std::set<std::string, std::less<>> enter(layout.enter.begin(), layout.enter.end());
    const std::set<std::string, std::less<>> leaveOut(layout.leaveOut.begin(), layout.leaveOut.end());
    // The folders the walk is inside, with their devices: a mount point is
    // told apart from its parent folder, not from the root.
    std::vector<std::pair<std::string, std::int32_t>> folders;
    for (;;) {
        if (m_entryLimit && (*m_entryLimit < 1 || std::uint64_t(*m_entryLimit) <= m_scan.entriesRead))
            return Ending::stopped;
        CXDiskEntry entry{};
        int result = walk.next(entry);
        // An interrupted walk ends early: that is a stop.
        if (result == 0 || (result == 1 && entry.path == nullptr))
            return m_token.cancelled() ? Ending::stopped : Ending::finished;
        if (result < 0) {
            m_scan.unreadable += 1;
            if (m_current != nullptr)
                m_current->partial = true;
            readError = true;
            return Ending::finished;
        }
        if (entry.kind == CX_DISK_DIRECTORY && m_ownFolder && m_ownFolder->inode != 0 &&
            entry.inode == m_ownFolder->inode && entry.device == m_ownFolder->device) {
            walk.skip();
            continue;
        }
        m_scan.entriesRead += 1;
        const std::string_view path = entry.path; // until the next entry
        bool skipped = false;
        if (path != root) {
            const std::size_t slash = path.rfind('/');
            const std::string_view parent = slash == 0 ? std::string_view("/") : path.substr(0, slash);
            while (!folders.empty() && folders.back().first != parent)
                folders.pop_back();
            const bool otherDevice =
                entry.kind != CX_DISK_ERROR && !folders.empty() && entry.device != folders.back().second;
            if (leaveOut.contains(path) || (otherDevice && !enter.contains(path))) {
                m_scan.skippedVolumes += 1;
                walk.skip();
                skipped = true;
            }
        }
        if (!skipped) {
            handle(root, entry, path);
            if (entry.kind == CX_DISK_DIRECTORY)
                folders.emplace_back(path, entry.device);
        }
        if (writerFailed())
            return Ending::failed;
        if (m_token.cancelled())
            return Ending::stopped;
    }
}

void Walk::handle(const std::string &root, const CXDiskEntry &entry, std::string_view path) {
    const bool error = entry.kind == CX_DISK_ERROR;
    const bool folder = entry.kind == CX_DISK_DIRECTORY || error;
    if (path == root) {
        if (error)
            unreadableRoot(root);
        if (m_feed)
            m_feed->record(path, true, 0, error, counters());
        return;
    }
    const std::string_view relative = path.substr(root == "/" ? 1 : std::min(path.size(), root.size() + 1));
    std::string_view first = relative.substr(0, relative.find('/'));
    if (first.empty())
        first = relative;
    const bool direct = relative == first;
    // Deeper entries land on the top-level item the walk entered last.
    DiskUsageEntry *current = direct ? nullptr : m_current;
    if (current == nullptr) {
        std::string key = (root == "/" ? std::string("/") : root + "/").append(first);
        if (!m_top.contains(key) && m_top.size() >= topLimit)
            key = otherFiles;
        auto found = m_top.find(key);
        if (found == m_top.end()) {
            DiskUsageEntry made = key == otherFiles ? DiskUsageEntry{key, "More items", false, 0, false}
                                                    : DiskUsageEntry{key, std::string(first), folder, 0, false};
            found = m_top.emplace(key, std::move(made)).first;
        }
        current = &found->second;
        if (direct || key == otherFiles)
            m_current = current;
    }
    DiskUsageEntry &top = *current;
    std::uint64_t counted = 0;
    if (entry.kind == CX_DISK_DIRECTORY) {
        counted = entry.allocated;
    } else if (error) {
        m_scan.unreadable += 1;
        top.partial = true;
    } else if (entry.links < 2 || m_counted.insert({entry.device, entry.inode}).second) {
        counted = entry.allocated;
    }
    top.bytes = saturatingAdd(top.bytes, counted);
    if (m_feed)
        m_feed->record(path, folder, counted, error, counters());
    const double now = bootClockSeconds();
    if (now - m_lastPublish >= m_interval) {
        publish(); // a failed commit leaves the feed failed, which ends the walk
        m_lastPublish = now;
    }
}

void Walk::unreadableRoot(const std::string &root) {
    m_scan.unreadable += 1;
    m_top[root] = DiskUsageEntry{root, rootName(root), true, 0, true};
}

bool Walk::publish() {
    m_scan.entries.clear();
    m_scan.entries.reserve(m_top.size());
    for (const auto &[key, entry] : m_top)
        m_scan.entries.push_back(entry);
    std::sort(m_scan.entries.begin(), m_scan.entries.end(), [](const DiskUsageEntry &a, const DiskUsageEntry &b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return unicode::scalarLess(a.path, b.path);
    });
    m_scan.date = Date::now();
    if (m_feed) {
        if (!m_feed->commit(m_scan))
            return false;
        // A write queued before this commit failed: the failure comes first.
        if (m_feed->failed() && !m_failing)
            return false;
    }
    if (m_update)
        m_update(m_scan);
    return true;
}

void Walk::failWriter() {
    m_failing = true;
    m_scan.stopped = true;
    m_scan.failure = diskMapFailureText;
    if (m_feed)
        m_feed->closeOpenFolders();
}

DiskUsageScan Walk::stop() {
    m_scan.complete = false;
    m_scan.stopped = true;
    for (auto &[key, entry] : m_top)
        entry.partial = true;
    if (m_token.abandoned())
        return m_scan;
    if (!publish() && !m_failing) {
        failWriter();
        publish();
    }
    return m_scan;
}

} // namespace

DiskUsageScanner::DiskUsageScanner(std::shared_ptr<StorageCancellation> token, std::optional<std::int64_t> entryLimit,
                                   double progressInterval, const DiskFileSystem &fileSystem, int threads)
    : m_token(token ? std::move(token) : std::make_shared<StorageCancellation>()), m_entryLimit(entryLimit),
      m_progressInterval(progressInterval), m_fileSystem(fileSystem), m_threads(threads) {}

DiskUsageScan DiskUsageScanner::scan(const std::optional<std::string> &path, DiskUsageIndex *index,
                                     const Update &update) const {
    DiskUsageScan last;
    {
        Walk walk(*m_token, m_entryLimit, m_progressInterval, m_fileSystem, m_threads, update);
        last = walk.run(path.value_or("/"), index);
    }
    // The read-ahead, the writer's page cache and the counted files are gone
    // (not worth the time when the program is ending).
    if (!m_token->abandoned())
        returnFreedMemory();
    return last;
}

std::string DiskUsageScanner::dataRoot() {
    return "/System/Volumes/Data";
}

std::string DiskUsageScanner::displayPath(const std::string &path) {
    const std::string root = dataRoot();
    if (path == root)
        return "/";
    if (path.starts_with(root + "/"))
        return path.substr(root.size());
    return path;
}

} // namespace caldrix
