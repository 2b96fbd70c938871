/*
 * Builds the parent-and-child forest of a process list. The constructor first sorts every sample
 * into the roots or under its parent's identity; the build then walks down from the roots, copying
 * samples into nodes. A shared visited set keeps the walk from running in circles and shows which
 * samples no root reached.
 */
#include "core/monitor/ProcessTreeNode.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace caldrix {

namespace {

// For one build only: the visited set is filled along the way and not reset. The sample list is
// held by reference and must outlive the builder.
class TreeBuilder {
public:
    explicit TreeBuilder(const std::vector<ProcessSample> &samples) : m_samples(samples) {
        std::unordered_map<std::int32_t, std::size_t> byPid;
        // The index must be complete before parents are looked up, as a child may be listed before
        // its parent. Of several samples with one pid, emplace keeps the first.
        for (std::size_t position = 0; position < samples.size(); ++position)
            byPid.emplace(samples[position].id.pid, position);
        for (std::size_t position = 0; position < samples.size(); ++position) {
            const ProcessSample &sample = samples[position];
            // A sample that names itself as parent becomes a root too; otherwise it would be its
            // own child. The test for a missing parent must come first, since the others read
            // through the iterator.
            auto parent = byPid.find(sample.parentPID);
            // A parent that started later holds a reused pid, not the real parent.
            bool root = parent == byPid.end() || samples[parent->second].id == sample.id ||
                        samples[parent->second].id.start > sample.id.start;
            if (root)
                m_roots.push_back(position);
            else
                m_children[samples[parent->second].id].push_back(position);
        }
    }

    std::vector<ProcessTreeNode> build() {
        std::vector<std::size_t> roots = m_roots;
        sortByStart(roots);
        std::vector<ProcessTreeNode> forest;
        for (std::size_t root : roots)
            forest.push_back(node(root));
        // An accepted parent never starts later than its child, so a loop needs equal start times.
        // No member of it is a root. The first unvisited sample in list order opens the loop and
        // takes the unvisited rest below it.
        for (std::size_t position = 0; position < m_samples.size(); ++position)
            if (!m_visited.contains(m_samples[position].id))
                forest.push_back(node(position));
        return forest;
    }

private:
    void sortByStart(std::vector<std::size_t> &positions) const {
        // Stable, so samples with equal start times stay in list order.
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return m_samples[a].id.start < m_samples[b].id.start; });
    }

    ProcessTreeNode node(std::size_t position) {
        const ProcessSample &sample = m_samples[position];
        // Marked before the children are chosen: in a loop of A and B entered at A, B then finds A
        // visited and ends as a leaf.
        m_visited.insert(sample.id);
        std::vector<std::size_t> children;
        if (auto found = m_children.find(sample.id); found != m_children.end())
            for (std::size_t child : found->second)
                if (!m_visited.contains(m_samples[child].id))
                    children.push_back(child);
        sortByStart(children);
        ProcessTreeNode result{sample, std::nullopt};
        if (children.empty())
            return result;
        std::vector<ProcessTreeNode> nodes;
        for (std::size_t child : children)
            nodes.push_back(node(child));
        result.children = std::move(nodes);
        return result;
    }

    const std::vector<ProcessSample> &m_samples;
    std::vector<std::size_t> m_roots;
    std::unordered_map<ProcessIdentity, std::vector<std::size_t>> m_children; // by parent identity, list order
    std::unordered_set<ProcessIdentity> m_visited;
};

} // namespace

std::vector<ProcessTreeNode> ProcessTreeNode::roots(const std::vector<ProcessSample> &samples) {
    return TreeBuilder(samples).build();
}

} // namespace caldrix
