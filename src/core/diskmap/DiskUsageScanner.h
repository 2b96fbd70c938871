#pragma once

#include "core/diskmap/DiskFileSystem.h"
#include "core/diskmap/DiskUsage.h"
#include "core/diskmap/DiskUsageIndex.h"
#include "core/storage/StorageCancellation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace caldrix {

// Walks a folder tree (the whole disk by default: "/" and every further
// local disk mounted below it) once, counting every item's allocated bytes
// with hard links once, writing every item into an inventory when given one,
// and publishing a top-level summary as it goes. Blocks its thread.
class DiskUsageScanner final {
public:
    struct FileKey {
        std::int32_t device;
        std::uint64_t inode;
        friend bool operator==(const FileKey &, const FileKey &) = default;
    };

    using Update = std::function<void(const DiskUsageScan &)>;

    // entryLimit: stop once that many entries were read (below 1: before the
    // first). threads: workers reading folders ahead, 0 for one per CPU
    // beyond the two the walk and the inventory writer keep busy (at least 2).
    DiskUsageScanner(std::shared_ptr<StorageCancellation> token, std::optional<std::int64_t> entryLimit,
                     double progressInterval, const DiskFileSystem &fileSystem = DiskFileSystem::live(),
                     int threads = 0);

    // Walks path ("/" when absent). update receives each published state on
    // this thread, the last one just before the return, except when the
    // inventory cannot be written at all.
    DiskUsageScan scan(const std::optional<std::string> &path, DiskUsageIndex *index, const Update &update) const;

    // The mount point of the other platform's data volume, and the display
    // form of a path below it. No Linux path has that form.
    static std::string dataRoot();
    static std::string displayPath(const std::string &path);

private:
    std::shared_ptr<StorageCancellation> m_token;
    std::optional<std::int64_t> m_entryLimit;
    double m_progressInterval;
    const DiskFileSystem &m_fileSystem; // Not owned.
    int m_threads;
};

} // namespace caldrix
