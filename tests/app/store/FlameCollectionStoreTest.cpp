// The collection store over temporary XDG folders, the offscreen
// application, a manual monotonic clock and timer, and a writer that notes
// when each save was handed over.
#include "app/flame/FlameCollectionStore.h"

#include "core/base/DataFolder.h"
#include "core/base/WallClock.h"
#include "FileEntry.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"
#include "ScopedEnv.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <QCoreApplication>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// The wall clock's starting point. Snapshot dates are built as startDate plus seconds, so a test
// can speak in small offsets such as 0 or 60 and still hand over full dates.
const Date startDate = Date::fromUnix(1'750'000'000);

// Timers on the test's monotonic clock, fired when the test moves it.
struct ManualTimers {
    // Seconds, moved by advanceTo alone. Nothing here follows real time, so a test that never
    // advances stays at 0 however long it runs.
    double now = 0;
    // Keyed by absolute due time. A multimap, because two timers may fall due at the same instant;
    // those then run in the order they were added.
    std::multimap<double, std::function<void()>> pending;

    void after(double seconds, std::function<void()> next) { pending.emplace(now + seconds, std::move(next)); }
    // Runs the due timers in time order with now set to each one's own due time, so a timer
    // started inside a callback counts from there. The entry is extracted before it runs, which
    // lets the callback add to pending freely. With timers at 8 and 11, advanceTo(10) runs the
    // first at 8, leaves the second and ends at 10.
    void advanceTo(double time) {
        while (!pending.empty() && pending.begin()->first <= time) {
            auto due = pending.extract(pending.begin());
            now = due.key();
            due.mapped()();
        }
        now = time;
    }
};

// A serial writer that notes the monotonic time of every job handed to it.
class CountingWriter : public Executor {
public:
    explicit CountingWriter(const ManualTimers &timers) : m_timers(timers) {}

    // The time is noted at the handover, not when the job runs, so posts shows when the store
    // decided to save regardless of how fast the writer thread is. The vector has no lock: post
    // must be called on the thread that reads it.
    void post(Job job) override {
        posts.push_back(m_timers.now);
        m_inner.post(std::move(job));
    }
    // Delayed jobs are passed on without being noted in posts, and their delay is left to m_inner
    // rather than to the manual timers.
    void postAfter(double delay, Job job) override { m_inner.postAfter(delay, std::move(job)); }
    bool isCurrent() const override { return m_inner.isCurrent(); }
    const EngineClock &clock() const override { return m_inner.clock(); }

    // Waits for every job handed over, without counting.
    void drain() {
        // The empty job goes straight to m_inner, past post, so waiting leaves posts unchanged.
        // The executor is serial, so once this job has run the earlier ones have too.
        runBlocking(m_inner, [] {});
    }

    std::vector<double> posts;

private:
    // A reference, so it keeps following the fixture's timers even when a test assigns a new
    // ManualTimers to them: the assignment replaces the contents of the same object.
    const ManualTimers &m_timers;
    SerialExecutor m_inner;
};

// Binary mode keeps the bytes exact for comparison with an encoding. A file that cannot be opened
// gives an empty string instead of an error.
std::string readBytes(const fs::path &path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

FlameArchive readArchive(const fs::path &path) {
    return FlameArchive::decode(readBytes(path));
}

// Every entry of a folder, by name, as it lies there.
std::map<std::string, FileEntry> listing(const fs::path &folder) {
    // Sorted by name, which the restore tests rely on: a copy named
    // "collection-before-restore-..." comes before "flame-collection.json", so begin() is the copy
    // when both are there.
    std::map<std::string, FileEntry> entries;
    std::error_code error;
    // With the error code passed, a folder that does not exist gives an empty map instead of an
    // exception.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error))
        entries.emplace(entry.path().filename().string(), fileEntry(entry.path()));
    return entries;
}

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// bits: a regular file's 0100600 becomes 0600. If lstat fails the zeroed status gives 0, which
// matches none of the expected modes.
mode_t modeOf(const fs::path &path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// The archive's encoding padded with an unknown key to exactly size bytes.
std::string paddedTo(const FlameArchive &archive, std::size_t size) {
    // Drops the closing brace, opens one more string value and fills it; the 2 stands for the
    // closing quote and brace. An encoding of 100 bytes gives a head of 99 + 12 = 111, so a size
    // of 4000 takes 3887 fill bytes. The size must be at least 13 bytes above the encoding's own,
    // or the unsigned subtraction wraps.
    std::string bytes = archive.encode();
    std::string head = bytes.substr(0, bytes.size() - 1) + ",\"padding\":\"";
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

// An archive whose encoding has exactly size bytes, through one long tool name.
FlameArchive archiveOfSize(std::size_t size) {
    // Measures the encoding with one empty tool name, so the quotes are already counted, then adds
    // one plain letter per missing byte. The size must not be below that base, or the unsigned
    // subtraction wraps.
    FlameArchive archive = FlameArchive::init();
    archive.tools = {""};
    std::size_t base = archive.encode().size();
    archive.tools = {std::string(size - base, 't')};
    return archive;
}

// A plan with a single target that is the root process itself, the smallest plan that still has
// something to stop.
StopPlan serverPlan() {
    StopPlan plan;
    plan.name = "vite";
    plan.root = ProcessIdentity{1'700'000'000, 4242, 1'700'000'000'000'000};
    plan.targets = {StopTarget{plan.root, 1000, "node"}};
    return plan;
}

// Reports on the first target only, which covers the whole of serverPlan. The plan needs at least
// one target, as front() on an empty vector is undefined.
std::vector<StopResult> stoppedResults(const StopPlan &plan) {
    return {StopResult{plan.targets.front(), StopOutcome::stopped, ""}};
}

// Each test moves timers for monotonic time and wallNow for the date, calls the store, then
// settles before looking at a file or warning that an asynchronous save changes. Both environment
// variables point into the test's own tree, so the default folder lies there too.
class FlameCollectionStoreTest : public ::testing::Test {
protected:
    FlameCollectionStoreTest()
        : dataHome("XDG_DATA_HOME", tree.path("data").c_str()), home("HOME", tree.path("home").c_str()),
          clock([this] { return wallNow; }) {
        // settle() delivers the writer's reports through Qt's event queue, which needs an
        // application object.
        offscreenApplication();
    }

    FlameCollectionStore::Services services() {
        FlameCollectionStore::Services made;
        // The clock and timer callbacks read the fixture's timers live, but the writer is taken as
        // it is now. A test that swaps the writer must do so before it makes the store. Wall time
        // is not among the services; it comes from the WallClock override.
        made.monotonic = [this] { return timers.now; };
        made.after = [this](double seconds, std::function<void()> next) { timers.after(seconds, std::move(next)); };
        made.writer = writer;
        return made;
    }
    std::unique_ptr<FlameCollectionStore> make(bool preview = false) {
        // The data folder is looked up on each call, so a test that sets XDG_DATA_HOME to a tree
        // of its own must do it before this.
        return std::make_unique<FlameCollectionStore>(preview, AppData::root(), services());
    }
    std::unique_ptr<FlameCollectionStore> makeOver(std::optional<std::string> folder) {
        return std::make_unique<FlameCollectionStore>(false, std::move(folder), services());
    }

    // Every handed-over write done, and its report back on the main thread.
    void settle() {
        // The order matters: a job queues its report only while it runs, so processing events
        // before the drain could miss the last one.
        writer->drain();
        QCoreApplication::processEvents();
    }

    // A snapshot t seconds after the start; whole-machine CPU absent ends the
    // measurement and earns nothing.
    MonitorSnapshot snapshotAt(double seconds, std::optional<double> cpu = 50, bool duplicate = false) {
        // The date comes from the argument alone, not from wallNow or timers. A test that needs
        // all of them in step has to move each one itself.
        MonitorSnapshot::Fields fields;
        fields.date = startDate + seconds;
        fields.systemCPU = cpu;
        fields.logicalCores = 8;
        if (duplicate) {
            Finding finding;
            finding.id = "duplicate:vite";
            finding.kind = FindingKind::duplicate;
            fields.findings.push_back(finding);
        }
        return MonitorSnapshot(std::move(fields));
    }

    // Every hook and a synchronous save, then the writer's queue run out.
    void runEveryHook(FlameCollectionStore &store) {
        store.observe(snapshotAt(0));
        store.inspect(GroupKind::application);
        StopPlan plan = serverPlan();
        store.stopped(plan, stoppedResults(plan), true);
        store.cleaned(2, 4096);
        store.save(false);
        store.save(true);
        settle();
    }

    fs::path folder() const { return tree.path("data/Caldrix"); }
    fs::path file() const { return folder() / "flame-collection.json"; }

    // Declaration order is construction order here: the two environment variables take their paths
    // from tree, the clock override reads wallNow, and the writer keeps a reference to timers.
    // Each must stay below what it uses, which also makes it go first at destruction.
    FixtureTree tree;
    ScopedEnv dataHome;
    ScopedEnv home;
    Date wallNow = startDate;
    WallClock::Override clock;
    ManualTimers timers;
    std::shared_ptr<CountingWriter> writer = std::make_shared<CountingWriter>(timers);
};

// Loading ----------------------------------------------------------------------

TEST_F(FlameCollectionStoreTest, WithoutAFileTheFirstSnapshotWritesAPrivateFile) {
    auto store = make();
    EXPECT_EQ(store->warning.get(), std::nullopt);
    // The text after an expectation prints only when it fails, so here and below it names the
    // wrong outcome, not the expected one.
    EXPECT_FALSE(fs::exists(folder())) << "creation made the folder";
    store->observe(snapshotAt(0));
    settle();
    ASSERT_TRUE(fs::is_regular_file(file()));
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(readArchive(file()), store->collection.get().archive());
    EXPECT_EQ(store->warning.get(), std::nullopt);
}

TEST_F(FlameCollectionStoreTest, AFileIsReadUpToOneByteBelowTheLimit) {
    FlameArchive saved = FlameArchive::init();
    // A tool and a metric make this archive differ from a new one, so the loading case cannot pass
    // by falling back to an empty collection. Equality also shows that the unknown padding key is
    // ignored.
    saved.tools = {"Codex"};
    saved.metrics["tools"] = 1;
    struct Case {
        const char *name;
        std::size_t size;
        bool loads;
    };
    for (const Case &c : {Case{"1,999,999 bytes", 1'999'999, true}, Case{"2,000,000 bytes", 2'000'000, false}}) {
        SCOPED_TRACE(c.name);
        tree.write("data/Caldrix/flame-collection.json", paddedTo(saved, c.size));
        ASSERT_EQ(fs::file_size(file()), c.size);
        auto store = make();
        if (c.loads) {
            EXPECT_EQ(store->warning.get(), std::nullopt);
            EXPECT_EQ(store->collection.get().archive(), saved);
        } else {
            EXPECT_EQ(store->warning.get(), std::string(FlameCollectionStore::readWarning));
            EXPECT_EQ(store->collection.get().archive(), FlameArchive::init());
        }
    }
}

TEST_F(FlameCollectionStoreTest, AnUnreadableFileIsKeptAsItIsThroughEveryWrite) {
    FlameArchive valid = FlameArchive::init();
    FlameArchive otherSchema = valid;
    otherSchema.schema = 2;
    // Built by removing one key from a valid encoding, so the missing key is the only thing wrong
    // with it.
    nlohmann::json withoutStarted = nlohmann::json::parse(valid.encode());
    withoutStarted.erase("started");
    struct Case {
        const char *name;
        std::function<void(const FixtureTree &)> make;
    };
    const std::string path = "data/Caldrix/flame-collection.json";
    // Besides bad content, these cover paths that are no ordinary file. Opening a FIFO for reading
    // normally blocks until a writer appears, so that case would hang if the store simply opened
    // the path.
    const Case cases[] = {
        {"schema 2", [&](const FixtureTree &t) { t.write(path, otherSchema.encode()); }},
        {"not JSON", [&](const FixtureTree &t) { t.write(path, "{\"schema\": 1,"); }},
        {"a missing key", [&](const FixtureTree &t) { t.write(path, withoutStarted.dump()); }},
        {"a FIFO", [&](const FixtureTree &t) { t.makeFifo(path); }},
        {"a folder", [&](const FixtureTree &t) { t.makeFolder(path); }},
        {"a link to a device",
         [&](const FixtureTree &t) {
             t.makeDeviceStandIn("zero");
             t.makeLink(path, t.path("zero").string());
         }},
        {"a sparse 100 MB file", [&](const FixtureTree &t) { t.makeSparse(path, 100'000'000); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree own;
        ScopedEnv data("XDG_DATA_HOME", own.path("data").c_str());
        c.make(own);
        fs::path at = own.path(path);
        // Taken before the store exists, so that anything written at creation shows up as a
        // difference as well.
        std::map<std::string, FileEntry> before = listing(at.parent_path());
        FileEntry entry = fileEntry(at);
        auto store = make();
        EXPECT_EQ(store->warning.get(), std::string(FlameCollectionStore::readWarning));
        EXPECT_EQ(store->collection.get().archive(), FlameArchive::init()) << "not a new archive";
        runEveryHook(*store);
        EXPECT_EQ(fileEntry(at), entry);
        EXPECT_EQ(listing(at.parent_path()), before) << "something was written beside it";
        EXPECT_EQ(store->warning.get(), std::string(FlameCollectionStore::readWarning));
    }
}

TEST_F(FlameCollectionStoreTest, ResetAfterARefusedFileWritesANewArchiveAndSavesAgain) {
    FlameArchive otherSchema = FlameArchive::init();
    otherSchema.schema = 2;
    tree.write("data/Caldrix/flame-collection.json", otherSchema.encode());
    auto store = make();
    store->cleaned(1, 10);
    // The wall clock then stands still through the reset and the comparison, so whatever a new
    // archive takes from it is the same in both.
    wallNow = startDate + 5;
    store->reset();
    EXPECT_EQ(store->warning.get(), std::nullopt);
    EXPECT_EQ(readArchive(file()), FlameArchive::init());
    // Counted after the reset, so its own writes are in the baseline. The snapshot a minute later
    // must add exactly one.
    std::size_t writes = writer->posts.size();

    timers.advanceTo(60);
    store->observe(snapshotAt(60));
    settle();
    EXPECT_EQ(writer->posts.size(), writes + 1);
    EXPECT_EQ(readArchive(file()), store->collection.get().archive());
}

// Saving -----------------------------------------------------------------------

// The collection changes where it lies: an observer hears each new snapshot
// once, already folded in, and nothing of one handed again.
TEST_F(FlameCollectionStoreTest, ObserversHearEachNewSnapshotOnceAndSeeItFolded) {
    auto store = make(true);
    std::vector<double> heard;
    // The observer reads the metric from inside the notification, so a call made before the fold
    // would record the old value. Snapshots at 0, 2 and 4 seconds give running totals of 0, 2 and
    // 4, and the repeated one adds no entry.
    Subscription watch =
        store->collection.observe([&] { heard.push_back(store->collection.get().archive().metrics.at("seconds")); });
    store->observe(snapshotAt(0));
    MonitorSnapshot second = snapshotAt(2);
    store->observe(second);
    store->observe(second);
    store->observe(snapshotAt(4));
    EXPECT_EQ(heard, (std::vector<double>{0, 2, 4}));
}

TEST_F(FlameCollectionStoreTest, SnapshotsSaveOnceAMinuteOnTheMonotonicClock) {
    struct Case {
        const char *name;
        std::optional<double> inspectAt;
        std::optional<double> wallBackAt; // the wall clock set back an hour from here
        std::vector<double> writes;
    };
    // A save of any kind restarts the minute. After the inspection at 25 the next save is due from
    // 85; snapshots come every ten seconds, so the one at 90 writes, and the following would be
    // due at 150, past the end of the run.
    const Case cases[] = {
        {"snapshots only", std::nullopt, std::nullopt, {0, 60, 120}},
        {"an inspection at 25 s", 25, std::nullopt, {0, 25, 90}},
        {"the wall clock set back at 30 s", std::nullopt, 30, {0, 60, 120}},
        {"both", 25, 30, {0, 25, 90}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the clock back to 0 and drops timers left from the previous case. The new writer
        // starts with an empty posts and must be in place before make() copies it.
        timers = ManualTimers();
        writer = std::make_shared<CountingWriter>(timers);
        FixtureTree own;
        ScopedEnv data("XDG_DATA_HOME", own.path("data").c_str());
        wallNow = startDate;
        auto store = make();
        for (double at = 0; at <= 120; at += 5) {
            timers.advanceTo(at);
            // Only the wall clock and the snapshot dates jump back; timers keeps rising. A store
            // that measured the minute by dates would miss the writes at 60 and 120.
            double wall = c.wallBackAt && at >= *c.wallBackAt ? at - 3600 : at;
            wallNow = startDate + wall;
            if (c.inspectAt && at == *c.inspectAt)
                store->inspect(GroupKind::application);
            if (static_cast<int>(at) % 10 == 0)
                store->observe(snapshotAt(wall, std::nullopt));
        }
        settle();
        EXPECT_EQ(writer->posts, c.writes);
    }
}

TEST_F(FlameCollectionStoreTest, AFailedWriteWarnsAndLaterSavesStillWrite) {
    tree.write("blocker", "a file where a folder should be");
    auto store = makeOver(tree.path("blocker/Caldrix").string());
    EXPECT_EQ(store->warning.get(), std::nullopt) << "a folder below a file is no file yet";
    store->observe(snapshotAt(0));
    settle();
    EXPECT_EQ(store->warning.get(), std::string(FlameCollectionStore::saveWarning));

    // With the blocking file gone the same path can be created, so the next save succeeds without
    // a new store.
    fs::remove(tree.path("blocker"));
    timers.advanceTo(60);
    store->observe(snapshotAt(60));
    settle();
    EXPECT_EQ(readArchive(tree.path("blocker/Caldrix/flame-collection.json")), store->collection.get().archive());
    // The save warning stays up after a later success.
    EXPECT_EQ(store->warning.get(), std::string(FlameCollectionStore::saveWarning)) << "a success cleared it";
}

TEST_F(FlameCollectionStoreTest, WithoutADataFolderEverySaveWarns) {
    for (bool synchronously : {false, true}) {
        SCOPED_TRACE(synchronously ? "synchronous" : "asynchronous");
        auto store = makeOver(std::nullopt);
        EXPECT_EQ(store->warning.get(), std::nullopt);
        store->save(synchronously);
        settle();
        EXPECT_EQ(store->warning.get(), std::string(FlameCollectionStore::saveWarning));
    }
}

TEST_F(FlameCollectionStoreTest, AnArchiveTooLargeToReadBackIsNeverWritten) {
    // One byte below the limit, so the file still loads. Whatever the inspection adds to the
    // encoding then pushes it to the limit or beyond, and the save must be refused with the old
    // file left in place.
    FlameArchive full = archiveOfSize(FlameCollectionStore::sizeLimit - 1);
    tree.write("data/Caldrix/flame-collection.json", full.encode());
    auto store = make();
    ASSERT_EQ(store->warning.get(), std::nullopt);
    FileEntry before = fileEntry(file());
    store->inspect(GroupKind::application); // one more kind: the encoding reaches the limit
    settle();
    EXPECT_EQ(store->warning.get(), std::string(FlameCollectionStore::saveWarning));
    EXPECT_EQ(fileEntry(file()), before);
}

TEST_F(FlameCollectionStoreTest, TheLastOfManySavesLandsBeforeAResetOrARestore) {
    auto store = make();
    for (std::uint64_t index = 1; index <= 1000; ++index)
        store->cleaned(1, index);
    wallNow = startDate + 1;
    store->reset();
    // Read without settling: reset must return only after its own write is done, with the thousand
    // queued saves landing before it and not over it.
    EXPECT_EQ(readBytes(file()), FlameArchive::init().encode());

    for (std::uint64_t index = 1; index <= 50; ++index)
        store->cleaned(1, index);
    // Taken before the restore replaces the collection; this is what the fiftieth save writes and
    // so what the copy must hold.
    std::string pending = store->collection.get().archive().encode();
    FlameArchive restored = FlameArchive::init();
    restored.tools = {"Cursor"};
    store->restore(restored);
    EXPECT_EQ(readBytes(file()), restored.encode());
    // The copy holds what the last save before the restore wrote.
    std::map<std::string, FileEntry> entries = listing(folder());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(readBytes(folder() / entries.begin()->first), pending);
}

TEST_F(FlameCollectionStoreTest, DestroyingTheStoreWritesEverySavePending) {
    // The writer belongs to the store alone, held back until the saves queue up.
    auto own = std::make_shared<SerialExecutor>();
    // The gate job blocks the writer's only queue, so all ten saves are still waiting when the
    // last one is made.
    std::promise<void> open;
    own->post([gate = open.get_future().share()] { gate.wait(); });
    FlameCollectionStore::Services given = services();
    given.writer = own;
    // Watches the writer without owning it. Once own and given.writer are released the store holds
    // the only reference, so an expired pointer at the end shows that the writer went with the
    // store.
    std::weak_ptr<SerialExecutor> held = own;
    own.reset();
    auto store = std::make_unique<FlameCollectionStore>(false, AppData::root(), given);
    given.writer.reset();
    for (int index = 1; index <= 10; ++index)
        store->cleaned(1, static_cast<std::uint64_t>(index));
    FlameArchive last = store->collection.get().archive();
    // Must come before the store is destroyed. Destruction waits for the pending saves, and they
    // cannot run while the gate is shut.
    open.set_value();
    store.reset();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(readArchive(file()), last);
}

// The toast ---------------------------------------------------------------------

TEST_F(FlameCollectionStoreTest, SeveralBadgesAtOnceShowTheLast) {
    auto store = make();
    // Snapshots at 0 to 50 add up to 50 seconds observed, just short of the minute. The next one,
    // at 60, completes it and brings the duplicate too, so two badges unlock in one call.
    for (double at = 0; at < 60; at += 10)
        store->observe(snapshotAt(at));
    EXPECT_EQ(store->latestBadge.get(), std::nullopt);
    store->observe(snapshotAt(60, 50, true)); // a minute observed and a duplicate
    EXPECT_TRUE(store->collection.get().archive().unlocked.contains("first-light"));
    EXPECT_EQ(store->latestBadge.get(), std::optional<std::string>("double"));
}

TEST_F(FlameCollectionStoreTest, ANewerBadgeShowsForAFullEightSeconds) {
    auto store = make();
    store->observe(snapshotAt(0, 50, true));
    EXPECT_EQ(store->latestBadge.get(), std::optional<std::string>("double"));
    // The first toast is due to end at 8, the second at 3 + 8 = 11. Stopping at 10.9 runs the
    // first timer, which must leave the newer badge alone, and 11 runs the second.
    timers.advanceTo(3);
    store->cleaned(1, 1);
    EXPECT_EQ(store->latestBadge.get(), std::optional<std::string>("spring"));
    timers.advanceTo(10.9);
    EXPECT_EQ(store->latestBadge.get(), std::optional<std::string>("spring")) << "the first badge's timer cleared it";
    timers.advanceTo(11);
    EXPECT_EQ(store->latestBadge.get(), std::nullopt);
}

TEST_F(FlameCollectionStoreTest, AToastClearedEarlyStaysClearedWhenItsTimeEnds) {
    struct Case {
        const char *name;
        std::function<void(FlameCollectionStore &)> clear;
    };
    const Case cases[] = {
        {"dismissed", [](FlameCollectionStore &store) { store.dismissBadge(); }},
        {"reset", [](FlameCollectionStore &store) { store.reset(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree own;
        ScopedEnv data("XDG_DATA_HOME", own.path("data").c_str());
        timers = ManualTimers();
        auto store = make();
        store->observe(snapshotAt(0, 50, true));
        ASSERT_TRUE(store->latestBadge.get());
        timers.advanceTo(2);
        c.clear(*store);
        EXPECT_EQ(store->latestBadge.get(), std::nullopt);
        int changes = 0;
        // Attached after the clearing, so that change is not counted. Counting notifications
        // catches a late timer that clears again, which the value alone would not show.
        Subscription watch = store->latestBadge.observe([&] { ++changes; });
        timers.advanceTo(20);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(store->latestBadge.get(), std::nullopt);
    }
}

// Restore ----------------------------------------------------------------------

TEST_F(FlameCollectionStoreTest, ARestoreWithoutAFileWritesAndKeepsNoCopy) {
    auto store = make();
    FlameArchive restored = FlameArchive::init();
    restored.tools = {"Codex"};
    store->restore(restored);
    EXPECT_EQ(store->collection.get().archive(), restored);
    std::map<std::string, FileEntry> entries = listing(folder());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, "flame-collection.json");
    EXPECT_EQ(readBytes(file()), restored.encode());
}

TEST_F(FlameCollectionStoreTest, ARestoreOverAFileKeepsOneCopyOfTheOldBytes) {
    struct Case {
        const char *name;
        std::string old;
        bool refused; // the store refused the file at creation
    };
    FlameArchive otherSchema = FlameArchive::init();
    otherSchema.schema = 2;
    const Case cases[] = {
        {"a loaded file", paddedTo(FlameArchive::init(), 4000), false},
        {"a refused file", otherSchema.encode(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree own;
        ScopedEnv data("XDG_DATA_HOME", own.path("data").c_str());
        own.write("data/Caldrix/flame-collection.json", c.old);
        fs::path at = own.path("data/Caldrix");
        timers = ManualTimers();
        // Made after the old file is in place, since a file is accepted or refused at creation.
        auto store = make();
        EXPECT_EQ(store->warning.get().has_value(), c.refused);
        FlameArchive restored = FlameArchive::init();
        restored.tools = {"Codex"};
        store->restore(restored);
        EXPECT_EQ(readBytes(at / "flame-collection.json"), restored.encode());
        EXPECT_EQ(store->collection.get().archive(), restored);
        EXPECT_EQ(store->warning.get(), std::nullopt);

        std::map<std::string, FileEntry> entries = listing(at);
        ASSERT_EQ(entries.size(), 2u);
        // The copy sorts first, ahead of "flame-collection.json".
        const std::string &copy = entries.begin()->first;
        static const std::regex name(
            "collection-before-restore-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json");
        EXPECT_TRUE(std::regex_match(copy, name)) << copy;
        EXPECT_EQ(modeOf(at / copy), 0600u);
        // The padded file differs in bytes from the encoding of the archive it loads as, so
        // equality shows that the copy holds the old file itself and not a fresh encoding.
        EXPECT_EQ(readBytes(at / copy), c.old);

        // Saving is on again: the next snapshot writes.
        timers.advanceTo(60);
        store->observe(snapshotAt(60));
        settle();
        EXPECT_EQ(readArchive(at / "flame-collection.json"), store->collection.get().archive());
    }
}

TEST_F(FlameCollectionStoreTest, ARefusedRestoreLeavesTheFolderAndTheStoreAsTheyWere) {
    FlameArchive otherSchema = FlameArchive::init();
    otherSchema.schema = 2;
    struct Case {
        const char *name;
        FlameArchive restored;
        bool fifo; // a FIFO at the file's path instead of a saved file
    };
    const Case cases[] = {
        {"schema 2", otherSchema, false},
        {"an encoding of 2,000,000 bytes", archiveOfSize(FlameCollectionStore::sizeLimit), false},
        {"a FIFO at the path", FlameArchive::init(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree own;
        ScopedEnv data("XDG_DATA_HOME", own.path("data").c_str());
        FlameArchive saved = FlameArchive::init();
        saved.tools = {"Codex"};
        if (c.fifo)
            own.makeFifo("data/Caldrix/flame-collection.json");
        else
            own.write("data/Caldrix/flame-collection.json", saved.encode());
        auto store = make();
        // State is recorded after creation, because the FIFO case already starts with a read
        // warning. Comparing with what was held covers both a clean start and a refused one.
        FlameArchive held = store->collection.get().archive();
        std::optional<std::string> warned = store->warning.get();
        std::map<std::string, FileEntry> before = listing(own.path("data/Caldrix"));
        EXPECT_ANY_THROW(store->restore(c.restored));
        // The listing also covers the copy: a restore that fails must not leave one behind.
        EXPECT_EQ(listing(own.path("data/Caldrix")), before);
        EXPECT_EQ(store->collection.get().archive(), held);
        EXPECT_EQ(store->warning.get(), warned);
    }
}

// Preview ----------------------------------------------------------------------

TEST_F(FlameCollectionStoreTest, APreviewStoreTouchesNoFile) {
    auto store = make(true);
    EXPECT_EQ(store->file(), std::nullopt);
    EXPECT_EQ(store->warning.get(), std::nullopt);
    runEveryHook(*store);
    // Shows that the hooks did reach the collection in memory, so the checks for untouched files
    // are not passing on a store that ignored everything.
    EXPECT_FALSE(store->collection.get().archive().creditedStops.empty());

    FlameArchive held = store->collection.get().archive();
    FlameArchive restored = FlameArchive::init();
    restored.tools = {"Codex"};
    store->restore(restored);
    EXPECT_EQ(store->collection.get().archive(), held) << "a preview restore changed the collection";

    store->reset();
    EXPECT_EQ(store->collection.get().archive(), FlameArchive::init());
    EXPECT_FALSE(fs::exists(tree.path("data")));
    EXPECT_FALSE(fs::exists(tree.path("home")));
    // Even the synchronous save handed the writer nothing.
    EXPECT_TRUE(writer->posts.empty());
}

} // namespace
} // namespace caldrix
