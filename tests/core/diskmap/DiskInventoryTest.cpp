/*
 * Tests an inventory of disk usage in SQLite that one object writes and another reads. The writer
 * gets the items in the order of a depth-first walk, so an item outside a folder shows that the
 * folder is finished. The reader sees what a checkpoint has committed and returns a folder's items
 * with their totals, their state and the number of unreadable ones. The tests play the walk by
 * hand and compare byte sums, limits, names and flags, then check where the database lies and how
 * it is removed.
 */
#include "core/base/PlatformError.h"
#include "core/diskmap/DiskUsageIndex.h"
#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace disk_inventory_tests {

using namespace caldrix;
namespace fs = std::filesystem;

namespace {

// An inventory in a fixture's cache folder, written by a writer the test
// drives as the walk would.
class DiskInventory : public testing::Test {
protected:
    FixtureTree tree;
    // The order of the members matters: the variable must be set before index is made, since the
    // inventory goes below that folder, and writer needs the path of index.
    ScopedEnv cache{"XDG_CACHE_HOME", tree.root().c_str()};
    DiskUsageIndex index;
    DiskUsageIndexWriter writer{index.database()};

    // Makes everything recorded so far visible to index. The two flags describe the walk as a
    // whole and come back in the scans that are read, as does the count of 42.
    void commit(bool stopped = false, bool complete = false) {
        DiskUsageScan scan;
        scan.entriesRead = 42;
        scan.stopped = stopped;
        scan.complete = complete;
        writer.checkpoint(scan, true);
    }

    // The result points into scan.entries, so it is valid only as long as that scan. A missing
    // path gives null, which tests check before they use the pointer.
    static const DiskUsageEntry *find(const DiskUsageScan &scan, const std::string &path) {
        for (const DiskUsageEntry &entry : scan.entries)
            if (entry.path == path)
                return &entry;
        return nullptr;
    }
};

TEST_F(DiskInventory, ShowsNothingBeforeTheFirstCommit) {
    writer.startRoot("/r");
    writer.record("/r", true, 0, false);
    writer.record("/r/a", false, 10, false);
    EXPECT_FALSE(index.folder(std::nullopt));
    EXPECT_FALSE(index.folder("/r"));
    commit();
    std::optional<DiskUsageScan> top = index.folder(std::nullopt);
    ASSERT_TRUE(top);
    ASSERT_EQ(top->entries.size(), 1u) << "the top level lists the root's items";
    EXPECT_EQ(top->entries[0], (DiskUsageEntry{"/r/a", "a", false, 10, false}));
    EXPECT_EQ(top->entriesRead, 42u);
}

// Only folders have a listing. A folder without items still gives a scan, an empty one, while
// files and unknown paths give no scan. A slash at the end of a path does not matter.
TEST_F(DiskInventory, FileAndUnwalkedPathsGiveNothing) {
    writer.startRoot("/r");
    writer.record("/r/file", false, 10, false);
    writer.record("/r/dir", true, 4096, false);
    commit();
    EXPECT_FALSE(index.folder("/r/file"));
    EXPECT_FALSE(index.folder("/r/never"));
    EXPECT_FALSE(index.folder("/elsewhere"));
    EXPECT_FALSE(index.folder("/r/file/below"));
    EXPECT_TRUE(index.folder("/r/dir"));
    EXPECT_TRUE(index.folder("/r/"));
}

// The limit is 20000 listed items. "full" has exactly that many and stays as it is. "over" has
// 20002, so the two smallest are folded into one entry at the end.
TEST_F(DiskInventory, FoldsChildrenBeyondTheLimit) {
    writer.startRoot("/r");
    writer.record("/r/full", true, 0, false);
    for (int i = 0; i < 20000; i++)
        writer.record("/r/full/f" + std::to_string(i), false, std::uint64_t(i + 2), false);
    writer.record("/r/over", true, 0, false);
    // The sizes run from 2 to 20002 bytes, so f20000 is the largest and comes first. The tiny file
    // of 1 byte and f0 with 2 bytes are the ones folded.
    for (int i = 0; i < 20001; i++)
        writer.record("/r/over/f" + std::to_string(i), false, std::uint64_t(i + 2), false);
    writer.record("/r/over/tiny", false, 1, false);
    commit();

    std::optional<DiskUsageScan> full = index.folder("/r/full");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->entries.size(), 20000u);
    EXPECT_NE(full->entries.back().path, "__other_files__");

