/*
 * Tests the store that maps a whole disk: the first open starts a walk into an inventory on disk,
 * and the contents of a folder are then read by queries against it. Most tests script the walk,
 * the queries, the capacity and the reveal, and steer them by publishing progress, finishing the
 * walk or releasing held queries. Results arrive through the event loop, so checks wait for a
 * state, or drain the loop to show that nothing more came. The remaining tests use real parts: an
 * inventory, a walk, a child process or a private D-Bus.
 */
#include "app/storage/WholeDiskStore.h"

#include "app/shell/ApplicationDelegate.h"
#include "ChildProcess.h"
#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/FileReveal.h"
#include "platform/MainThread.h"
#include "ScopedEnv.h"
#include "StoreFakes.h"
#include "WholeDiskFakes.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <QByteArray>
#include <QStringList>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using namespace wholedisk;
using namespace std::chrono_literals;

// Inventory folders left in folder.
std::vector<std::string> inventories(const fs::path &folder) {
    // The error code overload does not throw: a folder that does not exist gives an empty
    // iterator, and so an empty list. Tests can ask before the first inventory has been made.
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with("caldrix-disk-map-"))
            found.push_back(entry.path().string());
    return found;
}

class WholeDiskStoreTest : public ::testing::Test {
protected:
    WholeDiskStoreTest() { testing::ensureApplication(); }

    // The flag false makes a working store, as opposed to a preview. The fixture owns it, so a
    // second call in the same test would destroy the store that an earlier reference points to.
    WholeDiskStore &live() {
        store = std::make_unique<WholeDiskStore>(false, system.services());
        return *store;
    }

    // Lets everything posted so far arrive.
    static void drain() {
        // Posts a task of its own and waits for it. Tasks run in the order they were posted, so
        // once this one has run, the earlier ones have too. That makes it possible to check that
        // something did not happen.
        auto alive = std::make_shared<bool>(true);
        bool reached = false;
        toMainThread(alive, [&] { reached = true; });
        ASSERT_TRUE(waitUntil([&] { return reached; }));
    }

    // Opens the top level and waits until the walk runs.
    void startWalk(WholeDiskStore &disk, std::size_t runs = 1) {
        // A fatal assertion in a helper leaves just the helper. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE, so that a test does not go on without a running walk.
        disk.open(std::nullopt, false);
        ASSERT_TRUE(system.walk.waitForRuns(runs));
    }

    // The event loop turns while the store's posted results start queries.
    bool askedAtLeast(std::size_t count) {
        return waitUntil([&] { return system.queries.asked().size() >= count; });
    }

    // Walks, and holds every query; each answers with its call number as
    // its entry count. Returns once the first query runs.
    void holdFirstQuery(WholeDiskStore &disk) {
        // Must be set before the walk publishes, because that progress starts the query. Calls
        // count from zero, so an entriesRead of 1 marks the answer of the second query. The number
        // passed to release is a total: release(1) frees the first query, release(2) the second as
        // well.
        system.queries.held = true;
        system.queries.answer = [](int call, const std::optional<std::string> &) {
            return std::optional<DiskUsageScan>(folderOf({folderEntry("/answer", 1)}, std::uint64_t(call)));
        };
        startWalk(disk);
        system.walk.publish(folderOf({}, 1));
        ASSERT_TRUE(askedAtLeast(1));
    }

    FixtureTree tree;
    // Sends the inventories into the test's own tree, under its caldrix folder, where
    // inventories() can count them without touching the user's cache.
    ScopedEnv cache{"XDG_CACHE_HOME", tree.root().c_str()};
    ScriptedSystem system;
    std::unique_ptr<WholeDiskStore> store; // after what it calls: goes first
};

// --- States --------------------------------------------------------------------

