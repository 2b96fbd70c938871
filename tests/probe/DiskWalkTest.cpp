/*
 * Builds small file trees, walks them through the cx_disk calls and checks what is reported for
 * each path. Walks in this process are gathered by walkAll. Walks that need another user or a
 * mount namespace run in a helper process, whose printed lines parseWalk turns into the same kind
 * of map. Both maps are keyed by full path and hold the last report for a path plus how often it
 * came. Looking up a path with [] adds an empty entry, so absence is checked with count() and the
 * number of entries before any lookup.
 */
#include "ChildProcess.h"
#include "FixtureTree.h"
#include "probe/cx_probe.h"
#include "ProbeFixture.h"

#include <cerrno>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Lets unique_ptr close the walk, so a test that stops early at a failed ASSERT still releases it.
struct WalkDeleter {
    void operator()(CXDiskWalk *walk) const { cx_disk_close(walk); }
};
using Walk = std::unique_ptr<CXDiskWalk, WalkDeleter>;

// What was reported for one path. The zero defaults are also what a lookup of an unreported path
// yields, so a zero size or error alone does not prove the path was visited.
struct Seen {
    int kind = 0;
    int error = 0;
    uint64_t size = 0;
    uint64_t allocated = 0;
    // Number of reports for the path; 2 would mean that the walk returned it twice.
    int count = 0;
};

// Walks root; skipFolders names folders whose contents are skipped.
std::map<std::string, Seen> walkAll(CXDiskWalk *walk, const std::vector<std::string> &skipFolders = {}) {
    std::map<std::string, Seen> seen;
    CXDiskEntry entry{};
    int result;
    // A result of 1 means an entry was filled in. Whatever else ends the loop is kept in result,
    // so the check after it can tell a normal end (0) from a failure.
    while ((result = cx_disk_next(walk, &entry)) == 1) {
        Seen &item = seen[entry.path];
        // The right side is built before the assignment, so item.count is still the old count: 0
        // for a new path, giving 1. The other fields take the values of the latest report.
        item = {entry.kind, entry.error, entry.size, entry.allocated, item.count + 1};
        // The skip applies to the folder just returned, so it has to be asked for here, before the
        // next cx_disk_next call moves on to its contents.
        for (const std::string &folder : skipFolders)
            if (entry.kind == CX_DISK_DIRECTORY && folder == entry.path)
                cx_disk_skip(walk);
    }
    EXPECT_EQ(result, 0);
    return seen;
}

// The walk of a helper process, as "kind error path" lines.
std::map<std::string, Seen> parseWalk(const std::string &output) {
    // Only kind, error and count are filled from the text; size and allocated stay 0, so tests
    // that use this map cannot check sizes.
    std::map<std::string, Seen> seen;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Seen item;
        std::string path;
        fields >> item.kind >> item.error;
        // Takes the rest of the line, so a path may contain spaces: "1 0 /tmp/a b" gives kind 1,
        // error 0 and path "/tmp/a b". Skipping whitespace first drops the separator after the
        // error number.
        std::getline(fields >> std::ws, path);
        item.count = seen[path].count + 1;
        seen[path] = item;
    }
    return seen;
}

