#pragma once

#include "core/diskmap/DiskFileSystem.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

// A disk that exists only in the test: a mount table, volume sizes, labels
// and a list of walk entries in pre-order. Skipping a folder drops the
// entries below it.
struct FakeEntry {
    std::string path;
    std::int32_t kind = CX_DISK_FILE;
    std::uint64_t allocated = 0;
    std::uint64_t links = 1;
    std::uint64_t inode = 0;
    std::int32_t device = 1;
};

class FakeDiskFileSystem final : public caldrix::DiskFileSystem {
public:
    std::optional<std::string> table;
    std::map<std::string, caldrix::DiskSpace> spaces;
    std::map<std::string, std::string> labels; // source -> raw label
    std::map<std::string, caldrix::DiskItemStatus> statuses;
    std::vector<FakeEntry> entries;
    bool walkError = false; // the walk ends with -1 after its entries
    // After its entries the walk waits, as for a folder on a slow disk, until
    // it is interrupted; then it ends.
    bool stallAtTheEnd = false;
    mutable std::atomic<bool> stalled{false}; // the walk is waiting so

    mutable std::vector<std::string> opened;
    mutable caldrix::DiskWalkOptions lastOptions;

    std::optional<caldrix::DiskItemStatus> status(const std::string &path) const override;
    std::unique_ptr<caldrix::DiskWalkSource> open(const std::string &root,
                                                  const caldrix::DiskWalkOptions &options) const override;
    std::optional<std::string> mountTable() const override { return table; }
    std::optional<caldrix::DiskSpace> space(const std::string &path) const override;
    std::optional<std::string> label(const std::string &source) const override;
};
