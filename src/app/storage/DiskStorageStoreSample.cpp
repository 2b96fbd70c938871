/*
 * Builds the fixed example scan that a preview store shows in place of a real one. sample turns
 * each row of the table into a project with its size buckets and one dependencies candidate, under
 * made-up "/Example" paths, without reading the disk.
 */
#include "app/storage/DiskStorageStore.h"

#include <algorithm>
#include <string_view>
#include <unistd.h>

namespace caldrix {

namespace {

struct SampleRow {
    const char *name;
    const char *branch;
    const char *source;
    std::uint64_t dependencies, caches, files;
    const char *gitSummary;
    double age; // seconds before now
    std::uint64_t entries;
};

// The first two rows share a name and so get the same repository path, "/Example/Juniper", with
// two worktrees below it.
constexpr SampleRow sampleRows[] = {
    {"Juniper", "feature/search", "Conductor", 2'100'000'000, 630'000'000, 180'000'000,
     "No uncommitted files found \u00b7 upstream not verified", 86'400, 43'000},
    {"Juniper", "fix/onboarding", "Conductor", 1'400'000'000, 320'000'000, 130'000'000,
     "Uncommitted or untracked files", 172'800, 53'000},
    {"Paper Orchard", "experiment/menu", "Codex", 850'000'000, 190'000'000, 90'000'000,
     "No uncommitted files found \u00b7 upstream not verified", 259'200, 63'000},
};

} // namespace

StorageScan DiskStorageStore::sample() {
    StorageScan scan;
    // Read once, so the rows lie exactly one, two and three days before the same moment.
    Date now = Date::now();
    std::uint64_t index = 0;
    for (const SampleRow &row : sampleRows) {
        std::string folder = row.branch;
        // The slash would add a folder level: "feature/search" becomes
        // "/Example/Juniper/feature-search", directly below its repository.
        std::replace(folder.begin(), folder.end(), '/', '-');
        std::string repository = std::string("/Example/") + row.name;
        std::string path = repository + "/" + folder;
        // The index gives each candidate a different identity.
        StorageCandidate candidate{path + "/node_modules", path, StorageBucket::dependencies, row.dependencies,
                                   DiskIdentity{0, index, getuid()}};
        StorageBuckets buckets{{StorageBucket::dependencies, row.dependencies},
                               {StorageBucket::caches, row.caches},
                               {StorageBucket::files, row.files},
                               {StorageBucket::git, 4096}};
        StorageProject project(path, row.source, row.name, row.branch, true, std::move(buckets), {candidate}, false,
                               row.gitSummary, now - row.age);
        project.repository = repository;
        // The string_view compares characters; two const char pointers would compare addresses.
        if (std::string_view(row.source) == "Conductor")
            project.container = repository;
        project.measured = true;
        // Leaves out the 4096 bytes of the git bucket: the first row gives 2'910'000'000.
        project.logicalBytes = row.dependencies + row.caches + row.files;
        project.entryCount = row.entries;
        scan.projects.push_back(std::move(project));
        ++index;
    }
    return scan;
}

} // namespace caldrix
