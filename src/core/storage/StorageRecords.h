#pragma once

#include "core/base/Date.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace caldrix {

// One root folder of a project scan and the label of what is found below it.
struct StorageLocation {
    std::string path;
    std::string source;

    const std::string &id() const { return path; }
    friend bool operator==(const StorageLocation &, const StorageLocation &) = default;
};

// Size category of a path inside a project, in display order.
enum class StorageBucket { dependencies, caches, git, files };

inline constexpr std::array<StorageBucket, 4> allStorageBuckets = {StorageBucket::dependencies, StorageBucket::caches,
                                                                   StorageBucket::git, StorageBucket::files};

// "Dependencies", "Build caches", "Git data", "Project files".
std::string_view rawValue(StorageBucket bucket);
// Exactly one of the four raw values, case-sensitive; nothing otherwise.
std::optional<StorageBucket> storageBucket(std::string_view raw);

// Allocated bytes per category; a category may be absent.
using StorageBuckets = std::map<StorageBucket, std::uint64_t>;

// What identifies a folder on disk between proposing it and moving it.
struct DiskIdentity {
    std::int32_t device = 0; // in the walk's encoding (cx_disk_device)
    std::uint64_t inode = 0;
    std::uint32_t owner = 0;

    // The lstat identity of a real folder; nothing for a link, a file or a
    // missing path.
    static std::optional<DiskIdentity> read(const std::string &path);
    static DiskIdentity of(const struct stat &status);
    friend bool operator==(const DiskIdentity &, const DiskIdentity &) = default;
};

// A folder proposed for cleanup inside one project.
struct StorageCandidate {
    std::string path;
    std::string projectPath;
    StorageBucket bucket = StorageBucket::dependencies;
    std::uint64_t bytes = 0;
    DiskIdentity identity;

    const std::string &id() const { return path; }
    // path after projectPath and its slash, counted in bytes; no prefix test.
    std::string relativePath() const;
};

// One project folder or agent worktree: a discovered descriptor, later a
// measured result.
struct StorageProject {
    std::string path;
    std::string source;
    std::string name;
    std::string branch;
    bool worktree = false; // ".git" is a file: a linked worktree
    StorageBuckets buckets;
    std::vector<StorageCandidate> candidates;
    bool partial = false;
    std::string gitSummary;
    std::optional<Date> lastModified;
    std::optional<std::string> repository;
    std::optional<std::string> container;
    bool measured = true;
    std::uint64_t logicalBytes = 0;
    std::uint64_t entryCount = 0;

    StorageProject() = default;
    StorageProject(std::string path, std::string source, std::string name, std::string branch, bool worktree,
                   StorageBuckets buckets, std::vector<StorageCandidate> candidates, bool partial,
                   std::string gitSummary, std::optional<Date> lastModified);

    const std::string &id() const { return path; }
    // Sums that hold at 2^64 - 1 rather than wrap.
    std::uint64_t bytes() const;
    std::uint64_t reviewBytes() const;
};

struct StorageFamily;

// The result of one project scan, and the value of each interim report.
struct StorageScan {
    std::vector<StorageProject> projects;
    std::vector<StorageLocation> locations;
    std::vector<std::string> notes;
    Date date = Date::now();
    bool partial = false;

    std::uint64_t bytes() const;
    std::uint64_t reviewBytes() const;
    std::size_t measuredCount() const;
    // Projects grouped by container, else repository, else path; larger
    // families first, equal ones by id.
    std::vector<StorageFamily> families() const;
};

} // namespace caldrix
