/*
 * Checks how a flat list of process samples becomes a forest of nodes. A sample hangs under the
 * listed process whose pid it names as parent, provided that process did not start later;
 * otherwise it becomes a root. Roots and siblings are ordered by start, and samples reachable from
 * no root are added at the end. The tests build samples with proc, pass them to
 * ProcessTreeNode::roots and compare the outcome as pid lists, looking at the nodes directly where
 * absent children or exact starts matter.
 */
#include "core/monitor/ProcessTreeNode.h"
#include "SampleBuilder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace caldrix {
namespace process_tree {
namespace {

using testing::SampleBuilder;

ProcessSample proc(std::int32_t pid, std::int32_t parent, std::uint64_t start) {
    return SampleBuilder(pid, "p" + std::to_string(pid)).parent(parent).start(start);
}

// Lists this level only, in the order given; descendants are left out.
std::vector<std::int32_t> pids(const std::vector<ProcessTreeNode> &nodes) {
    std::vector<std::int32_t> out;
    for (const ProcessTreeNode &node : nodes)
        out.push_back(node.id().pid);
    return out;
}

// Absent children and an empty list both come out as an empty vector, so tests that care about the
// difference check children itself.
std::vector<std::int32_t> childPids(const ProcessTreeNode &node) {
    return node.children ? pids(*node.children) : std::vector<std::int32_t>{};
}

TEST(ProcessTree, EmptyListGivesNoRoots) {
    EXPECT_TRUE(ProcessTreeNode::roots({}).empty());
}

// Pid 1 is named as parent but is not in the list, which makes 10 a root.
TEST(ProcessTree, ChildHangsUnderItsParent) {
    // Listed child first: the outline must not depend on list order.
    std::vector<ProcessSample> samples = {proc(20, 10, 200), proc(10, 1, 100)};
    auto roots = ProcessTreeNode::roots(samples);
    // Must stop the test on failure, since the next lines index roots[0].
    ASSERT_EQ(pids(roots), std::vector<std::int32_t>{10});
    ASSERT_TRUE(roots[0].children.has_value());
    ASSERT_EQ(childPids(roots[0]), std::vector<std::int32_t>{20});
    EXPECT_EQ(roots[0].children->at(0).process.id, samples[0].id);
    // Absent, never an empty list.
    EXPECT_FALSE(roots[0].children->at(0).children.has_value());
}

TEST(ProcessTree, LeafRootHasAbsentChildren) {
    auto roots = ProcessTreeNode::roots({proc(10, 1, 100)});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_FALSE(roots[0].children.has_value());
}

TEST(ProcessTree, OlderChildOfNewerPidHolderIsRoot) {
    // pid 10 was reused by a process that started after the child.
    auto roots = ProcessTreeNode::roots({proc(10, 1, 200), proc(11, 10, 100)});
    // Both are roots, ordered by start: 11 at 100, then 10 at 200.
    EXPECT_EQ(pids(roots), (std::vector<std::int32_t>{11, 10}));
    EXPECT_FALSE(roots[0].children.has_value());
    EXPECT_FALSE(roots[1].children.has_value());
}

// Only a later start rules a parent out; an equal one, here 100 and 100, is accepted.
TEST(ProcessTree, ParentWithEqualStartStillAdopts) {
    auto roots = ProcessTreeNode::roots({proc(10, 1, 100), proc(11, 10, 100)});
    ASSERT_EQ(pids(roots), std::vector<std::int32_t>{10});
    EXPECT_EQ(childPids(roots[0]), std::vector<std::int32_t>{11});
}

// The start rule alone would accept a process as its own parent, as its start equals itself. It
// must appear once, as a root without children.
TEST(ProcessTree, SelfParentIsRoot) {
    auto roots = ProcessTreeNode::roots({proc(5, 5, 100)});
    ASSERT_EQ(pids(roots), std::vector<std::int32_t>{5});
    EXPECT_FALSE(roots[0].children.has_value());
}

TEST(ProcessTree, SiblingsAndRootsOrderedByStart) {
    std::vector<ProcessSample> samples = {
        proc(10, 1, 50),  proc(13, 10, 300), proc(11, 10, 100), proc(12, 10, 200),
        proc(23, 1, 300), proc(21, 1, 100),  proc(22, 1, 200),
    };
    auto roots = ProcessTreeNode::roots(samples);
    EXPECT_EQ(pids(roots), (std::vector<std::int32_t>{10, 21, 22, 23}));
    EXPECT_EQ(childPids(roots[0]), (std::vector<std::int32_t>{11, 12, 13}));
}

// Ties keep the order of the list and are not settled by pid: 14 stays before 12, and 31 before
// 30.
TEST(ProcessTree, EqualStartsKeepListOrder) {
    std::vector<ProcessSample> samples = {
        proc(10, 1, 50), proc(14, 10, 100), proc(12, 10, 100), proc(13, 10, 100), proc(31, 1, 70), proc(30, 1, 70),
    };
    auto roots = ProcessTreeNode::roots(samples);
    EXPECT_EQ(pids(roots), (std::vector<std::int32_t>{10, 31, 30}));
    EXPECT_EQ(childPids(roots[0]), (std::vector<std::int32_t>{14, 12, 13}));
}

// A loop needs equal starts to survive the start rule. With unequal ones, the older process would
// refuse its newer parent and become a root.
TEST(ProcessTree, ParentLoopWithEqualStartsAddedAtEnd) {
    // Neither is a root; the final walk adds the first, with the second under it.
    std::vector<ProcessSample> samples = {proc(50, 1, 10), proc(7, 8, 100), proc(8, 7, 100)};
    auto roots = ProcessTreeNode::roots(samples);
    ASSERT_EQ(pids(roots), (std::vector<std::int32_t>{50, 7}));
    ASSERT_EQ(childPids(roots[1]), std::vector<std::int32_t>{8});
    // 7 must not appear again under 8, or the nesting would never end.
    EXPECT_FALSE(roots[1].children->at(0).children.has_value());
}

TEST(ProcessTree, LoopAddedAfterLaterStartingRoots) {
    // Loop members come after every sorted root, whatever their start.
    std::vector<ProcessSample> samples = {proc(7, 8, 5), proc(8, 7, 5), proc(60, 1, 900)};
    auto roots = ProcessTreeNode::roots(samples);
    EXPECT_EQ(pids(roots), (std::vector<std::int32_t>{60, 7}));
}

TEST(ProcessTree, DuplicatePidKeepsFirstInTable) {
    // With the second pid-7 sample (start 100) as parent the child would nest;
    // the first (start 300) started after the child, so the child is a root.
    std::vector<ProcessSample> samples = {proc(7, 1, 300), proc(7, 1, 100), proc(9, 7, 200)};
    auto roots = ProcessTreeNode::roots(samples);
    // The second sample is not dropped; it only takes no part in parent lookup. By start the roots
    // are 7 at 100, 9 at 200 and 7 at 300.
    EXPECT_EQ(pids(roots), (std::vector<std::int32_t>{7, 9, 7}));
    for (const ProcessTreeNode &root : roots)
        EXPECT_FALSE(root.children.has_value()) << root.id().id();
}

// Both pid-7 samples started before the child, so the start rule cannot choose between them and
// list order does. The sample listed second, with start 50, sorts first among the roots but stays
// childless.
TEST(ProcessTree, DuplicatePidFirstAdoptsChild) {
    std::vector<ProcessSample> samples = {proc(7, 1, 100), proc(7, 1, 50), proc(9, 7, 200)};
    auto roots = ProcessTreeNode::roots(samples);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].process.id.start, 50u);
    EXPECT_FALSE(roots[0].children.has_value());
    EXPECT_EQ(roots[1].process.id.start, 100u);
    EXPECT_EQ(childPids(roots[1]), std::vector<std::int32_t>{9});
}

TEST(ProcessTree, DeepChainNestsEveryLevel) {
    constexpr int depth = 300;
    std::vector<ProcessSample> samples;
    // Deepest first, so each parent appears after its child in the list.
    for (int level = depth; level >= 1; --level)
        samples.push_back(proc(100 + level, 100 + level - 1, static_cast<std::uint64_t>(level)));
    auto roots = ProcessTreeNode::roots(samples);
    // Level 1 has pid 101 and names pid 100, which is not listed, so it is the only root.
    ASSERT_EQ(pids(roots), std::vector<std::int32_t>{101});
    const ProcessTreeNode *node = &roots[0];
    for (int level = 2; level <= depth; ++level) {
        // Has to end the test when children are absent, because the following lines dereference
        // them.
        ASSERT_TRUE(node->children.has_value()) << level;
        ASSERT_EQ(node->children->size(), 1u) << level;
        node = &node->children->front();
        ASSERT_EQ(node->id().pid, 100 + level);
    }
    // The walk has now reached pid 400, the deepest level, which must be a leaf.
    EXPECT_FALSE(node->children.has_value());
}

} // namespace
} // namespace process_tree
} // namespace caldrix