    std::optional<DiskUsageScan> over = index.folder("/r/over");
    ASSERT_TRUE(over);
    // 20000 items of their own and the entry that stands for the rest.
    ASSERT_EQ(over->entries.size(), 20001u);
    EXPECT_EQ(over->entries.front().path, "/r/over/f20000");
    const DiskUsageEntry &folded = over->entries.back();
    EXPECT_EQ(folded.path, "__other_files__");
    EXPECT_EQ(folded.name, "2 more items");
    EXPECT_FALSE(folded.directory);
    EXPECT_EQ(folded.bytes, 3u) << "the two smallest: 2 and 1 bytes";
}

TEST_F(DiskInventory, OneFolderLeftOutIsOneMoreItem) {
    writer.startRoot("/r");
    // Sizes run from 1 to 20001, so only f0 with its 1 byte goes beyond the limit, and the name
    // has to use the singular.
    for (int i = 0; i < 20001; i++)
        writer.record("/r/f" + std::to_string(i), false, std::uint64_t(i + 1), false);
    commit();
    std::optional<DiskUsageScan> root = index.folder("/r");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->entries.back().name, "1 more item");
    EXPECT_EQ(root->entries.back().bytes, 1u);
}

// Recording /r/open finishes /r/done, because the walk has left it. The second folder is still
// open at the commit, and so is the root.
TEST_F(DiskInventory, FinishedFolderIsCompleteWhileTheWalkGoesOn) {
    writer.startRoot("/r");
    writer.record("/r/done", true, 4096, false);
    writer.record("/r/done/f", false, 100, false);
    writer.record("/r/open", true, 4096, false);
    writer.record("/r/open/g", false, 50, false);
    commit();

    std::optional<DiskUsageScan> done = index.folder("/r/done");
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->complete);
    EXPECT_FALSE(done->stopped);
    std::optional<DiskUsageScan> root = index.folder("/r");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->complete);
    ASSERT_TRUE(find(*root, "/r/done"));
    EXPECT_FALSE(find(*root, "/r/done")->partial);
    // The folder's own 4096 bytes and the 100 of its file.
    EXPECT_EQ(find(*root, "/r/done")->bytes, 4196u);
    ASSERT_TRUE(find(*root, "/r/open"));
    EXPECT_TRUE(find(*root, "/r/open")->partial);
    EXPECT_EQ(find(*root, "/r/open")->bytes, 4146u) << "running total of an open folder";
    // 4196 + 4146: the top level adds up finished and open folders alike.
    EXPECT_EQ(index.folder(std::nullopt)->bytes(), 8342u);
}

// The walk ends inside /r/a/b, so b and its parent a never finish. What was counted up to then
// still shows: 4096 + 4096 + 10 = 8202.
TEST_F(DiskInventory, StoppedWalkLeavesOpenFoldersPartial) {
    writer.startRoot("/r");
    writer.record("/r/a", true, 4096, false);
    writer.record("/r/a/b", true, 4096, false);
    writer.record("/r/a/b/f", false, 10, false);
    writer.finishRoot(false, false);
    commit(true, false);

    std::optional<DiskUsageScan> b = index.folder("/r/a/b");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->stopped);
    EXPECT_FALSE(b->complete);
    std::optional<DiskUsageScan> top = index.folder(std::nullopt);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->stopped);
    EXPECT_FALSE(top->complete);
    EXPECT_TRUE(top->entries[0].partial);
    EXPECT_EQ(top->entries[0].bytes, 8202u);
}

// A walk can reach its end and still have gaps. The unreadable folder makes its parent /r/a
// partial and is counted there and in the root, which adds the read error reported to finishRoot.
TEST_F(DiskInventory, UnreadableItemsCountInTheirFolders) {
    writer.startRoot("/r");
    writer.record("/r/a", true, 4096, false);
    writer.record("/r/a/locked", true, 0, true);
    writer.record("/r/b", false, 10, false);
    writer.finishRoot(true, true);
    commit(false, true);
    std::optional<DiskUsageScan> root = index.folder("/r");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->unreadable, 2) << "the locked folder and the read error";
    EXPECT_TRUE(find(*root, "/r/a")->partial);
    EXPECT_FALSE(find(*root, "/r/b")->partial);
    EXPECT_EQ(index.folder("/r/a")->unreadable, 1);
}