TEST(ProbeDiskWalk, KindsSizesAndLinksNeverFollowed) {
    FixtureTree tree;
    tree.write("project/src/main.c", std::string(5000, 'x'));
    tree.write("project/empty", "");
    tree.write("elsewhere/secret", "never visited through the link");
    tree.makeLink("project/link", "../elsewhere");
    tree.makeLink("project/dangling", "missing");
    // A named pipe is neither file, folder nor link, which gives the walk an entry for the
    // remaining kind.
    ASSERT_EQ(mkfifo(tree.path("project/pipe").c_str(), 0600), 0);
    const std::string root = tree.path("project").string();

    Walk walk(cx_disk_open(root.c_str()));
    ASSERT_TRUE(walk);
    auto seen = walkAll(walk.get());
    // The root, src, src/main.c, empty, link, dangling and pipe make seven. This comes before the
    // lookups below, which would add any path that is missing.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[root].kind, CX_DISK_DIRECTORY);
    EXPECT_EQ(seen[root].count, 1) << "a folder is reported once, before its contents";
    EXPECT_EQ(seen[root].size, 0u);
    EXPECT_EQ(seen[root + "/src"].kind, CX_DISK_DIRECTORY);
    EXPECT_EQ(seen[root + "/src/main.c"].kind, CX_DISK_FILE);
    EXPECT_EQ(seen[root + "/src/main.c"].size, 5000u);
    // The 5000 bytes of content need more than one 4096-byte block, while allocated space is
    // counted in units of 512 bytes, so only a lower bound and the multiple are checked, not an
    // exact figure.
    EXPECT_GE(seen[root + "/src/main.c"].allocated, 4096u);
    EXPECT_EQ(seen[root + "/src/main.c"].allocated % 512, 0u);
    EXPECT_EQ(seen[root + "/empty"].kind, CX_DISK_FILE);
    EXPECT_EQ(seen[root + "/link"].kind, CX_DISK_SYMLINK);
    EXPECT_EQ(seen[root + "/dangling"].kind, CX_DISK_SYMLINK);
    EXPECT_EQ(seen[root + "/pipe"].kind, CX_DISK_OTHER);
    // Uses count() because a lookup would create the very entry whose absence is being checked.
    EXPECT_EQ(seen.count(root + "/link/secret"), 0u);
}

TEST(ProbeDiskWalk, SkipRightAfterAFolderSkipsItsContents) {
    FixtureTree tree;
    tree.write("top/skipped/deep/file", "x");
    tree.write("top/skipped/file", "x");
    tree.write("top/kept/file", "x");
    const std::string root = tree.path("top").string();
    Walk walk(cx_disk_open(root.c_str()));
    ASSERT_TRUE(walk);
    auto seen = walkAll(walk.get(), {root + "/skipped"});
    EXPECT_EQ(seen[root + "/skipped"].kind, CX_DISK_DIRECTORY);
    EXPECT_EQ(seen.count(root + "/skipped/file"), 0u);
    EXPECT_EQ(seen.count(root + "/skipped/deep"), 0u);
    EXPECT_EQ(seen[root + "/kept/file"].kind, CX_DISK_FILE);
    // There is no result to compare; the test passes if the call with a null walk returns.
    cx_disk_skip(nullptr);
}

TEST(ProbeDiskWalk, NullAndMissingArguments) {
    CXDiskEntry entry{};
    EXPECT_EQ(cx_disk_next(nullptr, &entry), -1);
    EXPECT_EQ(cx_disk_open(nullptr), nullptr);
    EXPECT_EQ(cx_disk_open(""), nullptr);
    cx_disk_close(nullptr);
    // A path that does not exist still gives a walk, unlike the null and empty paths above. The
    // failure arrives as the first entry, with the errno value in its error field, and walkAll
    // still sees a normal end.
    Walk missing(cx_disk_open("/nonexistent/caldrix-probe"));
    ASSERT_TRUE(missing) << "fts opens and reports the root as an error";
    auto seen = walkAll(missing.get());
    EXPECT_EQ(seen["/nonexistent/caldrix-probe"].kind, CX_DISK_ERROR);
    EXPECT_EQ(seen["/nonexistent/caldrix-probe"].error, ENOENT);
}

TEST(ProbeDiskWalk, UnreadableFolderIsAnErrorAndTheWalkGoesOn) {
    FixtureTree tree;
    tree.write("top/a/file", "x");
    tree.write("top/locked/secret", "x");
    tree.write("top/z/file", "x");
    const std::string root = tree.path("top").string();
    // The walk may run as another user, who needs search permission on each folder from the
    // fixture root down to reach the entries.
    std::filesystem::permissions(tree.root(), std::filesystem::perms(0755));
    for (const char *folder : {"top", "top/a", "top/z"})
        std::filesystem::permissions(tree.path(folder), std::filesystem::perms(0755));
    // Done last, because without permissions an ordinary user could no longer create the file
    // inside.
    std::filesystem::permissions(tree.path("top/locked"), std::filesystem::perms::none);

    // CI runs as root, which reads anything: walk as an unprivileged user there.
    std::vector<std::string> command = {probeChildPath(), root};
    // Puts setpriv in front, so the helper path and root become the command it runs after changing
    // user and dropping supplementary groups.
    if (geteuid() == 0)
        command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    CommandResult result = runCommand(command, {"PROBE_CHILD_MODE=walk"});
    ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.output;
    auto seen = parseWalk(result.output);
    // The map keeps the last report for a path, so this holds even if the folder was reported in
    // another way before the error.
    EXPECT_EQ(seen[root + "/locked"].kind, CX_DISK_ERROR);
    EXPECT_EQ(seen[root + "/locked"].error, EACCES);
    EXPECT_EQ(seen.count(root + "/locked/secret"), 0u);
    EXPECT_EQ(seen[root + "/a/file"].kind, CX_DISK_FILE);
    // The siblings on both sides of the locked folder are checked, so the error must not have
    // ended the walk, whichever order the folders came in.
    EXPECT_EQ(seen[root + "/z/file"].kind, CX_DISK_FILE);
}

