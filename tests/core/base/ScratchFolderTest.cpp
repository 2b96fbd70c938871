/*
 * Checks the scratch folder that a run keeps for itself and the sweep that clears away those of
 * runs that have ended. A folder's name holds the prefix, the process id, the start time of that
 * process and an ending; the sweep goes by the id and start time to tell whether the run still
 * lives. A lock held on the folder keeps it even where the process looks gone. The sweep tests lay
 * out such folders by hand, with ids taken from real child processes, and then look at what is
 * left.
 */
#include "core/base/ScratchFolder.h"

#include "ChildProcess.h"
#include "FixtureTree.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace caldrix::scratch_folder_tests {
namespace {

namespace fs = std::filesystem;

constexpr const char *prefix = "scratch-";

// Asks about the entry itself and not what it points to, so a link counts as present even when its
// target is missing.
bool present(const fs::path &path) {
    return fs::exists(fs::symlink_status(path));
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name part that says which run made a folder: "<pid>-<start>-".
std::string runPart(pid_t pid, std::uint64_t start) {
    return std::to_string(pid) + "-" + std::to_string(start) + "-";
}

// A process that has ended and been reaped, with the start time it had.
std::string deadRun() {
    ChildProcess child({"sleep", "600"});
    pid_t pid = child.pid();
    // The start time has to be read while the process exists: once it is killed and reaped, there
    // is nothing left to read it from. Together with the id it names this one process, even if the
    // system later gives the same id to another.
    std::optional<std::uint64_t> start = processStartTicks(pid);
    EXPECT_TRUE(start);
    kill(pid, SIGKILL);
    child.wait();
    return runPart(pid, start.value_or(0));
}

std::string ownRun() {
    return runPart(getpid(), processStartTicks(getpid()).value_or(0));
}

// What a start finds in the cache folder: which entries go, which stay.
class AbandonedFolders : public ::testing::Test {
protected:
    FixtureTree tree;
    fs::path folder = tree.path("cache");

    // Puts files at two depths, so a sweep has to empty the subfolder before the folder itself can
    // go.
    fs::path makeFolder(const std::string &name) const {
        fs::create_directories(folder / name / "sub");
        std::ofstream(folder / name / "inventory.sqlite") << "rows";
        std::ofstream(folder / name / "sub" / "deep") << "deep";
        return folder / name;
    }

    std::vector<std::string> sweep() const { return removeAbandonedFolders(folder.string(), prefix, getuid()); }
};

TEST_F(AbandonedFolders, OnlyFoldersOfEndedRunsGo) {
    struct Case {
        const char *what;
        std::string name;
        bool removed;
    };
    const std::string dead = deadRun();
    const std::string own = ownRun();
    ChildProcess living({"sleep", "600"});
    const std::string pidOfLiving = std::to_string(living.pid()) + "-";
    // Start time 1 does not match the living child's real one, so that folder counts as left by an
    // earlier process with the same id. A name that lacks a part, or has one that does not parse,
    // proves nothing about its run and stays. The first two rows are the two removals counted
    // below.
    const std::vector<Case> cases = {
        {"a killed run's", prefix + dead + "a1", true},
        {"a process id now used by another process", prefix + pidOfLiving + "1-a2", true},
        {"this run's own", prefix + own + "a3", false},
        {"no ending", prefix + dead, false},
        {"no start time", std::string(prefix) + "123-a4", false},
        {"a start time that is no number", std::string(prefix) + "123-x-a5", false},
        {"process id 0", std::string(prefix) + "0-5-a6", false},
        {"another prefix", "other-" + dead + "a7", false},
    };
    for (const Case &c : cases)
        makeFolder(c.name);
    // The name is that of an ended run in every part, so only the kind of entry can keep this one.
    std::ofstream(folder / (prefix + dead + "file")) << "a file, not a folder";

    std::vector<std::string> removed = sweep();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(present(folder / c.name), !c.removed);
    }
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_TRUE(present(folder / (prefix + dead + "file")));
}

TEST_F(AbandonedFolders, AZombiesFolderGoes) {
    ChildProcess child({"sleep", "600"});
    std::string run = runPart(child.pid(), processStartTicks(child.pid()).value_or(0));
    kill(child.pid(), SIGKILL);
    // WNOWAIT waits for the end of the child but leaves it unreaped, so it is still a zombie
    // during the sweep and child.wait() can collect it afterwards.
    siginfo_t info{};
    // Ended, not yet reaped: its files are closed, its /proc entry stays.
    ASSERT_EQ(waitid(P_PID, id_t(child.pid()), &info, WEXITED | WNOWAIT), 0);
    fs::path left = makeFolder(prefix + run + "z");
    sweep();
    EXPECT_FALSE(present(left));
    child.wait();
}

TEST_F(AbandonedFolders, AFolderSomeoneHoldsLockedStays) {
    // A run in another process-id namespace reads as gone here.
    fs::path held = makeFolder(prefix + deadRun() + "locked");
    int lock = open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // A flock belongs to the open file description, not to the process. This one therefore stands
    // against any other open of the folder, even one made by the sweep in this same process.
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    sweep();
    EXPECT_TRUE(present(held / "inventory.sqlite"));
    // Closing the only descriptor gives up the lock, and the second sweep, with nothing else
    // changed, takes the folder.
    close(lock);
    sweep();
    EXPECT_FALSE(present(held)) << "without the lock it goes";
}

TEST_F(AbandonedFolders, LinksGoThemselvesAndNothingIsFollowed) {
    tree.write("outside/keep.txt", "keep");
    tree.write("outside/sub/deep.txt", "deep");
    const std::string dead = deadRun();
    fs::create_directories(folder);
    // This link is named like an ended run's folder: the link has to go and its target has to
    // stay.
    fs::create_directory_symlink(tree.path("outside"), folder / (prefix + dead + "link"));
    fs::path left = makeFolder(prefix + dead + "inside");
    // Links to folders lie at both depths, and one link points to a file. A recursive removal that
    // followed one of them would delete something under outside/, which the checks at the end read
    // back.
    fs::create_directory_symlink(tree.path("outside"), left / "planted");
    fs::create_directory_symlink(tree.path("outside/sub"), left / "sub" / "planted");
    fs::create_symlink(tree.path("outside/keep.txt"), left / "file-link");
    // The swept folder itself a link: nothing in it is looked at.
    fs::path real = tree.path("real");
    fs::create_directories(real / (prefix + dead + "behind-a-link"));
    fs::create_directory_symlink(real, tree.path("linked-cache"));

    sweep();
    EXPECT_TRUE(removeAbandonedFolders(tree.path("linked-cache").string(), prefix, getuid()).empty());
    EXPECT_FALSE(present(folder / (prefix + dead + "link")));
    EXPECT_FALSE(present(left));
    EXPECT_EQ(readFile(tree.path("outside/keep.txt")), "keep");
    EXPECT_EQ(readFile(tree.path("outside/sub/deep.txt")), "deep");
    EXPECT_TRUE(present(real / (prefix + dead + "behind-a-link")));
}

TEST_F(AbandonedFolders, AnotherUsersFolderAndLinkStay) {
    // Giving a file to another user needs root, so elsewhere the case cannot be set up.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make entries of another user";
    const std::string dead = deadRun();
    fs::path theirs = makeFolder(prefix + dead + "theirs");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    fs::path theirLink = folder / (prefix + dead + "their-link");
    fs::create_directory_symlink(tree.path("elsewhere"), theirLink);
    // lchown changes the owner of the link itself; chown would follow it and fail, because nothing
    // was created at its target.
    ASSERT_EQ(lchown(theirLink.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(sweep().empty());
    EXPECT_TRUE(present(theirs / "inventory.sqlite"));
    EXPECT_TRUE(present(theirLink));
}

TEST(ScratchFolder, APrivateFolderNamedForItsRunAndLockedWhileItLives) {
    FixtureTree tree;
    fs::path parent = tree.path("cache/caldrix");
    fs::path made;
    {
        // The inner block ends the object's life before the last check, which looks for the folder
        // once more.
        ScratchFolder scratch(parent.string(), prefix);
        made = scratch.path();
        EXPECT_EQ(made.parent_path(), parent);
        EXPECT_TRUE(made.filename().string().starts_with(prefix + ownRun())) << made;
        struct stat status {};
        ASSERT_EQ(lstat(made.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        ASSERT_EQ(lstat(parent.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << "a missing parent is made private";

        // A second open gets its own open file description, so its lock can be refused although
        // the holder is this same process.
        int other = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the run holds its folder locked";
        close(other);
        std::ofstream(made / "inventory.sqlite") << "rows";
        // A sweep while the run lives must neither report nor empty the folder.
        EXPECT_TRUE(removeAbandonedFolders(parent.string(), prefix, getuid()).empty());
        EXPECT_TRUE(present(made / "inventory.sqlite"));
    }
    EXPECT_FALSE(present(made)) << "it goes with the object";
}

TEST(ScratchFolder, RemoveTakesEverythingInsideButNothingALinkPointsTo) {
    FixtureTree tree;
    tree.write("outside/keep.txt", "keep");
    ScratchFolder scratch(tree.root().string(), prefix);
    fs::path made = scratch.path();
    fs::create_directories(made / "tree/bin");
    std::ofstream(made / "tree/bin/caldrix") << "old program";
    fs::create_directory_symlink(tree.path("outside"), made / "tree/planted");
    // The first call empties and removes the folder while the object lives on, so the call after
    // it, and the destructor after that, find it already gone.
    scratch.remove();
    EXPECT_FALSE(present(made));
    EXPECT_EQ(readFile(tree.path("outside/keep.txt")), "keep");
    scratch.remove(); // a second time does nothing
}

TEST(ScratchFolder, NoFolderWhereItsParentCannotBeMade) {
    FixtureTree tree;
    // A regular file stands where a parent folder is needed. That fails for root too, which a
    // folder without write permission would not.
    tree.write("file", "x");
    EXPECT_THROW(ScratchFolder(tree.path("file/caldrix").string(), prefix), std::system_error);
}

} // namespace
} // namespace caldrix::scratch_folder_tests
