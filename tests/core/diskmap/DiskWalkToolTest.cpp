/*
 * Runs the diskmap tool as a child process over folders built by FixtureTree, then checks its exit
 * status and the JSON it prints. Each test fills a tree, calls runTool with a second scratch tree
 * for the inventory, and reads the parsed report. The same helper covers limits, other users and
 * mount namespaces, because a shell prefix can wrap the tool's command line. Tests that depend on
 * privileges or namespaces skip themselves where the machine doesn't offer them.
 */
#include "ChildProcess.h"
#include "FixtureTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct ToolRun {
    // Raw wait status, not an exit code: check WIFEXITED before reading WEXITSTATUS.
    int status = -1;
    std::string output;
    // A discarded value when the output isn't JSON, so tests check is_object() or the exit status
    // before indexing it.
    json report;
};

// Runs the diskmap tool through sh, with the inventory in scratch; prefix
// goes before the command (limits, another user, mounts).
ToolRun runTool(const std::string &arguments, const FixtureTree &scratch, const std::string &prefix = "") {
    // The scratch root and the tool's path travel as $1 and $2, so the shell doesn't split or
    // expand them. The arguments and prefix are pasted in as shell text, which lets callers add
    // redirections but means paths in them need quoted().
    const std::string script = "export XDG_CACHE_HOME=\"$1\"; " + prefix + " \"$2\" " + arguments;
    CommandResult result = runCommand({"sh", "-c", script, "sh", scratch.root().string(), DISKMAP_PATH});
    ToolRun run{result.status, result.output, json()};
    run.report = json::parse(result.output, nullptr, false);
    return run;
}

// Single quotes stop the shell from expanding the path; a path that itself contains a single quote
// would end the quoting early.
std::string quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

// Disk space of the item itself, without its contents. lstat doesn't follow a symbolic link, and a
// failed call leaves the zeroed struct, giving 0.
std::uint64_t ownBytes(const fs::path &path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    // st_blocks counts units of 512 bytes whatever the file system's block size is: 8 blocks are
    // 4096 bytes.
    return std::uint64_t(status.st_blocks) * 512;
}

TEST(DiskWalkTool, MissingFolderOrFileIsOneUnreadablePlaceholder) {
    FixtureTree tree, scratch;
    tree.write("file", "x");
    // A root that is a plain file is reported just like one that doesn't exist, and neither makes
    // the tool exit with an error.
    for (const fs::path &root : {tree.path("missing"), tree.path("file")}) {
        ToolRun run = runTool(quoted(root), scratch);
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        EXPECT_EQ(run.report["unreadable"], 1);
        EXPECT_EQ(run.report["complete"], true);
        ASSERT_EQ(run.report["entries"].size(), 1u);
        EXPECT_EQ(run.report["entries"][0]["bytes"], 0);
        EXPECT_EQ(run.report["entries"][0]["partial"], true);
        EXPECT_NE(run.output.find("\\/"), std::string::npos) << "slashes written as \\/";
    }
    // is_empty throws for a missing path, so the caldrix folder itself has to remain; only its
    // contents must be gone.
    EXPECT_TRUE(fs::is_empty(scratch.path("caldrix"))) << "the inventory is deleted at the end";
}

TEST(DiskWalkTool, BadArgumentsExitWithUsage) {
    FixtureTree scratch;
    for (const std::string arguments :
         {"", "--limit", "/tmp --limit x", "/tmp --threads 0", "/tmp /var", "--bogus /tmp"}) {
        // The order of the redirections matters: stderr first joins the captured stdout, then
        // stdout goes to /dev/null, leaving only the usage text in output.
        ToolRun run = runTool(arguments + " 2>&1 >/dev/null", scratch);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << arguments;
        EXPECT_EQ(run.output.rfind("usage: diskmap DIR", 0), 0u) << arguments;
    }
}

TEST(DiskWalkTool, QueryPrintsOneFolderWithInvalidBytesReplaced) {
    FixtureTree tree, scratch;
    tree.write("sub/a", std::string(9000, 'a'));
    tree.write("sub/bad\xff", "b");
    ToolRun run = runTool(quoted(tree.root()) + " --threads 2 --query " + quoted(tree.path("sub")), scratch);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    ASSERT_EQ(run.report["entries"].size(), 2u);
    EXPECT_EQ(run.report["entries"][0]["name"], "a");
    // The lone byte 0xFF isn't valid UTF-8, so the report holds U+FFFD, encoded as EF BF BD, in
    // its place.
    EXPECT_EQ(run.report["entries"][1]["name"], "bad\xef\xbf\xbd");
    EXPECT_EQ(run.report["complete"], true);
}

