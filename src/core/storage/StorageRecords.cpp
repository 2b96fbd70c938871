/*
 * Supplies the behaviour of the plain scan records: names of the size categories, the disk
 * identity of a folder, and totals. Totals build up in layers, from a project's buckets or
 * candidates to the project and from there to the scan, with saturating addition at each step.
 */
#include "core/storage/StorageRecords.h"

#include "core/base/Saturating.h"
#include "probe/cx_probe.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace caldrix {

namespace {

// Indexed by the enum's value, so the order here must match StorageBucket.
constexpr std::array<std::string_view, 4> rawValues = {"Dependencies", "Build caches", "Git data", "Project files"};

} // namespace

std::string_view rawValue(StorageBucket bucket) {
    return rawValues[static_cast<std::size_t>(bucket)];
}

// Searches by way of rawValue, so both directions share one table and cannot disagree.
std::optional<StorageBucket> storageBucket(std::string_view raw) {
    for (StorageBucket bucket : allStorageBuckets)
        if (rawValue(bucket) == raw)
            return bucket;
    return std::nullopt;
}

std::optional<DiskIdentity> DiskIdentity::read(const std::string &path) {
    struct stat status {};
    // lstat does not follow a final link, so a link to a folder is refused.
    if (lstat(path.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != S_IFDIR)
        return std::nullopt;
    return of(status);
}

DiskIdentity DiskIdentity::of(const struct stat &status) {
    // The device goes through cx_disk_device so that it compares equal to numbers in the walk's
    // encoding; a raw st_dev may differ.
    return DiskIdentity{cx_disk_device(major(status.st_dev), minor(status.st_dev)),
                        static_cast<std::uint64_t>(status.st_ino), static_cast<std::uint32_t>(status.st_uid)};
}

std::string StorageCandidate::relativePath() const {
    // For project /w/app the skip is 7, so /w/app/dist gives dist; the project path itself is
    // shorter than that and gives an empty string.
    std::size_t skip = projectPath.size() + 1;
    return skip >= path.size() ? std::string() : path.substr(skip);
}

StorageProject::StorageProject(std::string path, std::string source, std::string name, std::string branch,
                               bool worktree, StorageBuckets buckets, std::vector<StorageCandidate> candidates,
                               bool partial, std::string gitSummary, std::optional<Date> lastModified)
    : path(std::move(path)), source(std::move(source)), name(std::move(name)), branch(std::move(branch)),
      worktree(worktree), buckets(std::move(buckets)), candidates(std::move(candidates)), partial(partial),
      gitSummary(std::move(gitSummary)), lastModified(lastModified) {}

std::uint64_t StorageProject::bytes() const {
    std::uint64_t sum = 0;
    for (const auto &[bucket, value] : buckets)
        sum = saturatingAdd(sum, value);
    return sum;
}

// Counts just the folders proposed for cleanup, whereas bytes() adds up the buckets.
std::uint64_t StorageProject::reviewBytes() const {
    std::uint64_t sum = 0;
    for (const StorageCandidate &candidate : candidates)
        sum = saturatingAdd(sum, candidate.bytes);
    return sum;
}

std::uint64_t StorageScan::bytes() const {
    std::uint64_t sum = 0;
    for (const StorageProject &project : projects)
        sum = saturatingAdd(sum, project.bytes());
    return sum;
}

std::uint64_t StorageScan::reviewBytes() const {
    std::uint64_t sum = 0;
    for (const StorageProject &project : projects)
        sum = saturatingAdd(sum, project.reviewBytes());
    return sum;
}

// Projects still waiting as descriptors are left out, so during a scan this tells how far it has
// come.
std::size_t StorageScan::measuredCount() const {
    std::size_t count = 0;
    for (const StorageProject &project : projects)
        count += project.measured ? 1 : 0;
    return count;
}

} // namespace caldrix
