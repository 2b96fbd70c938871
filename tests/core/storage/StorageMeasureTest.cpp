/*
 * Runs StorageScanner over small folder trees and checks sizes, candidate folders, git summaries
 * and how a stop takes effect. Some tests call scan, which finds the projects under a root and
 * measures them; others call measure on a single project with a set of folders to leave out. A
 * shared StorageCancellation token carries the stop, and an injected clock decides when interim
 * reports come. Git is real where its answers matter and a script where only its start, its
 * slowness or a fixed answer does. The slow-git tests stop the scan from inside a report or from a
 * second thread.
 */
#include "core/storage/StorageGit.h"
#include "core/storage/StorageScanner.h"
#include "SlowGit.h"
#include "StorageWorld.h"

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace caldrix {
namespace {

using namespace slow_git;

constexpr std::uint64_t megabyte = 1024 * 1024;

// The final false leaves related worktrees unlisted, so the result covers just what lies under the
// folder. Each call without a token gets a fresh one, so a stop in one scan can't reach another.
StorageScan scanFolder(const StorageWorld &world, const std::string &folder,
                       std::shared_ptr<StorageCancellation> token = std::make_shared<StorageCancellation>()) {
    StorageScanner scanner(std::move(token), std::nullopt, std::nullopt, world.home());
    return scanner.scan({{world.path(folder), "Added folder"}}, false);
}

// The reference points into the scan, so the scan must outlive it; a temporary scan is good only
// within the same full expression. A missing path throws, which fails the test in place of
// returning something made up.
const StorageProject &project(const StorageScan &scan, const std::string &path) {
    for (const StorageProject &candidate : scan.projects)
        if (candidate.path == path)
            return candidate;
    throw std::runtime_error("no project " + path);
}

std::vector<std::string> candidatePaths(const StorageProject &project) {
    std::vector<std::string> paths;
    for (const StorageCandidate &candidate : project.candidates)
        paths.push_back(candidate.path);
    return paths;
}

TEST(StorageMeasure, NestedProjectsAndHardLinksCountOnce) {
    StorageWorld world;
    world.write("loc/a/package.json", "{}");
    world.write("loc/a/big", std::string(megabyte, 'x'));
    world.write("loc/b/package.json", "{}");
    // Both names share one inode, so its blocks may be charged to just one of the two projects.
    std::filesystem::create_hard_link(world.path("loc/a/big"), world.path("loc/b/big"));
    world.write("loc/outer/go.mod", "");
    world.write("loc/outer/inner/package.json", "{}");
    world.write("loc/outer/inner/data", std::string(megabyte, 'y'));

    StorageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, std::nullopt, world.home());
    StorageProject outer("", "", "", "", false, {}, {}, false, "", std::nullopt);
    outer.path = world.path("loc/outer");
    // The second argument holds folders to leave out. Neither "inner" itself nor the megabyte in
    // it may count here.
    StorageProject alone = scanner.measure(outer, {world.path("loc/outer/inner")});
    EXPECT_LT(alone.bytes(), megabyte) << "the inner project is left to itself";
    EXPECT_EQ(alone.entryCount, 2u) << "the folder and go.mod";

    StorageScan scan = scanFolder(world, "loc");
    EXPECT_GE(project(scan, world.path("loc/a")).bytes(), megabyte) << "met first";
    EXPECT_LT(project(scan, world.path("loc/b")).bytes(), megabyte);
    // The two characters of "{}" are the whole length. Neither the linked file nor the folder adds
    // to it.
    EXPECT_EQ(project(scan, world.path("loc/b")).logicalBytes, 2u) << "only package.json";
}

TEST(StorageMeasure, CandidateFolders) {
    StorageWorld world;
    // The leading slash ties the first rule to the top folder, so app/node_modules is not ignored.
    // src/node_modules is ignored by its own rule, but a file in it gets tracked below.
    world.repository("p", "/node_modules/\n.turbo/\n.next/\nlib/\nvendored/\nsrc/node_modules/\n");
    world.write("p/package.json", "{}");
    world.write("p/node_modules/x/index.js", std::string(10000, 'x'));
    world.write("p/node_modules/x/node_modules/y/index.js", "y");
    world.write("p/.turbo/log", "t");
    world.write("p/.next/cache/c", "c");
    world.write("p/.next/server/s", "s");
    // Ignored through lib/, yet not offered: a node_modules needs a package.json next to it.
    world.write("p/lib/node_modules/z/index.js", "no package.json beside it");
    world.write("p/vendored/package.json", "{}");
    // Ignored and next to a package.json, but a repository inside may hold work of its own, so the
    // folder is not offered.
    world.write("p/vendored/node_modules/dep/.git/HEAD", "a clone");
    world.write("p/app/package.json", "{}");
    world.write("p/app/node_modules/kept/index.js", "not ignored");
    world.write("p/app/cache/x", "a cache outside .next");
    world.write("p/src/package.json", "{}");
    world.write("p/src/node_modules/t/index.js", "tracked");
    // -f adds the file despite the ignore rule, which makes its folder tracked and so no
    // candidate.
    world.git(world.path("p"), {"add", "-f", "src/node_modules/t/index.js", "src/package.json", "package.json"});
    world.git(world.path("p"), {"commit", "-q", "-m", "track"});

    StorageScan scan = scanFolder(world, "p");
    const StorageProject &measured = project(scan, world.path("p"));
    // The expected list is in path order. Of .next only the cache is offered, not the server
    // folder beside it.
    EXPECT_EQ(candidatePaths(measured), (std::vector<std::string>{world.path("p/.next/cache"), world.path("p/.turbo"),
                                                                  world.path("p/node_modules")}));
    // The last candidate is node_modules, going by the order checked above.
    const StorageCandidate &modules = measured.candidates.back();
    EXPECT_EQ(modules.bucket, StorageBucket::dependencies);
    EXPECT_GE(modules.bytes, 10000u) << "the nested node_modules counts in the outer one";
    EXPECT_EQ(measured.candidates[0].bucket, StorageBucket::caches);
    // The identity stored during the scan must match the folder that is on disk now.
    EXPECT_EQ(modules.identity, *DiskIdentity::read(world.path("p/node_modules")));
    EXPECT_GT(measured.buckets.at(StorageBucket::git), 0u);
    // Only the three candidates count for review, not the git bucket or the source files.
    EXPECT_EQ(measured.reviewBytes(),
              measured.candidates[0].bytes + measured.candidates[1].bytes + measured.candidates[2].bytes);
    EXPECT_FALSE(measured.partial);
    EXPECT_TRUE(measured.measured);
}

TEST(StorageMeasure, CandidateOwnedByAnotherUserIsNotOffered) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder away";
    StorageWorld world;
    world.repository("p", "node_modules/\n");
    world.write("p/package.json", "{}");
    world.write("p/node_modules/x/index.js", "x");
    // Only the folder itself changes hands while its contents stay with root, so the owner of the
    // top folder is what decides. The same tree without this step yields one candidate in
    // RepositoryMonitorHookNeverRuns.
    ASSERT_EQ(chown(world.path("p/node_modules").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(project(scanFolder(world, "p"), world.path("p")).candidates.empty());
}

TEST(StorageMeasure, GitSummaries) {
    StorageWorld world;
    world.repository("origin-work");
    // The clones below get this bare repository as their upstream, which is what unpushed commits
    // are counted against.
    world.git(world.path(), {"clone", "-q", "--bare", world.path("origin-work"), world.path("origin.git")});
    world.git(world.path(), {"clone", "-q", world.path("origin.git"), world.path("loc/ahead3")});
    world.git(world.path(), {"clone", "-q", world.path("origin.git"), world.path("loc/ahead1")});
    world.git(world.path(), {"clone", "-q", world.path("origin.git"), world.path("loc/even")});
    // Empty commits move the branch ahead without touching the working files, so both parts of the
    // summary can be set separately.
    for (int commit = 0; commit < 3; ++commit)
        world.git(world.path("loc/ahead3"), {"commit", "-q", "--allow-empty", "-m", "local"});
    // One untracked file is enough to change the first half of the summary.
    world.write("loc/ahead3/untracked", "u");
    world.git(world.path("loc/ahead1"), {"commit", "-q", "--allow-empty", "-m", "local"});
    // A repository without a remote: there is nothing to compare with, so the summary says so and
    // does not claim that all is pushed.
    world.repository("loc/alone");
    world.write("loc/plain/package.json", "{}");

    StorageScan scan = scanFolder(world, "loc");
    // One commit and three commits cover the singular and the plural. A clone that is level with
    // its upstream gets no second part.
    std::map<std::string, std::string> expected = {
        {"ahead3", "Uncommitted or untracked files \u00b7 3 unpushed commits"},
        {"ahead1", "No uncommitted files found \u00b7 1 unpushed commit"},
        {"even", "No uncommitted files found"},
        {"alone", "No uncommitted files found \u00b7 upstream not verified"},
        {"plain", "Git status unavailable"},
    };
    for (const auto &[name, summary] : expected)
        EXPECT_EQ(project(scan, world.path("loc/" + name)).gitSummary, summary) << name;
}

TEST(StorageMeasure, ContainerSummaryRunsNoGit) {
    StorageWorld world;
    std::string count = world.path("runs");
    // Any start of git creates the file, so its absence at the end proves there was none.
    world.writeScript("git", "echo run >> " + count + "\n");
    world.write("home/conductor/workspaces/repo/shared.txt", "s");
    StorageGit::ExecutableOverride fake(world.path("git"));
    StorageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, std::nullopt, world.home());
    StorageScan scan = scanner.scan({{world.path("home/conductor/workspaces"), "Conductor"}}, false);
    ASSERT_EQ(scan.projects.size(), 1u);
    EXPECT_EQ(scan.projects[0].gitSummary, "Shared files outside worktrees");
    EXPECT_FALSE(std::filesystem::exists(count));
}

TEST(StorageMeasure, StopDuringTheWalk) {
    StorageWorld world;
    world.repository("p", "node_modules/\n");
    world.write("p/package.json", "{}");
    world.write("p/node_modules/x/index.js", "x");
    auto token = std::make_shared<StorageCancellation>();
    StorageScanner scanner(token, std::nullopt, std::nullopt, world.home());
    StorageProject given("", "", "", "", false, {}, {}, false, "", std::nullopt);
    given.path = world.path("p");
    // The stop is already set when measure begins, so it must come back with an unmeasured,
    // partial project. The ignored node_modules would otherwise be offered.
    token->cancel();
    StorageProject stopped = scanner.measure(given, {});
    EXPECT_TRUE(stopped.partial);
    EXPECT_FALSE(stopped.measured);
    EXPECT_EQ(stopped.gitSummary, "Git status unavailable");
    EXPECT_TRUE(stopped.candidates.empty());
}

TEST(StorageMeasure, InterimReportsFollowTheClock) {
    StorageWorld world;
    world.makeFolder("p");
    // Each temporary stream creates an empty file and closes it at once, so descriptors don't pile
    // up.
    for (int file = 0; file < 2100; ++file)
        std::ofstream(world.path("p/f" + std::to_string(file)));
    double now = 0;
    // Each reading moves the clock on 0.3 s.
    auto clock = [&now] { return now += 0.3; };
    StorageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, std::nullopt, world.home(), clock);
    StorageProject given("", "", "", "", false, {}, {}, false, "", std::nullopt);
    given.path = world.path("p");
    std::vector<StorageProject> reports;
    // The callback stores copies, so later progress can't change the reports already collected.
    StorageProject measured =
        scanner.measure(given, {}, [&](const StorageProject &interim) { reports.push_back(interim); });
    // This fits one clock reading per 512 entries: a single step of 0.3 s since the last report is
    // too short, and two steps, 0.6 s, are enough.
    ASSERT_EQ(reports.size(), 2u) << "at 1024 and 2048 entries; 512 and 1536 came too soon";
    EXPECT_EQ(reports[0].entryCount, 1024u);
    EXPECT_EQ(reports[1].entryCount, 2048u);
    for (const StorageProject &report : reports) {
        EXPECT_TRUE(report.partial);
        EXPECT_EQ(report.gitSummary, "Measuring\u2026");
    }
    // The 2100 files plus the folder itself.
    EXPECT_EQ(measured.entryCount, 2101u);
    EXPECT_FALSE(measured.partial);
}

