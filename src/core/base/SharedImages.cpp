/*
 * Finds the share folder and clears old images out of it. removeOld works through open folder
 * descriptors: the cache folder first, then the subfolder relative to it, then each file relative
 * to that, so a path swapped meanwhile cannot redirect a deletion.
 */
#include "core/base/SharedImages.h"

#include "core/base/DataFolder.h"
#include "core/base/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix::SharedImages {

namespace {

constexpr const char *subfolder = "share";

std::chrono::system_clock::time_point modified(const struct stat &status) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// Collects the names before anything is deleted, so the folder does not change under readdir.
// closedir also closes the descriptor it was given, hence the duplicate; the caller's stays open.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    int listed = dup(folder);
    DIR *listing = listed < 0 ? nullptr : fdopendir(listed);
    if (listing == nullptr) {
        if (listed >= 0)
            close(listed);
        return names;
    }
    while (const dirent *entry = readdir(listing))
        if (std::string_view(entry->d_name).ends_with(".png"))
            names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}

} // namespace

std::optional<std::string> folder() {
    std::optional<std::string> cache = cacheFolder();
    if (!cache)
        return std::nullopt;
    return *cache + "/" + subfolder;
}

std::vector<std::string> removeOld(const std::string &cache, uid_t owner, std::chrono::system_clock::time_point now) {
    std::vector<std::string> removed;
    FileDescriptor parent(open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FileDescriptor shared(
        parent.get() < 0 ? -1 : openat(parent.get(), subfolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (shared.get() < 0)
        return removed;
    for (const std::string &name : namesIn(shared.get())) {
        struct stat status {};
        // An age of exactly 24 hours is still kept, and so is a file dated in the future, whose
        // age is negative.
        if (fstatat(shared.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != owner || now - modified(status) <= keptFor)
            continue;
        // Only successful deletions are reported; a failed one is skipped silently.
        if (unlinkat(shared.get(), name.c_str(), 0) == 0)
            removed.push_back(cache + "/" + subfolder + "/" + name);
    }
    return removed;
}

} // namespace caldrix::SharedImages
