/*
 * Turns a scan's flat project list into families and answers questions about each one.
 * StorageScan::families picks a key per project, collects members under it and orders the groups
 * by size; the StorageFamily methods then compute their answers from the member list on every
 * call, so nothing is cached and nothing can go stale. Sums saturate instead of wrapping.
 */
#include "core/storage/StorageFamily.h"

#include "core/base/PathText.h"
#include "core/base/Saturating.h"
#include "core/base/UnicodeText.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace caldrix {

namespace {

// True for the entry that stands for a container itself, whose container field names its own path.
bool isContainerRoot(const StorageProject &project) {
    return project.container && *project.container == project.path;
}

} // namespace

std::string StorageFamily::name() const {
    // Without members the last component of the id serves as the name; a family holding just a
    // container's own entry falls through to that entry's name.
    if (members.empty())
        return std::string(lastPathComponent(id));
    for (const StorageProject &member : members)
        if (!isContainerRoot(member))
            return member.name;
    return members.front().name;
}

std::uint64_t StorageFamily::bytes() const {
    std::uint64_t sum = 0;
    for (const StorageProject &member : members)
        sum = saturatingAdd(sum, member.bytes());
    return sum;
}

std::uint64_t StorageFamily::reviewBytes() const {
    std::uint64_t sum = 0;
    for (const StorageProject &member : members)
        sum = saturatingAdd(sum, member.reviewBytes());
    return sum;
}

bool StorageFamily::partial() const {
    // A member still waiting for its measurement counts as partial too.
    return std::any_of(members.begin(), members.end(),
                       [](const StorageProject &member) { return member.partial || !member.measured; });
}

std::string StorageFamily::sources() const {
    std::set<std::string, unicode::ScalarLess> labels;
    for (const StorageProject &member : members)
        labels.insert(member.source);
    std::string joined;
    for (const std::string &label : labels)
        joined += (joined.empty() ? "" : " \u00b7 ") + label;
    return joined;
}

int StorageFamily::worktreeCount() const {
    return static_cast<int>(
        std::count_if(members.begin(), members.end(), [](const StorageProject &member) { return member.worktree; }));
}

StorageBuckets StorageFamily::buckets() const {
    StorageBuckets sums;
    // Every category is set to zero first, so one that no member has still appears in the result.
    for (StorageBucket bucket : allStorageBuckets)
        sums[bucket] = 0;
    for (const StorageProject &member : members)
        for (const auto &[bucket, value] : member.buckets)
            sums[bucket] = saturatingAdd(sums[bucket], value);
    return sums;
}

std::vector<StorageFamily> StorageScan::families() const {
    std::vector<StorageFamily> families;
    std::unordered_map<std::string, std::size_t> indexByKey;
    for (const StorageProject &project : projects) {
        const std::string &key = project.container    ? *project.container
                                 : project.repository ? *project.repository
                                                      : project.path;
        // families.size() is the index the new family is about to get; for a known key try_emplace
        // keeps the old index.
        auto [found, added] = indexByKey.try_emplace(key, families.size());
        if (added)
            families.push_back(StorageFamily{key, {}});
        families[found->second].members.push_back(project);
    }
    std::vector<std::pair<std::uint64_t, StorageFamily>> sized;
    sized.reserve(families.size());
    // Sizes are summed once here, not in each comparison. bytes() is evaluated before emplace_back
    // moves the family's members away.
    for (StorageFamily &family : families)
        sized.emplace_back(family.bytes(), std::move(family));
    std::sort(sized.begin(), sized.end(), [](const auto &left, const auto &right) {
        if (left.first != right.first)
            return left.first > right.first;
        return unicode::scalarLess(left.second.id, right.second.id);
    });
    std::vector<StorageFamily> ordered;
    ordered.reserve(sized.size());
    for (auto &entry : sized)
        ordered.push_back(std::move(entry.second));
    return ordered;
}

} // namespace caldrix
