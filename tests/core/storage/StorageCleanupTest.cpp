/*
 * Moves ignored folders of a small git project to a trash inside the same test world and checks
 * what lands where, what is refused and what a failed move leaves behind. CleanupWorld builds the
 * project and its candidates, each carrying the disk identity read when it was made, so changing
 * the folder afterwards makes the candidate stale. Tests steer a move through the readings of
 * active paths and through the seams, whose trash step can wrap a Trash with a failing or racing
 * rename. Cases that need another user or another device run the storage helper as a child
 * process.
 */
#include "core/storage/StorageCleanup.h"

#include "ChildProcess.h"
#include "core/base/PlatformError.h"
#include "core/storage/ActivePaths.h"
#include "core/storage/StorageGit.h"
#include "platform/Trash.h"
#include "StorageWorld.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string instead of an error, so a check on the text
// has to expect something in it to notice a missing file.
std::string readText(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// A project "my app" whose ignored node_modules may be moved.
struct CleanupWorld {
    StorageWorld world;
    ScopedEnv dataHome{"XDG_DATA_HOME", nullptr};
    std::string project;

    // The folders differ in the rule they meet or break. The root node_modules is ignored and
    // untracked; app/node_modules is not ignored, because the pattern /node_modules/ is anchored
    // to the root; web/node_modules is ignored but holds a tracked file; lib has no package.json.
    // Editing the ignore list or the files changes which refusal a case reaches.
    CleanupWorld() {
        world.repository("my app", "/node_modules/\n.turbo/\n.next/\ncache/\nweb/node_modules/\n");
        project = world.path("my app");
        for (const char *file : {"package.json", "app/package.json", "web/package.json", "lib/.keep"})
            world.write("my app/" + std::string(file), "{}");
        for (const char *file : {"node_modules/x/index.js", "app/node_modules/y/index.js", "web/node_modules/t.js",
                                 ".next/cache/c", "cache/c", "lib/node_modules/z.js", "src/main.js"})
            world.write("my app/" + std::string(file), std::string(3000, 'x'));
        // Without -f git add refuses t.js, whose folder is ignored. Once committed it is a tracked
        // file inside an ignored folder.
        world.git(project, {"add", "-f", "web/node_modules/t.js", "package.json"});
        world.git(project, {"commit", "-q", "-m", "more"});
        // The home trash follows this variable, so moves land below trash() and not in the user's
        // own data folder.
        setenv("XDG_DATA_HOME", world.path("data").c_str(), 1);
    }

    // The identity is read at this moment: a test that wants a stale candidate calls this before
    // it changes the folder, and one that recreated the folder calls it again. An unreadable path
    // gets a default identity and does not fail here.
    StorageCandidate candidate(const std::string &relative) const {
        std::string path = project + "/" + relative;
        return {path, project, StorageBucket::dependencies, 1, DiskIdentity::read(path).value_or(DiskIdentity{})};
    }

    std::string trash() const { return world.path("data/Trash"); }
};

// Starts from the system seams and replaces just the trash step, with a Trash that does real
// renames. Tests that need a failing or racing rename build their own seams instead.
StorageCleanup::Seams seamsWithTrash() {
    StorageCleanup::Seams seams = StorageCleanup::systemSeams();
    seams.trash = [](int parent, const std::string &name, const std::string &path) -> std::optional<std::string> {
        return Trash().move(parent, name, path);
    };
    return seams;
}

// Gives nullopt when the action ends normally, so a comparison with an expected error also fails
// if the folder was moved. Other exceptions, such as PlatformError, pass through to the test.
std::optional<StorageCleanupError> refusalOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const StorageCleanupRefusal &refusal) {
        return refusal.error();
    }
    return std::nullopt;
}

// One way to be refused. The test hands arrange quiet readings and working seams by reference; a
// case overwrites what it needs, and what it leaves alone would let the move go ahead.
struct RefusalCase {
    const char *name;
    StorageCleanupError expected;
    // Prepares the world and gives the candidate; may change the readings.
    std::function<StorageCandidate(CleanupWorld &, std::function<std::vector<std::string>()> &,
                                   StorageCleanup::Seams &)>
        arrange;
};

