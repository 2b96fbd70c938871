/*
 * Drives a recorder with snapshots dated by hand and then reads its SQLite outbox through a second
 * connection. Battery points come from the fixture's archive and go out with an export. App rows
 * come from the minutes the recorder's collector has finished. Exports go by a since date taken
 * from the last save, so the tests place points just inside and outside that limit and look for
 * their rows. The later tests put a file in the way, leave the data folder empty, use an
 * unwritable metric or damage the database, and check what the recorder keeps and that a later
 * capture makes up for it.
 */
#include "core/cloud/CloudRecorder.h"

#include "CloudArchives.h"
#include "core/base/PlatformError.h"
#include "core/base/WallClock.h"
#include "core/cloud/CloudExport.h"
#include "core/monitor/MonitorSnapshot.h"
#include "FixtureTree.h"
#include "OutboxFixture.h"
#include "SampleBuilder.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <unistd.h>

namespace caldrix {
namespace cloud_recorder {
namespace {

using namespace testing::cloud;
using testing::countRows;
using testing::readRow;
using testing::SampleBuilder;

constexpr double recorderMinute = 1767600000; // a whole minute, seconds since 1970

class CloudRecorder : public ::testing::Test {
protected:
    // A snapshot with one busy process, so every finished minute yields an item.
    MonitorSnapshot snapshotAt(double offset) const {
        // Builds the snapshot anew on each call, so a point added to battery between two captures
        // is first seen by the later one.
        MonitorSnapshot::Fields fields;
        fields.date = Date::fromUnix(recorderMinute + offset);
        fields.processes = {SampleBuilder(10, "worker").executable("/usr/bin/worker").cpu(100).memory(1 << 20)};
        fields.logicalCores = 4;
        fields.physicalMemory = 1ull << 30;
        MonitorSnapshot snapshot(std::move(fields));
        snapshot.battery.setArchive(battery);
        return snapshot;
    }
    void capture(caldrix::CloudRecorder &recorder, double offset, const std::string &inScope = "a:d:1") {
        recorder.capture(snapshotAt(offset), collection, inScope);
    }
    // Whether the outbox holds the charge point at offset in scope.
    bool hasPoint(double offset, const std::string &inScope = "a:d:1") const {
        // Rebuilds the row's id from the point: its whole seconds with ".0" added, a colon and the
        // segment's text, then hashed. Only whole offsets work here, because the cast cuts off a
        // fraction before ".0" is added.
        std::string key = std::to_string(static_cast<long long>(recorderMinute + offset)) + ".0:" + segmentA().text();
        return readRow(outboxPath, inScope, "battery", caldrix::CloudExport::hash(key)).has_value();
    }
    std::int64_t appRows() const { return countRows(outboxPath, "SELECT COUNT(*) FROM items WHERE kind='app'"); }
    void addPoint(double offset) {
        battery.points.push_back(point(recorderMinute + offset, BatteryState::onBattery, segmentA()));
    }

