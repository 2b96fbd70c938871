/*
 * Sums up a scan's entries and measures the disk's capacity. DiskCapacity::read() starts with the
 * space at "/", then uses the mount table to add the further file systems a walk of "/" would
 * enter, and takes the name from the label of the disk at "/". Without a mount table the figures
 * for "/" stand alone.
 */
#include "core/diskmap/DiskUsage.h"

#include "core/diskmap/DiskFileSystem.h"
#include "core/diskmap/DiskLayout.h"

#include <algorithm>
#include <set>
#include <utility>

namespace caldrix {

std::uint64_t DiskUsageScan::bytes() const {
    std::uint64_t sum = 0;
    for (const DiskUsageEntry &entry : entries)
        sum += entry.bytes;
    return sum;
}

// free is cut to total, so used() cannot wrap below zero: total 100 with free 120 gives free 100
// and used 0.
DiskCapacity::DiskCapacity(std::string name, std::uint64_t total, std::uint64_t free)
    : m_name(std::move(name)), m_total(total), m_free(std::min(free, total)) {}

DiskCapacity DiskCapacity::unlabelled(std::uint64_t total, std::uint64_t free) {
    DiskCapacity capacity(unlabelledName, total, free);
    capacity.m_labelled = false;
    return capacity;
}

std::optional<DiskCapacity> DiskCapacity::read() {
    return read(DiskFileSystem::live());
}

// "/" and each further disk the walk of "/" enters, every file system once;
// nothing the walk skips.
std::optional<DiskCapacity> DiskCapacity::read(const DiskFileSystem &fileSystem) {
    std::optional<DiskSpace> root = fileSystem.space("/");
    if (!root)
        return std::nullopt;
    std::uint64_t total = root->total, available = root->available;
    std::optional<std::string> name;
    if (std::optional<std::string> table = fileSystem.mountTable()) {
        DiskLayout layout = diskLayout(parseMountTable(*table), "/");
        std::set<std::pair<std::uint32_t, std::uint32_t>> measured;
        if (layout.home) {
            // The space at "/" is already in the total, so its device counts as measured.
            measured.insert({layout.home->major, layout.home->minor});
            if (auto label = fileSystem.label(layout.home->source); label && !label->empty())
                name = decodedLabel(*label);
        }
        for (const MountRecord &mount : layout.entered) {
            // One device can be entered at several mount points that show different parts of it,
            // yet each reports the space of the whole file system.
            if (!measured.insert({mount.major, mount.minor}).second)
                continue;
            // A further disk that cannot be measured is left out of the sum; only "/" is required.
            if (std::optional<DiskSpace> space = fileSystem.space(mount.mountPoint)) {
                total += space->total;
                available += space->available;
            }
        }
    }
    if (total < 1)
        return std::nullopt;
    return name ? DiskCapacity(*name, total, available) : unlabelled(total, available);
}

} // namespace caldrix