using Readings = std::function<std::vector<std::string>()>;
using Seams = StorageCleanup::Seams;

// The cases share no state: each gets a new world, readings that report no active path and seams
// that really move. A check that is missing therefore shows up as a completed move.
TEST(StorageCleanup, RefusalsMoveNothing) {
    const RefusalCase cases[] = {
        {"path equal to the project", StorageCleanupError::changed,
         [](CleanupWorld &w, Readings &, Seams &) {
             // The identity is read again for the project folder, so it matches the path and
             // cannot be what causes the refusal.
             StorageCandidate c = w.candidate("node_modules");
             c.path = w.project;
             c.identity = *DiskIdentity::read(w.project);
             return c;
         }},
        {"path outside the project", StorageCleanupError::changed,
         [](CleanupWorld &w, Readings &, Seams &) {
             StorageCandidate c = w.candidate("node_modules");
             // The project becomes my app/src, a sibling of node_modules, so the candidate no
             // longer lies below it.
             c.projectPath = w.world.path("my app/src");
             return c;
         }},
        {"replaced by a link", StorageCleanupError::changed,
         [](CleanupWorld &w, Readings &, Seams &) {
             // The link leads to the very folder whose identity was just read. A check that
             // followed links would arrive at the right folder and miss the change.
             StorageCandidate c = w.candidate("node_modules");
             fs::rename(c.path, w.project + "/elsewhere");
             fs::create_directory_symlink(w.project + "/elsewhere", c.path);
             return c;
         }},
        {"recreated", StorageCleanupError::changed,
         [](CleanupWorld &w, Readings &, Seams &) {
             StorageCandidate c = w.candidate("node_modules");
             // The new folder is made while the old one still exists, so the file system cannot
             // give it the old inode number and make the two look alike.
             fs::create_directory(w.project + "/fresh");
             fs::remove_all(c.path);
             fs::rename(w.project + "/fresh", c.path);
             return c;
         }},
        {"project reached through a link", StorageCleanupError::changed,
         [](CleanupWorld &w, Readings &, Seams &) {
             // The identity is that of the real node_modules, which this path does reach. What
             // must be noticed is the link higher up, in the project part of the path.
             fs::create_directory_symlink(w.project, w.world.path("linked"));
             std::string path = w.world.path("linked/node_modules");
             return StorageCandidate{path, w.world.path("linked"), StorageBucket::dependencies, 1,
                                     *DiskIdentity::read(w.project + "/node_modules")};
         }},
        {"swapped after validation", StorageCleanupError::changed,
         [](CleanupWorld &w, Readings &readings, Seams &) {
             StorageCandidate c = w.candidate("node_modules");
             // The count is shared by pointer because std::function copies its target; with a
             // plain int, copies of the readings would count apart.
             auto calls = std::make_shared<int>(0);
             readings = [c, calls, project = w.project] {
                 // The first reading leaves the folder alone. The second moves it aside and puts
                 // an empty folder under its name, so the checks made before it no longer describe
                 // what is there.
                 if (++*calls == 2) {
                     fs::rename(c.path, project + "/swapped");
                     fs::create_directory(c.path);
                 }
                 return std::vector<std::string>{};
             };
             return c;
         }},
        {"owned by another user", StorageCleanupError::permission,
         [](CleanupWorld &w, Readings &, Seams &seams) {
             // The files keep their real owner; it is the current user that appears to be someone
             // else.
             seams.user = [] { return static_cast<uid_t>(4242); };
             return w.candidate("node_modules");
         }},
        {"cache outside .next", StorageCleanupError::unsupported,
         [](CleanupWorld &w, Readings &, Seams &) { return w.candidate("cache"); }},
        {".next itself", StorageCleanupError::unsupported,
         [](CleanupWorld &w, Readings &, Seams &) { return w.candidate(".next"); }},
        {"node_modules without package.json", StorageCleanupError::unsupported,
         [](CleanupWorld &w, Readings &, Seams &) { return w.candidate("lib/node_modules"); }},
        {"a .git inside", StorageCleanupError::unsupported,
         [](CleanupWorld &w, Readings &, Seams &) {
             // A .git that is a file, as linked worktrees and submodules have, must count just
             // like a .git folder.
             w.world.write("my app/node_modules/x/.git", "gitdir: elsewhere");
             return w.candidate("node_modules");
         }},
        {"a process starts between the readings", StorageCleanupError::busy,
         [](CleanupWorld &w, Readings &readings, Seams &) {
             auto calls = std::make_shared<int>(0);
             // The first reading is empty and later ones name src. That folder lies outside
             // node_modules but inside the project, which is enough to make the project busy.
             readings = [calls, src = w.project + "/src"] {
                 return ++*calls == 1 ? std::vector<std::string>{} : std::vector<std::string>{src};
             };
             return w.candidate("node_modules");
         }},
        {"not ignored", StorageCleanupError::tracked,
         [](CleanupWorld &w, Readings &, Seams &) { return w.candidate("app/node_modules"); }},
        {"a tracked file inside", StorageCleanupError::tracked,
         [](CleanupWorld &w, Readings &, Seams &) { return w.candidate("web/node_modules"); }},
        {"git missing", StorageCleanupError::tracked,
         [](CleanupWorld &w, Readings &, Seams &seams) {
             // The override is a local of this function, so it covers the git query and not the
             // setup of the world. Without an answer from git the folder counts as tracked.
             seams.ignoredAndUntracked = [](const std::string &path, const std::string &root) {
                 StorageGit::ExecutableOverride missing("");
                 return StorageGit::ignoredAndUntracked(path, root);
             };
             return w.candidate("node_modules");
         }},
        {"the deadline passed", StorageCleanupError::incomplete,
         [](CleanupWorld &w, Readings &, Seams &seams) {
             // Successive calls give 15, 30, 45 and so on, so the deadline passes without the test
             // having to wait.
             auto now = std::make_shared<double>(0);
             seams.clock = [now] { return *now += 15; };
             return w.candidate("node_modules");
         }},
        {"the process list cannot be read", StorageCleanupError::incomplete,
         [](CleanupWorld &w, Readings &readings, Seams &) {
             // The failure comes from the probe and goes through the real activePaths. A list that
             // could not be read must not pass for an empty one, which would mean that nothing is
             // using the project.
             readings = [] {
                 ActivePathProbes failing;
                 failing.graph = [](CXProcess **) { return -1; };
                 return activePaths(failing);
             };
             return w.candidate("node_modules");
         }},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        CleanupWorld world;
        Readings readings = [] { return std::vector<std::string>{}; };
        Seams seams = seamsWithTrash();
        StorageCandidate candidate = c.arrange(world, readings, seams);
        // Only the refusal type is caught here; another exception, such as a failed rename, ends
        // the test as an error.
        try {
            StorageCleanup::moveToTrash(candidate, readings, seams);
            ADD_FAILURE() << "moved";
        } catch (const StorageCleanupRefusal &refusal) {
            EXPECT_EQ(refusal.error(), c.expected);
            EXPECT_EQ(refusal.what(), std::string(errorDescription(c.expected)));
        }
        EXPECT_FALSE(fs::exists(world.trash() + "/files")) << "nothing reached the Trash";
    }
}