TEST(DiskWalkTool, MountsInsideTheTreeAreNotEntered) {
    FixtureTree tree, scratch;
    tree.write("source/data", std::string(40000, 's'));
    tree.makeFolder("bound");
    tree.makeFolder("memory");
    tree.write("plain", std::string(5000, 'p'));
    ToolRun before = runTool(quoted(tree.root()), scratch);
    ASSERT_TRUE(before.report.is_object()) << before.output;
    // Taken outside the namespace, where the two empty folders are still visible. Once something
    // is mounted on them their own blocks are hidden from the walk, so the expected total is the
    // earlier one less these bytes.
    const std::uint64_t mountPoints = ownBytes(tree.path("bound")) + ownBytes(tree.path("memory"));

    // Inside the namespace $0 is the tool and $1 the tree.
    const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
    // The single quotes keep the outer shell from expanding $0 and $1. The && chain starts the
    // tool only when both mounts worked, so a refused mount leaves no report and the test skips.
    const std::string script = " sh -c 'mount --bind \"$1/source\" \"$1/bound\" && mount -t tmpfs tmpfs \"$1/memory\" "
                               "&& echo x > \"$1/memory/file\" && exec \"$0\" \"$1\"'";
    ToolRun run = runTool(quoted(tree.root()), scratch, unshare + script);
    if (!run.report.is_object())
        GTEST_SKIP() << "mount namespaces are not available here: " << run.output;
    EXPECT_EQ(run.report["skippedVolumes"], 2);
    EXPECT_EQ(run.report["unreadable"], 0);
    EXPECT_EQ(run.report["complete"], true);
    EXPECT_EQ(run.report["bytes"].get<std::uint64_t>(), before.report["bytes"].get<std::uint64_t>() - mountPoints)
        << "nothing below either mount point is counted";
}

TEST(DiskWalkTool, UnreadableFolderAsAnotherUser) {
    // Root passes permission checks, so the walk has to drop to another user for the locked folder
    // to be unreadable; only root can make that switch.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the walk as another user";
    FixtureTree tree, scratch;
    fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    // The inventory is written by the unprivileged user, who needs write access here.
    fs::permissions(scratch.root(), fs::perms::all);
    tree.write("open/f", "x");
    tree.write("locked/secret", "y");
    tree.write("later/g", "z");
    fs::permissions(tree.path("locked"), fs::perms::owner_all);
    for (const char *folder : {"open", "later"})
        fs::permissions(tree.path(folder), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // With the user and group changed and the supplementary groups cleared, the permission bits
    // for others decide: they admit the walk to open and later but not to locked.
    ToolRun run = runTool(quoted(tree.root()), scratch, "setpriv --reuid=65534 --regid=65534 --clear-groups");
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_EQ(run.report["unreadable"], 1);
    EXPECT_EQ(run.report["complete"], true);
    for (const json &entry : run.report["entries"]) {
        bool locked = entry["name"] == "locked";
        EXPECT_EQ(entry["partial"], locked) << entry["name"];
    }
    EXPECT_EQ(run.report["entries"].size(), 3u) << "the walk went on past the locked folder";
}

// The file names alone come to more than 30000 * 46 = 1,380,000 bytes, over five times the
// 262,144-byte limit. An ignored signal stays ignored across exec, so the trap set in the shell
// still holds in the tool.
TEST(DiskWalkTool, WriterFailureMidWalkStopsWithTheFailureText) {
    FixtureTree tree, scratch;
    for (int i = 0; i < 30000; i++)
        tree.write("d" + std::to_string(i % 10) + "/a-fairly-long-file-name-to-fill-the-inventory-" + std::to_string(i),
                   "");
    // Writes past 256 KiB fail with EFBIG instead of ending the process.
    ToolRun run = runTool(quoted(tree.root()), scratch, "trap '' XFSZ; prlimit --fsize=262144");
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_EQ(run.report["stopped"], true);
    EXPECT_EQ(run.report["complete"], false);
    EXPECT_EQ(run.report["failure"], "Couldn\u2019t save the disk map. Try rescanning.");
    // A full walk would read 30000 files, 10 folders and the root, 30011 entries in all.
    EXPECT_LT(run.report["entriesRead"].get<std::uint64_t>(), 30011u) << "stopped mid-walk";
    for (const json &entry : run.report["entries"])
        EXPECT_EQ(entry["partial"], true) << entry["name"];
}

} // namespace