    FixtureTree tree;
    // The members are initialised in the order they stand: this path needs tree, and outboxPath
    // needs this one.
    std::string dataFolder = (tree.root() / "data").string();
    std::string outboxPath = dataFolder + "/cloud/outbox.sqlite";
    // The wall clock stands still an hour after the base minute. The thirty-second rhythm in these
    // tests can therefore come only from the dates of the snapshots.
    WallClock::Override clock{[] { return Date::fromUnix(recorderMinute + 3600); }};
    FlameArchive collection = emptyCollection("Europe/Prague");
    BatteryArchive battery;
};

// The save at 50 makes the next export due at 80, and its points start at 50 - 60 = -10. The
// capture at 60 shows that finished minutes are written apart from that rhythm.
TEST_F(CloudRecorder, ExportsEveryThirtySecondsOfSnapshotTimeWithAMinuteOfOverlap) {
    caldrix::CloudRecorder recorder(dataFolder);
    addPoint(-500);
    capture(recorder, 50);
    EXPECT_TRUE(hasPoint(-500)); // the first export has no since
    EXPECT_EQ(recorder.lastSave(), Date::fromUnix(recorderMinute + 50));
    // The key is kept to show at the end that an ordinary export in the same scope leaves it
    // alone.
    std::string key = recorder.collector().aggregationKey();
    capture(recorder, 55); // 5 s of the first minute counted, nothing written
    EXPECT_EQ(appRows(), 0);

    addPoint(0);
    capture(recorder, 60); // 10 s after the export: a finished minute, no export
    EXPECT_FALSE(hasPoint(0));
    EXPECT_EQ(appRows(), 1);
    EXPECT_EQ(recorder.lastSave(), Date::fromUnix(recorderMinute + 50));

    // These two sit on either side of the limit: -10 is sent because the start is inclusive, and
    // -11 is one second too old.
    addPoint(-11);
    addPoint(-10);
    capture(recorder, 80); // exactly 30 s: exports from 60 s before the last export
    EXPECT_TRUE(hasPoint(-10));
    EXPECT_TRUE(hasPoint(0));
    EXPECT_FALSE(hasPoint(-11));
    EXPECT_EQ(recorder.lastSave(), Date::fromUnix(recorderMinute + 80));
    EXPECT_EQ(recorder.collector().aggregationKey(), key);
}

// A point 500 s before the base tells a full export from an ordinary one, which would reach back
// only a minute before the last save.
TEST_F(CloudRecorder, ANewScopeOrADiscardStartsAFullExportUnderANewKey) {
    caldrix::CloudRecorder recorder(dataFolder);
    addPoint(-500);
    capture(recorder, 0);
    std::string first = recorder.collector().aggregationKey();

    // An ordinary export at 40 would start at -60 and miss the point at -500. It arrives because
    // nothing has been exported under the new scope yet.
    capture(recorder, 40, "a:d:2");
    EXPECT_EQ(recorder.lastScope(), "a:d:2");
    EXPECT_NE(recorder.collector().aggregationKey(), first);
    EXPECT_TRUE(hasPoint(-500, "a:d:2"));

    std::string second = recorder.collector().aggregationKey();
    // The discard removes the rows of this scope and forgets the last save, but the scope stays
    // current. The next capture is thus no scope change and still exports in full.
    recorder.discard("a:d:2");
    EXPECT_FALSE(recorder.lastSave());
    EXPECT_EQ(recorder.lastScope(), "a:d:2");
    EXPECT_FALSE(hasPoint(-500, "a:d:2"));
    capture(recorder, 45, "a:d:2"); // 5 s later, but in full after the discard
    EXPECT_TRUE(hasPoint(-500, "a:d:2"));
    EXPECT_NE(recorder.collector().aggregationKey(), second);
    // The row of the other scope has outlived both the switch and the discard.
    EXPECT_TRUE(hasPoint(-500, "a:d:1"));
}

// A clock set back an hour after an export: the export goes on at once, and
// points dated in the hour before that export are sent with it.
using ExportAfterClockBack = CloudRecorder;

TEST_F(ExportAfterClockBack, ExportsAtOnceWithThePointsBeforeTheLastExport) {
    caldrix::CloudRecorder recorder(dataFolder);
    // Saves at 3600. Counted forward from there, a capture at 10 would not be due, and the usual
    // minute of overlap would start at 3540 and leave out the point at 5.
    capture(recorder, 3600);
    addPoint(5);
    capture(recorder, 10); // the clock went back by nearly an hour
    EXPECT_TRUE(hasPoint(5));
    EXPECT_EQ(recorder.lastSave(), Date::fromUnix(recorderMinute + 10));

    addPoint(30);
    capture(recorder, 40); // and from there every thirty seconds as before
    EXPECT_TRUE(hasPoint(30));
    EXPECT_EQ(recorder.lastSave(), Date::fromUnix(recorderMinute + 40));
}

// A plain file stands where a parent folder is needed, so the outbox folder cannot be made and the
// calls report ENOTDIR. The same recorder must work once the file is gone, so a failed opening may
// not be remembered.
TEST_F(CloudRecorder, AnOutboxThatCannotOpenFailsEveryCallAndKeepsLastSave) {
    tree.write("blocker", "a file");
    caldrix::CloudRecorder recorder((tree.root() / "blocker/data").string());
    // Fails when the call returns normally. An exception of another type is not caught here and
    // fails the test by itself.
    auto expectNotDirectory = [](const std::function<void()> &call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.domain(), PlatformError::Domain::posix);
            EXPECT_EQ(error.code(), ENOTDIR);
        }
    };
    addPoint(-500);
    expectNotDirectory([&] { capture(recorder, 0); });
    EXPECT_FALSE(recorder.lastSave());
    EXPECT_EQ(recorder.lastScope(), "a:d:1"); // the scope change stands
    expectNotDirectory([&] { recorder.batch("a:d:1"); });
    expectNotDirectory([&] { recorder.ack(CloudBatch(), "a:d:1"); });
    expectNotDirectory([&] { recorder.discard("a:d:1"); });

    std::filesystem::remove(tree.root() / "blocker");
    // Ten seconds after the failed capture an export would not be due if that one had counted as a
    // save. As lastSave is still empty, this one runs in full and reaches the point at -500.
    capture(recorder, 10);
    // hasPoint reads through outboxPath, so it is turned to this recorder's own file.
    outboxPath = (tree.root() / "blocker/data/cloud/outbox.sqlite").string();
    EXPECT_TRUE(hasPoint(-500));
    EXPECT_EQ(recorder.lastSave(), Date::fromUnix(recorderMinute + 10));
}

// An empty folder name could turn into a path relative to the working folder. The test therefore
// moves into an empty folder, which must still be empty at the end.
TEST_F(CloudRecorder, WithoutADataFolderNothingOpensAndNothingIsWrittenHere) {
    FixtureTree workingFolder;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(workingFolder.root());
    caldrix::CloudRecorder recorder("");
    for (const std::function<void()> &call : std::vector<std::function<void()>>{
             [&] { capture(recorder, 0); }, [&] { recorder.batch("a:d:1"); }, [&] { recorder.discard("a:d:1"); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.domain(), PlatformError::Domain::posix);
            EXPECT_EQ(error.code(), ENOENT);
        }
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(workingFolder.root()));
}

TEST_F(CloudRecorder, AFailedExportLeavesCollectorAndLastSave) {
    caldrix::CloudRecorder recorder(dataFolder);
    capture(recorder, 0);
    capture(recorder, 10);
    // A copy, so that the collector's later state can be compared with the one before the failure.
    CloudAppCollector before = recorder.collector();
    // NaN has no form in JSON, so the export throws. The capture at 65 is both due for an export
    // and past the end of the first minute, so a half-done capture would show in the app rows or
    // the measures.
    collection.metrics["cpu"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(capture(recorder, 65), JsonError);
    EXPECT_EQ(recorder.lastSave(), Date::fromUnix(recorderMinute));
    EXPECT_EQ(recorder.collector().measures(), before.measures());
    EXPECT_EQ(appRows(), 0);

    collection.metrics.clear();
    // The failed capture left no trace, so this one finishes the first minute again and writes its
    // single row.
    capture(recorder, 66);
    EXPECT_EQ(appRows(), 1); // the first minute still counted once
    EXPECT_EQ(recorder.lastSave(), Date::fromUnix(recorderMinute + 66));
}

// Three rounds damage the file, and each opens it through a different first call. Whichever call
// meets the damage has to set the file aside and go on with an empty outbox.
TEST_F(CloudRecorder, ADamagedOutboxIsSetAsideAndEverythingExportedAgain) {
    addPoint(-500);
    {
        // The inner block destroys this recorder before its database file is overwritten.
        caldrix::CloudRecorder recorder(dataFolder);
        capture(recorder, 0);
    }
    for (const char *opener : {"batch", "ack", "capture"}) {
        SCOPED_TRACE(opener);
        // 4096 times the letter x does not begin with SQLite's file header, so the file cannot be
        // read as a database. The log files go too, so that nothing of the former database is left
        // beside it.
        tree.write("data/cloud/outbox.sqlite", std::string(4096, 'x'));
        std::filesystem::remove(outboxPath + "-wal");
        std::filesystem::remove(outboxPath + "-shm");
        caldrix::CloudRecorder recorder(dataFolder);
        if (std::string(opener) == "batch")
            EXPECT_EQ(recorder.batch("a:d:1").acknowledgements.size(), 0u);
        else if (std::string(opener) == "ack")
            recorder.ack(CloudBatch(), "a:d:1");
        EXPECT_FALSE(recorder.lastSave());
        capture(recorder, 40);
        EXPECT_TRUE(recorder.queue().startedAfresh());
        // The point was exported before the damage, so finding it again shows that the new outbox
        // was filled from the start and not from the last save.
        EXPECT_TRUE(hasPoint(-500));
    }
    // At least one file per round must remain, so the names given to set-aside files may not
    // overwrite each other.
    std::set<std::string> asideFiles;
    for (const auto &entry : std::filesystem::directory_iterator(tree.root() / "data/cloud"))
        if (entry.path().filename().string().starts_with("outbox-corrupt-"))
            asideFiles.insert(entry.path().filename().string());
    EXPECT_GE(asideFiles.size(), 3u);
}

} // namespace
} // namespace cloud_recorder
} // namespace caldrix
