/*
 * Checks how StorageScan::families() gathers scanned projects into families, and what a family
 * works out from its members. The projects are built in memory with made-up paths and sizes. A
 * container decides the family first, then a repository, and a project with neither stands under
 * its own path. Families come out by total size, largest first. Totals, the name, the sources and
 * the partial mark follow from the member list.
 */
#include "core/storage/StorageFamily.h"

#include <gtest/gtest.h>

namespace caldrix {
namespace {

StorageProject member(const std::string &path, const std::string &name, std::uint64_t bytes,
                      std::optional<std::string> container = std::nullopt, std::string source = "Conductor") {
    StorageProject project(path, std::move(source), name, "main", false, {}, {}, false, "", std::nullopt);
    // With 0 bytes the bucket map gets no files entry at all, not an entry of 0.
    if (bytes > 0)
        project.buckets[StorageBucket::files] = bytes;
    project.container = std::move(container);
    return project;
}

TEST(StorageFamily, ContainerAndWorkspacesFormOneFamily) {
    StorageScan scan;
    const std::string container = "/w/repo";
    // Finished order: size descending.
    scan.projects = {member("/w/repo/b", "big-workspace", 30, container),
                     member("/w/repo/a", "small-workspace", 10, container), member(container, "repo", 5, container)};
    scan.projects[1].repository = "/elsewhere"; // the container still decides
    std::vector<StorageFamily> families = scan.families();
    ASSERT_EQ(families.size(), 1u);
    EXPECT_EQ(families[0].id, container);
    EXPECT_EQ(families[0].bytes(), 45u);
    // The name comes from the largest workspace, although the container is a member too and is
    // called "repo".
    EXPECT_EQ(families[0].name(), "big-workspace");
    EXPECT_EQ(families[0].members.size(), 3u);
}

TEST(StorageFamily, NamesSourcesAndOrder) {
    StorageScan scan;
    scan.projects = {member("/b", "b", 7, std::nullopt, "Conductor"), member("/a", "a", 7, std::nullopt, "Codex"),
                     member("/c/x", "x", 1, std::nullopt, "Conductor")};
    // "/b" names itself as its repository and the worktree at "/c/x" points to it, so their family
    // holds 7 + 1 = 8 and comes before "/a" with 7.
    scan.projects[0].repository = "/b";
    scan.projects[2].repository = "/b";
    scan.projects[2].worktree = true;
    std::vector<StorageFamily> families = scan.families();
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families[0].id, "/b");
    EXPECT_EQ(families[0].bytes(), 8u);
    EXPECT_EQ(families[1].id, "/a");
    EXPECT_EQ(families[0].worktreeCount(), 1);

    StorageFamily mixed{"/m",
                        {member("/m/1", "1", 0, std::nullopt, "Conductor"),
                         member("/m/2", "2", 0, std::nullopt, "Codex"),
                         member("/m/3", "3", 0, std::nullopt, "Conductor")}};
    // Repeated sources collapse into one and are sorted: "Codex" comes first though its member is
    // second.
    EXPECT_EQ(mixed.sources(), "Codex \u00b7 Conductor");

    StorageFamily lone{"/w/shared", {member("/w/shared", "shared", 3, std::string("/w/shared"))}};
    EXPECT_EQ(lone.name(), "shared");
    StorageFamily empty{"/x/y", {}};
    // Without members the name falls back to the last part of the id.
    EXPECT_EQ(empty.name(), "y");
    EXPECT_FALSE(empty.partial());
    EXPECT_TRUE(StorageScan{}.families().empty());
}

TEST(StorageFamily, EqualSizesOrderById) {
    StorageScan scan;
    // Given in reverse, so keeping the input order would fail the test.
    scan.projects = {member("/b", "b", 4), member("/a", "a", 4)};
    std::vector<StorageFamily> families = scan.families();
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families[0].id, "/a");
    EXPECT_EQ(families[1].id, "/b");
}

TEST(StorageFamily, BucketsAndPartial) {
    StorageProject plain = member("/p", "p", 9);
    StorageProject unmeasured = member("/q", "q", 0);
    unmeasured.measured = false;
    StorageFamily family{"/f", {plain}};
    StorageBuckets buckets = family.buckets();
    // The only member fills just the files bucket; the other three must still be present as 0, or
    // at() would throw.
    EXPECT_EQ(buckets.size(), 4u);
    EXPECT_EQ(buckets.at(StorageBucket::dependencies), 0u);
    EXPECT_EQ(buckets.at(StorageBucket::caches), 0u);
    EXPECT_EQ(buckets.at(StorageBucket::git), 0u);
    EXPECT_EQ(buckets.at(StorageBucket::files), 9u);
    EXPECT_FALSE(family.partial());
    family.members.push_back(unmeasured);
    EXPECT_TRUE(family.partial());

    // The sum stops at the maximum. Plain unsigned addition would wrap UINT64_MAX + 2 round to 1.
    StorageFamily huge{"/h", {member("/h/1", "1", UINT64_MAX), member("/h/2", "2", 2)}};
    EXPECT_EQ(huge.bytes(), UINT64_MAX);
    EXPECT_EQ(huge.buckets().at(StorageBucket::files), UINT64_MAX);
}

} // namespace
} // namespace caldrix
