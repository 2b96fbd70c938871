#pragma once

#include "core/base/Date.h"
#include "core/monitor/ProcessSample.h"
#include "core/monitor/Project.h"
#include "core/storage/StorageFamily.h"
#include "core/storage/StorageRecords.h"

#include <optional>
#include <string>
#include <vector>

// What the project scope of the storage page shows, derived from the store's
// scan, the page's filter and search and the published processes. Texts are
// English keys of the catalogue; the page looks them up when it shows them.
namespace caldrix::ProjectStorageItems {

// The filter's values, also its English labels.
inline const std::string allProjects = "All projects";
inline const std::string aiWorktrees = "AI worktrees";
inline const std::string toReview = "To review";

// The projects of the processes, each once; no meaningful order.
std::vector<Project> liveProjects(const std::vector<ProcessSample> &processes);
// Whether a process's executable or working folder is the project's path
// or lies below it (plain text, no links resolved).
bool active(const StorageProject &project, const std::vector<ProcessSample> &processes);

// The families shown: in id order while scanning (rows stay put while totals
// grow), else the scan's order; kept whole when one member matches query
// (name, branch, source and path joined by spaces, case-folded, untrimmed)
// and they pass filter.
std::vector<StorageFamily> items(const std::vector<StorageFamily> &families, bool scanning, const std::string &filter,
                                 const std::string &query);
// A family's members largest first, equal sizes by path.
std::vector<StorageProject> orderedMembers(const StorageFamily &family);

std::string emptyTitle(const std::string &query, const std::string &filter, bool scanning);
std::string emptyMessage(const std::string &query, const std::string &filter, bool scanning,
                         const std::optional<StorageScan> &scan);

// "Scanning · No automatic cleanup" or "Scanned 3:30 PM · …" with the time
// in locale and zone (the default zone when absent).
std::string statusText(bool scanning, Date scanned, const std::string &locale,
                       const std::optional<std::string> &zone = std::nullopt);
// The families and worktrees of the whole scan: "2 groups · 1 worktree".
std::string countsText(const StorageScan &scan);

// A size as shown: "≥ " first when the figure is a lower bound.
std::string sizeText(std::uint64_t bytes, bool partial);
// "Conductor · 2 worktrees".
std::string sourcesLine(const StorageFamily &family);
// "2/5 folders measured" for a partial family, else the combined-size line.
std::string familyStatus(const StorageFamily &family, bool expanded);
// A row's title: a lone project's name; inside a family "Shared files" for
// the container's own files, else the branch.
std::string projectTitle(const StorageProject &project, bool grouped);
// "Files changed yesterday", in locale and zone; none without a date.
std::optional<std::string> changedText(const StorageProject &project, Date now, const std::string &locale,
                                       const std::optional<std::string> &zone = std::nullopt);
// Each bucket's total over every project of the scan, measured or not.
StorageBuckets bucketTotals(const StorageScan &scan);

} // namespace caldrix::ProjectStorageItems
