#pragma once

#include "probe/cx_probe.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/statvfs.h>
#include <vector>

namespace caldrix {

// One folder walk, in the probe's order and record (cx_disk_next).
class DiskWalkSource {
public:
    virtual ~DiskWalkSource() = default;
    // 1 with the entry filled, 0 at the end, -1 on a walk error.
    virtual int next(CXDiskEntry &entry) = 0;
    // The folder returned last is not entered.
    virtual void skip() = 0;
    // From any thread, for a walk nobody reads further: next() answers 0
    // from now on, without waiting for the folders being read.
    virtual void interrupt() {}
};

struct DiskWalkOptions {
    std::vector<std::string> enter;    // mount points the walk may cross into
    std::vector<std::string> leaveOut; // folders reported, never entered
    int threads = 0;                   // 0: one per online CPU
};

struct DiskItemStatus {
    bool directory = false;
    std::int32_t device = 0; // as CXDiskEntry::device
    std::uint64_t inode = 0;
};

struct DiskSpace {
    std::uint64_t total = 0;     // bytes: used plus available
    std::uint64_t available = 0; // bytes an unprivileged user may still write
};

// A volume's space as df counts it: used is every block not free, total is
// what a user can fill (used plus available). The blocks reserved for root are
// neither, so they do not show as used.
DiskSpace volumeSpace(const struct statvfs &volume);

// The file system calls of the disk map, so tests can stand in for the disk.
class DiskFileSystem {
public:
    virtual ~DiskFileSystem() = default;

    // lstat: nothing when the path cannot be examined.
    virtual std::optional<DiskItemStatus> status(const std::string &path) const = 0;
    // A walk of root staying on its parent's devices except at options.enter;
    // null when it cannot be started.
    virtual std::unique_ptr<DiskWalkSource> open(const std::string &root, const DiskWalkOptions &options) const = 0;
    // The text of /proc/self/mountinfo; nothing when unreadable.
    virtual std::optional<std::string> mountTable() const = 0;
    // statvfs of a mount point.
    virtual std::optional<DiskSpace> space(const std::string &path) const = 0;
    // The raw name in /dev/disk/by-label of the device behind source, as the
    // folder lists it (escapes not decoded).
    virtual std::optional<std::string> label(const std::string &source) const = 0;

    // The machine's own file system.
    static const DiskFileSystem &live();
};

} // namespace caldrix
