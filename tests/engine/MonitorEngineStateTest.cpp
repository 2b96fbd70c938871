/*
 * Runs EngineState, and the MonitorEngine in front of it, over a fixture folder with fake probes
 * and a hand-set clock, and checks both the values in memory and the files on disk. A typical test
 * puts history.json in place, builds a state, changes it through calls such as action or ignore,
 * then decodes the file again. Construction only reads, so changes on disk appear after the first
 * call that saves. Inode and modification time tell a rewritten file from one that was left alone.
 * The last tests use the asynchronous interface, where work waits for an executor.
 */
#include "engine/EngineState.h"
#include "engine/MonitorEngine.h"
#include "EngineTestFiles.h"
#include "FakeProbes.h"
#include "FixtureTree.h"
#include "ManualExecutor.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using caldrix::Attribution;
using caldrix::BatteryMonitoring;
using caldrix::Confidence;
using caldrix::CPUPoint;
using caldrix::Date;
using caldrix::EngineState;
using caldrix::Fan;
using caldrix::FanAvailability;
using caldrix::Finding;
using caldrix::HistoryRecord;
using caldrix::MonitorEngine;
using caldrix::ProcessIdentity;
using caldrix::ProcessMeasurement;
using caldrix::SavedLineage;
using caldrix::SessionArchive;
using caldrix::testing::FakeProbes;
using caldrix::testing::ManualClock;
using caldrix::testing::ManualExecutor;

// The error shown for a failed save is this text followed directly by the system's message, such
// as "Not a directory", so the trailing space matters. NoDataFolderFailsEverySaveAndWritesNothing
// spells the same sentence out in full, and a change of wording has to reach both.
const std::string failurePrefix = "History could not be saved. Live monitoring continues. ";

