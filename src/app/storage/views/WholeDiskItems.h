#pragma once

#include "app/storage/DiskMapNode.h"
#include "core/diskmap/DiskUsage.h"

#include <optional>
#include <string>
#include <vector>

// What the whole-disk browser shows of a folder, derived from the store's
// folder and the browser's search on every read: the matching items, those
// with bytes, and the map's tiles. Paths are bytes, compared as text.
namespace caldrix::WholeDiskItems {

// The id of the tile that stands for the items beyond the five largest.
inline const std::string moreID = "__more__";

// Whether an item belongs to a code project or an agent's worktree: its
// path as the user knows it (DiskUsageScanner::displayPath) is, or lies
// below, one of the agent-workspace folders under home or one of the
// project scan's folders, or holds "/.claude/worktrees/".
struct ProjectTest {
    std::string home;
    std::vector<std::string> projects; // the project scan's folders, in its order

    bool operator()(const DiskUsageEntry &entry) const;
};

// The folder's items whose name holds query (case-folded on both sides,
// untrimmed); all of them for an empty query. The folder's order.
std::vector<DiskUsageEntry> entries(const std::optional<DiskUsageScan> &folder, const std::string &query);
// The items with bytes, in the same order.
std::vector<DiskUsageEntry> positive(const std::vector<DiskUsageEntry> &entries);
// The map's tiles: the first five of positive and, from six on, one more
// tile for the rest ("N more items", gray).
std::vector<DiskMapNode> nodes(const std::vector<DiskUsageEntry> &positive, const ProjectTest &isProject);

// An item's title: its name, or its path for an item the walk gave no name
// (the root, "/").
std::string title(const DiskUsageEntry &entry);

// The one-line description of an item: an English text of the catalogue.
std::string subtitle(const DiskUsageEntry &entry, bool project);

} // namespace caldrix::WholeDiskItems
