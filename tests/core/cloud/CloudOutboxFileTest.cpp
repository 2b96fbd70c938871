/*
 * Tests the outbox's database file from the outside, through file modes, raw SQLite connections,
 * the sqlite3 shell and killed processes. Single tests cover schema, privacy, links, damage,
 * locks, crashes and threads. Two parameterized suites then share one pattern: a case's make
 * function puts a file at the outbox's path, the outbox opens over it, and the test looks at what
 * became of the file. Foreign content must be moved aside and reported on stderr, while the
 * program's own content must stay in place silently. The file has to be made before the outbox
 * opens, since opening is what is judged.
 */
#include "ChildProcess.h"
#include "core/base/PlatformError.h"
#include "FileEntry.h"
#include "OutboxFixture.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using testing::countRows;
using testing::OutboxTest;

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file is there.
std::string contents(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a regular file
// of mode 0100600 gives "600". stat follows links, so for a link this is the mode of its target.
std::string modeOf(const fs::path &path) {
    struct stat status {};
    stat(path.c_str(), &status);
    std::ostringstream text;
    text << std::oct << (status.st_mode & 07777);
    return text.str();
}

// Directory order is unspecified, hence the sort. The main file's name is a prefix of its "-shm"
// and "-wal" companions, so it sorts before them and callers can take element 0 as the main file.
std::vector<fs::path> setAside(const fs::path &folder) {
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("outbox-corrupt-"))
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The time is fixed, so two items with the same id can differ only in their payload.
CloudItem battery(const std::string &id, const nlohmann::json &payload) {
    return CloudItem("battery", id, 1.75e9, payload);
}

class CloudOutboxFile : public OutboxTest {
protected:
    fs::path folder() const { return fs::path(path).parent_path(); }
};

TEST_F(CloudOutboxFile, SchemaShowsInTheShell) {
    CloudOutbox outbox(path);
    CommandResult shell = runCommand({"sqlite3", path, ".schema"});
    // SQLite keeps the text of a CREATE statement as it was written, so this comparison also
    // depends on the spacing and line layout of the outbox's SQL.
    EXPECT_NE(shell.output.find("CREATE TABLE items(scope TEXT,kind TEXT,id TEXT,at REAL,payload TEXT,revision "
                                "INTEGER,dirty INTEGER,PRIMARY KEY(scope,kind,id));"),
              std::string::npos)
        << shell.output;
    EXPECT_NE(shell.output.find("CREATE INDEX dirty_items ON items(scope,dirty);"), std::string::npos);
    EXPECT_NE(shell.output.find("CREATE TABLE app_windows(scope TEXT,id TEXT,at REAL,PRIMARY KEY(scope,id));"),
              std::string::npos);
}

TEST_F(CloudOutboxFile, FolderAndFilesArePrivateUnderAnOpenUmask) {
    // Under this umask a plain mkdir gives 755 and a newly made file at most 644, so the 700 and
    // 600 below can only come from the outbox's own doing.
    mode_t previous = umask(022);
    {
        CloudOutbox outbox(path);
        outbox.capture({battery("b", {{"v", 1}})}, scope);
        EXPECT_EQ(modeOf(folder()), "700");
        EXPECT_EQ(modeOf(folder().parent_path()), "700");
        // These checks need the outbox still open, because SQLite removes the -wal and -shm files
        // when the last connection closes.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            ASSERT_TRUE(fs::exists(path + suffix)) << suffix;
            EXPECT_EQ(modeOf(path + suffix), "600") << suffix;
        }
    }
    umask(previous);
}

TEST_F(CloudOutboxFile, LinkAtTheFileNameIsRefused) {
    tree.write("elsewhere.sqlite", "keep me");
    fs::create_directories(folder());
    fs::create_symlink(tree.path("elsewhere.sqlite"), path);
    // The braces matter: with parentheses this statement would declare a variable named path
    // instead of opening an outbox there. The checks after it show that the refusal neither wrote
    // through the link nor replaced it.
    EXPECT_THROW(CloudOutbox{path}, PlatformError);
    EXPECT_EQ(contents(tree.path("elsewhere.sqlite")), "keep me");
    EXPECT_TRUE(fs::is_symlink(path));
}

TEST_F(CloudOutboxFile, DataFolderBelowARegularFileIsAnErrnoError) {
    tree.write("file", "x");
    try {
        // A regular file stands where a folder is needed, so nothing can be created beneath it.
        // The error number means something only together with its domain, so both are checked.
        CloudOutbox outbox((tree.root() / "file/cloud/outbox.sqlite").string());
        FAIL() << "opened";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.domain(), PlatformError::Domain::posix);
        EXPECT_EQ(error.code(), ENOTDIR);
    }
}