TEST_F(WholeDiskStoreTest, GoesFromNoMapThroughScanningToMapReady) {
    // Index and token tell the three states apart: neither means no map, both mean a walk is
    // running, and an index without a token means the map is ready.
    system.queries.folders[""] = folderOf({folderEntry("/home", 10)}, 7);
    WholeDiskStore &disk = live();
    EXPECT_FALSE(disk.index);
    EXPECT_FALSE(disk.token);
    EXPECT_FALSE(disk.scanning.get());

    ASSERT_NO_FATAL_FAILURE(startWalk(disk));
    EXPECT_TRUE(disk.index);
    ASSERT_TRUE(disk.token);
    EXPECT_TRUE(disk.scanning.get());
    EXPECT_EQ(disk.capacity.get(), system.capacity);
    // It has to be the same token object and not an equal one: cancelling through the store's
    // token is what stops the walk.
    EXPECT_EQ(system.walk.runs().front().token, disk.token) << "the walk polls the store's token";
    EXPECT_EQ(system.walk.runs().front().database, disk.index->database());

    // Opening a folder while the walk runs only queries it.
    disk.open("/home", false);
    ASSERT_TRUE(askedAtLeast(1));
    EXPECT_EQ(disk.path.get(), "/home");

    system.walk.finish(folderOf({}, 7));
    ASSERT_TRUE(waitUntil([&] { return !disk.scanning.get(); }));
    EXPECT_FALSE(disk.token);
    ASSERT_TRUE(disk.index);
    EXPECT_EQ(disk.itemsChecked.get(), 7u);

    // Map ready: opening queries again, and walks nothing.
    disk.open(std::nullopt, false);
    // Coming back from /home clears the shown scan, so a value here is the answer of a new query
    // and not a leftover.
    ASSERT_TRUE(waitUntil([&] { return disk.scan.get().has_value(); }));
    EXPECT_EQ(disk.scan.get()->entries.front().path, "/home");
    EXPECT_EQ(system.walk.runs().size(), 1u);
    EXPECT_EQ(system.indexesMade, 1);
    EXPECT_FALSE(disk.scanning.get());
}

TEST_F(WholeDiskStoreTest, TheWalkRunsAtUtilityPriority) {
    WholeDiskStore &disk = live();
    ASSERT_NO_FATAL_FAILURE(startWalk(disk));
    ScriptedWalk::Run run = system.walk.runs().front();
    EXPECT_EQ(run.nice, 10);
    // Linux packs an I/O priority as the class shifted left by 13 bits plus the level: (2 << 13) |
    // 7 is 16391.
    EXPECT_EQ(run.ioPriority, (2 << 13) | 7) << "best-effort, level 7";
}

