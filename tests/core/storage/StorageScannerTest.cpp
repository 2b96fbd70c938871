/*
 * Runs whole scans over small folder trees built on disk and checks which projects are found, how
 * they are labelled, in what order they come back and when a scan counts as partial. Most tests
 * call scanOf, which makes a fresh scanner for the world's home folder, and read the result
 * through byPath or pathsOf. The two tests that need another user, one of them also without
 * threads, run a helper program and read its JSON report instead. Each test builds its own
 * StorageWorld, so nothing carries over from one to the next.
 */
#include "core/storage/StorageScanner.h"

#include "ChildProcess.h"
#include "core/storage/StorageFamily.h"
#include "core/storage/StoragePaths.h"
#include "StorageWorld.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace caldrix {
namespace {

// The default token is created anew on each call, so a cancelled scan can't stop a later one. The
// scanner itself lives only for this call; the returned scan is all that the tests keep.
StorageScan scanOf(const StorageWorld &world, const std::vector<StorageLocation> &locations, bool related,
                   std::shared_ptr<StorageCancellation> token = std::make_shared<StorageCancellation>(),
                   std::optional<std::int64_t> limit = std::nullopt) {
    StorageScanner scanner(std::move(token), std::nullopt, limit, world.home());
    return scanner.scan(locations, related);
}

// The map points into scan.projects, so the scan must outlive it and its project list must not
// change meanwhile. Looking up an absent path with [] yields a null pointer, which is why tests
// assert on a pointer or on the key before using it. If a path were listed twice, the later
// project would win.
std::map<std::string, const StorageProject *> byPath(const StorageScan &scan) {
    std::map<std::string, const StorageProject *> projects;
    for (const StorageProject &project : scan.projects)
        projects[project.path] = &project;
    return projects;
}

// Keeps the order of the scan, so a test can check the order itself or sort the paths first when
// it doesn't matter.
std::vector<std::string> pathsOf(const StorageScan &scan) {
    std::vector<std::string> paths;
    for (const StorageProject &project : scan.projects)
        paths.push_back(project.path);
    return paths;
}

TEST(StorageScanner, NoLocationsGiveAnEmptyFinishedScan) {
    StorageWorld world;
    StorageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, std::nullopt, world.home());
    std::vector<StorageScan> reports;
    // Even with no locations the report callback runs once during the scan. That report is still
    // marked partial, while the returned scan is finished.
    StorageScan scan = scanner.scan({}, true, {}, [&](const StorageScan &report) { reports.push_back(report); });
    EXPECT_TRUE(scan.projects.empty());
    EXPECT_TRUE(scan.locations.empty());
    EXPECT_TRUE(scan.notes.empty());
    EXPECT_FALSE(scan.partial);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].projects.empty());
    EXPECT_TRUE(reports[0].partial);
}

TEST(StorageScanner, LocationsLinkedFilesAndProjects) {
    StorageWorld world;
    world.write("real/app/package.json", "{}");
    // This marker lies inside app, which is a project already, so lib must not show up as a second
    // one.
    world.write("real/app/sub/lib/Cargo.toml", "");
    world.write("afile", "x");
    std::filesystem::create_directory_symlink(world.path("real"), world.path("linked"));
    StorageScan scan = scanOf(world, {{world.path("linked"), "Added folder"}, {world.path("afile"), "File"}}, false);
    // The link is reported under the path it leads to, with its label kept, and the location that
    // is a plain file is dropped.
    EXPECT_EQ(scan.locations, (std::vector<StorageLocation>{{world.path("real"), "Added folder"}}));
    EXPECT_EQ(pathsOf(scan), std::vector<std::string>{world.path("real/app")}) << "a project is never entered";
    EXPECT_EQ(scan.projects[0].source, "Added folder");
    EXPECT_EQ(scan.projects[0].branch, "Local project");

    // A location may be a project itself, not just a folder that holds some.
    StorageScan itself = scanOf(world, {{world.path("real/app"), "Focused scan"}}, false);
    EXPECT_EQ(pathsOf(itself), std::vector<std::string>{world.path("real/app")});
}

TEST(StorageScanner, SkippedFoldersAndDepth) {
    StorageWorld world;
    // Each of these folders holds a proper project marker, so its absence from the result shows
    // that the folder was not entered.
    for (const char *skipped : {"node_modules", "Library", "Tool.app", ".Trash-1000", "build"})
        world.write(std::string("loc/") + skipped + "/p/package.json", "{}");
    world.write("loc/.Trash-x/p/package.json", "{}"); // not a volume trash: entered
    world.write("loc/.config/tool/go.mod", "");
    world.write("loc/1/2/3/4/5/6/package.json", "{}");
    world.write("loc/a/b/c/d/e/package.json", "{}");
    StorageScan scan = scanOf(world, {{world.path("loc"), "Added folder"}}, false);
    std::vector<std::string> paths = pathsOf(scan);
    // A finished scan is ordered by size first, which is not the subject here, so the paths are
    // sorted before comparing.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{world.path("loc/.Trash-x/p"), world.path("loc/.config/tool"),
                                               world.path("loc/1/2/3/4/5"), world.path("loc/a/b/c/d/e")}))
        << "the marker six levels down is not seen: its folder at five levels is taken whole";
    for (const StorageProject &project : scan.projects)
        EXPECT_EQ(project.source, "Added folder");
    // No marker was seen for this folder, hence "Local folder"; a project found by its marker
    // reads "Local project".
    EXPECT_EQ(byPath(scan)[world.path("loc/1/2/3/4/5")]->branch, "Local folder");
}

TEST(StorageScanner, ConductorContainerWithTwoWorkspaces) {
    StorageWorld world;
    world.write("home/conductor/workspaces/repo/a/file", "a");
    world.write("home/conductor/workspaces/repo/b/file", "b");
    // This file belongs to neither workspace. The container is listed as a third project beside a
    // and b to account for it.
    world.write("home/conductor/workspaces/repo/notes.txt", "shared");
    StorageScan scan = scanOf(world, StoragePaths::defaults(world.home()), true);
    std::string container = world.path("home/conductor/workspaces/repo");
    auto projects = byPath(scan);
    ASSERT_EQ(projects.size(), 3u);
    ASSERT_TRUE(projects.count(container));
    EXPECT_EQ(projects[container]->branch, "Shared files");
    EXPECT_EQ(projects[container]->container, container);
    EXPECT_EQ(projects[container]->gitSummary, "Shared files outside worktrees");
    for (const char *name : {"/a", "/b"}) {
        const StorageProject *workspace = projects[container + name];
        ASSERT_NE(workspace, nullptr) << name;
        EXPECT_EQ(workspace->source, "Conductor");
        EXPECT_EQ(workspace->container, container);
    }
    // All three projects, the container and its two workspaces, count as one family.
    EXPECT_EQ(scan.families().size(), 1u);
    EXPECT_EQ(scan.locations.size(), 1u) << "only the folders that exist";
}

TEST(StorageScanner, LinkedWorktreesAndAgentFolders) {
    StorageWorld world;
    world.repository("elsewhere/main");
    world.makeFolder("home/.codex/worktrees");
    // Real git makes the linked worktree and its folder, so the scan meets genuine metadata. Only
    // the parent folder is created beforehand.
    world.git(world.path("elsewhere/main"),
              {"worktree", "add", "-q", "-b", "feature", world.path("home/.codex/worktrees/feature")});
    world.write("home/.cursor/worktrees/tool/package.json", "{}");
    // The tool folder is a project and would not normally be searched further, yet the worktree
    // under .claude/worktrees must appear as a project of its own.
    world.write("home/.cursor/worktrees/tool/.claude/worktrees/w1/package.json", "{}");

    // The main repository lies in none of the default locations, so it can only be found by way of
    // the linked worktree. That is what the related flag allows, and the focused scan below turns
    // it off.
    StorageScan scan = scanOf(world, StoragePaths::defaults(world.home()), true);
    auto projects = byPath(scan);
    const StorageProject *feature = projects[world.path("home/.codex/worktrees/feature")];
    const StorageProject *main = projects[world.path("elsewhere/main")];
    const StorageProject *claude = projects[world.path("home/.cursor/worktrees/tool/.claude/worktrees/w1")];
    ASSERT_TRUE(feature && main && claude);
    EXPECT_TRUE(feature->worktree);
    EXPECT_EQ(feature->source, "Codex");
    EXPECT_EQ(feature->branch, "feature");
    EXPECT_EQ(feature->repository, world.path("elsewhere/main"));
    EXPECT_EQ(main->source, "Related worktree");
    EXPECT_FALSE(main->worktree);
    EXPECT_EQ(claude->source, "Claude Code");
    EXPECT_EQ(projects[world.path("home/.cursor/worktrees/tool")]->source, "Cursor");

    StorageScan focused = scanOf(world, {{world.path("home/.codex/worktrees"), "Focused scan"}}, false);
    EXPECT_EQ(pathsOf(focused), std::vector<std::string>{world.path("home/.codex/worktrees/feature")})
        << "no related worktrees for a focused scan";
}