// Names are compared byte by byte, without Unicode normalisation. The two spellings of "café" look
// alike but remain two items, and bytes that are not valid UTF-8 come back unchanged.
TEST_F(DiskInventory, NamesAreKeptAsBytes) {
    const std::string invalid = "bad\xff\xfe";
    const std::string composed = "caf\xc3\xa9";
    const std::string decomposed = "cafe\xcc\x81";
    writer.startRoot("/r");
    writer.record("/r/" + invalid, true, 4096, false);
    writer.record("/r/" + invalid + "/x", false, 1, false);
    writer.record("/r/" + composed, false, 2, false);
    writer.record("/r/" + decomposed, false, 3, false);
    writer.record("/r/" + decomposed, false, 3, false); // a second item of one name
    commit();

    std::optional<DiskUsageScan> root = index.folder("/r");
    ASSERT_TRUE(root);
    // Five records give three items here: x belongs to the folder below, and the repeated name is
    // counted as unreadable instead of listed twice.
    ASSERT_EQ(root->entries.size(), 3u);
    ASSERT_TRUE(find(*root, "/r/" + composed));
    ASSERT_TRUE(find(*root, "/r/" + decomposed));
    EXPECT_EQ(find(*root, "/r/" + decomposed)->name, decomposed);
    EXPECT_EQ(find(*root, "/r/" + invalid)->name, invalid);
    EXPECT_EQ(root->unreadable, 1) << "the collision counts in its folder";
    std::optional<DiskUsageScan> bad = index.folder("/r/" + invalid);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->entries.at(0).path, "/r/" + invalid + "/x");
}

// SQLite's integers are signed 64-bit, so a larger size is cut to INT64_MAX. Stored as it is, it
// would turn negative.
TEST_F(DiskInventory, ClampsByteCounts) {
    writer.startRoot("/r");
    writer.record("/r/huge", false, ~std::uint64_t(0), false);
    commit();
    EXPECT_EQ(index.folder("/r")->entries[0].bytes, std::uint64_t(INT64_MAX));
}