TEST_F(WholeDiskStoreTest, OpeningTheShownFolderKeepsItUntilTheQueryAnswers) {
    WholeDiskStore &disk = live();
    system.queries.folders["/home"] = folderOf({folderEntry("/home/me", 5)});
    ASSERT_NO_FATAL_FAILURE(startWalk(disk));
    disk.open("/home", false);
    ASSERT_TRUE(waitUntil([&] { return disk.scan.get().has_value(); }));

    // From here on new queries wait. Those already asked are released by their count, so the next
    // open is the one that stays unanswered and its effect can be seen before any result arrives.
    system.queries.held = true;
    system.queries.release(static_cast<int>(system.queries.asked().size()));
    disk.open("/home", false);
    drain();
    EXPECT_TRUE(disk.scan.get()) << "the same folder stays on screen while it is read again";

    struct Case {
        const char *name;
        std::optional<std::string> next;
    };
    for (const Case &c : {Case{"another folder", "/opt"}, Case{"back to the top", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        // The queries are still held, so the scan is put back by hand for each case. The cases
        // build on each other: the first goes from /home to /opt, the second from there to the
        // top.
        disk.stage([&](auto &fields) { fields.scan = folderOf({folderEntry("/home/me", 5)}); });
        disk.open(c.next, false);
        EXPECT_FALSE(disk.scan.get()) << "cleared at once, not when the query answers";
        EXPECT_EQ(disk.path.get(), c.next);
    }
    // Lets the held queries end before the fixture is torn down. The total of 100 is far above the
    // number asked here.
    system.queries.held = false;
    system.queries.release(100);
}

TEST_F(WholeDiskStoreTest, RescanKeepsThePathAndWalksIntoANewInventory) {
    WholeDiskStore &disk = live();
    system.queries.folders["/home"] = folderOf({folderEntry("/home/me", 5)});
    ASSERT_NO_FATAL_FAILURE(startWalk(disk));
    // Gives the counter a value other than zero, so that the rescan's reset to 0 can be told from
    // a counter that was never raised.
    system.walk.publish(folderOf({}, 40));
    ASSERT_TRUE(waitUntil([&] { return disk.itemsChecked.get() == 40; }));
    disk.open("/home", false);
    ASSERT_TRUE(waitUntil([&] { return disk.scan.get().has_value(); }));
    const std::string first = disk.index->directory();

    // The flag asks for a new walk. The folder stays the same, yet its scan is cleared, unlike in
    // a plain reopen, because its contents came from the inventory being replaced.
    disk.open("/home", true);
    EXPECT_EQ(disk.path.get(), "/home");
    EXPECT_FALSE(disk.scan.get());
    EXPECT_EQ(disk.itemsChecked.get(), 0u);
    EXPECT_TRUE(disk.scanning.get());
    ASSERT_TRUE(system.walk.waitForRuns(2));
    EXPECT_NE(disk.index->directory(), first);
    EXPECT_TRUE(system.walk.runs()[0].token->cancelled()) << "the old walk was cancelled";
    // For a while both inventories can exist, as the old walk may still be ending, so the test
    // waits until one is left.
    ASSERT_TRUE(waitUntil([&] { return inventories(tree.path("caldrix")).size() == 1; }))
        << "the old inventory goes with its walk";
}

// --- Folder queries --------------------------------------------------------------

TEST_F(WholeDiskStoreTest, RefreshesDuringAQueryCostExactlyOneMore) {
    WholeDiskStore &disk = live();
    ASSERT_NO_FATAL_FAILURE(holdFirstQuery(disk));
    for (std::uint64_t read : {2, 3, 4})
        system.walk.publish(folderOf({}, read));
    // Waits until the last of the three updates has reached the store. If the query were released
    // earlier, an update could arrive after it and start a query of its own.
    ASSERT_TRUE(waitUntil([&] { return disk.itemsChecked.get() == 4; }));

    system.queries.release(1);
    ASSERT_TRUE(askedAtLeast(2));
    drain();
    EXPECT_FALSE(disk.scan.get()) << "the first result came too late";
    system.queries.release(2);
    ASSERT_TRUE(waitUntil([&] { return disk.scan.get().has_value(); }));
    EXPECT_EQ(disk.scan.get()->entriesRead, 1u) << "the re-run's answer";
    // Gives a surplus third query the chance to show up before the count is checked.
    drain();
    EXPECT_EQ(system.queries.asked().size(), 2u);
}

TEST_F(WholeDiskStoreTest, AQueryEndingAfterCancelIsDroppedAndARefreshAskedMeanwhileRuns) {
    WholeDiskStore &disk = live();
    ASSERT_NO_FATAL_FAILURE(holdFirstQuery(disk));

    // Cancelling ends the scanning state at once but does not end the query already running. Its
    // answer arrives later and has to be thrown away then.
    disk.cancel();
    EXPECT_FALSE(disk.scanning.get());
    EXPECT_FALSE(disk.token);
    disk.open(std::nullopt, false); // a refresh while the query still runs
    EXPECT_EQ(system.queries.asked().size(), 1u) << "one query at a time";
    system.queries.release(1);
    // The dropped query still has to free the single slot when it ends; otherwise the refresh
    // asked for in the meantime would never start.
    ASSERT_TRUE(askedAtLeast(2));
    drain();
    EXPECT_FALSE(disk.scan.get());
    system.queries.release(2);
    ASSERT_TRUE(waitUntil([&] { return disk.scan.get().has_value(); }));
    EXPECT_EQ(disk.scan.get()->entriesRead, 1u);
}

TEST_F(WholeDiskStoreTest, AFailingQueryKeepsTheFolderAndANormalFinishClearsItsMessage) {
    WholeDiskStore &disk = live();
    system.queries.folders[""] = folderOf({folderEntry("/home", 3)});
    ASSERT_NO_FATAL_FAILURE(startWalk(disk));
    system.walk.publish(folderOf({}, 1));
    ASSERT_TRUE(waitUntil([&] { return disk.scan.get().has_value(); }));

    // A failed read of the folder sets the message and leaves the last good items on screen, so
    // the user does not lose the list to a passing error.
    system.queries.failing = true;
    system.walk.publish(folderOf({}, 2));
    ASSERT_TRUE(waitUntil([&] { return disk.failure.get().has_value(); }));
    EXPECT_EQ(disk.failure.get(), WholeDiskStore::openFailure);
    ASSERT_TRUE(disk.scan.get());
    EXPECT_EQ(disk.scan.get()->entries.front().path, "/home");

    // Queries work again before the walk ends, so that a further read of the folder cannot bring
    // the message back.
    system.queries.failing = false;
    system.walk.finish(folderOf({}, 3));
    ASSERT_TRUE(waitUntil([&] { return !disk.scanning.get(); }));
    EXPECT_FALSE(disk.failure.get());
}

// --- Ends of a walk ----------------------------------------------------------------

TEST_F(WholeDiskStoreTest, AWalkStoppedThroughItsTokenEndsInMapReadyWithItsLastCounters) {
    WholeDiskStore &disk = live();
    ASSERT_NO_FATAL_FAILURE(startWalk(disk));
    system.walk.publish(folderOf({folderEntry("/home", 9, true)}, 12));
    ASSERT_TRUE(waitUntil([&] { return disk.itemsChecked.get() == 12; }));
    ASSERT_TRUE(askedAtLeast(1)); // the progress's query
    std::size_t asked = system.queries.asked().size();

    disk.token->cancel(); // the stop control: the store's cancel is not called
    ASSERT_TRUE(waitUntil([&] { return !disk.scanning.get(); }));
    EXPECT_FALSE(disk.token);
    EXPECT_TRUE(disk.index);
    EXPECT_EQ(disk.itemsChecked.get(), 12u);
    EXPECT_EQ(system.capacityReads, 2) << "read again at the end";
    ASSERT_TRUE(askedAtLeast(asked + 1)) << "the shown folder is read again";
}

TEST_F(WholeDiskStoreTest, AfterCancelTheWalksProgressAndEndChangeNothing) {
    // The walk runs on after the cancel, so it can still deliver progress and a failed result.
    // Both belong to a walk the store has given up.
    system.walk.obeysCancel = false;
    WholeDiskStore &disk = live();
    ASSERT_NO_FATAL_FAILURE(startWalk(disk));
    system.walk.publish(folderOf({}, 5));
    ASSERT_TRUE(waitUntil([&] { return disk.itemsChecked.get() == 5; }));
    ASSERT_TRUE(askedAtLeast(1)); // the progress's query
    std::size_t asked = system.queries.asked().size();

    disk.cancel();
    DiskUsageScan failed = folderOf({}, 99);
    failed.failure = diskMapFailureText;
    system.walk.publish(folderOf({}, 50));
    system.walk.finish(failed);
    // The walk has to be over before the loop is drained, or its last results might be posted
    // after the checks. The counter must stay at 5, not move to 50 or 99, and the capacity must
    // not be read a second time.
    ASSERT_TRUE(system.walk.waitUntilEnded());
    drain();
    EXPECT_EQ(disk.itemsChecked.get(), 5u);
    EXPECT_FALSE(disk.failure.get());
    EXPECT_FALSE(disk.scanning.get());
    EXPECT_EQ(system.capacityReads, 1);
    EXPECT_EQ(system.queries.asked().size(), asked);
}

// --- Failures ---------------------------------------------------------------------

TEST_F(WholeDiskStoreTest, WithoutAnInventoryNothingWalksAndTheOldMapStaysBrowsable) {
    WholeDiskStore &disk = live();
    system.indexFails = true;
    disk.open(std::nullopt, false);
    // The message is there when open returns: making the inventory is part of the call, and a
    // failure there keeps the walk from starting.
    EXPECT_EQ(disk.failure.get(), WholeDiskStore::createFailure);
    EXPECT_FALSE(disk.index);
    EXPECT_FALSE(disk.scanning.get());
    drain();
    EXPECT_TRUE(system.walk.runs().empty());

    system.indexFails = false;
    system.queries.folders["/home"] = folderOf({folderEntry("/home/me", 4)});
    disk.open("/home", false);
    ASSERT_TRUE(system.walk.waitForRuns(1));
    EXPECT_FALSE(disk.failure.get()) << "a walk that starts clears the message";
    system.walk.finish(folderOf({}, 30));
    ASSERT_TRUE(waitUntil([&] { return !disk.scanning.get() && disk.scan.get().has_value(); }));
    // Held to compare identity later: after the failed rescan the store must still have this very
    // index and not a replacement.
    std::shared_ptr<DiskUsageIndex> old = disk.index;

    // A rescan has to get its new inventory before it gives up anything. When that fails, the old
    // index, the items on screen and the count of 30 must be as they were.
    system.indexFails = true;
    disk.open("/home", true);
    EXPECT_EQ(disk.failure.get(), WholeDiskStore::createFailure);
    EXPECT_EQ(disk.index, old);
    EXPECT_TRUE(disk.scan.get());
    EXPECT_EQ(disk.itemsChecked.get(), 30u);
    EXPECT_FALSE(disk.scanning.get());
    std::size_t asked = system.queries.asked().size();
    disk.open("/home", false);
    ASSERT_TRUE(askedAtLeast(asked + 1)) << "the old map still answers";
    EXPECT_EQ(system.walk.runs().size(), 1u);
}

// The real inventory where the user cannot write: the test's child runs as
// uid 65534 against a folder only root may write.
TEST(WholeDiskStoreChild, DISABLED_CreatesNoInventoryInAnUnwritableFolder) {
    // Disabled so that a normal run passes over it; the next test starts it in a child process. It
    // checks nothing itself and prints its findings as lines for the parent to read.
    testing::ensureApplication();
    ScriptedSystem system;
    WholeDiskServices services = system.services();
    services.makeIndex = {}; // the real one
    WholeDiskStore disk(false, services);
    disk.open(std::nullopt, false);
    QCoreApplication::processEvents();
    std::cout << "failure=" << disk.failure.get().value_or("") << "\n"
              << "walks=" << system.walk.runs().size() << "\n"
              << "index=" << (disk.index ? 1 : 0) << "\n";
    std::cout.flush();
}

// Tests WIFEXITED first, since the exit code has a meaning only for a process that ended by
// itself. A child killed by a signal counts as failed.
bool succeeded(const CommandResult &result) {
    return WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
}

TEST(WholeDiskStoreLive, AnUnwritableCacheFolderGivesTheCreateMessage) {
    FixtureTree tree;
    tree.makeFolder("locked");
    // The child is this same test binary, restricted by the filter to the one disabled test.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> command{exe, "--gtest_also_run_disabled_tests", "--gtest_filter=WholeDiskStoreChild.*"};
    if (::geteuid() == 0) {
        // Root writes anywhere: the child runs as a user who may not.
        const std::vector<std::string> unprivileged{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // Tries the change of user with a harmless command first. It fails if setpriv is missing
        // or if uid 65534 cannot reach the binary, and the test is then skipped rather than
        // reported as a store failure.
        std::vector<std::string> probe = unprivileged;
        probe.insert(probe.end(), {"test", "-x", exe});
        if (!succeeded(runCommand(probe)))
            GTEST_SKIP() << "setpriv is missing or this binary is not reachable as uid 65534";
        // The prefix goes in front, so setpriv switches the user and then runs the test binary. As
        // root the folder keeps mode 0755 and root as its owner, which shuts uid 65534 out;
        // otherwise 0555 takes the write permission from the user's own folder.
        command.insert(command.begin(), unprivileged.begin(), unprivileged.end());
        ::chmod(tree.root().c_str(), 0755);
        ::chmod(tree.path("locked").c_str(), 0755);
    } else {
        ::chmod(tree.path("locked").c_str(), 0555);
    }
    CommandResult child =
        runCommand(command, {"XDG_CACHE_HOME=" + tree.path("locked").string(), "QT_QPA_PLATFORM=offscreen"});
    ::chmod(tree.path("locked").c_str(), 0755);
    // The child has no expectations of its own, so its status shows just that it ran to the end.
    // The outcome is in the lines it printed.
    ASSERT_TRUE(succeeded(child)) << child.output;
    EXPECT_NE(child.output.find(std::string("failure=") + WholeDiskStore::createFailure + "\n"), std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("walks=0\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("index=0\n"), std::string::npos) << child.output;
    EXPECT_TRUE(inventories(tree.path("locked")).empty());
}

// --- Preview and reveal ------------------------------------------------------------

TEST_F(WholeDiskStoreTest, APreviewShowsTheSampleAndIgnoresOpenAndReveal) {
    // The flag true makes a preview, filled with the sample when it is constructed; no event loop
    // has to turn before the checks.
    WholeDiskStore disk(true, system.services());
    ASSERT_TRUE(disk.capacity.get());
    EXPECT_EQ(disk.capacity.get()->name(), "Startup disk");
    EXPECT_EQ(disk.capacity.get()->total(), 500'000'000'000u);
    EXPECT_EQ(disk.capacity.get()->free(), 168'000'000'000u);
    ASSERT_TRUE(disk.scan.get());
    const DiskUsageScan &sample = *disk.scan.get();
    std::vector<std::pair<std::string, std::uint64_t>> shown;
    for (const DiskUsageEntry &entry : sample.entries) {
        EXPECT_TRUE(entry.directory) << entry.path;
        EXPECT_FALSE(entry.partial) << entry.path;
        EXPECT_EQ(entry.name, entry.path.substr(1));
        shown.emplace_back(entry.path, entry.bytes);
    }
    // The order counts here, largest first. The five folders add up to 293 GB, which fits into the
    // 332 GB that a 500 GB disk with 168 GB free has in use.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::uint64_t>>{{"/home", 192'000'000'000},
                                                                         {"/opt", 57'000'000'000},
                                                                         {"/usr", 21'000'000'000},
                                                                         {"/var", 14'000'000'000},
                                                                         {"/srv", 9'000'000'000}}));
    EXPECT_TRUE(sample.complete);
    EXPECT_EQ(sample.entriesRead, 430'000u);

    // Tries a plain open, a rescan and a reveal. The drain after them lets a walk or query started
    // by mistake show itself before the checks.
    disk.open("/home", false);
    disk.open(std::nullopt, true);
    disk.reveal("/home");
    drain();
    EXPECT_FALSE(disk.path.get());
    EXPECT_EQ(disk.scan.get(), sample);
    EXPECT_FALSE(disk.index);
    EXPECT_TRUE(system.walk.runs().empty());
    EXPECT_TRUE(system.revealed.empty());
    EXPECT_EQ(system.indexesMade, 0);
}

TEST_F(WholeDiskStoreTest, GroupedItemsAreNeverRevealed) {
    // Nothing has been opened here: reveal works on the given path alone and needs no inventory.
    // The two ids stand for groups and not for files, so they must not reach the file manager.
    WholeDiskStore &disk = live();
    for (const char *grouped : {"__more__", "__other_files__"})
        disk.reveal(grouped);
    EXPECT_TRUE(system.revealed.empty());
    disk.reveal("/home/me/notes.txt");
    EXPECT_EQ(system.revealed, (std::vector<std::vector<std::string>>{{"/home/me/notes.txt"}}));
}

TEST_F(WholeDiskStoreTest, RevealHandsTheFileManagerTheRawBytes) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << bus.error();
    // Two connections on one private bus: the server side plays the file manager and records the
    // calls, the client side is what the store's reveal sends through. The user's own session bus
    // stays out of it.
    QDBusConnection client = bus.connect("disk");
    QDBusConnection server = bus.connect("file-manager");
    testing::RecordingBusObject fileManager;
    ASSERT_TRUE(
        testing::serveObject(server, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", fileManager));
    WholeDiskServices services = system.services();
    services.reveal = [&](const std::vector<std::string> &paths, HandOffFailed) {
        return revealInFileManager(paths, client);
    };
    WholeDiskStore disk(false, services);
    // The name starts with a dash and holds a semicolon, a space and the byte 0xff, which is
    // invalid in UTF-8. Each would be damaged or misread if the path went through a shell or a
    // text conversion.
    const std::string path = "/home/me/-x;rm y\xff";
    disk.reveal(path);
    ASSERT_TRUE(waitUntil([&] { return !fileManager.calls().empty(); }));
    ASSERT_EQ(fileManager.calls().size(), 1u);
    const testing::ReceivedCall &call = fileManager.calls().front();
    EXPECT_EQ(call.member, "ShowItems");
    ASSERT_FALSE(call.arguments.isEmpty());
    QStringList uris = call.arguments[0].toStringList();
    ASSERT_EQ(uris.size(), 1);
    ASSERT_TRUE(uris[0].startsWith("file://")) << uris[0].toStdString();
    EXPECT_EQ(QByteArray::fromPercentEncoding(uris[0].mid(7).toLatin1()).toStdString(), path);
}

// --- Observation -------------------------------------------------------------------

TEST_F(WholeDiskStoreTest, OnlyFolderAndCapacityNotifyEqualAssignments) {
    WholeDiskStore &disk = live();
    // Sets the fields before anything observes them, so that the later stage assigns values equal
    // to the current ones.
    disk.stage([&](auto &fields) {
        fields.scan = folderOf({folderEntry("/home", 1)});
        fields.capacity = DiskCapacity("Disk", 10, 5);
        fields.path = std::string("/home");
        fields.failure = std::string("x");
        fields.scanning = true;
        fields.itemsChecked = 3;
    });

    std::map<std::string, int> calls;
    std::vector<Subscription> watching;
    watching.push_back(disk.scan.observe([&] { ++calls["scan"]; }));
    watching.push_back(disk.capacity.observe([&] { ++calls["capacity"]; }));
    watching.push_back(disk.path.observe([&] { ++calls["path"]; }));
    watching.push_back(disk.failure.observe([&] { ++calls["failure"]; }));
    watching.push_back(disk.scanning.observe([&] { ++calls["scanning"]; }));
    watching.push_back(disk.itemsChecked.observe([&] { ++calls["itemsChecked"]; }));
    disk.stage([&](auto &fields) {
        fields.scan = disk.scan.get();
        fields.capacity = disk.capacity.get();
        fields.path = disk.path.get();
        fields.failure = disk.failure.get();
        fields.scanning = disk.scanning.get();
        fields.itemsChecked = disk.itemsChecked.get();
    });
    // A name enters the map when its observer runs, so comparing the whole map also proves that
    // the other four fields stayed silent.
    EXPECT_EQ(calls, (std::map<std::string, int>{{"capacity", 1}, {"scan", 1}}));
}

// --- Live -------------------------------------------------------------------------

// The real walk of a small tree into a real inventory, read back through
// the real queries.
TEST_F(WholeDiskStoreTest, LiveItemsCheckedRiseWithProgressToTheFinalCount) {
    // A second tree, apart from the fixture's. The inventory is written below the fixture's root
    // and would otherwise be counted by the walk.
    FixtureTree disk;
    for (int folder = 0; folder < 6; ++folder)
        for (int file = 0; file < 40; ++file)
            disk.write("data/f" + std::to_string(folder) + "/file" + std::to_string(file), std::string(5000, 'x'));
    std::optional<std::uint64_t> finalCount;
    WholeDiskServices services = system.services();
    // An empty service selects the real one, so folders are read from the inventory the walk has
    // written.
    services.folder = {};
    services.walk = [root = disk.path("data").string(), &finalCount](const std::shared_ptr<StorageCancellation> &token,
                                                                     DiskUsageIndex &index,
                                                                     const DiskUsageScanner::Update &update) {
        DiskUsageScan last = DiskUsageScanner(token, std::nullopt, 0).scan(root, &index, update);
        // Written where the walk runs and read after scanning has ended, so the two do not
        // overlap.
        finalCount = last.entriesRead;
        return last;
    };
    store = std::make_unique<WholeDiskStore>(false, services);
    std::vector<std::uint64_t> seen;
    Subscription watch = store->itemsChecked.observe([&] { seen.push_back(store->itemsChecked.get()); });
    store->open(std::nullopt, false);
    // Folders read while the walk ran are incomplete; the last read after it is not.
    ASSERT_TRUE(waitUntil([&] { return !store->scanning.get() && store->scan.get() && store->scan.get()->complete; }));
    ASSERT_TRUE(finalCount);
    // One root, 6 folders and 6 × 40 = 240 files make 247 entries.
    EXPECT_EQ(*finalCount, 1u + 6u + 6u * 40u) << "the root, the folders and the files";
    ASSERT_GE(seen.size(), 2u) << "progress arrives while the walk runs";
    // Equal neighbors would pass as well; what must not happen is a count that falls, as it would
    // if an older update overtook a newer one.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), *finalCount);
    EXPECT_EQ(store->itemsChecked.get(), *finalCount);
    EXPECT_EQ(store->scan.get()->entries.size(), 6u);
    EXPECT_FALSE(store->failure.get());
}

// The quit sequence during a walk: a walk that ends when cancelled and one
// that ignores the cancel both let the hooks return in time, and neither
// leaves its inventory behind.
TEST_F(WholeDiskStoreTest, LiveQuitHooksReturnInTimeAndLeaveNoInventory) {
    for (bool obeys : {true, false}) {
        SCOPED_TRACE(obeys ? "ends when cancelled" : "ignores the cancel");
        // Each pass has its own scripted system, declared before the harness so that it outlives
        // the store using it. State left by the first walk cannot leak into the second pass.
        ScriptedSystem walking;
        walking.walk.obeysCancel = obeys;
        DiskStorageStore::Services storage;
        storage.wholeDisk = walking.services();
        ActionStoreHarness harness(std::nullopt, std::move(storage));
        WholeDiskStore &disk = harness.store->diskStorage().wholeDisk;
        disk.open(std::nullopt, false);
        ASSERT_TRUE(walking.walk.waitForRuns(1));
        ASSERT_EQ(inventories(tree.path("caldrix")).size(), 1u);

        DelegateHooks hooks = DelegateHooks::live(*harness.store);
        auto started = std::chrono::steady_clock::now();
        // The cancel comes first, then the inventory is discarded. Neither call may wait for the
        // walk to end: in the second pass it is still running at this point, and waiting for it
        // would exceed the 3 seconds.
        hooks.cancelWholeDisk();
        hooks.discardIndex();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
        EXPECT_FALSE(disk.index);
        EXPECT_TRUE(inventories(tree.path("caldrix")).empty());
        // Lets the walk that ignored the cancel come to an end, so that the wait below can
        // succeed. The folder is then checked once more, because a late end must not bring an
        // inventory back.
        walking.walk.finish(folderOf({}));
        harness.store->shutDown();
        EXPECT_TRUE(walking.walk.waitUntilEnded());
        EXPECT_TRUE(inventories(tree.path("caldrix")).empty());
    }
}

} // namespace
} // namespace caldrix