TEST(StorageScanner, StopsAndLimits) {
    StorageWorld world;
    world.write("loc/a/package.json", "{}");
    world.write("loc/b/package.json", "{}");

    auto token = std::make_shared<StorageCancellation>();
    StorageScanner scanner(token, std::nullopt, std::nullopt, world.home());
    std::vector<std::string> progress;
    // Cancelling from inside the first progress call fixes the moment of the stop: two projects
    // have been found and the first is just being reported. The single progress text shows that
    // the second is not started.
    StorageScan stopped = scanner.scan({{world.path("loc"), "Added folder"}}, false, [&](const std::string &text) {
        progress.push_back(text);
        token->cancel();
    });
    EXPECT_EQ(progress, std::vector<std::string>{"1/2 \u00b7 a \u00b7 Local project"});
    EXPECT_TRUE(stopped.partial);
    EXPECT_EQ(stopped.notes,
              std::vector<std::string>{"Scan stopped. Some folders are still unmeasured. Rescan to finish."});
    // Projects already found stay in a stopped scan, listed but unmeasured.
    ASSERT_EQ(stopped.projects.size(), 2u);
    EXPECT_EQ(stopped.measuredCount(), 0u);

    // A limit of 0 is used up at once, so unlike the cancelled scan this one ends before it has
    // recorded even a location.
    StorageScan limited =
        scanOf(world, {{world.path("loc"), "Added folder"}}, false, std::make_shared<StorageCancellation>(), 0);
    EXPECT_TRUE(limited.partial);
    EXPECT_TRUE(limited.locations.empty());
    EXPECT_EQ(limited.notes, std::vector<std::string>{"Scan interrupted by its configured limit."});
}

TEST(StorageScanner, FinishedOrderIsSizeThenPath) {
    StorageWorld world;
    for (const char *name : {"c", "a", "b"})
        world.write(std::string("loc/") + name + "/package.json", "{}");
    // The 64 KiB file makes c the largest although it comes last by name. The other two hold equal
    // content, so their paths decide, and creating them in the order c, a, b keeps the expected
    // order from arising by chance.
    world.write("loc/c/big", std::string(64 * 1024, 'x'));
    StorageScan scan = scanOf(world, {{world.path("loc"), "Added folder"}}, false);
    EXPECT_EQ(pathsOf(scan), (std::vector<std::string>{world.path("loc/c"), world.path("loc/a"), world.path("loc/b")}));
    EXPECT_FALSE(scan.partial);
    EXPECT_EQ(scan.measuredCount(), 3u);
}

TEST(StorageScanner, UnreadableFoldersGiveOneNote) {
    // Root can read folders whatever their mode, so the scan must run as another user, and only a
    // privileged process can switch to one.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the scan as user 65534";
    StorageWorld world;
    // The unprivileged helper has to pass through this folder to reach loc.
    chmod(world.path().c_str(), 0755);
    world.write("loc/proj/package.json", "{}");
    world.makeFolder("loc/a/locked/x");
    world.makeFolder("loc/b/locked/y");
    // Mode 0700 leaves both folders to root alone. They share the name locked and the note quotes
    // just the name, so a single note is expected for the two.
    chmod(world.path("loc/a/locked").c_str(), 0700);
    chmod(world.path("loc/b/locked").c_str(), 0700);
    CommandResult result = runCommand({STORAGE_HELPER_PATH, "--as-nobody", "scan", world.path("loc")});
    // The exit status means something only if the process ended normally, so WIFEXITED is tested
    // first. Stopping here also keeps the parser away from the output of a failed run.
    ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.output;
    nlohmann::json report = nlohmann::json::parse(result.output);
    EXPECT_EQ(report["notes"], nlohmann::json::array({"Couldn\u2019t read locked. Add that folder to grant access."}));
    EXPECT_EQ(report["partial"], true);
}

// A machine out of threads and processes: git and the readers ahead of the
// walk cannot start, and the scan still measures everything itself.
TEST(StorageScanner, NoThreadToStartStillMeasures) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the scan as user 65534";
    StorageWorld world;
    chmod(world.path().c_str(), 0755);
    world.write("loc/proj/package.json", "{}");
    world.write("loc/proj/node_modules/left-pad/index.js", "module.exports = 1;");
    // The leak check at exit needs a thread of its own.
    CommandResult result = runCommand({STORAGE_HELPER_PATH, "--as-nobody", "--no-threads", "scan", world.path("loc")},
                                      {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
        << "status " << result.status << "; it wrote:\n"
        << result.output;
    nlohmann::json report = nlohmann::json::parse(result.output);
    // Falling back must leave no trace in the report: no note, and a complete scan.
    EXPECT_EQ(report["notes"], nlohmann::json::array());
    EXPECT_EQ(report["partial"], false);
}

} // namespace
} // namespace caldrix
