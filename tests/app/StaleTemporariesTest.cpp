// A save cut short between writing its temporary file and renaming it (a
// crash, a power cut) leaves the temporary behind; the next start removes it,
// and nothing else.
#include "EventLoop.h"
#include "FixtureTree.h"
#include "ProgramRun.h"
#include "shell/DesktopSession.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop::generous;

// A file the program saves by way of a temporary. The test runs once for each: folder says where
// to look, file is both the name handed to the preloaded library and the stem of the temporary's
// name.
struct DataFile {
    const char *name;
    std::string folder; // in the run's tree
    std::string file;
};

// GoogleTest finds this by argument lookup and prints the short name for the parameter.
void PrintTo(const DataFile &c, std::ostream *stream) {
    *stream << c.name;
}

// The temporaries of file in folder: ".FILE.<UUID>.tmp".
std::vector<fs::path> temporariesOf(const fs::path &folder, const std::string &file) {
    std::vector<fs::path> found;
    // With an error code, a folder that can't be opened gives an empty result instead of an
    // exception.
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        // The leading dot and the dot after the name keep files of one folder apart:
        // ".battery-history.json.X.tmp" does not match "history.json". The part between is not
        // checked.
        if (name.starts_with("." + file + ".") && name.ends_with(".tmp"))
            found.push_back(entry.path());
    }
    return found;
}

void write(const fs::path &path, const std::string &text, time_t modified) {
    // The unnamed stream closes at the end of this statement, so no late flush can overwrite the
    // time set below.
    std::ofstream(path) << text;
    timespec times[2] = {{modified, 0}, {modified, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class StaleTemporaries : public ::testing::TestWithParam<DataFile> {};

TEST_P(StaleTemporaries, AKilledSaveLeavesNothingAfterTheNextStart) {
    const DataFile &c = GetParam();
    FixtureTree tree;
    fs::path folder = tree.path(c.folder);
    {
        // Options already set are kept and joined with a colon. The link order check is turned off
        // because a preloaded library comes ahead of the sanitizer's runtime, which would
        // otherwise refuse to start.
        std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        ProgramRun killed(tree, CALDRIX_PATH,
                          {"LD_PRELOAD=" KILL_AT_RENAME_PATH, "KILL_AT_RENAME=" + c.file,
                           "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"});
        ASSERT_EQ(killed.failure(), "");
        // The test sends no signal here; the run has to end by itself when it saves the file.
        ASSERT_TRUE(killed.reapedWithin(generous(60s))) << "it never saved " << c.file << ":\n" << killed.output();
        ASSERT_EQ(describeStatus(killed.status()), "killed by Killed") << killed.output();
    }
    std::vector<fs::path> left = temporariesOf(folder, c.file);
    // Exactly one, which also makes left.front() valid below.
    ASSERT_EQ(left.size(), 1u) << "the killed save left its temporary";

    // What the next start must leave alone: a person's file, a temporary of
    // the right form written after the start, one of another user.
    time_t now = std::time(nullptr);
    // A well-formed UUID, so the name alone can't be what spares these files.
    std::string uuid = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
    std::vector<fs::path> kept = {folder / "notes.tmp", folder / ("." + c.file + "." + uuid + ".tmp")};
    // Older than the next start, so only its name protects it.
    write(kept[0], "mine", now - 60);
    // An hour ahead, so it is still newer than the start however long that takes.
    write(kept[1], "a save in progress", now + 3600);
    // Only root can give a file away, so other users run the test without this case. Name and age
    // both fit a leftover here; the owner is the only difference.
    if (geteuid() == 0) {
        kept.push_back(folder / ("." + c.file + ".1F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.tmp"));
        write(kept.back(), "another user's", now - 60);
        ASSERT_EQ(chown(kept.back().c_str(), 65534, 65534), 0);
    }

    ProgramRun next(tree, CALDRIX_PATH);
    ASSERT_TRUE(next.waitUntilUp()) << next.output();
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(left.front()); }, generous(20s))) << left.front();
    // Checked once the leftover has gone; before that, the files might remain only because no
    // removal had begun.
    for (const fs::path &path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    kill(next.pid(), SIGTERM);
    ASSERT_TRUE(next.reapedWithin(generous(10s))) << next.output();
    EXPECT_EQ(describeStatus(next.status()), "exit status 0") << next.output();
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(, StaleTemporaries,
                         ::testing::Values(DataFile{"Settings", "config/Caldrix", "Caldrix.conf"},
                                           DataFile{"History", "data/Caldrix", "history.json"},
                                           DataFile{"BatteryHistory", "data/Caldrix", "battery-history.json"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix
