/*
 * Runs BatteryMonitoring against real files in a temporary tree and checks how it loads, saves and
 * restores the battery history, and when a reading or a save is due. Loading reads the file and
 * prunes it at the injected clock; a file that cannot be used sets a warning and turns canSave
 * off, which stops later saves. A restore copies the present file aside, installs the pruned
 * archive, turns saving on and saves. Tests set the public tracker, canSave, reading and lastSave
 * directly to reach a state, then compare the names, modes, bytes and inodes on disk.
 */
#include "engine/BatteryMonitoring.h"

#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/battery/BatteryHistory.h"
#include "core/battery/BatteryTracker.h"
#include "FixtureTree.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// Years before the wall clock: pruning by the wall clock would drop everything.
const Date now{600000000};
// In seconds, the unit in which a Date is moved: now - 8 * day is 600000000 - 691200 = 599308800.
constexpr double day = 86400;
const char *const historyName = "battery-history.json";

// The clock stands still, so what a load or a restore prunes depends on the dates in the archive
// alone.
std::function<Date()> fixedClock() {
    return [] { return now; };
}

// A file that cannot be opened reads as an empty string, without a failure of its own. Call it on
// regular files only: opening a FIFO without a writer would block the test.
std::string readBytes(const fs::path &path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// lstat does not follow links, so S_ISREG on the result also proves that the name is no symlink.
// If the call fails, the test is marked failed and the zeroed status gives mode 0.
mode_t modeOf(const fs::path &path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

// What lstat says about a name: enough to tell it was not replaced or rewritten.
struct Identity {
    ino_t inode;
    mode_t mode;
    off_t size;
    // The modification time, which shows a rewrite in place that left inode and size as they were.
    long seconds;
    long nanoseconds;
    friend bool operator==(const Identity &, const Identity &) = default;
};

Identity identityOf(const fs::path &path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return {status.st_ino, status.st_mode, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// Each call draws a new random segment. Keep the archive that was built and compare against that
// one, instead of building the same point a second time.
BatteryPoint point(Date date, double charge = 50) {
    return BatteryPoint{
        .date = date, .charge = charge, .state = BatteryState::onBattery, .watts = -7.5, .segment = Uuid::random()};
}

std::string encode(const BatteryArchive &archive) {
    return jsonText(archive.toJson(JsonWriter()));
}

// Malformed text makes the parse throw, which GoogleTest reports as a failure of the test that
// called this.
BatteryArchive decodeFile(const fs::path &path) {
    nlohmann::json document = nlohmann::json::parse(readBytes(path));
    return BatteryArchive::fromJson(JsonReader(document));
}

// One point too old to keep at now, one recent point and one health point.
// Built once: its points carry random segments.
const BatteryArchive &sampleArchive() {
    // The static is filled by a lambda that runs on the first call, so later calls return the same
    // segments. At now the point with charge 90 is 8 days old and gets pruned, while the one with
    // charge 60, an hour old, and the health point of 2 days stay.
    static const BatteryArchive archive = [] {
        BatteryArchive made;
        made.points = {point(now - 8 * day, 90), point(now - 3600, 60)};
        made.health = {BatteryHealthPoint{.date = now - 2 * day, .capacity = 91, .cycles = 300}};
        return made;
    }();
    return archive;
}

// Takes the archive by value, so the shared sample keeps its old point and can be used unpruned
// again.
BatteryArchive pruned(BatteryArchive archive) {
    archive.prune(now);
    return archive;
}

// A failed ASSERT here returns from this helper only; the calling test goes on.
void makeFifo(const fs::path &path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// The name a restore gives its copy: a fixed prefix and a UUID in upper-case hex, in groups of 8,
// 4, 4, 4 and 12 digits.
const std::regex copyName("battery-before-restore-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json");

// Any name besides the history must look like a restore copy, so a leftover temporary file fails
// here as well. The names come out of a sorted set, hence in the order of their random UUIDs and
// not by age.
std::vector<std::string> copiesIn(const fs::path &folder) {
    std::vector<std::string> copies;
    for (const std::string &name : namesIn(folder))
        if (name != historyName) {
            EXPECT_TRUE(std::regex_match(name, copyName)) << name;
            copies.push_back(name);
        }
    return copies;
}

// The data folder is not created here. A test that wants it there before the load makes it or
// writes a file into it.
class BatteryMonitoringFolder : public testing::Test {
protected:
    fs::path folder() const { return tree.path("data"); }
    fs::path file() const { return folder() / historyName; }
    // Builds a new object on each call, which reads the disk at that moment, so put the file in
    // place first.
    BatteryMonitoring load() const { return BatteryMonitoring(folder().string(), fixedClock()); }

    FixtureTree tree;
};

// A machine without a battery saves the same history every 30 s: the file
// that holds it already is left alone, one removed meanwhile is written again.
TEST_F(BatteryMonitoringFolder, AnUnchangedHistoryIsNotWrittenAgain) {
    BatteryMonitoring monitoring = load();
    ASSERT_TRUE(monitoring.save());
    struct stat first {};
    ASSERT_EQ(lstat(file().c_str(), &first), 0);
    ASSERT_TRUE(monitoring.save());
    struct stat second {};
    ASSERT_EQ(lstat(file().c_str(), &second), 0);
    // The same inode means that the second save did not put a new file at the name.
    EXPECT_EQ(second.st_ino, first.st_ino);
    // The history in memory has not changed since the last save, so only a look at the disk can
    // tell that it must be written again.
    fs::remove(file());
    ASSERT_TRUE(monitoring.save());
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_FALSE(monitoring.warning.has_value());
}

TEST_F(BatteryMonitoringFolder, NoFileStartsEmptyAndSaveCreatesPrivateFolderAndFile) {
    std::string nested = tree.path("a/b/c").string();
    BatteryMonitoring monitoring(nested, fixedClock());

    EXPECT_FALSE(monitoring.warning.has_value());
    EXPECT_TRUE(monitoring.canSave);
    EXPECT_EQ(monitoring.tracker.archive(), BatteryArchive{});
    EXPECT_EQ(monitoring.reading.availability, BatteryAvailability::unavailable);
    EXPECT_EQ(monitoring.reading.date, Date::distantPast());
    EXPECT_EQ(monitoring.lastSave, Date::distantPast());
    EXPECT_FALSE(fs::exists(tree.path("a"))); // loading creates nothing

    monitoring.save();

    EXPECT_FALSE(monitoring.warning.has_value());
    // The parents made on the way get the private mode too, not just the last folder.
    for (const char *created : {"a", "a/b", "a/b/c"}) {
        EXPECT_TRUE(S_ISDIR(modeOf(tree.path(created))));
        // The mask drops the file type and keeps the permission, set-id and sticky bits, so a
        // stray special bit would fail the comparison as well.
        EXPECT_EQ(modeOf(tree.path(created)) & 07777, 0700u) << created;
    }
    fs::path saved = tree.path("a/b/c") / historyName;
    EXPECT_TRUE(S_ISREG(modeOf(saved)));
    EXPECT_EQ(modeOf(saved) & 07777, 0600u);
    // Both sides are parsed first, so spacing and key order in the file do not matter.
    EXPECT_EQ(nlohmann::json::parse(readBytes(saved)),
              nlohmann::json::parse(R"({"version":1,"points":[],"health":[],"sessions":[]})"));
    EXPECT_EQ(namesIn(tree.path("a/b/c")), std::set<std::string>{historyName});
}

TEST_F(BatteryMonitoringFolder, ExistingFolderKeepsItsMode) {
    tree.makeFolder("data");
    // Set explicitly, so that the mode does not depend on the umask of the test run.
    fs::permissions(folder(), fs::perms(0755));

    BatteryMonitoring monitoring = load();
    monitoring.save();

    EXPECT_FALSE(monitoring.warning.has_value());
    EXPECT_EQ(modeOf(folder()) & 07777, 0755u);
}

TEST_F(BatteryMonitoringFolder, ValidFileLoadsPrunedAtTheInjectedClock) {
    tree.write("data/battery-history.json", encode(sampleArchive()));

    BatteryMonitoring monitoring = load();

    EXPECT_FALSE(monitoring.warning.has_value());
    EXPECT_TRUE(monitoring.canSave);
    EXPECT_EQ(monitoring.tracker.archive(), pruned(sampleArchive()));
    // An ASSERT, because the next line indexes the first point and must not run on an empty list.
    ASSERT_EQ(monitoring.tracker.archive().points.size(), 1u);
    EXPECT_EQ(monitoring.tracker.archive().points[0].date, now - 3600);
    EXPECT_EQ(monitoring.tracker.archive().health.size(), 1u);
}

TEST_F(BatteryMonitoringFolder, SaveWritesTheTrackersArchive) {
    BatteryMonitoring monitoring = load();
    monitoring.tracker = BatteryTracker(pruned(sampleArchive()));

    monitoring.save();

    EXPECT_FALSE(monitoring.warning.has_value());
    EXPECT_EQ(decodeFile(file()), pruned(sampleArchive()));
    EXPECT_EQ(namesIn(folder()), std::set<std::string>{historyName});
}

TEST_F(BatteryMonitoringFolder, SymlinkAtTheNameIsReplacedAndItsTargetUntouched) {
    // Loaded while the name is still free, so saving is on and it is the save that first meets the
    // link.
    BatteryMonitoring monitoring = load();
    tree.write("elsewhere/target.json", "keep me");
    tree.makeLink("data/battery-history.json", tree.path("elsewhere/target.json").string());

    monitoring.save();

    EXPECT_FALSE(monitoring.warning.has_value());
    // modeOf does not follow links, so a regular file here means the link itself is gone and was
    // not written through.
    EXPECT_TRUE(S_ISREG(modeOf(file())));
    EXPECT_EQ(decodeFile(file()), BatteryArchive{});
    EXPECT_EQ(readBytes(tree.path("elsewhere/target.json")), "keep me");
    EXPECT_EQ(namesIn(folder()), std::set<std::string>{historyName});
}

TEST_F(BatteryMonitoringFolder, FolderBelowARegularFileWarnsUntilTheBlockerIsGone) {
    tree.write("blocker", "");
    BatteryMonitoring monitoring(tree.path("blocker/data").string(), fixedClock());
    // A path that leads through a regular file counts as having no history yet; the trouble shows
    // only when the save needs the folder.
    EXPECT_FALSE(monitoring.warning.has_value());
    EXPECT_TRUE(monitoring.canSave);

    monitoring.save();

    EXPECT_EQ(monitoring.warning, std::string(BatteryMonitoring::saveWarning));
    EXPECT_EQ(monitoring.warning, "Battery history could not be saved. Live readings still work.");
    EXPECT_TRUE(monitoring.canSave); // a failed save does not turn saving off

    fs::remove(tree.path("blocker"));
    // The same object tries again: it creates the folder where the blocker stood, and the success
    // takes the warning away.
    monitoring.save();

    EXPECT_FALSE(monitoring.warning.has_value());
    EXPECT_EQ(decodeFile(tree.path("blocker/data") / historyName), BatteryArchive{});
}

TEST_F(BatteryMonitoringFolder, NonFiniteNumberFailsTheSaveAndKeepsTheFile) {
    tree.write("data/battery-history.json", encode(BatteryArchive{}));
    std::string before = readBytes(file());
    BatteryMonitoring monitoring = load();
    BatteryArchive archive;
    // JSON has no way to write NaN, so encoding this point has to fail the save before the file on
    // disk is replaced.
    archive.points = {point(now - 60, std::numeric_limits<double>::quiet_NaN())};
    monitoring.tracker = BatteryTracker(archive);

    monitoring.save();

    EXPECT_EQ(monitoring.warning, std::string(BatteryMonitoring::saveWarning));
    EXPECT_EQ(readBytes(file()), before);
    EXPECT_EQ(namesIn(folder()), std::set<std::string>{historyName});

    // With an empty archive there is nothing left that cannot be encoded, so the next save
    // succeeds and clears the warning.
    monitoring.tracker = BatteryTracker();
    monitoring.save();
    EXPECT_FALSE(monitoring.warning.has_value());
}

// A name at the history file that must not be loaded, and whether a regular
// file can later replace it.
struct UnreadableCase {
    const char *name;
    // Gets the tree and the full path, since the tree's helpers take names relative to its root
    // while mkfifo and open need the real path.
    void (*make)(const FixtureTree &tree, const fs::path &file);
    // False for the folder case: a rename cannot put a regular file over a directory.
    bool replaceable;
};

std::ostream &operator<<(std::ostream &stream, const UnreadableCase &c) {
    return stream << c.name;
}

class BatteryMonitoringUnreadable : public testing::TestWithParam<UnreadableCase> {};

TEST_P(BatteryMonitoringUnreadable, WarnsStopsSavingAndLeavesTheNameAlone) {
    FixtureTree tree;
    tree.makeFolder("data");
    fs::path file = tree.path("data") / historyName;
    GetParam().make(tree, file);
    Identity before = identityOf(file);
    // Decides whether the bytes can be read back. A FIFO would block, a link to /dev/zero would
    // have no end, and the sparse file of 65 MiB is too large to be worth reading; for these the
    // identity alone is compared.
    bool regular = S_ISREG(before.mode) && before.size < 1024 * 1024;
    std::string bytes = regular ? readBytes(file) : std::string();

    BatteryMonitoring monitoring(tree.path("data").string(), fixedClock());

    EXPECT_EQ(monitoring.warning, std::string(BatteryMonitoring::loadWarning));
    EXPECT_EQ(monitoring.warning, "Saved battery history couldn\u2019t be opened. Live readings work, but new "
                                  "history won\u2019t be saved.");
    EXPECT_FALSE(monitoring.canSave);
    EXPECT_EQ(monitoring.tracker.archive(), BatteryArchive{});

    // Repeated, because the first save that is held back must not turn saving on for the next
    // ones.
    for (int i = 0; i < 10; ++i)
        monitoring.save();

    EXPECT_EQ(identityOf(file), before);
    if (regular) {
        EXPECT_EQ(readBytes(file), bytes);
    }
    EXPECT_EQ(namesIn(tree.path("data")), std::set<std::string>{historyName});
    EXPECT_EQ(monitoring.warning, std::string(BatteryMonitoring::loadWarning));

    // Clearing the history turns saving on again.
    monitoring.tracker = BatteryTracker();
    // The flag is set after the tracker is emptied. Until then the flag keeps the unread file from
    // being overwritten by a history that does not contain it.
    monitoring.canSave = true;
    monitoring.save();

    if (GetParam().replaceable) {
        EXPECT_FALSE(monitoring.warning.has_value());
        EXPECT_TRUE(S_ISREG(modeOf(file)));
        EXPECT_EQ(modeOf(file) & 07777, 0600u);
        EXPECT_EQ(decodeFile(file), BatteryArchive{});
    } else {
        // The load warning gives way to the save warning, since saving is on again and now fails
        // by itself.
        EXPECT_EQ(monitoring.warning, std::string(BatteryMonitoring::saveWarning));
    }
    // No temporary file is left behind, whether or not the save worked.
    EXPECT_EQ(namesIn(tree.path("data")), std::set<std::string>{historyName});
}

// The cases cover unusable contents, names that are not regular files, and a file that is too
// large. Their lambdas capture nothing, which lets them convert to the plain function pointer in
// make.
INSTANTIATE_TEST_SUITE_P(
    Names, BatteryMonitoringUnreadable,
    testing::Values(
        UnreadableCase{"OtherVersion",
                       [](const FixtureTree &tree, const fs::path &) {
                           // The lists are well formed, so the version number is the only thing to
                           // refuse.
                           tree.write("data/battery-history.json",
                                      R"({"version":2,"points":[],"health":[],"sessions":[]})");
                       },
                       true},
        UnreadableCase{"NotJson",
                       [](const FixtureTree &tree, const fs::path &) {
                           tree.write("data/battery-history.json", "{\"version\":1,");
                       },
                       true},
        UnreadableCase{"EmptyFile",
                       [](const FixtureTree &tree, const fs::path &) { tree.write("data/battery-history.json", ""); },
                       true},
        UnreadableCase{"ListsMissing",
                       [](const FixtureTree &tree, const fs::path &) {
                           // The version is the right one here, so it is the absence of the lists
                           // that must be refused.
                           tree.write("data/battery-history.json", R"({"version":1})");
                       },
                       true},
        UnreadableCase{"Fifo", [](const FixtureTree &, const fs::path &file) { makeFifo(file); }, true},
        UnreadableCase{
            "LinkToDevZero",
            [](const FixtureTree &tree, const fs::path &) { tree.makeLink("data/battery-history.json", "/dev/zero"); },
            true},
        UnreadableCase{"Folder",
                       [](const FixtureTree &tree, const fs::path &) { tree.makeFolder("data/battery-history.json"); },
                       false},
        UnreadableCase{"SparseFileOverTheCap",
                       [](const FixtureTree &, const fs::path &file) {
                           int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                           ASSERT_GE(fd, 0);
                           // ftruncate sets the length to 65 * 1024 * 1024 = 68157440 bytes
                           // without writing data, so the file takes up next to no disk space.
                           EXPECT_EQ(ftruncate(fd, off_t{65} * 1024 * 1024), 0);
                           close(fd);
                       },
                       true}),
    [](const testing::TestParamInfo<UnreadableCase> &info) { return std::string(info.param.name); });

// Adds nothing to the fixture; it gives the restore tests a suite name of their own.
class BatteryMonitoringRestore : public BatteryMonitoringFolder {};

TEST_F(BatteryMonitoringRestore, WithoutAFileMakesNoCopyAndSaves) {
    BatteryMonitoring monitoring = load();

    monitoring.restore(sampleArchive());

    EXPECT_EQ(namesIn(folder()), std::set<std::string>{historyName});
    // restore prunes at the injected clock just as a load does, so the point of 8 days is missing
    // in memory and on disk.
    EXPECT_EQ(monitoring.tracker.archive(), pruned(sampleArchive()));
    EXPECT_EQ(decodeFile(file()), pruned(sampleArchive()));
    EXPECT_FALSE(monitoring.warning.has_value());
}

TEST_F(BatteryMonitoringRestore, TwoRestoresKeepTwoCopiesOfTheFileBeforeEach) {
    BatteryArchive original;
    original.points = {point(now - 600, 70)};
    tree.write("data/battery-history.json", encode(original));
    // Kept as bytes: the copy must be the file exactly as it was, not the archive encoded anew.
    std::string first = readBytes(file());
    BatteryMonitoring monitoring = load();

    BatteryArchive restoredOnce;
    restoredOnce.points = {point(now - 300, 40)};
    monitoring.restore(restoredOnce);
    std::vector<std::string> afterFirst = copiesIn(folder());
    ASSERT_EQ(afterFirst.size(), 1u);
    EXPECT_EQ(readBytes(folder() / afterFirst[0]), first);
    // Read between the two restores, because the second one must set aside what the first one
    // saved.
    std::string second = readBytes(file());
    EXPECT_EQ(decodeFile(file()), restoredOnce);

    BatteryArchive restoredTwice;
    restoredTwice.points = {point(now - 100, 30)};
    monitoring.restore(restoredTwice);
    std::vector<std::string> afterSecond = copiesIn(folder());
    ASSERT_EQ(afterSecond.size(), 2u);
    // The random UUIDs decide the order, so the new copy may come before or after the old one.
    // Whichever name was not there after the first restore is the new one.
    std::string newCopy = afterSecond[0] == afterFirst[0] ? afterSecond[1] : afterSecond[0];
    EXPECT_NE(newCopy, afterFirst[0]);
    EXPECT_EQ(readBytes(folder() / afterFirst[0]), first);
    EXPECT_EQ(readBytes(folder() / newCopy), second);
    EXPECT_EQ(decodeFile(file()), restoredTwice);
    for (const std::string &copy : afterSecond) {
        EXPECT_TRUE(S_ISREG(modeOf(folder() / copy)));
        EXPECT_EQ(modeOf(folder() / copy) & 07777, 0600u) << copy;
    }
}

// What a restore of the sample archive throws, as the person reads it.
std::string restoreFailure(BatteryMonitoring &monitoring) {
    try {
        monitoring.restore(sampleArchive());
    } catch (const std::exception &error) {
        return error.what();
    }
    // Returned as text, so a restore that wrongly succeeds shows up as a readable mismatch with
    // the expected message.
    return "nothing thrown";
}

TEST_F(BatteryMonitoringRestore, FailedSaveThrowsWithTheArchiveInstalled) {
    tree.write("data/battery-history.json", encode(BatteryArchive{}));
    BatteryMonitoring monitoring = load();
    // Done after the load, so saving is still on. With the folder gone there is no history file to
    // copy, and the restore gets as far as its save before it fails.
    fs::remove_all(folder());
    tree.write("data", ""); // the data folder is now a regular file

    EXPECT_EQ(restoreFailure(monitoring), BatteryMonitoring::restoredSaveFailure);

    // The restored history stays in memory although it did not reach the disk, so a later save can
    // still write it.
    EXPECT_EQ(monitoring.tracker.archive(), pruned(sampleArchive()));
    EXPECT_EQ(monitoring.warning, std::string(BatteryMonitoring::saveWarning));
    EXPECT_TRUE(monitoring.canSave);
}

TEST_F(BatteryMonitoringRestore, UncopyableFileThrowsAndChangesNothing) {
    tree.makeFolder("data");
    makeFifo(file());
    BatteryMonitoring monitoring = load();
    // A marker: a restore that goes through moves this date to the distant past, so finding it
    // unchanged shows that the restore stopped before that.
    monitoring.reading.date = now;
    Identity before = identityOf(file());

    EXPECT_EQ(restoreFailure(monitoring), BatteryMonitoring::copyFailure);

    // The copy comes before any change, so its failure leaves the tracker, the flag and the
    // warning as the failed load set them.
    EXPECT_EQ(monitoring.tracker.archive(), BatteryArchive{});
    EXPECT_FALSE(monitoring.canSave);
    EXPECT_EQ(monitoring.warning, std::string(BatteryMonitoring::loadWarning));
    EXPECT_EQ(monitoring.reading.date, now);
    EXPECT_EQ(identityOf(file()), before);
    EXPECT_EQ(namesIn(folder()), std::set<std::string>{historyName});
}

TEST_F(BatteryMonitoringRestore, ReenablesSavingAfterAFailedLoad) {
    std::string otherVersion = R"({"version":2,"points":[],"health":[],"sessions":[]})";
    tree.write("data/battery-history.json", otherVersion);
    BatteryMonitoring monitoring = load();
    ASSERT_FALSE(monitoring.canSave);

    monitoring.restore(sampleArchive());

    EXPECT_TRUE(monitoring.canSave);
    EXPECT_FALSE(monitoring.warning.has_value());
    EXPECT_EQ(decodeFile(file()), pruned(sampleArchive()));
    std::vector<std::string> copies = copiesIn(folder());
    ASSERT_EQ(copies.size(), 1u);
    // The copy is made from bytes and does not need to be understood, so a history of another
    // version survives the restore.
    EXPECT_EQ(readBytes(folder() / copies[0]), otherVersion);
}

TEST_F(BatteryMonitoringRestore, SendsTheReadingDateToTheDistantPast) {
    BatteryMonitoring monitoring = load();
    monitoring.reading.date = now;

    monitoring.restore(BatteryArchive{});

    EXPECT_EQ(monitoring.reading.date, Date::distantPast());
    // A date in the distant past makes the next reading due at once, with no wait for the old one
    // to age.
    EXPECT_TRUE(monitoring.readingDue(now));
}

struct DueCase {
    const char *name;
    double age; // seconds before now; negative is ahead of now
    bool due;
};

std::ostream &operator<<(std::ostream &stream, const DueCase &c) {
    return stream << c.name;
}

// Shared by both suites of ages. GoogleTest allows only letters, digits and underscores in these
// names, which is why a case is called Almost5s and not 4.9.
std::string dueName(const testing::TestParamInfo<DueCase> &info) {
    return info.param.name;
}

class BatteryMonitoringReadingDue : public testing::TestWithParam<DueCase> {};

TEST_P(BatteryMonitoringReadingDue, FollowsTheReadingsAge) {
    FixtureTree tree;
    BatteryMonitoring monitoring(tree.path("data").string(), fixedClock());
    // A negative age puts the date ahead: now - (-3600) is an hour after now.
    monitoring.reading.date = now - GetParam().age;

    EXPECT_EQ(monitoring.readingDue(now), GetParam().due);
}

// The limit of 5 s is inclusive: an age of 4.9 is not due and 5 is. A date ahead of now is due
// too, so a clock that was set back does not hold up readings until it catches up.
INSTANTIATE_TEST_SUITE_P(Ages, BatteryMonitoringReadingDue,
                         testing::Values(DueCase{"HourAhead", -3600, true}, DueCase{"Now", 0, false},
                                         DueCase{"Almost5s", 4.9, false}, DueCase{"Exactly5s", 5, true},
                                         DueCase{"DistantPast", now - Date::distantPast(), true}),
                         dueName);

class BatteryMonitoringSaveDue : public testing::TestWithParam<DueCase> {};

TEST_P(BatteryMonitoringSaveDue, FollowsTheLastSave) {
    FixtureTree tree;
    BatteryMonitoring monitoring(tree.path("data").string(), fixedClock());
    monitoring.lastSave = now - GetParam().age;

    EXPECT_EQ(monitoring.saveDue(now), GetParam().due);
}

// The same rule with a limit of 30 s: 29.9 is not due, 30 is, and a last save that lies ahead of
// now is due. DistantPast is where lastSave stands on a new object, so its first save is due at
// once.
INSTANTIATE_TEST_SUITE_P(Ages, BatteryMonitoringSaveDue,
                         testing::Values(DueCase{"HourAhead", -3600, true}, DueCase{"Now", 0, false},
                                         DueCase{"Almost30s", 29.9, false}, DueCase{"Exactly30s", 30, true},
                                         DueCase{"DistantPast", now - Date::distantPast(), true}),
                         dueName);

} // namespace
} // namespace caldrix