// lstat describes the entry itself and does not follow links, which the tests of links in place of
// history.json depend on. A failure is recorded but does not stop the test; the caller then gets a
// zeroed struct.
struct stat lstatOf(const fs::path &path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// A link to nothing counts as present here, because lstat finds the link. Any lstat failure counts
// as absent, including a missing parent folder.
bool present(const fs::path &path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Picks names by prefix first and checks the full pattern afterwards. A file with a malformed
// identifier therefore fails the test instead of silently dropping out of the list.
std::vector<std::string> asideNames(const fs::path &folder) {
    static const std::regex pattern(
        R"(history-unreadable-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.json)");
    std::vector<std::string> names;
    for (const std::string &name : namesIn(folder))
        if (name.starts_with("history-unreadable"))
            names.push_back(name);
    for (const std::string &name : names)
        EXPECT_TRUE(std::regex_match(name, pattern)) << name;
    return names;
}

SessionArchive decodeFile(const fs::path &path) {
    return SessionArchive::decode(readBytes(path));
}

// The process start value is derived from the pid, so pid 42 gets 42,000,000. Two entries with the
// same boot and pid thus have equal identities and differ only in their agent, which the duplicate
// case in LoadsOnlyThisBootsLineageAndKeepsTheRest needs.
SavedLineage lineageEntry(std::uint64_t boot, std::int32_t pid, const std::string &agent) {
    Attribution attribution{agent, ProcessIdentity{boot, 7, 70}, Confidence::observed, "started it", std::nullopt};
    return SavedLineage{ProcessIdentity{boot, pid, 1'000'000ULL * static_cast<std::uint64_t>(pid)}, attribution,
                        Date{790'000'000}};
}

Finding finding(const std::string &id) {
    Finding made;
    made.id = id;
    made.title = "Busy";
    return made;
}

class MonitorEngineStateTest : public ::testing::Test {
protected:
    FixtureTree tree;
    FakeProbes probes;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    fs::path folder() const { return tree.path("data"); }
    fs::path historyFile() const { return folder() / "history.json"; }
    fs::path batteryFile() const { return folder() / "battery-history.json"; }

    // The report callback captures the fixture and appends to its reported list, so a state made
    // here must not outlive the test. The folder is not created: a test that wants one present
    // makes it or writes a file into it first.
    std::unique_ptr<EngineState> makeState(const fs::path &at) {
        caldrix::EngineSeams seams = probes.seams(clock);
        seams.report = [this](const std::string &line) { reported.push_back(line); };
        return std::make_unique<EngineState>(at.string(), std::move(seams));
    }
    std::unique_ptr<EngineState> makeState() { return makeState(folder()); }

    // Goes through the archive's own encode, so a test that starts here begins with a file the
    // engine can read. Tests of broken files write their bytes by hand instead.
    void writeArchive(const SessionArchive &archive) const { tree.write("data/history.json", archive.encode()); }

    std::vector<std::string> reported; // the engine's lines for the person
};

// Construction

using MonitorEngineStateConstruction = MonitorEngineStateTest;

// Looks for "a" and not only "a/b", since creating the parent alone would already be a write. A
// missing history is the normal first start, so it sets no error.
TEST_F(MonitorEngineStateConstruction, MissingFolderStaysMissingAndStartsEmpty) {
    fs::path nested = tree.path("a/b");
    auto state = makeState(nested);

    EXPECT_FALSE(present(tree.path("a")));
    EXPECT_FALSE(state->historyError().has_value());
    EXPECT_EQ(state->archive, SessionArchive{});
    EXPECT_TRUE(state->assembler.lineage.empty());
    EXPECT_EQ(state->archiveURL, (nested / "history.json").string());
    EXPECT_EQ(state->boot, thisBoot);
    EXPECT_EQ(state->uid, 1000u);
    EXPECT_EQ(state->cores, 8);
}

// mostRecent can be dereferenced before any sample was taken, and these expectations fix what a
// reader sees then: the wall time of construction, the core count, and no measurements. The
// fraction .25 is exact in binary, so the dates can be compared for equality.
TEST_F(MonitorEngineStateConstruction, MostRecentIsAnEmptyPlaceholderDatedNow) {
    clock->setWall(Date{812'345'678.25});
    auto state = makeState();

    EXPECT_EQ(state->mostRecent->date, Date{812'345'678.25});
    EXPECT_TRUE(state->mostRecent->processes.empty());
    EXPECT_TRUE(state->mostRecent->groups.empty());
    EXPECT_TRUE(state->mostRecent->findings.empty());
    EXPECT_EQ(state->mostRecent->logicalCores, 8);
    EXPECT_EQ(state->mostRecent->fans.availability, FanAvailability::unavailable);
    EXPECT_TRUE(state->mostRecent->fans.fans.empty());
    EXPECT_FALSE(state->mostRecent->fans.measuredAt.has_value());
    EXPECT_FALSE(state->mostRecent->systemCPU.has_value());
    EXPECT_FALSE(state->mostRecent->error.has_value());
    EXPECT_FALSE(state->lastSample.has_value());
    EXPECT_FALSE(state->lastMetrics.has_value());
    EXPECT_FALSE(state->lastArchiveWrite.has_value());
    EXPECT_FALSE(state->lastFan.measuredAt.has_value());
}

// The inode would change if the file were replaced and the modification time if it were written in
// place, so together they cover both ways of saving. The folder listing also rules out a leftover
// temporary file.
TEST_F(MonitorEngineStateConstruction, ReadsWithoutWriting) {
    SessionArchive saved;
    saved.roastChoices = {{"deck", 3}};
    writeArchive(saved);
    struct stat before = lstatOf(historyFile());

    auto state = makeState();

    struct stat after = lstatOf(historyFile());
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(namesIn(folder()), std::set<std::string>{"history.json"});
    EXPECT_EQ(state->roastChoices(), saved.roastChoices);
}

// The archive keeps all four saved entries, while the assembler gets only those of the running
// boot, keyed by identity. Pid 43 appears twice, and the later entry, Agent C, wins over Agent B.
// That leaves two live entries, for pids 42 and 43. The entry for pid 44 belongs to a boot 5000
// seconds earlier and must not match a process of this one.
TEST_F(MonitorEngineStateConstruction, LoadsOnlyThisBootsLineageAndKeepsTheRest) {
    SessionArchive saved;
    SavedLineage current = lineageEntry(thisBoot, 42, "Agent A");
    SavedLineage replaced = lineageEntry(thisBoot, 43, "Agent B");
    SavedLineage replacement = lineageEntry(thisBoot, 43, "Agent C");
    SavedLineage earlier = lineageEntry(thisBoot - 5000, 44, "Agent D");
    saved.lineage = {current, replaced, earlier, replacement};
    saved.actions = {HistoryRecord::make(Date{799'000'000}, "Stopped", "node")};
    saved.ignored = {{"finding", Date{799'500'000}}};
    saved.roastChoices = {{"deck", 2}};
    writeArchive(saved);

    auto state = makeState();

    EXPECT_EQ(state->archive, saved);
    EXPECT_EQ(state->actions(), saved.actions);
    EXPECT_EQ(state->ignored(), saved.ignored);
    ASSERT_EQ(state->assembler.lineage.size(), 2u);
    EXPECT_EQ(state->assembler.lineage.at(current.identity), current.attribution);
    EXPECT_EQ(state->assembler.lineage.at(replaced.identity), replacement.attribution);
    EXPECT_FALSE(state->assembler.lineage.contains(earlier.identity));

    // Removing an unknown id changes no content but still saves, which makes it a handy way to
    // force a write. The file must then hold the old boot's entry and the duplicate too, in their
    // original order, so the filtering never reaches the disk.
    state->unignore("nope");

    EXPECT_EQ(decodeFile(historyFile()).lineage, saved.lineage);
}

// Boot time

struct BootCase {
    const char *name;
    // Zero means the probe gave no boot time; the state then works it out from the two clocks. Any
    // other value in these cases is used as it is, whatever the clocks say.
    std::uint64_t probed;
    // Seconds since the start of 2001 UTC. Adding 978,307,200 gives Unix time, the scale that the
    // probed and expected values use.
    double wallSince2001;
    double monotonic;
    std::uint64_t expected;
};

class MonitorEngineStateBoot : public MonitorEngineStateTest, public ::testing::WithParamInterface<BootCase> {};

// The clocks must be set before the state is made, because the boot time is settled during
// construction.
TEST_P(MonitorEngineStateBoot, ComesFromTheProbeOrTheClocks) {
    probes.bootTime = GetParam().probed;
    clock->setWall(Date{GetParam().wallSince2001});
    clock->setMonotonic(GetParam().monotonic);

    EXPECT_EQ(makeState()->boot, GetParam().expected);
}

// Without a probed value the result is wall time in Unix seconds minus the monotonic reading,
// floored, and never below zero. UptimeBeyondTheEpoch gives 100 - 500 = -400 and
// WallBeforeTheEpoch gives -92,800 - 10, so both end at 0; an unsigned result would otherwise wrap
// to a huge number. The names become part of the test names, so they have to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(, MonitorEngineStateBoot,
                         ::testing::Values(BootCase{"Probed", 1'650'000'123, 800'000'000, 1000, 1'650'000'123},
                                           // unix 1,778,307,200.75 minus 1000.5: the fraction is floored away
                                           BootCase{"FromClocks", 0, 800'000'000.75, 1000.5, 1'778'306'200},
                                           BootCase{"FromClocksWholeSeconds", 0, 0, 86'400, 978'307'200 - 86'400},
                                           BootCase{"UptimeBeyondTheEpoch", 0, -978'307'100, 500, 0},
                                           BootCase{"WallBeforeTheEpoch", 0, -978'400'000, 10, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Unreadable history.json

struct UnreadableCase {
    const char *name;
    // Puts the unreadable entry at the history path. The data folder already exists when this
    // runs, and the state is made only afterwards.
    std::function<void(const FixtureTree &, const fs::path &)> make;
    // The exact words expected in parentheses in the reported line. They are not part of
    // historyError, which only names the place where the old file was kept.
    const char *reason;
};

class MonitorEngineStateUnreadable : public MonitorEngineStateTest,
                                     public ::testing::WithParamInterface<UnreadableCase> {};

// Follows one unreadable history through its whole life: construction notices it but touches
// nothing, the first save renames it and writes a new file, later saves leave the kept file alone,
// and clearing lifts the warning. The delay matters because a state that never saves must leave
// the folder as it found it.
TEST_P(MonitorEngineStateUnreadable, StartsEmptyAndMovesTheFileAsideAtTheFirstSaveAndSaysSo) {
    tree.makeFolder("data");
    GetParam().make(tree, historyFile());
    struct stat original = lstatOf(historyFile());
    bool regular = S_ISREG(original.st_mode);
    // Only small regular files are read for comparison. Opening the FIFO for reading would block
    // with no writer, and the oversized file would mean loading more than 4 MiB for nothing; type,
    // inode and size are checked for those instead.
    std::string originalBytes = regular && original.st_size < 1024 ? readBytes(historyFile()) : std::string();
    fs::path linked = S_ISLNK(original.st_mode) ? fs::read_symlink(historyFile()) : fs::path();

    auto state = makeState();

    EXPECT_EQ(state->archive, SessionArchive{});
    EXPECT_FALSE(state->historyError().has_value());
    EXPECT_TRUE(asideNames(folder()).empty()); // construction moves nothing
    EXPECT_TRUE(reported.empty());

    HistoryRecord record = HistoryRecord::make(Date{800'000'000}, "Quit", "Editor");
    // This is the first save. It has to move the old entry away before the new file takes its
    // name, or the person's unreadable history would be overwritten.
    state->action(record);

    std::vector<std::string> aside = asideNames(folder());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(namesIn(folder()), (std::set<std::string>{"history.json", aside.front()}));
    fs::path moved = folder() / aside.front();
    EXPECT_EQ(reported, std::vector<std::string>{"caldrix: " + historyFile().string() + " could not be read (" +
                                                 GetParam().reason + "); kept as " + moved.string()});
    EXPECT_EQ(state->historyError(),
              "Saved history could not be read and was kept as " + moved.string() + ". A new history was started.");
    struct stat kept = lstatOf(moved);
    // The same type, inode and size show a rename and not a copy. For a link this means that the
    // link itself was moved, and the check below confirms that it still points to the same target.
    EXPECT_EQ(kept.st_mode & S_IFMT, original.st_mode & S_IFMT);
    EXPECT_EQ(kept.st_ino, original.st_ino);
    EXPECT_EQ(kept.st_size, original.st_size);
    if (regular && original.st_size < 1024) {
        EXPECT_EQ(readBytes(moved), originalBytes);
    }
    if (S_ISLNK(original.st_mode)) {
        EXPECT_EQ(fs::read_symlink(moved), linked);
    }

    struct stat written = lstatOf(historyFile());
    // The new history must be a plain file even where a link stood. Had the save followed the
    // link, it would have written to the link's target.
    EXPECT_TRUE(S_ISREG(written.st_mode));
    EXPECT_EQ(written.st_mode & 07777, 0600u);
    SessionArchive expected;
    expected.actions = {record};
    EXPECT_EQ(decodeFile(historyFile()), expected);

    // Only the file found at construction is kept aside, and told about once.
    state->unignore("nope");
    EXPECT_EQ(asideNames(folder()), aside);
    EXPECT_EQ(reported.size(), 1u);
    // Clearing the history is the person's answer to the warning.
    state->clearHistory();
    EXPECT_FALSE(state->historyError().has_value());
}

void makeFifo(const FixtureTree &, const fs::path &file) {
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
}

INSTANTIATE_TEST_SUITE_P(
    , MonitorEngineStateUnreadable,
    ::testing::Values(
        UnreadableCase{
            "NotJson",
            [](const FixtureTree &tree, const fs::path &) { tree.write("data/history.json", R"({"lineage":[],"act)"); },
            "unreadable contents"},
        UnreadableCase{"RoastChoicesMissing",
                       [](const FixtureTree &tree, const fs::path &) {
                           // Well-formed JSON with one of the four keys absent. The archive counts
                           // as unreadable as a whole; the parts that are there are not loaded on
                           // their own.
                           tree.write("data/history.json", R"({"lineage":[],"actions":[],"ignored":{}})");
                       },
                       "unreadable contents"},
        UnreadableCase{"EmptyFile",
                       [](const FixtureTree &tree, const fs::path &) { tree.write("data/history.json", ""); },
                       "unreadable contents"},
        UnreadableCase{"Nested100000Deep",
                       [](const FixtureTree &tree, const fs::path &) {
                           // These 200,000 bytes are well under the size cap, so they do reach the
                           // parser. The nesting must end as an ordinary read failure, where
                           // recursion without a limit could exhaust the stack and take the whole
                           // process down.
                           tree.write("data/history.json", std::string(100'000, '[') + std::string(100'000, ']'));
                       },
                       "unreadable contents"},
        UnreadableCase{"Fifo", makeFifo, "not a regular file"},
        UnreadableCase{"LinkToDevice",
                       [](const FixtureTree &tree, const fs::path &) {
                           tree.makeDeviceStandIn("device");
                           tree.makeLink("data/history.json", tree.path("device").string());
                       },
                       "not a regular file"},
        UnreadableCase{"LinkToNothing",
                       [](const FixtureTree &tree, const fs::path &) {
                           // A dangling link is not treated like a missing file. There is an entry
                           // under the name, so it is reported and kept, whereas an absent
                           // history.json starts empty without a word.
                           tree.makeLink("data/history.json", tree.path("missing").string());
                       },
                       "not a regular file"},
        UnreadableCase{"Folder",
                       [](const FixtureTree &tree, const fs::path &) { tree.makeFolder("data/history.json"); },
                       "not a regular file"},
        UnreadableCase{"SparseOverTheCap",
                       [](const FixtureTree &tree, const fs::path &file) {
                           tree.write("data/history.json", "");
                           // Growing the file by resizing stores no data, so the case stays quick,
                           // yet its size is one byte over the cap. It is the smallest size that
                           // must be refused.
                           fs::resize_file(file, EngineState::archiveCap + 1);
                       },
                       "larger than 4 MiB"}),
    [](const auto &info) { return std::string(info.param.name); });

// Saving

using MonitorEngineStateSave = MonitorEngineStateTest;

// Both missing levels, "a" and "a/b", must come out as 0700, not just the innermost one. The
// listing shows that no temporary file stays behind, and the contents are compared as parsed JSON
// so that spacing and key order do not matter.
TEST_F(MonitorEngineStateSave, FirstSaveCreatesPrivateFoldersAndFileWithNothingElse) {
    fs::path nested = tree.path("a/b");
    auto state = makeState(nested);

    state->unignore("nope");

    EXPECT_FALSE(state->historyError().has_value());
    for (const fs::path &created : {tree.path("a"), nested}) {
        struct stat status = lstatOf(created);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0700u) << created;
    }
    EXPECT_EQ(namesIn(nested), std::set<std::string>{"history.json"});
    EXPECT_EQ(lstatOf(nested / "history.json").st_mode & 07777, 0600u);
    EXPECT_EQ(nlohmann::json::parse(readBytes(nested / "history.json")),
              nlohmann::json::parse(R"({"lineage":[],"actions":[],"ignored":{},"roastChoices":{}})"));
}

// The folder belongs to the person once it exists, so its 0755 stays. The file is the engine's own
// and goes from 0644 to 0600 with the save. Three different calls save here, and none may leave an
// extra file.
TEST_F(MonitorEngineStateSave, ExistingFolderKeepsItsModeAndTheFileBecomesPrivate) {
    writeArchive(SessionArchive{});
    fs::permissions(folder(), fs::perms(0755));
    fs::permissions(historyFile(), fs::perms(0644));
    auto state = makeState();

    state->action(HistoryRecord::make(Date{800'000'000}, "Quit", "Editor"));
    state->ignore(finding("f"));
    state->setRoastChoices({{"deck", 1}});

    EXPECT_EQ(lstatOf(folder()).st_mode & 07777, 0755u);
    EXPECT_EQ(lstatOf(historyFile()).st_mode & 07777, 0600u);
    EXPECT_EQ(namesIn(folder()), std::set<std::string>{"history.json"});
}

TEST_F(MonitorEngineStateSave, EqualRoastChoicesWriteNothingAndOneChangedValueRewrites) {
    auto state = makeState();
    state->setRoastChoices({});
    EXPECT_FALSE(present(folder())); // equal to the empty map: no write at all

    state->setRoastChoices({{"a", 1}, {"b", 2}});
    struct stat before = lstatOf(historyFile());

    // The same pairs in another order make an equal map, so the call must return without a save.
    // Both inode and time are compared, to catch a rewrite of either kind.
    state->setRoastChoices({{"b", 2}, {"a", 1}});
    struct stat unchanged = lstatOf(historyFile());
    EXPECT_EQ(unchanged.st_ino, before.st_ino);
    EXPECT_EQ(unchanged.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(unchanged.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    state->setRoastChoices({{"a", 1}, {"b", 3}});
    // A changed inode shows that saving puts a new file in place of the old one instead of writing
    // into it.
    EXPECT_NE(lstatOf(historyFile()).st_ino, before.st_ino);
    EXPECT_EQ(state->roastChoices(), (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 3}}));
    EXPECT_EQ(decodeFile(historyFile()).roastChoices, state->roastChoices());
}

// A save that would write the bytes the file holds since this state wrote
// them leaves it alone; a file removed or replaced meanwhile is written again.
TEST_F(MonitorEngineStateSave, AnUnchangedArchiveIsNotWrittenAgainUnlessTheFileChanged) {
    auto state = makeState();
    state->action(HistoryRecord::make(Date{800'000'000}, "Quit", "Editor"));
    struct stat written = lstatOf(historyFile());

    state->saveArchive();
    EXPECT_EQ(lstatOf(historyFile()).st_ino, written.st_ino);
    EXPECT_FALSE(state->persistenceError.has_value());

    fs::remove(historyFile());
    state->saveArchive();
    ASSERT_TRUE(present(historyFile()));
    EXPECT_EQ(decodeFile(historyFile()).actions.size(), 1u);

    // Bytes written by someone else must not pass for the state's own. The save compares against
    // what is on disk now and not merely against what it wrote last, so the action returns to the
    // file.
    tree.write("data/history.json", "{}");
    state->saveArchive();
    EXPECT_EQ(decodeFile(historyFile()).actions.size(), 1u) << "another's bytes are replaced";
}

// The file already holds an equal archive, but this state did not write it, so the first save
// still replaces it. Only after a write of its own may a state skip an unchanged save. Equal roast
// choices differ from this: they do not even reach the save.
TEST_F(MonitorEngineStateSave, UnignoreOfAnUnknownIdStillRewrites) {
    writeArchive(SessionArchive{});
    struct stat before = lstatOf(historyFile());
    auto state = makeState();

    state->unignore("nope");

    EXPECT_NE(lstatOf(historyFile()).st_ino, before.st_ino);
    EXPECT_EQ(decodeFile(historyFile()), SessionArchive{});
}

TEST_F(MonitorEngineStateSave, IgnoreStoresTheWallDateAndUnignoreRemovesIt) {
    clock->setWall(Date{801'000'000.5});
    auto state = makeState();

    state->ignore(finding("cpu:1"));
    state->ignore(finding("cpu:2"));
    // The second ignore of cpu:1 comes 60 seconds later, so its date moves from 801,000,000.5 to
    // 801,000,060.5, while cpu:2 keeps the first date.
    clock->stepWall(60);
    state->ignore(finding("cpu:1")); // a later ignore replaces the date

    std::map<std::string, Date> expected{{"cpu:1", Date{801'000'060.5}}, {"cpu:2", Date{801'000'000.5}}};
    EXPECT_EQ(state->ignored(), expected);
    EXPECT_EQ(decodeFile(historyFile()).ignored, expected);

    state->unignore("cpu:2");

    expected.erase("cpu:2");
    EXPECT_EQ(state->ignored(), expected);
    EXPECT_EQ(decodeFile(historyFile()).ignored, expected);
}

TEST_F(MonitorEngineStateSave, ActionsAreNewestFirst) {
    auto state = makeState();
    HistoryRecord older = HistoryRecord::make(Date{800'000'000}, "Stopped", "server");
    HistoryRecord newer = HistoryRecord::make(Date{800'000'100}, "Quit", "Editor");

    state->action(older);
    state->action(newer);

    std::vector<HistoryRecord> expected{newer, older};
    EXPECT_EQ(state->actions(), expected);
    EXPECT_EQ(decodeFile(historyFile()).actions, expected);
}

// A regular file where a parent folder should be makes every attempt to create the data folder
// fail. Construction still reports nothing, since an unreachable history reads as a missing one.
// While both problems exist, historyError gives the save error and holds back the battery warning.
TEST_F(MonitorEngineStateSave, FolderBelowAFileReportsTheErrorBeforeTheBatteryWarning) {
    tree.write("plain", "x");
    auto state = makeState(tree.path("plain/data"));
    EXPECT_FALSE(state->historyError().has_value());
    state->batteryMonitor.warning = BatteryMonitoring::saveWarning;

    HistoryRecord first = HistoryRecord::make(Date{800'000'000}, "Quit", "Editor");
    state->action(first);

    std::string expected = failurePrefix + "Not a directory";
    EXPECT_EQ(state->persistenceError, expected);
    EXPECT_EQ(state->historyError(), expected);
    EXPECT_EQ(readBytes(tree.path("plain")), "x");

    // Every save tries again; the archive in memory keeps the changes.
    state->setRoastChoices({{"deck", 4}});
    EXPECT_EQ(state->historyError(), expected);

    // With the obstacle gone, the next save succeeds and writes everything gathered meanwhile:
    // both actions and the roast choice from the failed saves. It clears the save error but not
    // the battery warning, which now comes to the front.
    fs::remove(tree.path("plain"));
    tree.makeFolder("plain");
    HistoryRecord second = HistoryRecord::make(Date{800'000'010}, "Stopped", "server");
    state->action(second);

    EXPECT_FALSE(state->persistenceError.has_value());
    EXPECT_EQ(state->historyError(), std::string(BatteryMonitoring::saveWarning));
    SessionArchive written = decodeFile(tree.path("plain/data/history.json"));
    EXPECT_EQ(written.actions, (std::vector<HistoryRecord>{second, first}));
    EXPECT_EQ(written.roastChoices, (std::map<std::string, std::int64_t>{{"deck", 4}}));
}

TEST_F(MonitorEngineStateSave, NoDataFolderFailsEverySaveAndWritesNothing) {
    // An empty folder stands for "none could be found": never the root folder.
    auto state = std::make_unique<EngineState>(std::string(), probes.seams(clock));
    EXPECT_TRUE(state->archiveURL.empty());
    state->action(HistoryRecord::make(clock->wallNow(), "t", "d"));
    EXPECT_EQ(state->persistenceError,
              "History could not be saved. Live monitoring continues. No such file or directory");
    // The battery history has its own warning and does not touch persistenceError, so each kind of
    // failure is checked where it is kept.
    state->saveBatteryHistory();
    EXPECT_EQ(state->batteryMonitor.warning, BatteryMonitoring::saveWarning);
    EXPECT_EQ(state->actions()->size(), 1u) << "kept in memory";
}

TEST_F(MonitorEngineStateSave, ClearHistoryRewritesBothFilesAndLiftsTheBatteryWarning) {
    SessionArchive saved;
    saved.lineage = {lineageEntry(thisBoot, 42, "Agent A")};
    saved.actions = {HistoryRecord::make(Date{799'000'000}, "Stopped", "node")};
    saved.ignored = {{"finding", Date{799'500'000}}};
    saved.roastChoices = {{"deck", 2}};
    writeArchive(saved);
    tree.write("data/battery-history.json", R"({"version":2,"points":[],"health":[],"sessions":[]})");
    auto state = makeState();
    // These two checks make sure there is something to clear. Version 2 in the battery file is
    // what brings up the load warning; after clearing, the file is written anew as version 1.
    ASSERT_EQ(state->historyError(), std::string(BatteryMonitoring::loadWarning));
    ASSERT_FALSE(state->assembler.lineage.empty());

    state->clearHistory();

    EXPECT_FALSE(state->historyError().has_value());
    EXPECT_FALSE(state->batteryMonitor.warning.has_value());
    EXPECT_EQ(state->archive, SessionArchive{});
    EXPECT_TRUE(state->assembler.lineage.empty());
    EXPECT_EQ(nlohmann::json::parse(readBytes(batteryFile())),
              nlohmann::json::parse(R"({"version":1,"points":[],"health":[],"sessions":[]})"));
    EXPECT_EQ(nlohmann::json::parse(readBytes(historyFile())),
              nlohmann::json::parse(R"({"lineage":[],"actions":[],"ignored":{},"roastChoices":{}})"));
    EXPECT_EQ(namesIn(folder()), (std::set<std::string>{"history.json", "battery-history.json"}));
}

// Forgetting rate state

using MonitorEngineStateReset = MonitorEngineStateTest;

// Sleep leaves a gap that would distort every rate computed across it, so the reset drops
// baselines and reading times while history, lineage and the last snapshot stay. The test fills
// each field with a recognizable value first, since a field that was empty from the start would
// prove nothing.
TEST_F(MonitorEngineStateReset, ForgetsRatesAndReadingsButKeepsHistory) {
    auto state = makeState();
    probes.arguments[42] = caldrix::testing::argumentBlock({"node", "server.js"});
    caldrix::testing::FakeProcess record = caldrix::testing::processRecord(42, "node");
    // Each pass measures the same process with a given time and total CPU time. Usage grows by 0.5
    // s per second, so any two passes in a row have a difference to compute a rate from.
    auto pass = [&](double now, std::uint64_t cpuNs) {
        ProcessMeasurement::Pass settings;
        settings.full = true;
        settings.now = now;
        settings.boot = state->boot;
        settings.uid = state->uid;
        settings.cores = state->cores;
        return state->measurement.measure(caldrix::testing::withUsage(record, cpuNs, 4096, 10), settings);
    };
    // The first pass only sets the baseline. The next two are asserted to give CPU and energy
    // values, so that their absence after the reset can be blamed on the reset.
    pass(1000, 1'000'000'000);
    ASSERT_TRUE(pass(1001, 1'500'000'000).cpu.has_value());
    ASSERT_TRUE(pass(1002, 2'000'000'000).instantaneousEnergyImpact.has_value());
    int argumentReads = probes.calls["arguments"];

    // Fans seen standing still: a later spin of 10 s would count as a spin-up.
    state->fanMachine.update({Fan{0, 0, 6000}}, FanAvailability::available, Date{0});
    state->cpuTicks = ::CXCPUTicks{1, 2, 3, 4};
    state->lastFan.availability = FanAvailability::available;
    state->lastFan.fans = {Fan{0, 1200, 6000}};
    state->lastFan.measuredAt = Date{5};
    state->lastMemory = {1, 2, 3};
    state->lastSample = 995;
    state->lastMetrics = 995;
    state->lastArchiveWrite = 990;
    state->cpuHistory = {CPUPoint{Date{1}, 50}};
    state->archive.roastChoices = {{"deck", 1}};
    SavedLineage entry = lineageEntry(thisBoot, 42, "Agent A");
    state->assembler.lineage.emplace(entry.identity, entry.attribution);
    // The snapshot is copied, dated and wrapped again rather than changed in place. Date 123 then
    // identifies it after the reset.
    caldrix::MonitorSnapshot dated = *state->mostRecent;
    dated.date = Date{123};
    state->mostRecent = caldrix::SharedSnapshot(std::move(dated));
    state->batteryMonitor.reading.date = Date{800'000'000};

    state->resetAfterSleep();

    EXPECT_TRUE(fs::is_regular_file(batteryFile())); // the battery history was saved
    EXPECT_FALSE(present(historyFile()));            // the session archive was not
    EXPECT_EQ(state->batteryMonitor.reading.date, Date::distantPast());
    EXPECT_FALSE(state->cpuTicks.has_value());
    // Only the time of the fan reading goes. The speeds and the availability stay, so there is
    // still something to show until fans are read again.
    EXPECT_FALSE(state->lastFan.measuredAt.has_value());
    EXPECT_EQ(state->lastFan.availability, FanAvailability::available);
    EXPECT_EQ(state->lastFan.fans, (std::vector<Fan>{Fan{0, 1200, 6000}}));
    EXPECT_FALSE(state->lastMemory.usedRAM.has_value());
    EXPECT_FALSE(state->lastMemory.compressed.has_value());
    EXPECT_FALSE(state->lastMemory.swapUsed.has_value());
    EXPECT_FALSE(state->lastSample.has_value());
    EXPECT_FALSE(state->lastMetrics.has_value());

    // The time of the last archive write is kept, unlike lastSample and lastMetrics, because it
    // concerns the file and not a measurement.
    EXPECT_EQ(state->lastArchiveWrite, 990);
    ASSERT_EQ(state->cpuHistory.size(), 1u);
    EXPECT_EQ(state->cpuHistory.front().value, 50);
    EXPECT_EQ(state->archive.roastChoices, (std::map<std::string, std::int64_t>{{"deck", 1}}));
    EXPECT_EQ(state->assembler.lineage.at(entry.identity), entry.attribution);
    EXPECT_EQ(state->mostRecent->date, Date{123});

    // Only one second and 0.5 s of CPU time after the previous pass, this would give a rate if the
    // baseline had survived. Without it the pass counts as a first one again.
    caldrix::ProcessSample after = pass(1003, 2'500'000'000);
    EXPECT_FALSE(after.cpu.has_value());
    EXPECT_FALSE(after.instantaneousEnergyImpact.has_value());
    EXPECT_FALSE(after.energyImpact.has_value());
    EXPECT_EQ(probes.calls["arguments"], argumentReads + 1); // details are read again

    // The fan now turns for 11 seconds, from date 1 to date 12, which is beyond the 10 seconds a
    // spin-up needs. It does not count as one because the standstill seen at date 0 was forgotten,
    // and the fan was already turning at the first reading after the reset.
    state->fanMachine.update({Fan{0, 1200, 6000}}, FanAvailability::available, Date{1});
    EXPECT_FALSE(state->fanMachine.update({Fan{0, 1200, 6000}}, FanAvailability::available, Date{12}).spunUp);
}

// The asynchronous interface

using MonitorEngineStateAsync = MonitorEngineStateTest;

// Nothing may happen inside the calls themselves: no callback, no file. Running the executor then
// carries out the three requests, and the list already contains the action requested before it.
TEST_F(MonitorEngineStateAsync, OperationsAndCompletionsRunWhenTheExecutorRuns) {
    auto executor = std::make_shared<ManualExecutor>(clock);
    MonitorEngine engine(folder().string(), probes.seams(clock), executor);
    HistoryRecord record = HistoryRecord::make(Date{800'000'000}, "Quit", "Editor");

    bool saved = false;
    engine.action(record, [&] { saved = true; });
    std::optional<std::vector<HistoryRecord>> listed;
    engine.actions([&](std::vector<HistoryRecord> actions) { listed = std::move(actions); });
    // The outer optional tells whether the callback ran, the inner one whether there was an error.
    // With a single optional, "not called yet" and "no error" would look the same.
    std::optional<std::optional<std::string>> error;
    engine.historyError([&](std::optional<std::string> text) { error.emplace(std::move(text)); });

    EXPECT_FALSE(saved);
    EXPECT_FALSE(listed.has_value());
    EXPECT_FALSE(present(historyFile()));

    executor->runUntilIdle();

    EXPECT_TRUE(saved);
    EXPECT_EQ(listed, (std::vector<HistoryRecord>{record}));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->has_value());
    EXPECT_EQ(decodeFile(historyFile()).actions, std::vector<HistoryRecord>{record});
}

TEST_F(MonitorEngineStateAsync, BlockingWorksOnTheEnginesOwnThread) {
    MonitorEngine engine(folder().string(), probes.seams(std::make_shared<caldrix::SystemClock>()));
    HistoryRecord record = HistoryRecord::make(Date{800'000'000}, "Quit", "Editor");

    engine.action(record);
    // blocking returns once its function has run on the engine's thread. The action was requested
    // earlier without a completion, so finding it in the result shows that requests are handled in
    // order.
    std::vector<HistoryRecord> actions = engine.blocking([](EngineState &state) { return state.actions(); });

    EXPECT_EQ(actions, std::vector<HistoryRecord>{record});
}

} // namespace