TEST(StorageCleanup, ChildWorkingInTheProjectIsBusy) {
    CleanupWorld world;
    // The child prints after its cd, so once the line is read its working folder is known to be
    // src. With exec, sleep replaces the shell and the same process stays there while the cleanup
    // looks.
    ChildProcess child({"sh", "-c", "cd \"$0\" && echo ready && exec sleep 30", world.project + "/src"});
    ASSERT_EQ(child.readLine(), "ready");
    // The child runs as us: its folder is among the active paths.
    EXPECT_EQ(refusalOf([&] {
                  StorageCleanup::moveToTrash(
                      world.candidate("node_modules"), [] { return activePaths(); }, seamsWithTrash());
              }),
              StorageCleanupError::busy);
    EXPECT_TRUE(fs::exists(world.project + "/node_modules/x/index.js"));
}

// Covers the layout of the trash: the folder goes to files/, a record of the same name to info/,
// and a second folder of that name gets a numbered one.
TEST(StorageCleanup, MovesIntoTheHomeTrash) {
    CleanupWorld world;
    StorageCandidate candidate = world.candidate("node_modules");
    std::optional<std::string> landed = StorageCleanup::moveToTrash(
        candidate, [] { return std::vector<std::string>{}; }, seamsWithTrash());
    EXPECT_EQ(landed, world.trash() + "/files/node_modules");
    EXPECT_TRUE(fs::exists(world.trash() + "/files/node_modules/x/index.js"));
    EXPECT_FALSE(fs::exists(candidate.path));
    std::string info = readText(world.trash() + "/info/node_modules.trashinfo");
    // In the home trash Path is absolute and percent-encoded, so the space in "my app" becomes
    // %20.
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + world.world.path("my%20app/node_modules") + "\nDeletionDate="))
        << info;
    // The mask drops the set-id and sticky bits; the rest must be exactly 0700.
    EXPECT_EQ(fs::status(world.trash()).permissions() & fs::perms::all, fs::perms::owner_all);

    // The old folder is gone, so writing this file creates node_modules anew with another
    // identity, and the second move needs a new candidate. The name is taken in the trash and
    // becomes node_modules.2, for the info file too.
    world.world.write("my app/node_modules/again/index.js", "y");
    std::optional<std::string> second = StorageCleanup::moveToTrash(
        world.candidate("node_modules"), [] { return std::vector<std::string>{}; }, seamsWithTrash());
    EXPECT_EQ(second, world.trash() + "/files/node_modules.2");
    EXPECT_TRUE(fs::exists(world.trash() + "/info/node_modules.2.trashinfo"));
}