TEST_F(CloudOutboxFile, DamagedFileIsSetAsideAndANewOutboxStarts) {
    // The fixed seed makes the damaged bytes the same in every run, so a failure can be repeated.
    std::mt19937 random(35);
    std::map<std::string, std::string> written;
    fs::create_directories(folder());
    // All three files get their own content because they have to move together. A -wal left behind
    // would lie beside the new database under the very name SQLite looks for.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        std::string bytes(8192, '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random());
        tree.write(fs::relative(path + suffix, tree.root()).string(), bytes);
        written[suffix] = bytes;
    }
    {
        CloudOutbox outbox(path);
        EXPECT_TRUE(outbox.startedAfresh());
        outbox.capture({battery("b", {{"v", 1}})}, scope);
        EXPECT_EQ(outbox.batch(scope).acknowledgements.size(), 1u);
    }
    std::vector<fs::path> aside = setAside(folder());
    ASSERT_EQ(aside.size(), 3u);
    EXPECT_TRUE(aside[0].string().ends_with(".sqlite"));
    EXPECT_EQ(contents(aside[0]), written[""]);
    EXPECT_EQ(contents(aside[0].string() + "-wal"), written["-wal"]);
    EXPECT_EQ(contents(aside[0].string() + "-shm"), written["-shm"]);

    // The second opening must accept the replacement as an ordinary outbox. Setting it aside again
    // would lose the record captured above.
    CloudOutbox again(path);
    EXPECT_FALSE(again.startedAfresh());
    EXPECT_TRUE(row("battery", "b"));
}

