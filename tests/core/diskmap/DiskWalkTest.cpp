/*
 * Runs the scanner, and the C probe walk beneath it, over real fixture trees and scripted fake
 * disks, and checks byte totals, order, stopping, publication and the inventory written on the
 * way. The DiskWalk fixture builds a tree on the machine's own file system and points
 * XDG_CACHE_HOME at a second one before an index is made, so a walk does not meet its own output.
 * Results are then compared with du, with another walk, or with the inventory's rows read straight
 * from SQLite. The fake disk serves the cases that need chosen device numbers, read errors or a
 * stall at a known point.
 */
#include "ChildProcess.h"
#include "core/diskmap/DiskUsageIndex.h"
#include "core/diskmap/DiskUsageScanner.h"
#include "FakeDiskFileSystem.h"
#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace disk_walk_tests {

using namespace caldrix;
namespace fs = std::filesystem;

namespace {

using NodeDump = std::map<std::string, std::tuple<int, std::int64_t, std::int64_t, int>>;

// Every node of an inventory by its path: directory, bytes, unreadable, finished.
NodeDump dumpInventory(const std::string &database) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    std::map<std::int64_t, std::string> paths;
    // Roots take their full path from their own table before the nodes are read, so the loop below
    // does not build it from parent and name.
    sqlite3_prepare_v2(db, "SELECT path,node FROM roots", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        paths[sqlite3_column_int64(statement, 1)] = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    // The order by id matters: a path is built from the parent's, so the parent has to come first.
    // If it did not, paths[parent] would insert an empty string and the child would get a wrong
    // key.
    sqlite3_prepare_v2(db, "SELECT id,parent,name,directory,bytes,unreadable,finished FROM nodes ORDER BY id", -1,
                       &statement, nullptr);
    NodeDump dump;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::int64_t id = sqlite3_column_int64(statement, 0);
        std::int64_t parent = sqlite3_column_int64(statement, 1);
        // Read as a blob with its byte count, so names that are not valid UTF-8 come through
        // unchanged.
        std::string name(reinterpret_cast<const char *>(sqlite3_column_blob(statement, 2)),
                         std::size_t(sqlite3_column_bytes(statement, 2)));
        // A node with a NULL parent is filed under its bare name. It is the anchor, which the
        // tests below count as a node beside the root.
        if (!paths.contains(id))
            paths[id] = sqlite3_column_type(statement, 1) == SQLITE_NULL ? name : paths[parent] + "/" + name;
        const std::string &path = paths[id];
        dump[path] = {sqlite3_column_int(statement, 3), sqlite3_column_int64(statement, 4),
                      sqlite3_column_int64(statement, 5), sqlite3_column_int(statement, 6)};
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return dump;
}

// Gives the allocated size, not the length: st_blocks counts units of 512 bytes on Linux, whatever
// the block size of the file system. lstat measures a link itself and not its target, and if it
// fails the zeroed struct gives 0.
std::uint64_t ownBytes(const fs::path &path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return std::uint64_t(status.st_blocks) * 512;
}

// du prints the total, a tab and the path, and stoull stops at the tab. -x keeps to one file
// system and -B1 gives allocated bytes. du counts a file with several hard links once and includes
// the root folder's own blocks, which callers have to add to the scan's sum. Without a leading
// number stoull throws and the test fails.
std::uint64_t duBytes(const fs::path &root) {
    CommandResult result = runCommand({"du", "-sx", "-B1", root.string()});
    return std::stoull(result.output);
}

// Looks among the scan's own items, not in deeper folders. The pointer leads into the scan passed
// in, which must outlive its use; null means that no item has this path.
const DiskUsageEntry *find(const DiskUsageScan &scan, const std::string &path) {
    for (const DiskUsageEntry &entry : scan.entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

// Two walks end at different moments, so their dates must go before they can be equal. The scan is
// taken by value and the caller's keeps its date.
DiskUsageScan withoutDates(DiskUsageScan scan) {
    scan.date = Date{};
    return scan;
}

// The callback holds a pointer to this recorder, which therefore must outlive the walk and stay
// where it is. Updates are copied, so an earlier one keeps the state it was published with.
struct Recorder {
    std::vector<DiskUsageScan> updates;
    DiskUsageScanner::Update callback() {
        return [this](const DiskUsageScan &scan) { updates.push_back(scan); };
    }
};

// Walks on the machine's own file system, into an inventory kept apart from
// the walked tree.
class DiskWalk : public testing::Test {
protected:
    FixtureTree tree;
    FixtureTree scratch;
    // Members are initialised in the order of declaration, so scratch must stand above this line
    // for its path to exist. On the way out this member is destroyed before scratch.
    ScopedEnv cache{"XDG_CACHE_HOME", scratch.root().c_str()};

    // The interval of 1e9 is so long that no publication falls due by time, which lets tests count
    // on the closing one alone. An empty limit lets the walk read the whole tree, and without a
    // recorder the scanner gets an empty callback.
    DiskUsageScan walk(DiskUsageIndex *index, int threads = 0, std::optional<std::int64_t> limit = std::nullopt,
                       Recorder *recorder = nullptr) {
        DiskUsageScanner scanner(std::make_shared<StorageCancellation>(), limit, 1e9, DiskFileSystem::live(), threads);
        return scanner.scan(tree.root().string(), index, recorder ? recorder->callback() : DiskUsageScanner::Update{});
    }
};

TEST_F(DiskWalk, HardLinksCountOnceAndTheTotalMatchesDu) {
    tree.write("a/big", std::string(256 * 1024, 'x'));
    tree.write("a/small", "s");
    tree.write("b/other", std::string(10000, 'y'));
    fs::create_hard_link(tree.path("a/big"), tree.path("b/big-link"));
    // The symbolic link must add its own blocks and not the 256 KiB of its target, or the total
    // would differ from du's.
    tree.makeLink("c/link", "../a/big");

    DiskUsageIndex index;
    DiskUsageScan scan = walk(&index);
    EXPECT_TRUE(scan.complete);
    // The scan sums what lies inside the root, while du also counts the root folder, hence the
    // root's own bytes on the left.
    EXPECT_EQ(scan.bytes() + ownBytes(tree.root()), duBytes(tree.root()));
    const std::string root = tree.root().string();
    const std::uint64_t big = ownBytes(tree.path("a/big"));
    std::uint64_t a = find(scan, root + "/a")->bytes, b = find(scan, root + "/b")->bytes;
    std::uint64_t aAlone = ownBytes(tree.path("a")) + ownBytes(tree.path("a/small"));
    std::uint64_t bAlone = ownBytes(tree.path("b")) + ownBytes(tree.path("b/other"));
    // The file system decides which folder is read first, so either a or b may carry the shared
    // file. Both carrying it, or neither, is an error.
    EXPECT_TRUE((a == aAlone + big && b == bAlone) || (a == aAlone && b == bAlone + big)) << a << " " << b;

    // The link met first in pre-order carries the bytes, in the inventory too.
    NodeDump nodes = dumpInventory(index.database());
    std::int64_t viaA = std::get<1>(nodes[root + "/a/big"]), viaB = std::get<1>(nodes[root + "/b/big-link"]);
    EXPECT_EQ(std::uint64_t(viaA + viaB), big);
    EXPECT_TRUE(viaA == 0 || viaB == 0);
    // The root's node holds the sum of its contents without its own blocks, the same figure as the
    // scan's.
    EXPECT_EQ(std::uint64_t(std::get<1>(nodes[root])), scan.bytes());
}

// The inventory the walk writes lies inside the walked tree, as it does in a
// walk of / with the cache on the same disk: its folder is not counted, and
// the total is du's for the tree without that folder.
TEST(WalkSkipsItsOwnFiles, TheTotalIsDusWithoutTheInventorysFolder) {
    FixtureTree tree;
    for (int i = 0; i < 2000; i++)
        tree.write("d" + std::to_string(i % 9) + "/f" + std::to_string(i), std::string(100 + i, 'x'));
    // Set once the tree exists and before the index is made, so that the inventory's folder lands
    // inside the tree to be walked.
    ScopedEnv cache("XDG_CACHE_HOME", tree.path("cache").c_str());
    DiskUsageIndex index;
    // du matches --exclude against the names it meets, so the last component is enough. The
    // folders above it still count, as they do in the scan.
    const std::string own = fs::path(index.directory()).filename().string();
    ASSERT_TRUE(fs::path(index.directory()).string().starts_with(tree.root().string()));
    DiskUsageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, 1e9);
    DiskUsageScan scan = scanner.scan(tree.root().string(), &index, {});
    ASSERT_TRUE(scan.complete);
    CommandResult du = runCommand({"du", "-sx", "-B1", "--exclude=" + own, tree.root().string()});
    EXPECT_EQ(scan.bytes() + ownBytes(tree.root()), std::stoull(du.output));
    NodeDump nodes = dumpInventory(index.database());
    EXPECT_FALSE(nodes.contains(index.directory())) << "the inventory lists its own folder";
}

TEST_F(DiskWalk, ThreadCountChangesNothing) {
    for (int i = 0; i < 5000; i++) {
        std::string folder = "t" + std::to_string(i % 7) + "/d" + std::to_string(i);
        tree.makeFolder(folder);
        if (i % 10 == 0)
            tree.write(folder + "/f", std::string(std::size_t(i % 5000), 'z'));
    }
    // The same file gets a name in all seven t folders. If threads raced over which link is met
    // first, its bytes would move from one folder to another and the two walks would differ.
    tree.write("t0/shared", std::string(50000, 'h'));
    for (int i = 1; i < 7; i++)
        fs::create_hard_link(tree.path("t0/shared"),
                             tree.path("t" + std::to_string(i) + "/shared-" + std::to_string(i)));
    tree.write("t3/locked/inside", "x");
    // An ordinary user cannot list this folder, which brings an unreadable place into the
    // comparison; the superuser still can.
    fs::permissions(tree.path("t3/locked"), fs::perms::none);

    DiskUsageIndex one, eight;
    DiskUsageScan byOne = walk(&one, 1);
    DiskUsageScan byEight = walk(&eight, 8);
    // Given back before the checks, because a folder without permissions could not be emptied when
    // the tree is removed.
    fs::permissions(tree.path("t3/locked"), fs::perms::owner_all);
    EXPECT_EQ(withoutDates(byOne), withoutDates(byEight));
    // The terms are the 5000 d folders, the 7 t folders, the 500 files, the shared file, its 6
    // links and the locked folder. The last 1 is the walked root; the superuser gets 2, as the
    // file inside the locked folder is read as well.
    EXPECT_EQ(byOne.entriesRead, 5000u + 7 + 5000 / 10 + 1 + 6 + 1 + (geteuid() == 0 ? 2 : 1));
    EXPECT_EQ(dumpInventory(one.database()), dumpInventory(eight.database()));
}

TEST_F(DiskWalk, HostileNamesAreKeptByteExact) {
    // The names hold a line break, markup, a leading dash and bytes that are not UTF-8. The last
    // two look alike on screen, one with a single accented letter and the other with a combining
    // accent, so normalising them would merge two files into one.
    const std::vector<std::string> names = {"new\nline",   "<b>bold",     "-rf",
                                            "bad\xff\xfe", "caf\xc3\xa9", "cafe\xcc\x81"};
    for (const std::string &name : names)
        tree.write("names/" + name, name);
    DiskUsageIndex index;
    DiskUsageScan scan = walk(&index);
    EXPECT_TRUE(scan.complete);
    EXPECT_EQ(scan.unreadable, 0);
    // Read back from the inventory and not from the walk, so the names have been through the
    // database.
    std::optional<DiskUsageScan> folder = index.folder(tree.path("names").string());
    ASSERT_TRUE(folder);
    std::set<std::string> found;
    for (const DiskUsageEntry &entry : folder->entries)
        found.insert(entry.name);
    EXPECT_EQ(found, std::set<std::string>(names.begin(), names.end()));
}

TEST_F(DiskWalk, EntryLimitZeroStopsBeforeTheFirstEntry) {
    tree.write("a/f", "x");
    DiskUsageIndex index;
    Recorder recorder;
    // The third argument is a limit of 0 entries, which is not the same as an empty limit: the
    // walk stops before it counts even its root.
    DiskUsageScan scan = walk(&index, 0, 0, &recorder);
    EXPECT_TRUE(scan.stopped);
    EXPECT_FALSE(scan.complete);
    EXPECT_TRUE(scan.entries.empty());
    // A walk stopped by its limit still publishes its closing state once.
    EXPECT_EQ(recorder.updates.size(), 1u);
    NodeDump nodes = dumpInventory(index.database());
    ASSERT_TRUE(nodes.contains(tree.root().string()));
    EXPECT_EQ(std::get<3>(nodes[tree.root().string()]), 0) << "the root node is unfinished";
    EXPECT_EQ(nodes.size(), 2u) << "the anchor and the root";
}

TEST_F(DiskWalk, EntryLimitStopsAndLeavesEverythingPartial) {
    for (int i = 0; i < 20; i++)
        tree.write("a/f" + std::to_string(i), "x");
    tree.write("b/g", "y");
    DiskUsageIndex index;
    // The tree has 24 entries, its root included. If b comes first, the five read are the root, b,
    // g, a and one file, so b is already read to its end. It must be marked partial all the same,
    // as a stopped walk vouches for none of its items.
    DiskUsageScan scan = walk(&index, 0, 5);
    EXPECT_TRUE(scan.stopped);
    EXPECT_EQ(scan.entriesRead, 5u);
    for (const DiskUsageEntry &entry : scan.entries)
        EXPECT_TRUE(entry.partial) << entry.path;
    // Without a path, folder() answers for the walked root as the inventory holds it.
    std::optional<DiskUsageScan> top = index.folder(std::nullopt);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->stopped);
    EXPECT_FALSE(top->complete);
}

TEST_F(DiskWalk, TokenCancelledBeforeTheCallWritesOnlyProgress) {
    tree.write("a/f", "x");
    DiskUsageIndex index;
    Recorder recorder;
    auto token = std::make_shared<StorageCancellation>();
    // Cancelled before the scan starts, the walk ends before the root's node is written. A limit
    // of 0 ends it just after, which is why that test finds two nodes and this one finds one.
    token->cancel();
    DiskUsageScanner scanner(token, std::nullopt, 0.75);
    DiskUsageScan scan = scanner.scan(tree.root().string(), &index, recorder.callback());
    EXPECT_TRUE(scan.stopped);
    ASSERT_EQ(recorder.updates.size(), 1u);
    EXPECT_TRUE(recorder.updates[0].entries.empty());
    EXPECT_EQ(dumpInventory(index.database()).size(), 1u) << "the anchor alone";
    EXPECT_FALSE(index.folder(std::nullopt)) << "no root was written";

    // A separate read-only connection sees committed data alone, so the row proves that the stop
    // was written out.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(index.database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT stopped,complete,date FROM progress", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    EXPECT_EQ(sqlite3_column_int(statement, 1), 0);
    EXPECT_GT(sqlite3_column_double(statement, 2), 1.7e9) << "seconds since 1970";
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// An abandoned walk's inventory is deleted next, unread: the walk stops
// without committing or publishing anything more, so the last commit is the
// one before the abandonment.
TEST_F(DiskWalk, AnAbandonedWalkStopsWithoutWritingOut) {
    struct Case {
        const char *name;
        bool before; // abandoned before the call, else from the first publication
    };
    for (const Case &c : {Case{"before the walk", true}, Case{"while it walks", false}}) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture's tree, so the second round writes the same 30 files again;
        // the index and the token are new each time.
        for (int i = 0; i < 30; i++)
            tree.write("d" + std::to_string(i % 3) + "/f" + std::to_string(i), "x");
        DiskUsageIndex index;
        auto token = std::make_shared<StorageCancellation>();
        if (c.before)
            token->abandon();
        std::vector<DiskUsageScan> updates;
        // With an interval of 0 the first counted entry already publishes. The callback abandons
        // the walk right there, so a second update would mean that the walk went on publishing.
        DiskUsageScanner scanner(token, std::nullopt, 0);
        DiskUsageScan scan = scanner.scan(tree.root().string(), &index, [&](const DiskUsageScan &published) {
            updates.push_back(published);
            token->abandon();
        });
        EXPECT_TRUE(scan.stopped);
        EXPECT_FALSE(scan.complete);
        EXPECT_EQ(updates.size(), c.before ? 0u : 1u);

        sqlite3 *db = nullptr;
        sqlite3_open_v2(index.database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT stopped,date FROM progress", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        // A cancelled walk stores 1 here, as the test above shows; 0 means that the abandonment
        // skipped the closing commit.
        EXPECT_EQ(sqlite3_column_int(statement, 0), 0) << "no stop was written";
        // The row as the schema made it, or as the first publication left it.
        EXPECT_EQ(sqlite3_column_double(statement, 1) > 1.7e9, !c.before) << "seconds since 1970";
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
}

// A walk waiting on a folder that a slow disk has not given yet is cut short
// by an abandonment.
TEST_F(DiskWalk, AnAbandonmentInterruptsAWaitForAFolder) {
    using namespace std::chrono_literals;
    FakeDiskFileSystem disk;
    disk.entries = {{"/r", CX_DISK_DIRECTORY, 4096}, {"/r/a", CX_DISK_FILE, 100}};
    // Once its two entries are handed out, the fake blocks instead of reporting the end, so the
    // scanner sits in a wait that no check between entries can cut short.
    disk.stallAtTheEnd = true;
    auto token = std::make_shared<StorageCancellation>();
    DiskUsageScanner scanner(token, std::nullopt, 1e9, disk);
    // The future allows a wait with a time limit, which joining a thread does not offer.
    std::promise<DiskUsageScan> ended;
    std::future<DiskUsageScan> scan = ended.get_future();
    std::thread walking([&] { ended.set_value(scanner.scan("/r", nullptr, {})); });
    // Polls for about a minute until the walk has reached the stall. Abandoning it sooner could
    // let it stop at an ordinary check, and the interrupt would go untested.
    for (int waited = 0; !disk.stalled && waited < 60000; ++waited)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(disk.stalled) << "the walk never waited";
    token->abandon();
    // A hang guard: without the interrupt the walk never returns.
    bool returned = scan.wait_for(60s) == std::future_status::ready;
    // The thread still uses the scanner and the fake on this stack. Joining it would hang and
    // destroying it unjoined would terminate, so the process is ended here at once.
    if (!returned)
        std::abort();
    walking.join();
    DiskUsageScan result = scan.get();
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.complete);
}

TEST_F(DiskWalk, WriterThatCannotBeCreatedEndsAtOnce) {
    tree.write("a/f", "x");
    DiskUsageIndex index;
    // With its inventory discarded the index gives the writer nowhere to write, so the scan has to
    // fail before it reads the tree.
    index.discard();
    Recorder recorder;
    DiskUsageScan scan = walk(&index, 0, std::nullopt, &recorder);
    EXPECT_TRUE(scan.stopped);
    EXPECT_FALSE(scan.complete);
    EXPECT_EQ(scan.failure, "Couldn\u2019t save the disk map. Try rescanning.");
    EXPECT_TRUE(scan.entries.empty());
    // Unlike a cancelled walk, which publishes its stopped state once, this one publishes nothing;
    // the caller learns of the failure from the returned scan.
    EXPECT_TRUE(recorder.updates.empty());
}

TEST_F(DiskWalk, PublishesWhileWalkingAndAgainAtTheEnd) {
    for (int i = 0; i < 30; i++)
        tree.write("d" + std::to_string(i % 3) + "/f" + std::to_string(i), std::string(std::size_t(i * 100), 'p'));
    DiskUsageIndex index;
    Recorder recorder;
    DiskUsageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, 0);
    DiskUsageScan scan = scanner.scan(tree.root().string(), &index, recorder.callback());
    ASSERT_GT(recorder.updates.size(), 30u) << "an interval of 0 publishes after every counted entry";
    // The closing update and the returned scan must agree in all but the date, so a caller may
    // rely on either.
    EXPECT_EQ(withoutDates(recorder.updates.back()), withoutDates(scan));
    EXPECT_TRUE(scan.complete);
    // Items come largest first; equal neighbours are allowed.
    for (std::size_t i = 1; i < scan.entries.size(); i++)
        EXPECT_GE(scan.entries[i - 1].bytes, scan.entries[i].bytes);
    // The last published state was committed before it was handed over.
    std::optional<DiskUsageScan> top = index.folder(std::nullopt);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->bytes(), scan.bytes());
    EXPECT_TRUE(top->complete);
}

