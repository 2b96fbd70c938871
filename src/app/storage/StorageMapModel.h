#pragma once

#include "app/storage/DiskMapNode.h"
#include "core/storage/StorageFamily.h"
#include "core/storage/StorageRecords.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

class StorageHover;

// Where the project map stands and what each of its levels shows: the
// families as tiles, one family's projects, one project's four categories,
// one category's detail, or the list of the small families folded into the
// group tile. Plain logic over the host's families, without widgets; the map
// widget rebuilds itself from it after every change. Every lookup and node
// list is computed when asked, never cached. Main thread only.
class StorageMapModel {
public:
    // The group tile of the small families at the top level.
    static constexpr std::string_view groupID = "small-folders";

    // didNavigate runs once after every step the user takes, never after a
    // change of the families.
    StorageMapModel(std::vector<StorageFamily> families, double mapHeight, std::function<void()> didNavigate);

    // The host's families, in its order. A new list that no longer holds the
    // chosen project or family falls back to the family or top level; the
    // hover stays and didNavigate is not called.
    void setFamilies(std::vector<StorageFamily> families);
    const std::vector<StorageFamily> &families() const { return m_families; }

    // Shared by the treemap's tiles and the legend rows.
    const std::shared_ptr<StorageHover> &hover() const { return m_hover; }

    const std::optional<std::string> &familyID() const { return m_familyID; }
    const std::optional<std::string> &projectID() const { return m_projectID; }
    std::optional<StorageBucket> bucket() const { return m_bucket; }
    bool smallOnly() const { return m_smallOnly; }

    // The first family with the chosen id, and its first member at the
    // chosen path; null when there is none. Valid until the families change.
    const StorageFamily *family() const;
    const StorageProject *project() const;

    // The current level's nodes without those of 0 bytes: categories of the
    // chosen project, else projects of the chosen family, else families.
    std::vector<DiskMapNode> nodes() const;
    // nodes, larger first, equal sizes by id.
    std::vector<DiskMapNode> sorted() const;
    // The nodes with tiles of their own: below the top level all of them; at
    // the top the leading run of at most four that hold at least 3.5 % of
    // the total each.
    std::vector<DiskMapNode> primary() const;
    // The rest of sorted, folded into the group tile.
    std::vector<DiskMapNode> small() const;
    // What the treemap and the legend show: primary, then the group node
    // when small is not empty.
    std::vector<DiskMapNode> displayed() const;

    // The treemap's height: mapHeight, 60 less once a project is chosen, at
    // least 230.
    double chartHeight() const;
    bool canGoBack() const;

    // One level down to the node with id; a family of one member opens at
    // its project. Clears the hover.
    void select(const std::string &id);
    // One level up. Clears the hover.
    void back();
    // The breadcrumb's items: the top level, the chosen family's level and
    // the chosen project's level. Each clears the hover.
    void showAllProjects();
    void showFamily();
    void showProject();

    // The nodes of each level, built field by field; their texts are the
    // English ones, looked up when shown where the node says so.
    static DiskMapNode familyNode(const StorageFamily &family);
    static DiskMapNode projectNode(const StorageProject &project);
    static DiskMapNode categoryNode(const StorageProject &project, StorageBucket bucket);
    static DiskMapNode groupNode(const std::vector<DiskMapNode> &small);
    // The colour of a source label: Conductor orange, Cursor indigo, Codex
    // mint, anything else blue, the first that the label names.
    static AdaptiveColor color(std::string_view source);
    // Size of a project's category; 0 when it was not measured.
    static std::uint64_t bucketBytes(const StorageProject &project, StorageBucket bucket);

private:
    // Runs a user's step between clearing the hover and telling the host.
    void navigate(const std::function<void()> &step);
    // None while no family is found.
    std::optional<std::vector<std::string>> memberPaths() const;
    std::vector<std::string> familyIDs() const;

    std::vector<StorageFamily> m_families;
    double m_mapHeight;
    std::function<void()> m_didNavigate;
    std::shared_ptr<StorageHover> m_hover;
    std::optional<std::string> m_familyID;
    std::optional<std::string> m_projectID; // a member's path
    std::optional<StorageBucket> m_bucket;
    bool m_smallOnly = false;
};

} // namespace caldrix
