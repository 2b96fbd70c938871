/*
 * Runs the atomicFile functions against real files in a throwaway folder and checks both the bytes
 * that land and the names left behind. Writes must leave the final file and no temporary, or fail
 * with a system_error carrying the errno value. The sweep tests plant files named like an
 * interrupted write's temporary, set their age against a recorded start time, and check which ones
 * removeStaleTemporaries deletes and reports. The fixtures change the process's working folder, so
 * these tests depend on setup and teardown running in pairs.
 */
#include "core/base/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs in a fresh folder that is also the working folder, for relative paths.
class AtomicFileWrite : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/caldrix-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        previous = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override {
        // Step out before deleting: with the working folder gone, current_path() in the next
        // test's setup would fail.
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    // A file that can't be opened reads as an empty string, so comparing with non-empty bytes also
    // proves that the file exists.
    std::string read(const fs::path &path) {
        std::ifstream stream(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }
    fs::path folder;
    fs::path previous;
};

TEST_F(AtomicFileWrite, RelativeNamesOfAnyLengthLandInTheWorkingFolder) {
    for (const char *name : {"x", "xy", "x.png"}) {
        SCOPED_TRACE(name);
        caldrix::atomicFile::write(name, "bytes");
        EXPECT_EQ(read(folder / name), "bytes");
    }
    // Three names were written, so three entries must remain; a leftover temporary would make it
    // four or more.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3) << "a temporary remains";
}

// The temporary beside a file is named within the file system's limit
// however long the final name is, and still reads as a temporary.
using LongFileNames = AtomicFileWrite;

TEST_F(LongFileNames, EveryValidNameCanBeWritten) {
    std::string accented;
    // Each round adds two bytes and stops at 254, which is 127 whole characters. The x below
    // brings the name to 255 bytes, the longest that common Linux file systems accept.
    while (accented.size() + 2 <= 254)
        accented += "\xC3\xA9"; // "é": a cut must not split it
    accented += "x";
    // A temporary adds 42 bytes to the name: a dot in front, a dot behind, 36 for the UUID and 4
    // for .tmp. So 213 gives exactly 255 and still fits, while 214 gives 256 and is the first
    // length that needs a cut.
    for (const std::string &name : {std::string(213, 'a'), std::string(214, 'b'), std::string(255, 'c'), accented}) {
        SCOPED_TRACE(name.size());
        caldrix::atomicFile::write(name, "bytes");
        EXPECT_EQ(read(folder / name), "bytes");
        // The name must be free again, because writeNew refuses one that exists.
        fs::remove(folder / name);
        caldrix::atomicFile::writeNew(name, "new");
        EXPECT_EQ(read(folder / name), "new");
        fs::remove(folder / name);
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "a temporary remains";
}

TEST_F(AtomicFileWrite, PathsWithoutAFileNameFailWithASystemError) {
    struct Case {
        const char *path;
        int error;
    };
    // No folder named sub exists here, yet the trailing slash alone must give EISDIR.
    for (Case c : {Case{"", ENOENT}, Case{"sub/", EISDIR}}) {
        SCOPED_TRACE(c.path);
        try {
            caldrix::atomicFile::write(c.path, "bytes");
            // Reached only when write returns normally. The failure isn't fatal, so the remaining
            // case still runs.
            ADD_FAILURE() << "no error";
        } catch (const std::system_error &error) {
            EXPECT_EQ(error.code().value(), c.error);
        }
    }
    // A failed write must leave nothing at all, neither a temporary nor a folder named sub.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(AtomicFileWrite, ANewFileNeverReplacesOneThatExists) {
    caldrix::atomicFile::writeNew("copy.json", "first");
    try {
        caldrix::atomicFile::writeNew("copy.json", "second");
        ADD_FAILURE() << "no error";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    EXPECT_EQ(read(folder / "copy.json"), "first");
    // The refused second write must clean up too, leaving copy.json alone in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a temporary remains";
}

// A remembered write holds only while its file is in place with exactly the
// bytes asked about: not once it is removed, replaced (even by the same bytes,
// which no one synced) or changed in place.
TEST_F(AtomicFileWrite, AWrittenFileHoldsItsBytesUntilTheFileChanges) {
    struct Case {
        const char *name;
        // A plain function pointer is enough, since the lambdas below capture nothing and get the
        // file as their argument.
        void (*change)(const fs::path &);
        bool holds;
    };
    for (Case c : {Case{"untouched", [](const fs::path &) {}, true},
                   Case{"removed", [](const fs::path &file) { fs::remove(file); }, false},
                   Case{"replaced with the same bytes",
                        [](const fs::path &file) {
                            // Written beside the file and renamed over it, so the path keeps its
                            // name and its bytes but leads to a different file.
                            std::ofstream(file.string() + ".new") << "history";
                            fs::rename(file.string() + ".new", file);
                        },
                        false},
                   Case{"changed in place, same length",
                        [](const fs::path &file) { std::ofstream(file, std::ios::in | std::ios::out) << "H"; }, false},
                   Case{"grown", [](const fs::path &file) { std::ofstream(file, std::ios::app) << "!"; }, false}}) {
        SCOPED_TRACE(c.name);
        caldrix::atomicFile::WrittenFile written;
        EXPECT_FALSE(written.holds("history.json", "history")) << "nothing written yet";
        caldrix::atomicFile::write("history.json", "history");
        written.wrote("history.json");
        // The file is still untouched here, so only the bytes asked about differ: a prefix of the
        // content isn't enough.
        EXPECT_FALSE(written.holds("history.json", "histor"));
        c.change(folder / "history.json");
        EXPECT_EQ(written.holds("history.json", "history"), c.holds);
        // After forget the answer is no even in the untouched case, where the file itself would
        // still match.
        written.forget();
        EXPECT_FALSE(written.holds("history.json", "history"));
    }
}

// Temporaries that an interrupted write left: only the program's own, old
// enough, regular and the user's go.
class StaleTemporaries : public AtomicFileWrite {
protected:
    static constexpr const char *uuid = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
    // For history.json this gives .history.json.0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.tmp, the
    // shape that the sweep looks for.
    static std::string temporary(const std::string &name) { return "." + name + "." + uuid + ".tmp"; }

    // A file last changed age seconds before the start (after it, when negative).
    void make(const std::string &relative, time_t age = 60) {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative) << "part of a save";
        // The times are set after the content, because writing would move them back to now. An age
        // of 60 lands a minute before the start, and -3600 an hour after it.
        timespec times[2] = {{start.tv_sec - age, 0}, {start.tv_sec - age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder / relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << relative;
    }

    // Taken when the fixture is constructed, before the test body makes files, so the ages and the
    // sweep share one reference time.
    timespec start = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now;
    }();
};

TEST_F(StaleTemporaries, OnlyTheProgramsOwnOldTemporariesGo) {
    struct Case {
        const char *name;
        std::string relative;
        bool removed;
        time_t age = 60;
    };
    const std::string history = temporary("history.json");
    // The near misses each break one part of the pattern or one limit of the sweep, such as depth:
    // one folder down is swept, two are not.
    const std::vector<Case> cases = {
        {"a save's temporary", history, true},
        {"one in a subfolder", "secrets/" + temporary("cloud--key"), true},
        {"two folders down", "a/b/" + temporary("x.json"), false},
        {"newer than the start", temporary("battery-history.json"), false, -3600},
        {"no leading dot", std::string("history.json.") + uuid + ".tmp", false},
        {"no name", std::string("..") + uuid + ".tmp", false},
        {"no UUID", ".history.json.tmp", false},
        {"a lower-case UUID", ".history.json.0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9.tmp", false},
        {"another ending", "." + std::string("history.json.") + uuid + ".temp", false},
        {"a person's file", "notes.tmp", false},
    };
    for (const Case &c : cases)
        make(c.relative, c.age);
    // Named as a temporary, but no regular file: a link (to a file outside)
    // and a folder.
    std::ofstream(folder / "outside") << "kept";
    fs::create_symlink(folder / "outside", folder / temporary("link"));
    fs::create_directory(folder / temporary("folder"));
    // Only root can give a file away, so other users skip this part here and in the check at the
    // end.
    if (geteuid() == 0) {
        make(temporary("another-user"));
        ASSERT_EQ(lchown((folder / temporary("another-user")).c_str(), 65534, 65534), 0);
    }

    std::vector<std::string> removed = caldrix::atomicFile::removeStaleTemporaries(folder.string(), getuid(), start);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status looks at the entry itself and doesn't follow a link.
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.relative)), !c.removed);
    }
    // The vectors compare in order, so the folder's own temporary must be reported before the one
    // in the subfolder.
    EXPECT_EQ(removed, (std::vector<std::string>{(folder / history).string(),
                                                 (folder / "secrets" / temporary("cloud--key")).string()}));
    EXPECT_TRUE(fs::is_symlink(folder / temporary("link")));
    EXPECT_EQ(read(folder / "outside"), "kept");
    EXPECT_TRUE(fs::is_directory(folder / temporary("folder")));
    if (geteuid() == 0) {
        EXPECT_TRUE(fs::exists(folder / temporary("another-user"))) << "another user's file stays";
    }
}

TEST_F(StaleTemporaries, AFolderThatIsALinkIsNotSwept) {
    make("real/" + temporary("history.json"));
    fs::create_symlink(folder / "real", folder / "data");
    // The file behind the link is old enough and rightly named, so the link in the folder's path
    // is what must keep it.
    EXPECT_TRUE(caldrix::atomicFile::removeStaleTemporaries((folder / "data").string(), getuid(), start).empty());
    EXPECT_TRUE(fs::exists(folder / "real" / temporary("history.json")));
}

TEST(StaleTemporaryNames, EveryWriteUsesTheOnePattern) {
    // The name .hidden gives two leading dots and must still match, unlike the sweep's case where
    // nothing stands between the dots.
    for (const char *name : {"history.json", "Caldrix.conf", "a", ".hidden", "name with spaces.json"})
        EXPECT_TRUE(
            caldrix::atomicFile::isTemporaryName(std::string(".") + name + ".0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.tmp"))
            << name;
}

} // namespace
