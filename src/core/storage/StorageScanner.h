#pragma once

#include "core/monitor/ProjectResolver.h"
#include "core/storage/StorageCancellation.h"
#include "core/storage/StorageRecords.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace caldrix {

// One project storage scan: finds projects and agent worktrees below the
// given folders, adds the other worktrees of their repositories, then
// measures each. Runs on the calling thread; one instance per scan.
class StorageScanner final {
public:
    using Progress = std::function<void(const std::string &)>;
    using Update = std::function<void(const StorageScan &)>;
    using ProjectUpdate = std::function<void(const StorageProject &)>;
    // Seconds on a monotonic clock; tests replace it.
    using Clock = std::function<double()>;

    // A file with several hard links, counted once per scan.
    struct FileKey {
        std::int32_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const FileKey &, const FileKey &) = default;
    };

    // seconds and entryLimit bound the scan when given.
    StorageScanner(std::shared_ptr<StorageCancellation> token, std::optional<double> seconds,
                   std::optional<std::int64_t> entryLimit, const std::string &home, Clock clock = {});

    StorageScan scan(const std::vector<StorageLocation> &locations, bool includeRelatedWorktrees,
                     const Progress &progress = {}, const Update &update = {});

    // Measures one discovered project, leaving out the contents of
    // excludedRoots; update receives interim copies, marked partial. A walk
    // cut short (a folder that cannot be read, out of descriptors, the scan's
    // limit) also leaves a note naming where and why, which scan() reports.
    StorageProject measure(const StorageProject &project, const std::set<std::string> &excludedRoots,
                           const ProjectUpdate &update = {});

private:
    struct FileKeyHash {
        std::size_t operator()(const FileKey &key) const noexcept {
            return std::hash<std::uint64_t>{}(key.inode * 31 + static_cast<std::uint32_t>(key.device));
        }
    };
    struct ScanState;
    class Measurement;

    bool stopped() const;
    std::optional<std::string> conductorContainer(const std::string &path) const;
    StorageProject descriptor(const std::string &path, const std::string &source,
                              const std::optional<std::string> &container);
    std::vector<std::string> children(ScanState &state, const std::string &folder) const;
    void discover(ScanState &state, const std::string &folder, const std::string &source, int depth);
    void addRelatedWorktrees(ScanState &state);

    std::shared_ptr<StorageCancellation> m_token;
    Clock m_clock;
    std::optional<double> m_deadline; // on m_clock
    std::optional<std::int64_t> m_limit;
    std::int64_t m_visitedEntries = 0;
    std::unordered_set<FileKey, FileKeyHash> m_seenLinks;
    std::vector<std::string> m_measureNotes; // why walks were cut short
    ProjectResolver m_resolver;
    std::string m_conductorBase;
};

} // namespace caldrix