TEST_F(DiskWalk, WriterFailureMidWalkPublishesOnceMore) {
    // The fixed part of the name has 46 characters, so 30000 names alone come to over 1.3 MB,
    // several times the 256 KiB that the child may write to one file.
    for (int i = 0; i < 30000; i++)
        tree.write("d" + std::to_string(i % 10) + "/a-fairly-long-file-name-to-fill-the-inventory-" + std::to_string(i),
                   "");
    DiskUsageIndex index;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // A file size limit holds for the whole process, and a lowered hard limit cannot be raised
    // again without privilege. The failing walk therefore runs in a child, which reports through
    // the pipe.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes past 256 KiB fail with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Recorder recorder;
        DiskUsageScan scan = walk(&index, 0, std::nullopt, &recorder);
        // all_of also answers true for an empty list, so this flag says that no item is unmarked,
        // not that there are items.
        bool allPartial = std::all_of(scan.entries.begin(), scan.entries.end(),
                                      [](const DiskUsageEntry &entry) { return entry.partial; });
        const DiskUsageScan *last = recorder.updates.empty() ? nullptr : &recorder.updates.back();
        // Failed expectations in the child would not reach the parent's test result, so the child
        // sends plain facts and the parent judges them. The text has three fields: the number of
        // updates, five flags as digits, and the entries read, for example "1 10111 9000".
        std::string verdict = std::to_string(recorder.updates.size()) + " " + std::to_string(scan.stopped) +
                              std::to_string(scan.complete) + std::to_string(allPartial) +
                              std::to_string(scan.failure == std::string(diskMapFailureText)) +
                              std::to_string(last != nullptr && withoutDates(*last) == withoutDates(scan)) + " " +
                              std::to_string(scan.entriesRead);
        (void)!::write(pipeFds[1], verdict.data(), verdict.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string verdict;
    char buffer[256];
    // read returns 0 once all write ends are closed. The parent had to close its own copy first,
    // or this loop would wait forever after the child has gone.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        verdict.append(buffer, std::size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Fails if a signal ended the child, which SIGXFSZ would do were it not ignored there.
    ASSERT_TRUE(WIFEXITED(status)) << verdict;
    std::istringstream fields(verdict);
    std::size_t updates = 0;
    std::string flags;
    std::uint64_t entriesRead = 0;
    fields >> updates >> flags >> entriesRead;
    EXPECT_EQ(updates, 1u) << "no publication fell due before the failure, then one last one";
    EXPECT_EQ(flags, "10111") << "stopped, not complete, all partial, the failure text, the last update as returned";
    // 30000 files, 10 folders and the root make 30011, the count of a walk that reached its end.
    EXPECT_LT(entriesRead, 30011u) << "stopped mid-walk";
}

// The defaulted comparison goes through the members in the order of declaration, path first.
// Sorting thus lines up two walks of one tree, and equality covers kind, inode and size as well.
struct ProbeRecord {
    std::string path;
    std::int32_t kind;
    std::uint64_t inode, allocated;
    friend auto operator<=>(const ProbeRecord &, const ProbeRecord &) = default;
};

// Every entry of a probe walk in its order; folders named skip are not entered.
std::vector<ProbeRecord> probeWalk(CXDiskWalk *walk, const std::string &skip = "") {
    // Takes over the walk and closes it at the end, so callers pass a freshly opened one and must
    // not touch it again.
    std::vector<ProbeRecord> records;
    CXDiskEntry entry{};
    // Any answer but 1 ends the loop, so a walk that fails midway gives a shorter list and no
    // error of its own; callers notice it by comparing.
    while (cx_disk_next(walk, &entry) == 1) {
        records.push_back({entry.path, entry.kind, entry.inode, entry.allocated});
        // The skip concerns the entry just returned, so it has to come before the next call to
        // cx_disk_next.
        if (!skip.empty() && fs::path(entry.path).filename() == skip)
            cx_disk_skip(walk);
    }
    cx_disk_close(walk);
    return records;
}

TEST_F(DiskWalk, ParallelProbeWalkIsAPreOrderWalkOfTheSameEntries) {
    for (int i = 0; i < 300; i++)
        tree.write("a" + std::to_string(i % 5) + "/b" + std::to_string(i % 17) + "/f" + std::to_string(i), "x");
    tree.write("skipme/inner/deep", "y");
    tree.makeLink("a0/link", "..");
    const std::string root = tree.root().string();
    std::vector<ProbeRecord> parallel = probeWalk(cx_disk_open_parallel(root.c_str(), nullptr, nullptr, 4));
    // The walk on one thread serves as the reference for the parallel one.
    std::vector<ProbeRecord> single = probeWalk(cx_disk_open_volume(root.c_str()));
    ASSERT_FALSE(parallel.empty());
    EXPECT_EQ(parallel.front().path, root);
    // Pre-order: every entry comes inside the folders still open, and a
    // folder once left never comes back.
    std::vector<std::string> open = {root};
    std::set<std::string> seen = {root};
    for (std::size_t i = 1; i < parallel.size(); i++) {
        const std::string parent = fs::path(parallel[i].path).parent_path().string();
        // Closes folders until the entry's parent is on top. With root, a0 and b0 open, the entry
        // a1 has the root as its parent, so b0 and a0 are dropped. A later entry from a0 would
        // then find no parent and empty the stack.
        while (!open.empty() && open.back() != parent)
            open.pop_back();
        EXPECT_FALSE(open.empty()) << parallel[i].path;
        if (parallel[i].kind == CX_DISK_DIRECTORY)
            open.push_back(parallel[i].path);
        seen.insert(parallel[i].path);
        if (open.empty())
            break;
    }
    // A set drops repeats, so equal sizes mean that no path was returned twice.
    EXPECT_EQ(seen.size(), parallel.size());
    // Siblings may come in a different order in the two walks, so the lists are compared only
    // after sorting.
    std::sort(parallel.begin(), parallel.end());
    std::sort(single.begin(), single.end());
    EXPECT_EQ(parallel, single);

    std::vector<ProbeRecord> skipped = probeWalk(cx_disk_open_parallel(root.c_str(), nullptr, nullptr, 2), "skipme");
    EXPECT_TRUE(std::any_of(skipped.begin(), skipped.end(), [&](auto &r) { return r.path == root + "/skipme"; }));
    EXPECT_FALSE(std::any_of(skipped.begin(), skipped.end(),
                             [&](auto &r) { return r.path.find("inner") != std::string::npos; }));
    // The folder skipme is still returned itself; what is missing is inner and deep, two entries.
    EXPECT_EQ(skipped.size(), single.size() - 2);
}

// Interrupted from another thread at every point of a walk with readers
// busy ahead of it: the next call answers the end, closing frees everything
// (the sanitized build checks), and an interrupt after the end is harmless.
TEST_F(DiskWalk, AnInterruptedParallelWalkEndsAtOnceAndClosesCleanly) {
    for (int i = 0; i < 600; i++)
        tree.write("a" + std::to_string(i % 7) + "/b" + std::to_string(i % 23) + "/f" + std::to_string(i), "x");
    const std::string root = tree.root().string();
    // 0 interrupts the walk before its first entry. The tree has 600 files, 161 b folders, 7 a
    // folders and the root, 769 entries in all, so 100000 lets the loop reach the end and the
    // interrupt arrives afterwards.
    for (int after : {0, 1, 5, 40, 300, 100000}) {
        SCOPED_TRACE(after);
        CXDiskWalk *walk = cx_disk_open_parallel(root.c_str(), nullptr, nullptr, 4);
        ASSERT_NE(walk, nullptr);
        CXDiskEntry entry{};
        int read = 0;
        while (read < after && cx_disk_next(walk, &entry) == 1)
            ++read;
        // Joining at once makes sure that the interrupt has been delivered before the next call,
        // so the 0 expected there does not depend on timing.
        std::thread([walk] { cx_disk_interrupt(walk); }).join();
        EXPECT_EQ(cx_disk_next(walk, &entry), 0);
        // The end is lasting: a further call must not bring up entries that the readers had
        // already fetched.
        EXPECT_EQ(cx_disk_next(walk, &entry), 0);
        cx_disk_close(walk);
    }
}

TEST_F(DiskWalk, ThreadedProbeWalkMatchesTheSingleWalkAndEntersMountPoints) {
    for (int i = 0; i < 120; i++)
        tree.write("a" + std::to_string(i % 4) + "/b" + std::to_string(i % 7) + "/f" + std::to_string(i), "x");
    tree.makeLink("a1/link", "..");
    const std::string root = tree.root().string();
    std::vector<ProbeRecord> threaded = probeWalk(cx_disk_open_threaded(root.c_str(), 3));
    std::vector<ProbeRecord> single = probeWalk(cx_disk_open(root.c_str()));
    std::sort(threaded.begin(), threaded.end());
    std::sort(single.begin(), single.end());
    EXPECT_EQ(threaded, single);

    // /dev/shm is a file system of its own below /dev in most systems and
    // containers: the threaded walk enters it as the single walk does.
    struct stat dev {
    }, shm{};
    // Equal device numbers mean that /dev/shm is a plain folder here, with no mount point to
    // enter, so the rest would prove nothing.
    if (stat("/dev", &dev) != 0 || stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev)
        GTEST_SKIP() << "no mount point below /dev";
    // mkdtemp writes the chosen name over the X characters, so this must be an array of its own
    // and not a pointer to a literal.
    char pattern[] = "/dev/shm/caldrix-walk-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        GTEST_SKIP() << "/dev/shm is not writable";
    const std::string inside = pattern;
    // Keeps the folders alone; device nodes and other entries of /dev play no part in the
    // comparison.
    auto folders = [](CXDiskWalk *walk) {
        std::set<std::string> paths;
        for (const ProbeRecord &record : probeWalk(walk))
            if (record.kind == CX_DISK_DIRECTORY)
                paths.insert(record.path);
        return paths;
    };
    std::set<std::string> mounted = folders(cx_disk_open_threaded("/dev", 2));
    std::set<std::string> expected = folders(cx_disk_open("/dev"));
    // Both walks have to find the folder, so it is removed only after the second one.
    rmdir(inside.c_str());
    EXPECT_TRUE(mounted.contains(inside));
    EXPECT_TRUE(expected.contains(inside));
    EXPECT_EQ(mounted, expected);
}

// ---- the fake disk ----

TEST(DiskWalkFake, UnreadableFolderIsCountedAndTheWalkGoesOn) {
    FakeDiskFileSystem disk;
    // The locked folder comes as an error entry without a size. It adds nothing to /r/a, which has
    // 4096 + 100 = 4196 bytes, but marks it partial; /r/b is untouched by it.
    disk.entries = {{"/r", CX_DISK_DIRECTORY, 4096}, {"/r/a", CX_DISK_DIRECTORY, 4096}, {"/r/a/locked", CX_DISK_ERROR},
                    {"/r/a/f", CX_DISK_FILE, 100},   {"/r/b", CX_DISK_DIRECTORY, 4096}, {"/r/b/g", CX_DISK_FILE, 50}};
    // The token may be null; such a walk runs to its end.
    DiskUsageScanner scanner(nullptr, std::nullopt, 1e9, disk);
    DiskUsageScan scan = scanner.scan("/r", nullptr, {});
    // complete says that the walk reached its end, not that everything could be read.
    EXPECT_TRUE(scan.complete);
    EXPECT_EQ(scan.unreadable, 1);
    EXPECT_EQ(scan.entriesRead, 6u);
    ASSERT_EQ(scan.entries.size(), 2u);
    EXPECT_EQ(*find(scan, "/r/a"), (DiskUsageEntry{"/r/a", "a", true, 4196, true}));
    EXPECT_EQ(*find(scan, "/r/b"), (DiskUsageEntry{"/r/b", "b", true, 4146, false}));
}

TEST(DiskWalkFake, WalkErrorEndsTheRootWithAReadError) {
    FakeDiskFileSystem disk;
    disk.entries = {{"/r", CX_DISK_DIRECTORY, 4096}, {"/r/a", CX_DISK_DIRECTORY, 4096}, {"/r/a/f", CX_DISK_FILE, 1}};
    // The fake reports an error where the entries run out, while /r/a is the folder still open.
    // The scanner counts that as one unreadable place and closes the walk in the normal way.
    disk.walkError = true;
    FixtureTree scratch;
    ScopedEnv cache("XDG_CACHE_HOME", scratch.root().c_str());
    DiskUsageIndex index;
    DiskUsageScanner scanner(nullptr, std::nullopt, 1e9, disk);
    DiskUsageScan scan = scanner.scan("/r", &index, {});
    EXPECT_TRUE(scan.complete);
    EXPECT_EQ(scan.unreadable, 1);
    EXPECT_TRUE(find(scan, "/r/a")->partial);
    std::optional<DiskUsageScan> a = index.folder("/r/a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->unreadable, 1) << "the innermost open folder carries the read error";
    EXPECT_TRUE(a->complete);
}

TEST(DiskWalkFake, OverflowBeyondTwentyThousandItemsIsMoreItems) {
    FakeDiskFileSystem disk;
    disk.entries.push_back({"/r", CX_DISK_DIRECTORY, 4096});
    // The first 20000 files become items of their own, and the last one is the first entry with no
    // room left.
    for (int i = 0; i < 20001; i++)
        disk.entries.push_back({"/r/f" + std::to_string(i), CX_DISK_FILE, 10});
    // A folder met after the bound gets no item either, but it is still walked and its contents
    // still count.
    disk.entries.push_back({"/r/late", CX_DISK_DIRECTORY, 4096});
    disk.entries.push_back({"/r/late/x", CX_DISK_FILE, 5});
    DiskUsageScanner scanner(nullptr, std::nullopt, 1e9, disk);
    DiskUsageScan scan = scanner.scan("/r", nullptr, {});
    // 20000 items of their own and the one that gathers the rest.
    ASSERT_EQ(scan.entries.size(), 20001u);
    const DiskUsageEntry *more = find(scan, "__other_files__");
    ASSERT_TRUE(more);
    EXPECT_EQ(more->name, "More items");
    EXPECT_FALSE(more->directory);
    EXPECT_EQ(more->bytes, 10u + 4096 + 5) << "the last file, and the late folder with its contents";
}

TEST(DiskWalkFake, WholeDiskWalksRootAsOneRoot) {
    FakeDiskFileSystem disk;
    // The bind mount at /mnt/bound has the same device as /, so comparing device numbers could not
    // reveal it; the mount table does. Left in, it would count the files of /srv/data under a
    // second path.
    disk.table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                 "2 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                 "3 1 0:22 / /proc rw - proc proc rw\n"
                 "4 1 8:1 /srv/data /mnt/bound rw - ext4 /dev/sda1 rw\n";
    const std::int32_t sda1 = cx_disk_device(8, 1), sda2 = cx_disk_device(8, 2), proc = cx_disk_device(0, 22);
    disk.entries = {
        {"/", CX_DISK_DIRECTORY, 4096, 1, 2, sda1},          {"/usr", CX_DISK_DIRECTORY, 4096, 1, 3, sda1},
        {"/usr/bin", CX_DISK_FILE, 1000, 1, 4, sda1},        {"/home", CX_DISK_DIRECTORY, 4096, 1, 2, sda2},
        {"/home/me", CX_DISK_FILE, 300, 1, 12, sda2},        {"/proc", CX_DISK_DIRECTORY, 0, 1, 1, proc},
        {"/proc/1", CX_DISK_DIRECTORY, 0, 1, 5, proc},       {"/mnt", CX_DISK_DIRECTORY, 4096, 1, 6, sda1},
        {"/mnt/bound", CX_DISK_DIRECTORY, 4096, 1, 7, sda1}, {"/mnt/bound/x", CX_DISK_FILE, 4096, 1, 8, sda1},
        {"/mnt/mine", CX_DISK_FILE, 10, 1, 9, sda1},         {"/usrlocal", CX_DISK_FILE, 7, 1, 10, sda1}};
    DiskUsageScanner scanner(nullptr, std::nullopt, 1e9, disk);
    DiskUsageScan scan = scanner.scan(std::nullopt, nullptr, {});
    EXPECT_EQ(disk.opened, std::vector<std::string>{"/"});
    EXPECT_EQ(disk.lastOptions.enter, std::vector<std::string>{"/home"});
    EXPECT_EQ(disk.lastOptions.leaveOut, (std::vector<std::string>{"/mnt/bound", "/proc"}));
    // /proc and /mnt/bound, each counted once when the walk turns away from it.
    EXPECT_EQ(scan.skippedVolumes, 2);
    EXPECT_EQ(scan.entriesRead, 10u) << "skipped items are read, their contents are not";
    // A skipped folder does not even add its own size: /mnt has 4096 + 10 = 4106 bytes, without
    // the 4096 of /mnt/bound. /usrlocal begins with the letters of /usr and must still be an item
    // of its own.
    std::vector<DiskUsageEntry> expected = {{"/usr", "usr", true, 5096, false},
                                            {"/home", "home", true, 4396, false},
                                            {"/mnt", "mnt", true, 4106, false},
                                            {"/usrlocal", "usrlocal", false, 7, false}};
    EXPECT_EQ(scan.entries, expected);
    EXPECT_FALSE(find(scan, "/")) << "no item stands for the whole system";
}

TEST(DiskWalkFake, DeviceIsComparedWithTheParentFolder) {
    // Inside an entered disk, a folder on that disk's device is walked; a
    // folder on yet another device is not.
    FakeDiskFileSystem disk;
    disk.table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /home rw - ext4 /dev/sda2 rw\n";
    const std::int32_t sda1 = cx_disk_device(8, 1), sda2 = cx_disk_device(8, 2);
    // /home has another device than / but is on the list to enter. /home/sub then matches its
    // parent; compared with the device of / it would be turned away. /home/snapshot, on device 99,
    // differs from its parent and is on no list.
    disk.entries = {{"/", CX_DISK_DIRECTORY, 0, 1, 1, sda1},
                    {"/home", CX_DISK_DIRECTORY, 10, 1, 2, sda2},
                    {"/home/sub", CX_DISK_DIRECTORY, 10, 1, 3, sda2},
                    {"/home/sub/f", CX_DISK_FILE, 10, 1, 4, sda2},
                    {"/home/snapshot", CX_DISK_DIRECTORY, 10, 1, 5, 99},
                    {"/home/snapshot/f", CX_DISK_FILE, 10, 1, 6, 99}};
    DiskUsageScanner scanner(nullptr, std::nullopt, 1e9, disk);
    DiskUsageScan scan = scanner.scan(std::nullopt, nullptr, {});
    EXPECT_EQ(scan.skippedVolumes, 1);
    // 10 bytes each for /home, /home/sub and the file in it; the snapshot adds neither its
    // contents nor its own 10.
    EXPECT_EQ(find(scan, "/home")->bytes, 30u);
}

TEST(DiskWalkFake, MissingRootIsOneUnreadablePlaceholder) {
    FakeDiskFileSystem disk;
    // The fake has a status for /file whose first field is false, and none at all for /nowhere.
    // Both roots must end in the same way.
    disk.statuses["/file"] = DiskItemStatus{false, 1};
    for (const std::string root : {"/nowhere", "/file"}) {
        Recorder recorder;
        DiskUsageScanner scanner(nullptr, std::nullopt, 1e9, disk);
        DiskUsageScan scan = scanner.scan(root, nullptr, recorder.callback());
        EXPECT_TRUE(scan.complete);
        EXPECT_EQ(scan.unreadable, 1);
        // The one item takes the root's path, and its name without the leading slash. It has 0
        // bytes and is marked partial, and it is given as a directory even for /file.
        std::vector<DiskUsageEntry> expected = {{root, root.substr(1), true, 0, true}};
        EXPECT_EQ(scan.entries, expected);
        EXPECT_EQ(recorder.updates.size(), 1u);
    }
    // The status is checked first, so no walk is opened on a root that cannot be walked.
    EXPECT_TRUE(disk.opened.empty());
}

TEST(DiskWalkFake, DisplayPathShortensOnlyTheDataRoot) {
    struct Case {
        std::string path, shown;
    };
    // The prefix is taken off at a component border: /System/Volumes/DataBackup/x shares its
    // letters and stays whole. The data root itself becomes / and not an empty text, and paths
    // elsewhere pass through unchanged.
    for (const Case &c : std::vector<Case>{{"/System/Volumes/Data", "/"},
                                           {"/System/Volumes/Data/Users/me", "/Users/me"},
                                           {"/System/Volumes/DataBackup/x", "/System/Volumes/DataBackup/x"},
                                           {"/home/me", "/home/me"},
                                           {"/", "/"}})
        EXPECT_EQ(DiskUsageScanner::displayPath(c.path), c.shown) << c.path;
    EXPECT_EQ(DiskUsageScanner::dataRoot(), "/System/Volumes/Data");
}

} // namespace
} // namespace disk_walk_tests