// The outer project measured with a folder inside it unreadable, in a child
// process: as user 65534 when the test runs as root, which reads every
// folder. The folder is either another project of the scan or the outer
// project's own.
TEST(ExcludedUnreadableRoot, LeavesTheOuterProjectWhole) {
    // "01" reads as not partial and measured. In the second case the unreadable folder belongs to
    // the project, so its size is incomplete and node_modules is no longer offered.
    const struct {
        const char *name;
        bool excluded;
        const char *verdict; // partial, measured, then the candidates offered
    } cases[] = {
        {"another project's folder", true, "01 node_modules"},
        {"a folder of its own", false, "11"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StorageWorld world;
        const bool root = geteuid() == 0;
        // The child may run as another user and has to pass through this folder to reach anything
        // below it.
        chmod(world.path().c_str(), 0755);
        world.write("outer/package.json", "{}");
        world.write("outer/node_modules/x/index.js", "x");
        world.write("outer/inner/package.json", "{}");
        world.writeScript("git", "exit 0\n"); // ignores every folder and tracks none
        chmod(world.path("git").c_str(), 0755);
        world.makeFolder("runtime-child");
        if (root) {
            // A candidate must belong to the user who scans, and in the child that is 65534.
            ASSERT_EQ(chown(world.path("outer/node_modules").c_str(), 65534, 65534), 0);
            ASSERT_EQ(chown(world.path("runtime-child").c_str(), 65534, 65534), 0);
        }
        // Mode 0 bars listing and entering for an ordinary user. Root would still get in, hence
        // the change of user in the child.
        ASSERT_EQ(chmod(world.path("outer/inner").c_str(), 0), 0);
        StorageGit::ExecutableOverride fake(world.path("git"));

        int verdictPipe[2];
        ASSERT_EQ(pipe(verdictPipe), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(verdictPipe[0]);
            setenv("XDG_RUNTIME_DIR", world.path("runtime-child").c_str(), 1);
            // The order matters: after setuid the process no longer has the right to change its
            // groups. Exit status 3 reports a failed change, so a scan as root can't pass for a
            // real result.
            if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            StorageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, std::nullopt, world.home());
            StorageProject outer("", "", "", "", false, {}, {}, false, "", std::nullopt);
            outer.path = world.path("outer");
            std::set<std::string> excluded;
            if (c.excluded)
                excluded.insert(world.path("outer/inner"));
            StorageProject measured = scanner.measure(outer, excluded);
            // A bool prints as 0 or 1. Candidates follow with the project path and its slash cut
            // off, as in "01 node_modules".
            std::string verdict = std::to_string(measured.partial) + std::to_string(measured.measured);
            for (const StorageCandidate &candidate : measured.candidates)
                verdict += " " + candidate.path.substr(outer.path.size() + 1);
            (void)!write(verdictPipe[1], verdict.data(), verdict.size());
            // _exit skips destructors and exit handlers, so the world and the test run are left to
            // the parent.
            _exit(0);
        }
        // The parent must drop its own write end, or the read loop below would never see the end
        // of the pipe.
        close(verdictPipe[1]);
        std::string verdict;
        char buffer[256];
        // Reads until the child's end closes and only then waits for it, so the child can't block
        // on a full pipe.
        for (ssize_t got; (got = read(verdictPipe[0], buffer, sizeof buffer)) > 0;)
            verdict.append(buffer, std::size_t(got));
        close(verdictPipe[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // Put back before the assertion, which may leave the test early. An ordinary user couldn't
        // empty a folder with mode 0.
        chmod(world.path("outer/inner").c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(verdict, c.verdict);
    }
}

// A project whose dependency folder git is asked about beside the walk: the
// files inside it come after it in any order of the walk.
void projectToScan(const StorageWorld &world, int files) {
    world.write("p/package.json", "{}");
    world.write("p/node_modules/x/index.js", "x");
    // With 0 files the dependency folder still holds index.js.
    for (int file = 0; file < files; ++file)
        std::ofstream(world.path("p/node_modules/x/f" + std::to_string(file)));
}

TEST(ScanStopsAtOnce, StopDuringTheWalk) {
    StorageWorld world;
    // Together with p, package.json, node_modules, x and index.js this makes 1105 entries. All but
    // two of them are node_modules or lie below it, so the walk has met that folder well before
    // entry 512, where the first report comes.
    projectToScan(world, 1100);
    slowGit(world);
    StorageGit::ExecutableOverride fake(world.path("git"));
    auto token = std::make_shared<StorageCancellation>();
    double now = 0;
    // Every reading moves the clock on a second: a report at every 512 entries.
    StorageScanner scanner(token, std::nullopt, std::nullopt, world.home(), [&now] { return now += 1; });
    StorageProject given("", "", "", "", false, {}, {}, false, "", std::nullopt);
    given.path = world.path("p");
    StopTimer timer;
    StorageProject measured = scanner.measure(given, {}, [&](const StorageProject &) {
        // A later report must not start the timer again, or the measured time would shrink.
        if (token->cancelled())
            return;
        // git status and the question about node_modules
        EXPECT_TRUE(waitUntil([&] { return startedGits(world).size() == 2; }));
        // Started only once both gits are running, so the time covers the stop and not their
        // start.
        timer.start();
        token->cancel();
    });
    // Without a report the timer never started, and the check below would mean nothing.
    ASSERT_TRUE(token->cancelled()) << "no report came during the walk";
    timer.expectAtOnce(world);
    EXPECT_TRUE(measured.partial);
    EXPECT_FALSE(measured.measured);
    EXPECT_EQ(measured.gitSummary, "Git status unavailable");
    EXPECT_TRUE(measured.candidates.empty());
}

TEST(ScanStopsAtOnce, StopWhileGitAnswers) {
    // Worktrees are listed before anything is measured; git status answers
    // after a walk this small.
    for (bool related : {true, false}) {
        SCOPED_TRACE(related ? "listing worktrees" : "measuring");
        StorageWorld world;
        projectToScan(world, 0);
        slowGit(world);
        StorageGit::ExecutableOverride fake(world.path("git"));
        auto token = std::make_shared<StorageCancellation>();
        // Written by the scanning thread and read here only after join, so it needs no lock.
        StorageScan scan;
        std::thread scanning([&] {
            StorageScanner scanner(token, std::nullopt, std::nullopt, world.home());
            scan = scanner.scan({{world.path("p"), "Added folder"}}, related);
        });
        // Waits until git is running, so the stop interrupts an answer in progress. An ASSERT
        // would be wrong here: returning with the thread not joined ends the whole program.
        EXPECT_TRUE(waitUntil([&] { return !startedGits(world).empty(); }));
        StopTimer timer;
        timer.start();
        token->cancel();
        scanning.join();
        timer.expectAtOnce(world);
        // The loop below accepts an empty project list, so this is the check that holds in both
        // rounds. A project that is listed may be measured or have a git summary, but not both
        // after a stop.
        EXPECT_TRUE(scan.partial);
        for (const StorageProject &project : scan.projects)
            EXPECT_FALSE(project.measured && project.gitSummary != "Git status unavailable") << project.path;
    }
}

} // namespace
} // namespace caldrix