// The tree's paths and sizes and contents, to compare before and after.
std::map<std::string, std::string> snapshot(const std::string &folder) {
    std::map<std::string, std::string> tree;
    // The iterator throws if the folder is missing, so two snapshots cannot agree merely because
    // both found nothing. It does not descend into linked folders.
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        tree[entry.path().string()] = entry.is_regular_file() ? readText(entry.path().string()) : "folder";
    return tree;
}

// The rename seam returns an errno value without touching the disk, and that same value must come
// out as the code of the PlatformError. EXDEV is among the cases: a rename across devices is
// reported and not replaced by a copy.
TEST(StorageCleanup, FailedMovesLoseNothing) {
    struct Case {
        const char *name;
        int error;
    } cases[] = {
        {"between the info file and the rename", EIO},
        {"another device", EXDEV},
        {"files/ not writable", EACCES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CleanupWorld world;
        StorageCandidate candidate = world.candidate("node_modules");
        std::map<std::string, std::string> before = snapshot(candidate.path);
        Seams seams = StorageCleanup::systemSeams();
        int error = c.error;
        seams.trash = [error](int parent, const std::string &name,
                              const std::string &path) -> std::optional<std::string> {
            Trash::Seams failing;
            failing.rename = [error](int, const char *, int, const char *) { return error; };
            return Trash(failing).move(parent, name, path);
        };
        try {
            StorageCleanup::moveToTrash(
                candidate, [] { return std::vector<std::string>{}; }, seams);
            ADD_FAILURE() << "moved";
        } catch (const PlatformError &failure) {
            EXPECT_EQ(failure.code(), error);
        }
        EXPECT_EQ(snapshot(candidate.path), before);
        // is_empty throws on a missing folder, so this also shows that info/ had been made before
        // the rename failed.
        EXPECT_TRUE(fs::is_empty(world.trash() + "/info")) << "no info file left";
    }
}

// The moves are independent: a failure of the second must neither undo the first nor leave a
// record for a folder that stayed in place.
TEST(StorageCleanup, SecondOfTwoMovesFailingLeavesTheFirstInTheTrash) {
    CleanupWorld world;
    StorageCandidate first = world.candidate("node_modules");
    StorageCandidate second = world.candidate(".next/cache");
    std::map<std::string, std::string> before = snapshot(second.path);
    int moves = 0;
    Seams seams = StorageCleanup::systemSeams();
    seams.trash = [&moves](int parent, const std::string &name, const std::string &path) -> std::optional<std::string> {
        Trash::Seams failing;
        // The first move uses the real rename and the second gets EIO. The counter is captured by
        // reference, so it has to outlive the seams.
        if (++moves == 2)
            failing.rename = [](int, const char *, int, const char *) { return EIO; };
        return Trash(failing).move(parent, name, path);
    };
    auto none = [] { return std::vector<std::string>{}; };
    EXPECT_EQ(StorageCleanup::moveToTrash(first, none, seams), world.trash() + "/files/node_modules");
    EXPECT_THROW(StorageCleanup::moveToTrash(second, none, seams), PlatformError);
    EXPECT_TRUE(fs::exists(world.trash() + "/files/node_modules/x/index.js"));
    EXPECT_TRUE(fs::exists(world.trash() + "/info/node_modules.trashinfo"));
    // Names in the trash come from the last part of the path, so .next/cache would have been
    // recorded as cache.
    EXPECT_FALSE(fs::exists(world.trash() + "/info/cache.trashinfo"));
    EXPECT_EQ(snapshot(second.path), before);
}

TEST(StorageCleanup, TrashThatIsAFileRefusesTheMove) {
    CleanupWorld world;
    // With a file under this name neither files/ nor info/ can be created, so the move has to fail
    // before the candidate is renamed.
    world.world.write("data/Trash", "not a folder");
    StorageCandidate candidate = world.candidate("node_modules");
    EXPECT_THROW(StorageCleanup::moveToTrash(
                     candidate, [] { return std::vector<std::string>{}; }, seamsWithTrash()),
                 PlatformError);
    EXPECT_TRUE(fs::exists(candidate.path + "/x/index.js"));
}

// Root can read any folder, so the check has to run as user 65534 on a tree that user owns, apart
// from one subfolder. A folder that cannot be looked into might hold anything, so the answer is
// incomplete and not a go-ahead.
TEST(StorageCleanup, UnreadableSubfolderIsIncomplete) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to check the folder as user 65534";
    CleanupWorld world;
    // User 65534 must be able to pass through the world's folder to reach the project.
    chmod(world.world.path().c_str(), 0755);
    world.world.makeFolder("runtime-nobody");
    world.world.makeFolder("my app/node_modules/locked/inside");
    // The .git folder changes hands too, as git declines to work in a repository that another user
    // owns. The iterator does not yield the project folder itself, so that one is done separately
    // below.
    for (const auto &entry : fs::recursive_directory_iterator(world.project))
        ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(lchown(world.project.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(world.world.path("runtime-nobody").c_str(), 65534, 65534), 0);
    // This has to come after the loop, which gave locked to user 65534 as well. Owned by root with
    // mode 0700, it is closed to the helper.
    ASSERT_EQ(chown(world.world.path("my app/node_modules/locked").c_str(), 0, 0), 0);
    chmod(world.world.path("my app/node_modules/locked").c_str(), 0700);
    CommandResult result =
        runCommand({STORAGE_HELPER_PATH, "--as-nobody", "check", world.project + "/node_modules", world.project},
                   {"XDG_RUNTIME_DIR=" + world.world.path("runtime-nobody")});
    EXPECT_EQ(result.output, std::string(errorDescription(StorageCleanupError::incomplete)) + "\n");
}

// Runs script with sh in a mount namespace of its own, with a fresh tmpfs on
// the world's "volume" as $0, a folder "p/node_modules/x" holding the file
// "f" on it, and the storage helper as $1; none when this user cannot have a
// mount namespace.
std::optional<CommandResult> onTmpfsVolume(const StorageWorld &world, const std::string &script) {
    // Root needs just the mount namespace. For other users -r adds a user namespace that maps them
    // to root, without which they may not mount.
    std::vector<std::string> command =
        geteuid() == 0 ? std::vector<std::string>{"unshare", "-m"} : std::vector<std::string>{"unshare", "-rm"};
    // Trying the namespace with a harmless command first keeps "not allowed here", which skips the
    // test, apart from a script that fails, which must fail it.
    CommandResult probe = runCommand({command[0], command[1], "true"});
    if (!WIFEXITED(probe.status) || WEXITSTATUS(probe.status) != 0)
        return std::nullopt;
    world.makeFolder("volume");
    // The steps are joined with &&, so script runs only on a complete volume. The mount exists
    // only inside the namespace and goes away with it; whatever a test wants to check on the
    // volume, its script has to print.
    command.insert(command.end(), {"sh", "-c",
                                   "mount -t tmpfs tmpfs \"$0\" && mkdir -p \"$0/p/node_modules/x\""
                                   " && echo x > \"$0/p/node_modules/x/f\" && " +
                                       script,
                                   world.path("volume"), STORAGE_HELPER_PATH});
    // The helper gets a home trash in the world, on another device than the volume, so that a test
    // can tell which of the two trashes was used.
    return runCommand(command, {"XDG_DATA_HOME=" + world.path("data")});
}

TEST(StorageCleanup, AnotherDeviceUsesItsTopFolderTrash) {
    StorageWorld world;
    // The output comes in the order of the commands: the helper's landing path, the info file, the
    // mode of the trash folder, then the listing of x. Renaming p to "my p" brings in a space that
    // has to be encoded.
    std::optional<CommandResult> result =
        onTmpfsVolume(world, "mv \"$0/p\" \"$0/my p\" && \"$1\" trash \"$0/my p/node_modules\""
                             " && cat \"$0/.Trash-$(id -u)/info/node_modules.trashinfo\""
                             " && stat -c %a \"$0/.Trash-$(id -u)\" && ls \"$0/.Trash-$(id -u)/files/node_modules/x\"");
    if (!result)
        GTEST_SKIP() << "no mount namespace for this user";
    ASSERT_TRUE(WIFEXITED(result->status) && WEXITSTATUS(result->status) == 0) << result->output;
    std::string uid = std::to_string(getuid());
    EXPECT_TRUE(result->output.starts_with(world.path("volume/.Trash-") + uid + "/files/node_modules\n"))
        << result->output;
    // In a volume's own trash Path is relative to the top of the volume, unlike the absolute path
    // in the home trash.
    EXPECT_NE(result->output.find("\nPath=my%20p/node_modules\nDeletionDate="), std::string::npos) << result->output;
    EXPECT_NE(result->output.find("\n700\nf\n"), std::string::npos) << result->output;
    EXPECT_FALSE(fs::exists(world.path("data/Trash"))) << "not the home trash";
}

TEST(StorageCleanup, TopFolderTrashThatIsAFileRefusesTheMove) {
    StorageWorld world;
    // The ! turns the helper's expected failure into success, so the chain goes on to print both
    // files and the top folder. Had the move worked, the chain would stop there with a failing
    // status.
    std::optional<CommandResult> result =
        onTmpfsVolume(world, "echo file > \"$0/.Trash-$(id -u)\" && ! \"$1\" trash \"$0/p/node_modules\""
                             " && cat \"$0/p/node_modules/x/f\" \"$0/.Trash-$(id -u)\" && ls -A \"$0\"");
    if (!result)
        GTEST_SKIP() << "no mount namespace for this user";
    ASSERT_TRUE(WIFEXITED(result->status) && WEXITSTATUS(result->status) == 0) << result->output;
    // ls -A also lists names that start with a dot, so an exact match rules out leftovers at the
    // top of the volume.
    EXPECT_EQ(result->output, "x\nfile\n.Trash-" + std::to_string(getuid()) + "\np\n")
        << "the folder stays, the file is untouched, nothing else is made";
}

// What a folder holds, by path inside it: the same wherever the folder went.
std::map<std::string, std::string> contents(const std::string &folder) {
    std::map<std::string, std::string> tree;
    // Cutting off the folder's own path leaves keys such as /x/index.js, which match after a
    // rename. Long contents, like the 3000 bytes of that file, are replaced by a hash to keep a
    // failed comparison readable.
    for (const auto &[path, content] : snapshot(folder))
        tree[path.substr(folder.size())] =
            content.size() > 16 ? std::to_string(std::hash<std::string>{}(content)) : content;
    return tree;
}

// The folder swapped for something else after the last check, right before
// the rename: what moved is checked, put back, and no move is reported.
TEST(CleanupRace, ASwapBeforeTheRenameIsPutBackAndRefused) {
    struct Case {
        const char *name;
        bool link;       // else another folder
        bool takenAgain; // a new entry takes the name once the swapped one moved
    } cases[] = {
        {"a link", true, false},
        {"another folder", false, false},
        {"a link whose name is taken again", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CleanupWorld world;
        world.world.write("victim/keep.txt", "keep");
        std::map<std::string, std::string> victim = snapshot(world.world.path("victim"));
        StorageCandidate candidate = world.candidate("node_modules");
        std::map<std::string, std::string> before = contents(candidate.path);
        std::string real = world.project + "/node_modules.real";
        struct stat swapped {};
        Trash::Seams racing;
        // Stands in for the rename inside Trash, when the cleanup's checks are already done. It
        // sets the real folder aside, puts the other entry under its name, notes that entry's
        // status and then really moves it, returning 0 or an errno value as the seam requires.
        racing.rename = [&](int from, const char *name, int to, const char *target) {
            EXPECT_EQ(renameat(from, name, from, "node_modules.real"), 0);
            if (c.link)
                EXPECT_EQ(symlinkat(world.world.path("victim").c_str(), from, name), 0);
            else
                EXPECT_EQ(mkdirat(from, name, 0700), 0);
            // Taken without following the link, so the inode is that of the link itself and can be
            // compared with what is found later.
            fstatat(from, name, &swapped, AT_SYMLINK_NOFOLLOW);
            // The errno is saved at once, because the mkdirat below may overwrite it.
            int error = renameat2(from, name, to, target, RENAME_NOREPLACE) == 0 ? 0 : errno;
            if (c.takenAgain)
                mkdirat(from, name, 0700);
            return error;
        };
        Seams seams = StorageCleanup::systemSeams();
        seams.trash = [racing](int parent, const std::string &name,
                               const std::string &path) -> std::optional<std::string> {
            return Trash(racing).move(parent, name, path);
        };
        // Putting back uses a plain Trash; with the racing one its rename could swap the entries a
        // second time.
        seams.putBack = [](const std::string &trashed, int parent, const std::string &name) {
            return Trash().putBack(trashed, parent, name);
        };

        EXPECT_EQ(refusalOf([&] {
                      StorageCleanup::moveToTrash(
                          candidate, [] { return std::vector<std::string>{}; }, seams);
                  }),
                  StorageCleanupError::changed);
        EXPECT_EQ(contents(real), before) << "the real folder is untouched";
        EXPECT_EQ(snapshot(world.world.path("victim")), victim) << "the link's target is untouched";
        std::string trashed = world.trash() + "/files/node_modules";
        // The name is occupied again and the new entry must not be overwritten, so the swapped one
        // cannot go back. It stays in the trash with its info file, which still says where it came
        // from.
        if (c.takenAgain) {
            struct stat inTrash {};
            ASSERT_EQ(lstat(trashed.c_str(), &inTrash), 0) << "it stays in the Trash";
            EXPECT_EQ(inTrash.st_ino, swapped.st_ino);
            EXPECT_TRUE(fs::exists(world.trash() + "/info/node_modules.trashinfo")) << "with its info file";
        } else {
            // The inode and the type together show that the swapped entry itself returned, not a
            // copy or the folder a link points to.
            struct stat back {};
            ASSERT_EQ(lstat(candidate.path.c_str(), &back), 0) << "it is back where it was";
            EXPECT_EQ(back.st_ino, swapped.st_ino);
            EXPECT_EQ(back.st_mode & S_IFMT, swapped.st_mode & S_IFMT);
            EXPECT_TRUE(fs::is_empty(world.trash() + "/files"));
            EXPECT_TRUE(fs::is_empty(world.trash() + "/info")) << "no info file left";
        }
    }
}

// A process trading the folder and a link in a tight loop while cleanups run:
// every move reported is of the candidate folder itself.
TEST(CleanupRace, RealSwapsNeverGiveAReportedMoveOfAnythingElse) {
    CleanupWorld world;
    world.world.write("victim/keep.txt", "keep");
    std::map<std::string, std::string> victim = snapshot(world.world.path("victim"));
    const std::string path = world.project + "/node_modules", other = world.project + "/node_modules.swap";
    fs::create_directory_symlink(world.world.path("victim"), other);
    Seams seams = StorageCleanup::systemSeams();
    // Git's answer does not change here; asking it would only slow the loop.
    seams.ignoredAndUntracked = [](const std::string &, const std::string &) { return true; };
    seams.trash = [](int parent, const std::string &name, const std::string &at) -> std::optional<std::string> {
        return Trash().move(parent, name, at);
    };
    seams.putBack = [](const std::string &trashed, int parent, const std::string &name) {
        return Trash().putBack(trashed, parent, name);
    };
    auto none = [] { return std::vector<std::string>{}; };

    // Read before the swapper starts, while the path still surely names the folder and not the
    // link.
    DiskIdentity identity = *DiskIdentity::read(path);
    ChildProcess swapper({STORAGE_HELPER_PATH, "swap", path, other, "500", "1000"});
    ASSERT_EQ(swapper.readLine(), "ready");
    int moves = 0, refusals = 0;
    std::vector<std::string> wrong;
    // The swapper's lifetime bounds the loop, so the number of rounds depends on timing.
    while (!swapper.exited()) {
        try {
            std::optional<std::string> landed = StorageCleanup::moveToTrash(
                {path, world.project, StorageBucket::dependencies, 1, identity}, none, seams);
            ++moves;
            struct stat status {};
            // A reported move counts as right only if it gives a location, a real folder is there
            // and it has the candidate's identity. lstat keeps a link in the trash from passing as
            // the folder it points to.
            if (!landed || lstat(landed->c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                DiskIdentity::of(status) != identity)
                wrong.push_back(landed.value_or("no location"));
            // A fresh folder for the next round, made aside and moved in: the
            // name stays free until then, since a swap needs both names.
            world.world.write("my app/fresh/x/index.js", "x");
            // Read while the folder is still aside. Once it has the shared name, a swap could put
            // the link there before the identity is read.
            identity = *DiskIdentity::read(world.project + "/fresh");
            ASSERT_EQ(renameat2(AT_FDCWD, (world.project + "/fresh").c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE),
                      0);
        } catch (const StorageCleanupRefusal &) {
            ++refusals;
        }
    }
    EXPECT_TRUE(WIFEXITED(swapper.wait()));
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " reported moves were not of the candidate, the first "
                               << (wrong.empty() ? "" : wrong.front());
    // The link's target must be intact whichever way the swaps fell, so no move may have acted
    // through the link.
    EXPECT_EQ(snapshot(world.world.path("victim")), victim);
    // The counts are printed and not checked, because how many rounds end in a move or a refusal
    // varies from run to run.
    std::cout << moves << " folders moved, " << refusals << " refusals while the folder was swapped 500 times\n";
}

} // namespace
} // namespace caldrix