TEST_F(CloudOutboxFile, FileLockedByAnotherConnectionFailsTheCaptureAndMovesNothing) {
    CloudOutbox outbox(path);
    outbox.capture({battery("b", {{"v", 1}})}, scope);
    // The shell takes the write lock, then waits on a FIFO that nobody opens.
    // It waits for the lock too: the probe below holds it for a moment at
    // each try, which a busy host can stretch across the shell's own.
    tree.makeFifo("hold");
    ChildProcess shell(
        {"sqlite3", path, "-cmd", ".timeout 60000", "-cmd", "BEGIN EXCLUSIVE;", ".read " + tree.path("hold").string()});
    sqlite3 *probe = nullptr;
    sqlite3_open_v2(path.c_str(), &probe, SQLITE_OPEN_READWRITE, nullptr);
    bool locked = false;
    // The probe has no busy timeout, so a lock held by the shell shows at once as SQLITE_BUSY. A
    // try that succeeds has taken the lock itself and must roll back, or the shell could never get
    // it. With pauses of 10 ms, 2000 tries give the shell at least 20 seconds.
    for (int attempt = 0; attempt < 2000 && !locked; ++attempt) {
        locked = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
        if (!locked) {
            sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    sqlite3_close(probe);
    ASSERT_TRUE(locked) << "the shell never took the lock";

    try {
        outbox.capture({battery("b", {{"v", 2}})}, scope);
        FAIL() << "captured under another connection's lock";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error, PlatformError(PlatformError::fileWriteUnknown));
    }
    try {
        CloudOutbox second(path);
        EXPECT_FALSE(second.startedAfresh());
    } catch (const PlatformError &) {
        // Opening may fail while locked; it must not move the file.
    }
    EXPECT_TRUE(setAside(folder()).empty());
    // The shell still holds its lock here. In WAL mode an exclusive transaction keeps out other
    // writers but not readers, so the row can be read, and it must show the first payload.
    EXPECT_EQ(row("battery", "b")->payload, "{\"v\":1}");
}

// All 20 writers use the same path, so each one opens what the killed one before it left behind,
// and damage from any run would still show in the checks at the end.
TEST_F(CloudOutboxFile, KilledWriterLeavesAnIntactDatabase) {
    std::mt19937 random(35);
    for (int run = 0; run < 20; ++run) {
        ChildProcess writer({OUTBOX_WRITER_PATH, path, std::to_string(run)});
        // Waiting for 1 to 20 lines of output and then up to 3 ms more spreads the kills over
        // different moments of the writer's work. SIGKILL cannot be caught, so no destructor or
        // orderly close runs.
        int captures = std::uniform_int_distribution<int>(1, 20)(random);
        for (int line = 0; line < captures; ++line)
            writer.readLine();
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        kill(writer.pid(), SIGKILL);
        // The process must be gone before the next run starts, so that two writers never work on
        // the file at once.
        writer.wait();
    }
    EXPECT_EQ(runCommand({"sqlite3", path, "PRAGMA integrity_check"}).output, "ok\n");

    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT kind,id,payload FROM items WHERE scope='durability'", -1, &rows, nullptr);
    int count = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        ++count;
        std::string kind = reinterpret_cast<const char *>(sqlite3_column_text(rows, 0));
        std::string id = reinterpret_cast<const char *>(sqlite3_column_text(rows, 1));
        // The parser throws on text that is cut short, so a half-written payload fails the test
        // here.
        nlohmann::json payload = nlohmann::json::parse(reinterpret_cast<const char *>(sqlite3_column_text(rows, 2)));
        if (kind == "battery") {
            EXPECT_EQ(payload["id"], id);
            EXPECT_TRUE(payload["run"].is_number_integer() && payload["n"].is_number_integer()) << payload;
        } else {
            EXPECT_EQ(kind, "app");
            EXPECT_EQ(payload["appID"], "w");
            double seconds = payload["seconds"].get<double>();
            // Seconds must be whole and at least 1, so values such as 0 or 2.5 count as damage.
            EXPECT_TRUE(seconds >= 1 && std::floor(seconds) == seconds) << payload;
        }
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    // Without this, a database that had lost its rows would pass, as the loop above would check
    // nothing.
    EXPECT_GT(count, 10);
}

TEST_F(CloudOutboxFile, ConcurrentCallersOnOneInstance) {
    CloudOutbox outbox(path);
    constexpr int threads = 4;
    constexpr int rounds = 40;
    constexpr int idsPerThread = 5;
    std::vector<std::thread> workers;
    // The thread number is captured by value because the loop variable changes, and then ends,
    // while the workers run. The outbox is shared by reference on purpose.
    for (int thread = 0; thread < threads; ++thread)
        workers.emplace_back([&, thread] {
            for (int round = 0; round < rounds; ++round) {
                std::string id = std::to_string(thread) + "-" + std::to_string(round % idsPerThread);
                outbox.capture({battery(id, {{"round", round}})}, scope);
                // A batch covers the whole scope, so a thread also acknowledges records of the
                // others. One of those may be captured again between the two calls, and the newer
                // payload must survive that.
                outbox.acknowledge(outbox.batch(scope), scope);
            }
        });
    for (std::thread &worker : workers)
        worker.join();

    for (int thread = 0; thread < threads; ++thread)
        for (int slot = 0; slot < idsPerThread; ++slot) {
            // Each id is written once in 5 rounds, and the last writes fall in rounds 35 to 39.
            // Slot 0 ends with round 35, since 35 % 5 is 0, and slot 4 with round 39.
            int last = rounds - idsPerThread + slot;
            auto stored = row("battery", std::to_string(thread) + "-" + std::to_string(slot));
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->payload, "{\"round\":" + std::to_string(last) + "}");
        }
    // The threads can leave rows dirty when they overlap. There are only 4 * 5 = 20 rows, so a
    // single batch takes what is left.
    outbox.acknowledge(outbox.batch(scope), scope);
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM items WHERE dirty=1"), 0);
}

// The dirty_items index is left out. The own-outbox cases built from this text show that a file
// lacking it is still accepted.
constexpr const char *outboxTables =
    "CREATE TABLE items(scope TEXT,kind TEXT,id TEXT,at REAL,payload TEXT,revision INTEGER,dirty INTEGER,PRIMARY "
    "KEY(scope,kind,id)); CREATE TABLE app_windows(scope TEXT,id TEXT,at REAL,PRIMARY KEY(scope,id));";

