/*
 * Checks the path rules behind storage scanning: which bucket a project-relative path falls into,
 * containment, canonical paths, default locations, folder identity and the sums in project
 * records. The purely textual rules are tested on literal strings. The tests for canonical paths
 * and identity build a FixtureTree and compare with what the file system itself reports. No state
 * is shared between the tests, so they can run in any order.
 */
#include "core/storage/StoragePaths.h"

#include "FixtureTree.h"
#include "probe/cx_probe.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace caldrix {
namespace {

TEST(StoragePaths, BucketOfAProjectRelativePath) {
    struct Case {
        const char *path;
        StorageBucket bucket;
    } cases[] = {
        {"", StorageBucket::files},
        {"/", StorageBucket::files},
        {"src/.git", StorageBucket::git},
        {"node_modules/pkg/.git/config", StorageBucket::git}, // .git wins over node_modules
        {"node_modules/.turbo/x", StorageBucket::dependencies},
        {"a/.next/cache/b", StorageBucket::caches},
        {"a/.next//cache", StorageBucket::caches}, // empty components dropped
        {".turbo", StorageBucket::caches},
        {"a/.next", StorageBucket::files},
        {"a/.next/server", StorageBucket::files},
        {"a/cache/.next", StorageBucket::files},
        {"a/Node_Modules/x", StorageBucket::files}, // case-sensitive
        {"a/.github/x", StorageBucket::files},
    };
    // The table sets near misses beside matches: a/.next/cache/b is a cache, while a/.next alone,
    // a/.next/server and the reversed a/cache/.next stay project files.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(StoragePaths::bucket(c.path), c.bucket);
    }
}

TEST(StoragePaths, BucketRawValues) {
    EXPECT_EQ(storageBucket("Git data"), StorageBucket::git);
    EXPECT_EQ(storageBucket("git data"), std::nullopt);
    // The round trip also keeps raw values distinct: if two buckets shared one, the lookup could
    // return only one of them and the other would fail here.
    for (StorageBucket bucket : allStorageBuckets)
        EXPECT_EQ(storageBucket(rawValue(bucket)), bucket);
    EXPECT_EQ(rawValue(allStorageBuckets.front()), "Dependencies");
    EXPECT_EQ(rawValue(allStorageBuckets.back()), "Project files");
}

TEST(StoragePaths, ContainsIsAComponentTest) {
    // "/a/bc" starts with the characters of "/a/b", so a plain string prefix test would wrongly
    // accept it.
    EXPECT_FALSE(StoragePaths::contains("/a/bc", "/a/b"));
    EXPECT_TRUE(StoragePaths::contains("/a/b", "/a/b"));
    EXPECT_TRUE(StoragePaths::contains("/a/b/c", "/a/b"));
    EXPECT_FALSE(StoragePaths::contains("/a", "/a/b"));
}

TEST(StoragePaths, CanonicalResolvesLinksElseStandardizes) {
    FixtureTree tree;
    // The expected paths are built on the resolved root; if the temporary folder were itself
    // reached through a link, they would otherwise differ from the canonical result.
    std::string root = std::filesystem::canonical(tree.root()).string();
    tree.makeFolder("target/inner");
    tree.makeLink("link", root + "/target");
    EXPECT_EQ(StoragePaths::canonical(root + "/link/inner"), root + "/target/inner");
    EXPECT_EQ(StoragePaths::canonical("/x/./y/../z"), "/x/z");
    // The missing folder can't be resolved on disk, so the text is tidied instead: missing/..
    // cancels out and the trailing slash goes.
    EXPECT_EQ(StoragePaths::canonical(root + "/missing/../target/"), root + "/target");
}

TEST(StoragePaths, DefaultsAreTheThreeAgentFolders) {
    std::vector<StorageLocation> locations = StoragePaths::defaults("/home/me");
    EXPECT_EQ(locations, (std::vector<StorageLocation>{{"/home/me/conductor/workspaces", "Conductor"},
                                                       {"/home/me/.codex/worktrees", "Codex"},
                                                       {"/home/me/.cursor/worktrees", "Cursor"}}));
}

TEST(StoragePaths, IdentityOfAFolderMatchesTheWalk) {
    FixtureTree tree;
    tree.makeFolder("folder");
    tree.write("file", "x");
    tree.makeLink("link", tree.path("folder").string());
    // The link points at a real folder and still has no identity, so links are not followed.
    EXPECT_EQ(DiskIdentity::read(tree.path("link").string()), std::nullopt);
    EXPECT_EQ(DiskIdentity::read(tree.path("file").string()), std::nullopt);
    EXPECT_EQ(DiskIdentity::read(tree.path("missing").string()), std::nullopt);

    std::string folder = tree.path("folder").string();
    std::optional<DiskIdentity> identity = DiskIdentity::read(folder);
    ASSERT_TRUE(identity);
    // The deleter closes the walk even when the assertion below leaves the test early.
    std::unique_ptr<CXDiskWalk, void (*)(CXDiskWalk *)> walk(cx_disk_open(folder.c_str()), cx_disk_close);
    CXDiskEntry entry{};
    ASSERT_EQ(cx_disk_next(walk.get(), &entry), 1);
    EXPECT_EQ(*identity, (DiskIdentity{entry.device, entry.inode, entry.uid}));
    EXPECT_EQ(identity->owner, getuid());
}

TEST(StoragePaths, RecordsSumsAndDefaults) {
    StorageProject project("/p", "Codex", "p", "main", false, {}, {}, false, "", std::nullopt);
    EXPECT_TRUE(project.measured);
    EXPECT_EQ(project.logicalBytes, 0u);
    EXPECT_EQ(project.entryCount, 0u);
    EXPECT_FALSE(project.repository);
    EXPECT_FALSE(project.container);
    EXPECT_EQ(project.bytes(), 0u);
    EXPECT_FALSE(project.buckets.contains(StorageBucket::git)) << "\"git data\": no bucket until counted";

    // Plain unsigned addition of these two counts would wrap round to 3.
    project.buckets = {{StorageBucket::files, UINT64_MAX - 1}, {StorageBucket::git, 5}};
    EXPECT_EQ(project.bytes(), UINT64_MAX) << "sums hold at the top";

    StorageCandidate candidate{"/p/node_modules", "/p", StorageBucket::dependencies, 10, {}};
    EXPECT_EQ(candidate.relativePath(), "node_modules");
    candidate.path = "/p";
    EXPECT_EQ(candidate.relativePath(), "");
}

} // namespace
} // namespace caldrix