TEST(ProbeDiskWalk, VolumeWalkOfRootStopsAtProc) {
    Walk walk(cx_disk_open_volume("/"));
    ASSERT_TRUE(walk);
    CXDiskEntry entry{};
    bool sawProc = false, sawBelowProc = false;
    // Other top-level folders are skipped but /proc is not, so the walk itself has to decide to
    // stay out of it. The root is exempt too, since skipping it would end the walk before /proc
    // was reached.
    while (cx_disk_next(walk.get(), &entry) == 1) {
        std::string path = entry.path;
        if (path == "/proc")
            sawProc = entry.kind == CX_DISK_DIRECTORY;
        else if (path.rfind("/proc/", 0) == 0)
            sawBelowProc = true;
        else if (entry.kind == CX_DISK_DIRECTORY && path != "/")
            cx_disk_skip(walk.get()); // keep the walk to the top level
    }
    EXPECT_TRUE(sawProc);
    EXPECT_FALSE(sawBelowProc);
}

TEST(ProbeDiskWalk, PlainWalkEntersMountsAndVolumeWalkDoesNot) {
    FixtureTree tree;
    tree.write("source/shared", "x");
    tree.makeFolder("root/bound");
    tree.makeFolder("root/other");
    const std::string base = tree.root().string();
    // Run as sh -c, where the word after the script becomes $0, so $1 is the fixture folder and $2
    // the helper. The mounts live only in the namespace made by unshare and go away with its last
    // process.
    const std::string script = "set -e\n"
                               "mount --bind \"$1/source\" \"$1/root/bound\"\n"
                               "mount -t tmpfs tmpfs \"$1/root/other\"\n"
                               "echo x > \"$1/root/other/file\"\n"
                               "PROBE_CHILD_MODE=walk \"$2\" \"$1/root\"\n"
                               "echo ---\n"
                               "PROBE_CHILD_MODE=walkvol \"$2\" \"$1/root\"\n";
    // A private mount namespace; without root, a user namespace maps us to root in it.
    std::vector<std::string> command = {"unshare",       geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, "sh", base,
                                        probeChildPath()};
    CommandResult result = runCommand(command);
    if (!WIFEXITED(result.status) || WEXITSTATUS(result.status) != 0 || result.output.find("---") == std::string::npos)
        GTEST_SKIP() << "mount namespaces are not available here";
    std::size_t split = result.output.find("---\n");
    auto plain = parseWalk(result.output.substr(0, split));
    // The 4 is the length of the separator line with its newline, so the second part starts at the
    // first line of the volume walk.
    auto volume = parseWalk(result.output.substr(split + 4));
    const std::string root = base + "/root";
    EXPECT_EQ(plain[root + "/bound/shared"].kind, CX_DISK_FILE);
    EXPECT_EQ(plain[root + "/other/file"].kind, CX_DISK_FILE);
    EXPECT_EQ(volume[root + "/other"].kind, CX_DISK_DIRECTORY) << "the mount point itself is reported";
    // The volume checks look only at the tmpfs, which is a file system of its own. A bind mount
    // within one file system keeps the same device number, and nothing is asserted here about the
    // volume walk below it.
    EXPECT_EQ(volume.count(root + "/other/file"), 0u);
}

} // namespace
