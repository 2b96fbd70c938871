/*
 * Turns a scanned folder into what the browser lists and draws. A folder's items go through
 * entries, which filters by name, then positive, which drops those without bytes, then nodes,
 * which makes the tiles. These steps keep the incoming order and don't sort, so the first five are
 * the largest only if the scan delivers them that way. A path starting with "__" marks a grouped
 * item, not a place on disk.
 */
#include "app/storage/views/WholeDiskItems.h"

#include "app/storage/StorageItemVisual.h"
#include "app/store/ListFilters.h"
#include "core/base/Saturating.h"
#include "core/base/UnicodeText.h"
#include "core/diskmap/DiskUsageScanner.h"
#include "core/storage/StoragePaths.h"
#include "core/text/PluralForms.h"

namespace caldrix::WholeDiskItems {

namespace {

constexpr std::size_t largestShown = 5;

} // namespace

bool ProjectTest::operator()(const DiskUsageEntry &entry) const {
    const std::string shown = DiskUsageScanner::displayPath(entry.path);
    for (const StorageLocation &location : StoragePaths::defaults(home))
        if (StoragePaths::contains(shown, location.path))
            return true;
    for (const std::string &project : projects)
        if (StoragePaths::contains(shown, project))
            return true;
    // The slash at the end asks for something below the folder: "/w/.claude/worktrees/a" matches
    // here, "/w/.claude/worktrees" does not.
    return shown.find("/.claude/worktrees/") != std::string::npos;
}

std::vector<DiskUsageEntry> entries(const std::optional<DiskUsageScan> &folder, const std::string &query) {
    if (!folder)
        return {};
    if (query.empty())
        return folder->entries;
    // The query is folded once, before the loop; each name is folded as it is compared.
    const std::string needle = unicode::caseFolded(query);
    std::vector<DiskUsageEntry> kept;
    for (const DiskUsageEntry &entry : folder->entries)
        if (containsFolded(unicode::caseFolded(entry.name), needle))
            kept.push_back(entry);
    return kept;
}

std::vector<DiskUsageEntry> positive(const std::vector<DiskUsageEntry> &entries) {
    std::vector<DiskUsageEntry> kept;
    for (const DiskUsageEntry &entry : entries)
        if (entry.bytes > 0)
            kept.push_back(entry);
    return kept;
}

// Takes items by position and does not test their bytes, so the list should come from positive.
std::vector<DiskMapNode> nodes(const std::vector<DiskUsageEntry> &positive, const ProjectTest &isProject) {
    // Five items give five tiles. Twelve give five tiles and a sixth for the other seven.
    const bool folded = positive.size() > largestShown;
    const std::size_t shown = folded ? largestShown : positive.size();
    std::vector<DiskMapNode> made;
    for (std::size_t at = 0; at < shown; ++at) {
        const DiskUsageEntry &entry = positive[at];
        const bool project = isProject(entry);
        StorageItemVisual visual = StorageItemVisual::resolve(entry, project);
        DiskMapNode node;
        node.id = entry.path;
        node.title = title(entry);
        node.subtitle = subtitle(entry, project);
        node.bytes = entry.bytes;
        node.partial = entry.partial;
        node.color = visual.color;
        node.symbol = visual.symbol;
        // Only a grouped item's title is looked up; a real file or folder name has to appear as it
        // is on disk.
        node.localizeTitle = entry.path.starts_with("__");
        node.localizeSubtitle = true;
        made.push_back(std::move(node));
    }
    if (!folded)
        return made;
    DiskMapNode rest;
    rest.id = moreID;
    rest.title = countedText(positive.size() - largestShown, "more item", "more items");
    rest.subtitle = "See the full list";
    // The sum saturates instead of wrapping round, and a single partial item marks the whole tile
    // as partial.
    for (std::size_t at = largestShown; at < positive.size(); ++at) {
        rest.bytes = saturatingAdd(rest.bytes, positive[at].bytes);
        rest.partial = rest.partial || positive[at].partial;
    }
    rest.color = Palette::gray;
    rest.symbol = "square.stack.3d.up.fill";
    rest.localizeTitle = true;
    rest.localizeSubtitle = true;
    made.push_back(std::move(rest));
    return made;
}

std::string title(const DiskUsageEntry &entry) {
    return entry.name.empty() ? entry.path : entry.name;
}

// The first match wins, so a partly read project folder says "Not fully mapped". The "__" test
// comes before the directory test, so a grouped item is never offered as a folder to explore.
std::string subtitle(const DiskUsageEntry &entry, bool project) {
    if (entry.partial)
        return "Not fully mapped";
    if (project)
        return "AI / project files";
    if (entry.path == "/")
        return "System files";
    if (entry.path.starts_with("__"))
        return "Grouped to keep this view fast";
    if (entry.directory)
        return "Explore folder";
    return "Show in file manager";
}

} // namespace caldrix::WholeDiskItems