TEST_F(DiskInventory, DatabaseUsesWriteAheadLogInAPrivateFolder) {
    struct stat status {};
    ASSERT_EQ(::stat(index.directory().c_str(), &status), 0);
    // The mask leaves the permission bits: full access for the owner and none for others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::path(index.directory()).parent_path(), tree.path("caldrix"));
    // Named for this run, so a later start tells it from a killed run's.
    EXPECT_TRUE(fs::path(index.directory())
                    .filename()
                    .string()
                    .starts_with("caldrix-disk-map-" + std::to_string(::getpid()) + "-"))
        << index.directory();
    EXPECT_EQ(fs::path(index.database()).filename(), "inventory.sqlite");

    // Write-ahead logging is recorded in the database file itself, so a new connection reports it
    // without having set it.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(index.database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Links are planted at two depths, to folders and to a file. Removing the inventory may delete the
// links themselves, but what they point to has to stay.
TEST_F(DiskInventory, DiscardRemovesTheFolderAndNeverFollowsLinks) {
    tree.write("outside/keep.txt", "keep");
    tree.write("outside/sub/deep.txt", "deep");
    fs::create_directory_symlink(tree.path("outside"), fs::path(index.directory()) / "planted");
    fs::create_symlink(tree.path("outside/keep.txt"), fs::path(index.directory()) / "file-link");
    fs::create_directories(fs::path(index.directory()) / "nested/deeper");
    fs::create_directory_symlink(tree.path("outside/sub"), fs::path(index.directory()) / "nested/deeper/link");
    writer.startRoot("/r");
    commit();

    index.discard();
    EXPECT_FALSE(fs::exists(index.directory()));
    EXPECT_TRUE(fs::exists(tree.path("outside/keep.txt")));
    EXPECT_TRUE(fs::exists(tree.path("outside/sub/deep.txt")));
    // Reading after the discard throws, so a removed inventory is not mistaken for a folder that
    // was never walked.
    EXPECT_THROW(index.folder(std::nullopt), DiskIndexError);
    index.discard(); // a second time does nothing
}

// A folder that changes while it is read can list one of its folders twice;
// the walk then enters the second listing as well. The file read after it
// begins with the twice-listed folder's name.
class FolderListedTwice : public DiskInventory {};

TEST_F(FolderListedTwice, KeepsTheFirstListingAndEveryLaterEntry) {
    struct Record {
        std::string path;
        bool directory;
        std::uint64_t bytes;
    };
    // The first listing of sub adds up to 4096 + 100 + 4096 + 1000 = 9292 bytes, and other to 4096
    // + 10 = 4106.
    const std::vector<Record> sub = {{"/r/p/sub", true, 4096},
                                     {"/r/p/sub/a", false, 100},
                                     {"/r/p/sub/deep", true, 4096},
                                     {"/r/p/sub/deep/c", false, 1000}};
    const std::vector<Record> other = {{"/r/p/other", true, 4096}, {"/r/p/other/b", false, 10}};
    const struct {
        const char *when;
        std::vector<std::vector<Record>> listing; // between /r/p and /r/p/sub.log
    } cases[] = {
        {"after a sibling folder", {sub, other, sub}},
        {"right after its own contents", {sub, sub, other}},
        {"with nothing below it the second time", {sub, other, {sub[0]}}},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.when);
        // These locals hide the fixture's members, so each case starts with an empty inventory.
        FixtureTree tree;
        ScopedEnv cache{"XDG_CACHE_HOME", tree.root().c_str()};
        DiskUsageIndex index;
        DiskUsageIndexWriter writer{index.database()};
        DiskUsageScan progress;
        writer.startRoot("/r");
        writer.record("/r", true, 0, false);
        writer.record("/r/p", true, 4096, false);
        for (const std::vector<Record> &records : example.listing)
            for (const Record &record : records)
                writer.record(record.path, record.directory, record.bytes, false);
        // The path starts with "/r/p/sub" but lies beside that folder. If it were matched without
        // the separating slash it would be lost with the second listing, and its size would make
        // that plain in the totals.
        writer.record("/r/p/sub.log", false, 500000, false);
        writer.checkpoint(progress, true);
        ASSERT_TRUE(index.folder("/r/p"));
        EXPECT_FALSE(index.folder("/r/p")->complete) << "the folder is still being read";

        // An item outside /r/p finishes that folder, which the checks below then expect to be
        // complete.
        writer.record("/r/q", false, 7, false);
        writer.finishRoot(true, false);
        progress.complete = true;
        writer.checkpoint(progress, true);

        std::optional<DiskUsageScan> p = index.folder("/r/p");
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->complete);
        // The folder sub, the folder other and the file sub.log: the second listing adds no entry.
        ASSERT_EQ(p->entries.size(), 3u);
        ASSERT_TRUE(find(*p, "/r/p/sub.log"));
        EXPECT_EQ(find(*p, "/r/p/sub.log")->bytes, 500000u);
        ASSERT_TRUE(find(*p, "/r/p/sub"));
        EXPECT_EQ(find(*p, "/r/p/sub")->bytes, 9292u) << "counted once";
        ASSERT_TRUE(find(*p, "/r/p/other"));
        EXPECT_EQ(find(*p, "/r/p/other")->bytes, 4106u);
        EXPECT_EQ(p->unreadable, 1) << "the second listing counts once";
        // The folder inside sub keeps its state and contents from the first listing, although the
        // walk came by again in two of the cases.
        std::optional<DiskUsageScan> deep = index.folder("/r/p/sub/deep");
        ASSERT_TRUE(deep);
        EXPECT_TRUE(deep->complete);
        ASSERT_EQ(deep->entries.size(), 1u);
        EXPECT_EQ(deep->entries[0].bytes, 1000u);

        std::optional<DiskUsageScan> root = index.folder("/r");
        ASSERT_TRUE(root);
        ASSERT_TRUE(find(*root, "/r/p"));
        // The 4096 is the folder's own size. The sum would be larger if any part of the second
        // listing had been added.
        EXPECT_EQ(find(*root, "/r/p")->bytes, 4096u + 9292u + 4106u + 500000u);
        ASSERT_TRUE(find(*root, "/r/q"));
        EXPECT_EQ(root->bytes(), 4096u + 9292u + 4106u + 500000u + 7u);
    }
}

// The cache path names a plain file, so no folder can be made below it. TMPDIR leads to an empty
// folder, where a silent fallback would leave something behind.
TEST(DiskInventoryFolder, NoInventoryWhereTheCacheFolderCannotBe) {
    FixtureTree tree;
    tree.write("file", "x");
    tree.makeFolder("tmp");
    ScopedEnv cache("XDG_CACHE_HOME", tree.path("file").c_str());
    ScopedEnv tmpdir("TMPDIR", tree.path("tmp").c_str());
    EXPECT_THROW(DiskUsageIndex(), PlatformError);
    EXPECT_TRUE(fs::is_empty(tree.path("tmp"))) << "never the temporary folder instead";
}

} // namespace
} // namespace disk_inventory_tests