// Closing the only connection moves the content of a -wal into the main file and removes it, so
// callers get one complete file. The function returns void because ASSERT_EQ requires that.
void makeDatabase(const fs::path &path, const std::string &sql) {
    fs::create_directories(path.parent_path());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// What lies at the outbox's path before the program opens it, and why that
// is not the program's outbox.
struct ForeignCase {
    const char *name;
    std::function<void(FixtureTree &, const fs::path &)> make;
    // The words expected in parentheses in the message on stderr.
    std::string reason;
    // Who can run the case. The others skip it, because the file could not be made or would not be
    // unreadable for them.
    enum { anyone, rootOnly, notRoot } runAs = anyone;
};

// GoogleTest finds this overload through the argument's namespace and prints the case by name.
// Otherwise it would dump the bytes of the struct.
void PrintTo(const ForeignCase &c, std::ostream *stream) {
    *stream << c.name;
}

std::vector<ForeignCase> foreignCases() {
    return {
        {"AnotherSchemasDatabase",
         [](FixtureTree &, const fs::path &path) {
             makeDatabase(path, "CREATE TABLE notes(id INTEGER PRIMARY KEY,text TEXT); INSERT INTO notes(text) "
                                "VALUES('keep me');");
         },
         "a database of another schema"},
        // A WAL database closed cleanly has no -wal: reading it must make none.
        {"AnotherSchemasWalDatabase",
         [](FixtureTree &, const fs::path &path) {
             makeDatabase(path, "PRAGMA journal_mode=WAL; CREATE TABLE notes(text TEXT);");
         },
         "a database of another schema"},
        // The outbox's table names, other columns: the upserts would fail.
        {"OutboxTableOfOtherColumns",
         [](FixtureTree &, const fs::path &path) {
             makeDatabase(path, "CREATE TABLE items(scope TEXT,kind TEXT,id TEXT,payload TEXT,PRIMARY "
                                "KEY(scope,kind,id)); INSERT INTO items VALUES('s','k','i','{}');");
         },
         "a database of another schema"},
        {"OutboxTablesBesideAnotherTable",
         [](FixtureTree &, const fs::path &path) {
             // Having the right tables is not enough: one table more makes the file somebody
             // else's.
             makeDatabase(path, std::string(outboxTables) + "CREATE TABLE notes(text TEXT);");
         },
         "a database of another schema"},
        {"NotADatabase",
         [](FixtureTree &tree, const fs::path &path) {
             tree.write(fs::relative(path, tree.root()).string(), "notes, not a database\n");
         },
         "unreadable contents"},
        {"DamagedBehindTheHeader",
         [](FixtureTree &tree, const fs::path &path) {
             // The length is given so that the zero byte ending SQLite's 16-byte header string is
             // kept. With 4080 bytes after it the file is 4096 bytes long, and it passes a look at
             // that string but not a real read.
             std::string bytes("SQLite format 3\0", 16);
             bytes.append(4080, '\xA5');
             tree.write(fs::relative(path, tree.root()).string(), bytes);
         },
         "unreadable contents"},
        // Content that passes as an outbox, so only the owner tells.
        {"AnotherUsersOutbox",
         [](FixtureTree &, const fs::path &path) {
             makeDatabase(path, outboxTables);
             ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         },
         "owned by another user", ForeignCase::rootOnly},
        {"UnreadableOutbox",
         [](FixtureTree &, const fs::path &path) {
             makeDatabase(path, outboxTables);
             fs::permissions(path, fs::perms::none);
         },
         "unreadable contents", ForeignCase::notRoot},
        {"Fifo",
         [](FixtureTree &tree, const fs::path &path) { tree.makeFifo(fs::relative(path, tree.root()).string()); },
         "not a regular file"},
    };
}

class ForeignOutbox : public CloudOutboxFile, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignOutbox, IsKeptAsideUntouchedAndSaidAndANewOneWorks) {
    const ForeignCase &c = GetParam();
    if (c.runAs == ForeignCase::rootOnly && geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    if (c.runAs == ForeignCase::notRoot && geteuid() == 0)
        GTEST_SKIP() << "root reads a file of any mode";
    c.make(tree, path);
    // Mode 644 differs from the 600 of a new outbox, so the later comparison can tell that the
    // moved file kept its own mode. The unreadable case is left out, since this would make its
    // file readable.
    if (c.runAs != ForeignCase::notRoot)
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
    // Mode and entry are recorded before the outbox opens, because afterwards another file stands
    // at this path.
    std::string mode = modeOf(path);
    FileEntry original = fileEntry(path);

    ::testing::internal::CaptureStderr();
    // The optional lets the constructor run inside EXPECT_NO_THROW and the outbox live on after
    // that statement.
    std::optional<CloudOutbox> outbox;
    EXPECT_NO_THROW(outbox.emplace(path));
    std::string told = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(outbox);

    std::string prefix = "caldrix: " + path + " could not be read (" + c.reason + "); kept as ";
    ASSERT_TRUE(told.starts_with(prefix) && told.ends_with("\n")) << told;
    // What follows the prefix, less the closing newline, is the new path. Reading it from the
    // message proves that the user is told the real place.
    fs::path aside = told.substr(prefix.size(), told.size() - prefix.size() - 1);
    EXPECT_EQ(aside.parent_path(), folder());
    EXPECT_TRUE(aside.filename().string().starts_with("outbox-corrupt-")) << aside;
    EXPECT_EQ(fileEntry(aside), original) << "the original is lost or changed";
    EXPECT_EQ(modeOf(aside), mode);
    EXPECT_FALSE(fs::exists(aside.string() + "-wal"));
    EXPECT_FALSE(fs::exists(aside.string() + "-shm"));

    EXPECT_TRUE(outbox->startedAfresh());
    outbox->capture({battery("b", {{"v", 1}})}, scope);
    EXPECT_EQ(outbox->batch(scope).acknowledgements.size(), 1u);
    // symlink_status does not follow links, so a link to a regular file would not pass. In the
    // Fifo case this also shows that the FIFO has been replaced.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(modeOf(path), "600");
}

// The case name becomes part of the test's name, where GoogleTest allows no spaces or punctuation
// and no duplicates.
INSTANTIATE_TEST_SUITE_P(, ForeignOutbox, ::testing::ValuesIn(foreignCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Files that are the program's outbox, whole or cut short by a killed
// writer: kept, made private, and not told about.
struct OwnCase {
    const char *name;
    std::function<void(const fs::path &)> make;
    // Whether the file contains seededRow, which must still be found after opening.
    bool holdsRow;
};

void PrintTo(const OwnCase &c, std::ostream *stream) {
    *stream << c.name;
}

// The scope must match the fixture's, or the lookup of the row "kept" would find nothing.
constexpr const char *seededRow = "INSERT INTO items VALUES('account:device:1','battery','kept',1,'{}',1,1);";

// SQLite reads a file of zero bytes as an empty database, so EmptyFile and DatabaseWithoutTables
// both have to be completed rather than set aside. ItemsTableOnly stops between the two tables.
std::vector<OwnCase> ownCases() {
    return {
        {"EmptyFile", [](const fs::path &path) { std::ofstream(path).flush(); }, false},
        {"DatabaseWithoutTables", [](const fs::path &path) { makeDatabase(path, "PRAGMA journal_mode=WAL;"); }, false},
        {"ItemsTableOnly",
         [](const fs::path &path) {
             makeDatabase(path, "CREATE TABLE items(scope TEXT,kind TEXT,id TEXT,at REAL,payload TEXT,revision "
                                "INTEGER,dirty INTEGER,PRIMARY KEY(scope,kind,id));" +
                                    std::string(seededRow));
         },
         true},
        // Copied while the writer is open: the main file has no tables yet,
        // they are in the -wal.
        {"TablesOnlyInTheWal",
         [](const fs::path &path) {
             fs::path writing = path.parent_path() / "writing.sqlite";
             sqlite3 *db = nullptr;
             ASSERT_EQ(sqlite3_open(writing.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, ("PRAGMA journal_mode=WAL;" + std::string(outboxTables) + seededRow).c_str(),
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             fs::copy_file(writing, path);
             // The -shm is not copied: it is only an index of the -wal, and SQLite rebuilds it on
             // opening.
             fs::copy_file(writing.string() + "-wal", path.string() + "-wal");
             // Closing comes after both copies, as it would move the -wal into the main file and
             // delete it.
             sqlite3_close(db);
         },
         true},
    };
}

class OwnOutbox : public CloudOutboxFile, public ::testing::WithParamInterface<OwnCase> {};

TEST_P(OwnOutbox, IsKeptMadePrivateAndNotTold) {
    const OwnCase &c = GetParam();
    // Not all make functions create the folder themselves; EmptyFile, for one, just opens a stream
    // on the path.
    fs::create_directories(folder());
    c.make(path);
    // Starting from 644 makes the later 600 a change that opening must have made.
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    ::testing::internal::CaptureStderr();
    std::optional<CloudOutbox> outbox;
    EXPECT_NO_THROW(outbox.emplace(path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(outbox);
    EXPECT_FALSE(outbox->startedAfresh());
    EXPECT_TRUE(setAside(folder()).empty());
    EXPECT_EQ(modeOf(path), "600");
    EXPECT_EQ(row("battery", "kept").has_value(), c.holdsRow);
    // In the cases without tables this write can succeed only if the missing ones have been
    // created by now.
    outbox->capture({battery("b", {{"v", 1}})}, scope);
    EXPECT_TRUE(row("battery", "b"));
}

INSTANTIATE_TEST_SUITE_P(, OwnOutbox, ::testing::ValuesIn(ownCases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix
