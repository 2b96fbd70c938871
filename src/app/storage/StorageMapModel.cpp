/*
 * Keeps the position in a drill-down map as a few optional ids and derives the shown tiles from
 * them and the family list. User steps pass through navigate, which clears the hover, changes the
 * ids and then calls the host. For display, nodes picks the level from what the ids resolve to,
 * sorted orders it, primary and small split it, and displayed joins the parts again with a group
 * tile. Since ids are looked up at each call, replacing the families leaves no stale pointer in
 * the state, but setFamilies has to drop ids that no longer resolve.
 */
#include "app/storage/StorageMapModel.h"

#include "app/storage/StorageHover.h"
#include "app/storage/StorageItemVisual.h"
#include "core/base/PathText.h"
#include "core/base/Saturating.h"
#include "core/text/PluralForms.h"

#include <algorithm>

namespace caldrix {

namespace {

constexpr std::size_t mostTiles = 4;
constexpr double smallShare = 0.035;
constexpr double projectChrome = 60; // the project actions below the treemap
constexpr double lowestChart = 230;

const std::string branchSymbol = "arrow.triangle.branch";
const std::string folderSymbol = "folder.fill";

// The last component as a file URL names it: trailing slashes do not count.
std::string folderName(std::string_view path) {
    // Stops at one character so that the root survives; "/work/app//" is cut to "/work/app".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return std::string(path);
    return std::string(lastPathComponent(path));
}

// Takes its text by value, so familyNode can go on using the full label for the colour.
std::string withoutRelatedWorktree(std::string sources) {
    const std::string related = " \u00B7 Related worktree";
    // The search resumes at the same position because erasing moved the following text there.
    for (std::size_t at = sources.find(related); at != std::string::npos; at = sources.find(related, at))
        sources.erase(at, related.size());
    return sources;
}

const char *categorySymbol(StorageBucket bucket) {
    switch (bucket) {
    case StorageBucket::dependencies:
        return "shippingbox.fill";
    case StorageBucket::caches:
        return "archivebox.fill";
    case StorageBucket::git:
        return "arrow.triangle.branch";
    case StorageBucket::files:
        return "doc.on.doc.fill";
    }
    return "doc.on.doc.fill";
}

// A saturating sum stays at the largest value instead of wrapping; a wrapped total would give
// primary a far too low threshold.
std::uint64_t total(const std::vector<DiskMapNode> &nodes) {
    std::uint64_t sum = 0;
    for (const DiskMapNode &node : nodes)
        sum = saturatingAdd(sum, node.bytes);
    return sum;
}

} // namespace

// The hover is created here, so navigate clears it without a null test. didNavigate may be empty
// and is tested before it is called.
StorageMapModel::StorageMapModel(std::vector<StorageFamily> families, double mapHeight,
                                 std::function<void()> didNavigate)
    : m_families(std::move(families)), m_mapHeight(mapHeight), m_didNavigate(std::move(didNavigate)),
      m_hover(std::make_shared<StorageHover>()) {}

// Two reactions, each only to a change of what it watches: the chosen
// family's member paths (a family appearing or going counts), and the ids
// of all families.
void StorageMapModel::setFamilies(std::vector<StorageFamily> families) {
    // Both snapshots must be taken before the list is replaced, because the two helpers read
    // m_families.
    std::optional<std::vector<std::string>> paths = memberPaths();
    std::vector<std::string> ids = familyIDs();
    m_families = std::move(families);
    // A changed list alone resets nothing; the chosen project must also have stopped resolving.
    // With members /a and /b and /b chosen, a new list holding only /a returns to the family's
    // level. When the whole family goes, this step clears the project and the next one the family.
    if (memberPaths() != paths && m_projectID && project() == nullptr) {
        m_projectID.reset();
        m_bucket.reset();
        m_smallOnly = false;
    }
    if (familyIDs() != ids && m_familyID && family() == nullptr) {
        m_familyID.reset();
        m_projectID.reset();
        m_bucket.reset();
        m_smallOnly = false;
    }
}

std::optional<std::vector<std::string>> StorageMapModel::memberPaths() const {
    const StorageFamily *chosen = family();
    if (chosen == nullptr)
        return std::nullopt;
    // An empty list means a family without members. That compares unequal to the null result
    // above, so setFamilies notices a family that goes.
    std::vector<std::string> paths;
    for (const StorageProject &member : chosen->members)
        paths.push_back(member.path);
    return paths;
}

std::vector<std::string> StorageMapModel::familyIDs() const {
    std::vector<std::string> ids;
    ids.reserve(m_families.size());
    for (const StorageFamily &each : m_families)
        ids.push_back(each.id);
    return ids;
}

const StorageFamily *StorageMapModel::family() const {
    if (!m_familyID)
        return nullptr;
    auto found = std::find_if(m_families.begin(), m_families.end(),
                              [&](const StorageFamily &each) { return each.id == *m_familyID; });
    return found == m_families.end() ? nullptr : &*found;
}

// The path is looked for only within the chosen family, so a project id has no effect until the
// family id resolves.
const StorageProject *StorageMapModel::project() const {
    const StorageFamily *chosen = family();
    if (chosen == nullptr || !m_projectID)
        return nullptr;
    auto found = std::find_if(chosen->members.begin(), chosen->members.end(),
                              [&](const StorageProject &member) { return member.path == *m_projectID; });
    return found == chosen->members.end() ? nullptr : &*found;
}

std::vector<DiskMapNode> StorageMapModel::nodes() const {
    std::vector<DiskMapNode> made;
    // The deepest level that resolves wins. m_bucket and m_smallOnly are not read here, so opening
    // a category or the small list leaves the nodes the same.
    if (const StorageProject *chosen = project()) {
        for (StorageBucket bucket : allStorageBuckets)
            made.push_back(categoryNode(*chosen, bucket));
    } else if (const StorageFamily *chosenFamily = family()) {
        for (const StorageProject &member : chosenFamily->members)
            made.push_back(projectNode(member));
    } else {
        for (const StorageFamily &each : m_families)
            made.push_back(familyNode(each));
    }
    std::erase_if(made, [](const DiskMapNode &node) { return node.bytes == 0; });
    return made;
}

std::vector<DiskMapNode> StorageMapModel::sorted() const {
    std::vector<DiskMapNode> ordered = nodes();
    std::stable_sort(ordered.begin(), ordered.end(), DiskMapNode::inSizeOrder);
    return ordered;
}

std::vector<DiskMapNode> StorageMapModel::primary() const {
    std::vector<DiskMapNode> ordered = sorted();
    // Below the top level nothing is folded, so small comes out empty there and displayed adds no
    // group tile.
    if (family() != nullptr)
        return ordered;
    // Sizes 600, 300, 60, 30 and 10 total 1000, so the threshold is 35: the run stops at 30 and
    // leaves three tiles. Looking only at the leading run is enough because the nodes are sorted
    // by size. An empty list gives a run of 0.
    double threshold = static_cast<double>(total(ordered)) * smallShare;
    std::size_t run = 0;
    while (run < ordered.size() && run < mostTiles && static_cast<double>(ordered[run].bytes) >= threshold)
        ++run;
    ordered.resize(run);
    return ordered;
}

std::vector<DiskMapNode> StorageMapModel::small() const {
    std::vector<DiskMapNode> ordered = sorted();
    std::vector<DiskMapNode> own = primary();
    // Nodes are matched by id, so ids must be unique within a level for primary and small to add
    // up to sorted.
    std::erase_if(ordered, [&](const DiskMapNode &node) {
        return std::any_of(own.begin(), own.end(), [&](const DiskMapNode &tile) { return tile.id == node.id; });
    });
    return ordered;
}

std::vector<DiskMapNode> StorageMapModel::displayed() const {
    std::vector<DiskMapNode> shown = primary();
    std::vector<DiskMapNode> rest = small();
    if (!rest.empty())
        shown.push_back(groupNode(rest));
    return shown;
}

double StorageMapModel::chartHeight() const {
    // With a map height of 280 a chosen project leaves 280 - 60 = 220, which is raised to 230;
    // without a project the chart keeps 280.
    return std::max(lowestChart, project() == nullptr ? m_mapHeight : m_mapHeight - projectChrome);
}

bool StorageMapModel::canGoBack() const {
    // The small list at the top level has no family chosen, so it needs its own test.
    return family() != nullptr || m_smallOnly;
}

// The host is called last, when the ids already describe the new level. The step runs before this
// returns, so the callers' lambdas may capture by reference.
void StorageMapModel::navigate(const std::function<void()> &step) {
    m_hover->clear();
    step();
    if (m_didNavigate)
        m_didNavigate();
}

void StorageMapModel::select(const std::string &id) {
    navigate([&] {
        // Tested before the level is looked at; otherwise the group's id would be stored as a
        // family id.
        if (id == groupID) {
            m_smallOnly = true;
            return;
        }
        // Choosing a family from the small list also leaves that list, so going back from the
        // family leads to the top level and not to the list.
        m_smallOnly = false;
        if (project() != nullptr) {
            // Node ids at this level are the raw values categoryNode wrote, so they are turned
            // back into a bucket here.
            m_bucket = storageBucket(id);
        } else if (family() != nullptr) {
            m_projectID = id;
        } else {
            m_familyID = id;
            // family() reads m_familyID, so the id has to be assigned first. A later back drops
            // only the project and stops at the family's level.
            if (const StorageFamily *chosen = family(); chosen != nullptr && chosen->members.size() == 1)
                m_projectID = chosen->members.front().path;
        }
    });
}

void StorageMapModel::back() {
    // Undoes one layer per call, innermost first: category, small list, project, family. With
    // nothing chosen the ids stay as they are, but the hover is still cleared and the host told.
    navigate([this] {
        if (m_bucket)
            m_bucket.reset();
        else if (m_smallOnly)
            m_smallOnly = false;
        else if (m_projectID)
            m_projectID.reset();
        else
            m_familyID.reset();
    });
}

void StorageMapModel::showAllProjects() {
    navigate([this] {
        m_familyID.reset();
        m_projectID.reset();
        m_bucket.reset();
        m_smallOnly = false;
    });
}

// The breadcrumb steps clear only what lies below their target, so the family id is kept here, and
// the project id too in showProject.
void StorageMapModel::showFamily() {
    navigate([this] {
        m_projectID.reset();
        m_bucket.reset();
        m_smallOnly = false;
    });
}

void StorageMapModel::showProject() {
    navigate([this] {
        m_bucket.reset();
        m_smallOnly = false;
    });
}

// --- Nodes --------------------------------------------------------------------------

DiskMapNode StorageMapModel::familyNode(const StorageFamily &family) {
    std::string sources = family.sources();
    int worktrees = family.worktreeCount();
    DiskMapNode node;
    node.id = family.id;
    node.title = family.name();
    node.subtitle = withoutRelatedWorktree(sources) + " \u00B7 " +
                    countedText(static_cast<std::size_t>(worktrees), "worktree", "worktrees");
    node.bytes = family.bytes();
    node.partial = family.partial();
    node.color = color(sources);
    node.symbol = worktrees > 0 ? branchSymbol : folderSymbol;
    node.localizeSubtitle = true;
    return node;
}

DiskMapNode StorageMapModel::projectNode(const StorageProject &project) {
    // A project that names its own path as its container gets the fixed title "Shared files".
    bool sharedFiles = project.container && *project.container == project.path;
    DiskMapNode node;
    node.id = project.path;
    // "Local folder" serves as a marker, not as a branch name. For /work/app, branch "main" gives
    // the title "main" over "app", while "Local folder" gives "app" in both places.
    node.title = sharedFiles                        ? std::string("Shared files")
                 : project.branch == "Local folder" ? folderName(project.path)
                                                    : project.branch;
    node.subtitle = folderName(project.path);
    node.bytes = project.bytes();
    // A project not yet measured counts as partial too, since its size cannot be taken as final.
    node.partial = project.partial || !project.measured;
    node.color = color(project.source);
    node.symbol = project.worktree ? branchSymbol : folderSymbol;
    // Only the fixed title is translated; branch and folder names must be shown as they are.
    node.localizeTitle = sharedFiles;
    return node;
}

DiskMapNode StorageMapModel::categoryNode(const StorageProject &project, StorageBucket bucket) {
    bool generated = bucket == StorageBucket::dependencies || bucket == StorageBucket::caches;
    DiskMapNode node;
    // The id must stay the raw value, because select parses it back into a bucket.
    node.id = std::string(rawValue(bucket));
    node.title = node.id;
    node.subtitle = generated ? "Generated files" : "Kept intact";
    node.bytes = bucketBytes(project, bucket);
    node.partial = project.partial;
    node.color = storageBucketColor(bucket);
    node.symbol = categorySymbol(bucket);
    node.localizeTitle = node.localizeSubtitle = true;
    return node;
}

DiskMapNode StorageMapModel::groupNode(const std::vector<DiskMapNode> &small) {
    DiskMapNode node;
    node.id = std::string(groupID);
    node.title = countedText(small.size(), "more item", "more items");
    node.subtitle = "See all smaller items";
    // The group carries the sum of what it folds, so the tiles still represent the whole level.
    node.bytes = total(small);
    // One partial member makes the sum partial.
    node.partial = std::any_of(small.begin(), small.end(), [](const DiskMapNode &each) { return each.partial; });
    node.color = Palette::gray;
    node.symbol = "square.stack.3d.up.fill";
    node.localizeTitle = node.localizeSubtitle = true;
    return node;
}

AdaptiveColor StorageMapModel::color(std::string_view source) {
    // The order of the tests decides, not the position in the text: a label naming both Codex and
    // Conductor is orange. Matching is case-sensitive.
    if (source.find("Conductor") != std::string_view::npos)
        return Palette::orange;
    if (source.find("Cursor") != std::string_view::npos)
        return Palette::indigo;
    if (source.find("Codex") != std::string_view::npos)
        return Palette::mint;
    return Palette::blue;
}

std::uint64_t StorageMapModel::bucketBytes(const StorageProject &project, StorageBucket bucket) {
    auto found = project.buckets.find(bucket);
    return found == project.buckets.end() ? 0 : found->second;
}

} // namespace caldrix
