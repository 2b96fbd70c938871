/*
 * Drives DiskStorageStore through scans, cleanups, saved folders, hand-offs to other programs and
 * its preview, mostly over real folders and git repositories in a StorageWorld. The store gets its
 * outside effects as a Services set of functions; a test replaces scan, moveToTrash, reveal or
 * launch to hold, fail or record that step. Scans and cleanups finish off the test's thread, so a
 * test calls refresh() or clean(), then settle(), and only then reads scan, message or
 * trashLocations. The two kinds of work exclude each other: each is refused while the other runs.
 */
#include "app/storage/DiskStorageStore.h"

#include "../../core/storage/SlowGit.h"
#include "app/text/AppLocalization.h"
#include "core/base/PlatformError.h"
#include "core/base/SystemText.h"
#include "core/storage/StorageCleanup.h"
#include "core/storage/StorageGit.h"
#include "core/text/TranslationCatalog.h"
#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "platform/DesktopLaunch.h"
#include "platform/FileReveal.h"
#include "platform/MainThread.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "ScopedEnv.h"
#include "StorageWorld.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scan the test holds: it reports one partial scan and one progress line,
// then waits for its token, and keeps its callbacks for late calls.
struct HeldScan {
    // Guards update, which the scan's thread writes and the test's thread later calls.
    std::mutex lock;
    StorageScanner::Update update;
    // Atomic because the scan's thread counts up while the test polls it.
    std::atomic<int> calls{0};

    // Replaces only the scan and hands the other services back unchanged. The function captures
    // this, so a HeldScan has to outlive the store that uses it; the tests declare it first for
    // that reason.
    DiskStorageStore::Services attach(DiskStorageStore::Services services) {
        services.scan = [this](std::shared_ptr<StorageCancellation> token, const std::vector<StorageLocation> &, bool,
                               const StorageScanner::Progress &progress, const StorageScanner::Update &report) {
            ++calls;
            {
                // The lock covers the copy alone and is released before report() runs below, so
                // the store is never called with it held.
                std::lock_guard guard(lock);
                update = report;
            }
            report(scanOf("/held/partial", true));
            progress("1/2 \u00b7 a \u00b7 main");
            // The limit keeps a test that never cancels from hanging: after 30 seconds the scan
            // returns as if it had been stopped.
            auto deadline = std::chrono::steady_clock::now() + 30s;
            while (!token->cancelled() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            // A path other than the partial scan's, so a test can tell the final result from an
            // update.
            return scanOf("/held/stopped", true);
        };
        return services;
    }

    static StorageScan scanOf(const std::string &path, bool partial) {
        StorageScan scan;
        StorageProject project;
        project.path = path;
        scan.projects.push_back(project);
        scan.partial = partial;
        return scan;
    }
};

// A candidate without a recorded identity, for moves the test fakes.
StorageCandidate candidateAt(const std::string &path, const std::string &project, std::uint64_t bytes = 0) {
    return {path, project, StorageBucket::dependencies, bytes, DiskIdentity{}};
}

// Runs the events queued so far, the posts of finished workers included.
void drainMainThread() {
    auto alive = std::make_shared<bool>(true);
    bool reached = false;
    // The marker is queued behind the posts already waiting, so once it has run those have run
    // too. A test that expects nothing to arrive needs this; without it the check could simply
    // come too early.
    toMainThread(alive, [&] { reached = true; });
    ASSERT_TRUE(waitUntil([&] { return reached; }));
}

// Sorted, so that the tests do not depend on the order in which projects are found. A missing scan
// and a scan without projects both give an empty list; where the difference matters, the test
// checks the scan first.
std::vector<std::string> pathsOf(const std::optional<StorageScan> &scan) {
    std::vector<std::string> paths;
    if (scan)
        for (const StorageProject &project : scan->projects)
            paths.push_back(project.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

class DiskStorageStoreTest : public ::testing::Test {
protected:
    DiskStorageStoreTest() { testing::ensureApplication(); }

    // Each call builds a fresh set whose functions write into the fixture's members. Neither scan
    // nor moveToTrash is set here, so a test that does not replace them runs the store's own.
    DiskStorageStore::Services services() {
        DiskStorageStore::Services made;
        made.localization = &localization;
        made.chooseFolder = [this](const QString &title, const QString &prompt) {
            // Overwritten by each call, so chooserTexts holds the latest title and prompt; it
            // stays empty as long as the chooser was never opened. An empty chosen stands for a
            // cancelled dialog.
            chooserTexts = {title.toStdString(), prompt.toStdString()};
            return chosen;
        };
        made.reveal = [this](const std::vector<std::string> &paths, HandOffFailed) {
            revealed.push_back(paths);
            return true;
        };
        made.conductorEntry = [] { return std::optional<DesktopEntry>(); };
        made.launch = [](const DesktopEntry &) { return false; };
        // No process works in the test's own folders. The machine's list,
        // read while other tests start and end, could refuse a cleanup as
        // not fully checked.
        made.activePaths = [] { return std::vector<std::string>{}; };
        return made;
    }

    // The first argument, false, makes a store that really works; the preview test passes true.
    // The store is handed the fixture's defaults, so a setting that it should read at construction
    // has to be written before this call.
    std::unique_ptr<DiskStorageStore> live(std::optional<DiskStorageStore::Services> given = std::nullopt) {
        return std::make_unique<DiskStorageStore>(false, *defaults, given ? std::move(*given) : services());
    }

    // Waits until the store is idle: no scan and no cleanup.
    static void settle(DiskStorageStore &store) {
        // Both flags are needed: a cleanup is followed by a rescan, so waiting for cleaning alone
        // could return while that scan is still running.
        ASSERT_TRUE(waitUntil([&] { return !store.scanning.get() && !store.cleaning.get(); }));
    }

    // Declared first because the members below take their paths from it in their initialisers.
    StorageWorld world;
    // The home Trash lies in XDG_DATA_HOME, so this sends moved folders to the world's data/Trash
    // and keeps the real Trash of whoever runs the tests out of it.
    ScopedEnv dataHome{"XDG_DATA_HOME", world.path("data").c_str()};
    std::string settingsFile = world.path("config") + "/Caldrix.conf";
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(QString::fromStdString(settingsFile));
    AppLocalization localization{{}, *defaults};
    std::optional<std::string> chosen;
    std::vector<std::string> chooserTexts;
    std::vector<std::vector<std::string>> revealed;
};

// Scans ---------------------------------------------------------------------

TEST_F(DiskStorageStoreTest, RefreshScansDefaultsAddedFoldersAndObservedProjects) {
    world.makeFolder("home/conductor/workspaces");
    world.makeFolder("home/.codex/worktrees");
    world.makeFolder("home/.cursor/worktrees");
    world.repository("added/a");
    world.repository("observed/b");
    // Written before live(), since the store picks up the saved folders when it is built.
    defaults->setTextList("storageFolders", {QString::fromStdString(world.path("added"))});
    auto store = live();
    EXPECT_EQ(store->progress.get(), "Finding workspaces\u2026");
    std::vector<std::string> lines;
    Subscription watching = store->progress.observe([&] { lines.push_back(store->progress.get()); });

    // The observed project lies outside the default and added folders, so it can enter the scan
    // only through this argument.
    store->refresh({Project(world.path("observed/b"), std::nullopt, "b", "main")});
    EXPECT_TRUE(store->scanning.get());
    ASSERT_TRUE(store->cancellation());
    settle(*store);

    ASSERT_TRUE(store->scan.get());
    const StorageScan &scan = *store->scan.get();
    EXPECT_FALSE(scan.partial);
    // The order counts as well as the content: the three default folders, then the added one, then
    // the observed project, each with its own label.
    EXPECT_EQ(scan.locations, (std::vector<StorageLocation>{{world.path("home/conductor/workspaces"), "Conductor"},
                                                            {world.path("home/.codex/worktrees"), "Codex"},
                                                            {world.path("home/.cursor/worktrees"), "Cursor"},
                                                            {world.path("added"), "Added folder"},
                                                            {world.path("observed/b"), "Observed project"}}));
    // The three default folders exist but are empty, so they are listed as locations and yield no
    // project.
    EXPECT_EQ(pathsOf(store->scan.get()), (std::vector<std::string>{world.path("added/a"), world.path("observed/b")}));
    ASSERT_FALSE(lines.empty());
    // The scanner reports only "1/2 · a · main"; the store adds the word in front and the ellipsis
    // behind.
    EXPECT_EQ(lines.front(), "Measuring 1/2 \u00b7 a \u00b7 main\u2026");
    EXPECT_FALSE(store->cancellation()) << "the token goes with the scan";
    EXPECT_FALSE(store->focusedFolder.get());
}

TEST_F(DiskStorageStoreTest, OnlyScansThatLocationWithoutRelatedWorktrees) {
    world.repository("elsewhere/main");
    world.makeFolder("home/.codex/worktrees");
    // Makes a linked worktree in the Codex folder whose main repository lies in a folder that no
    // scan location covers. Finding that repository is possible only by following git's link.
    world.git(world.path("elsewhere/main"),
              {"worktree", "add", "-q", "-b", "feature", world.path("home/.codex/worktrees/feature")});
    auto store = live();
    StorageLocation only{world.path("home/.codex/worktrees/feature"), "Codex"};
    store->refresh({}, only);
    EXPECT_EQ(store->focusedFolder.get(), only);
    settle(*store);
    // The main repository is missing on purpose: a scan limited to one location does not follow
    // the worktree back to it.
    EXPECT_EQ(pathsOf(store->scan.get()), std::vector<std::string>{world.path("home/.codex/worktrees/feature")});

    store->refresh({});
    EXPECT_FALSE(store->focusedFolder.get()) << "a full refresh forgets the focus";
    settle(*store);
    // The full scan starts from the Codex folder and reaches elsewhere/main through the worktree.
    EXPECT_EQ(pathsOf(store->scan.get()),
              (std::vector<std::string>{world.path("elsewhere/main"), world.path("home/.codex/worktrees/feature")}));
}

TEST_F(DiskStorageStoreTest, HeldScanIgnoresRefreshStopsPartialAndDropsLateUpdates) {
    HeldScan held;
    auto store = live(held.attach(services()));
    store->refresh({});
    ASSERT_TRUE(waitUntil([&] { return store->scan.get().has_value(); }));
    // Scan and progress arrive as separate updates, the scan first, so each needs its own wait.
    ASSERT_TRUE(waitUntil([&] { return store->progress.get() != "Finding workspaces\u2026"; }));
    EXPECT_EQ(store->progress.get(), "Measuring 1/2 \u00b7 a \u00b7 main\u2026");
    EXPECT_EQ(pathsOf(store->scan.get()), std::vector<std::string>{"/held/partial"});

    // Kept for two uses: an unchanged token proves that the second refresh started nothing, and
    // cancelling it is how the held scan ends.
    std::shared_ptr<StorageCancellation> token = store->cancellation();
    store->refresh({}, StorageLocation{"/elsewhere", "Focused scan"});
    EXPECT_EQ(store->cancellation(), token);
    EXPECT_FALSE(store->focusedFolder.get());
    EXPECT_EQ(pathsOf(store->scan.get()), std::vector<std::string>{"/held/partial"});
    EXPECT_EQ(store->progress.get(), "Measuring 1/2 \u00b7 a \u00b7 main\u2026");

    store->clean({candidateAt("/held/partial/node_modules", "/held/partial")}, {});
    EXPECT_FALSE(store->cleaning.get()) << "no cleanup while scanning";

    token->cancel(); // the page's Stop
    settle(*store);
    EXPECT_EQ(pathsOf(store->scan.get()), std::vector<std::string>{"/held/stopped"});
    EXPECT_TRUE(store->scan.get()->partial);
    EXPECT_FALSE(store->cancellation());
    EXPECT_EQ(held.calls, 1);

    {
        // Calls the update that the finished scan was given, as a slow worker might.
        std::lock_guard guard(held.lock);
        held.update(HeldScan::scanOf("/held/late", true));
    }
    // Gives the late update its chance to be delivered; without this the next check would pass
    // before it could arrive.
    drainMainThread();
    EXPECT_EQ(pathsOf(store->scan.get()), std::vector<std::string>{"/held/stopped"}) << "the late update is dropped";
}

TEST_F(DiskStorageStoreTest, ShutDownCancelsTheScanAndJoins) {
    HeldScan held;
    auto store = live(held.attach(services()));
    store->refresh({});
    // Makes sure that the scan has really begun. Shutting down earlier would not show that a
    // running scan is cancelled and joined.
    ASSERT_TRUE(waitUntil([&] { return held.calls == 1; }));
    store->shutDown(); // returns only once the held scan saw its token
    drainMainThread();
    // The flag stays true because the scan's ending is no longer delivered, so nobody may wait for
    // idle after shutDown().
    EXPECT_TRUE(store->scanning.get()) << "nothing reaches the store after shutdown";
    store->refresh({});
    EXPECT_EQ(held.calls, 1);
}

// Quitting while git answers for a scan: the store's shutdown joins the scan,
// which ends git's group instead of waiting for it.
class ScanStopsAtOnce : public DiskStorageStoreTest {};

TEST_F(ScanStopsAtOnce, QuitDuringAScan) {
    world.write("p/package.json", "{}");
    world.write("p/node_modules/x/index.js", "x");
    slow_git::slowGit(world);
    // Lives until the end of the test and is declared before the store, so the replacement git
    // stays in force for as long as the store exists.
    StorageGit::ExecutableOverride fake(world.path("git"));
    auto store = live();
    store->refresh({}, StorageLocation{world.path("p"), "Added folder"});
    // The shutdown has to meet a git that is already running; otherwise there would be no process
    // to end and the timing would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !slow_git::startedGits(world).empty(); }));
    slow_git::StopTimer timer;
    timer.start();
    store->shutDown();
    timer.expectAtOnce(world);
}

// Cleanup -------------------------------------------------------------------

// A project whose dependency and cache folders git ignores.
struct CleanupProject {
    // The space in "my app" is there so that the path is also tried with a character that careless
    // quoting would split.
    explicit CleanupProject(const StorageWorld &world) : world(world) {
        world.repository("work/my app", "node_modules\n.turbo\n");
        world.write("work/my app/package.json", "{}");
        world.write("work/my app/node_modules/x/index.js", "x");
        world.write("work/my app/.turbo/cache.bin", "y");
        project = world.path("work/my app");
    }

    // Reads the folder's identity at the moment of the call, so it must be called after the folder
    // exists and again after it was recreated. A folder that cannot be read gets an empty
    // identity. The bytes are the caller's figure and not a measurement, which keeps the expected
    // sums exact.
    StorageCandidate candidate(const std::string &name, std::uint64_t bytes) const {
        std::string path = project + "/" + name;
        return {path, project, StorageBucket::dependencies, bytes, DiskIdentity::read(path).value_or(DiskIdentity{})};
    }

    // Only a reference: the world must outlive the project, which it does as a member of the
    // fixture.
    const StorageWorld &world;
    std::string project;
};

TEST_F(DiskStorageStoreTest, CleanMovesReviewedFoldersAndSummarises) {
    CleanupProject project(world);
    auto store = live();
    std::vector<std::pair<int, std::uint64_t>> cleaned;
    store->setDidClean([&](int folders, std::uint64_t bytes) { cleaned.emplace_back(folders, bytes); });
    StorageLocation only{project.project, "Focused scan"};
    store->refresh({}, only);
    settle(*store);
    // An open review and an old message are set up so that the test can see both go: the message
    // as soon as the cleanup starts, the review by its end.
    store->startReview(store->scan.get()->projects.front());
    store->stage([&](auto &fields) { fields.message = std::string("old"); });

    store->clean({project.candidate("node_modules", 100)}, {});
    EXPECT_TRUE(store->cleaning.get());
    EXPECT_FALSE(store->message.get());
    settle(*store);
    EXPECT_EQ(store->message.get(), "Moved 1 folder to Trash. Space is freed when you empty Trash. Reinstall "
                                    "dependencies before using that project again.");
    // The 100 bytes are the candidate's figure passed through, not the size of what was moved.
    EXPECT_EQ(cleaned, (std::vector<std::pair<int, std::uint64_t>>{{1, 100}}));
    EXPECT_FALSE(store->review.get());
    EXPECT_EQ(store->trashLocations.get(), std::vector<std::string>{world.path("data") + "/Trash/files/node_modules"});
    EXPECT_TRUE(fs::exists(world.path("data") + "/Trash/files/node_modules/x/index.js"));
    EXPECT_EQ(store->focusedFolder.get(), only) << "the rescan keeps the focus";
    ASSERT_TRUE(store->scan.get());
    EXPECT_EQ(store->scan.get()->locations, std::vector<StorageLocation>{only});

    // The first cleanup took the folder away, so it is made anew. The candidate() call below then
    // records the new folder's identity.
    world.write("work/my app/node_modules/again/index.js", "z");
    store->clean({project.candidate("node_modules", 5), project.candidate(".turbo", 7)}, {});
    settle(*store);
    EXPECT_EQ(store->message.get(), "Moved 2 folders to Trash. Space is freed when you empty Trash. Reinstall "
                                    "dependencies before using that project again.");
    EXPECT_EQ(cleaned.back(), (std::pair<int, std::uint64_t>{2, 12}));
    // The list is replaced and not extended: the first run's path is gone. The second node_modules
    // meets a name already taken in the Trash and becomes node_modules.2, while .turbo keeps its
    // own.
    EXPECT_EQ(store->trashLocations.get(), (std::vector<std::string>{world.path("data") + "/Trash/files/node_modules.2",
                                                                     world.path("data") + "/Trash/files/.turbo"}));
}

TEST_F(DiskStorageStoreTest, CleanInWhichEveryFolderFailsReportsEachLine) {
    CleanupProject project(world);
    auto store = live();
    std::vector<std::pair<int, std::uint64_t>> cleaned;
    store->setDidClean([&](int folders, std::uint64_t bytes) { cleaned.emplace_back(folders, bytes); });
    StorageCandidate recreated = project.candidate("node_modules", 100);
    // One off from the real inode, this is what a folder deleted and created again after the
    // review looks like. The move must be refused since the path now holds something that nobody
    // reviewed.
    recreated.identity.inode += 1;
    StorageCandidate replaced = project.candidate(".turbo", 7);
    replaced.identity.inode += 1;

    store->clean({recreated, replaced}, {});
    settle(*store);
    std::string changed = std::string(errorDescription(StorageCleanupError::changed));
    // Each failure is a line that starts with the folder's last path part. The first follows the
    // counts directly, and the next ones are set apart by a line break.
    EXPECT_EQ(store->message.get(), "0 moved; 2 skipped. node_modules: " + changed + "\n.turbo: " + changed);
    // The callback runs even when nothing moved, with zeros, so a listener must cope with a count
    // of 0.
    EXPECT_EQ(cleaned, (std::vector<std::pair<int, std::uint64_t>>{{0, 0}}));
    EXPECT_TRUE(store->trashLocations.get().empty());
    EXPECT_TRUE(fs::exists(project.project + "/node_modules/x/index.js"));
}

// The folder swapped for a link right before the rename: the link goes back
// and the summary counts the folder as skipped, not moved.
class CleanupRace : public DiskStorageStoreTest {};

TEST_F(CleanupRace, TheSummaryCountsNoMoveOfASwappedFolder) {
    CleanupProject project(world);
    world.write("victim/keep.txt", "keep");
    DiskStorageStore::Services given = services();
    given.moveToTrash = [&](const StorageCandidate &candidate,
                            const std::function<std::vector<std::string>()> &activePaths) {
        Trash::Seams racing;
        // Runs in the gap between the identity check and the move. It puts the real folder aside,
        // sets a link to victim in its place, and only then does the real rename, which therefore
        // moves the link. RENAME_NOREPLACE makes that rename fail if the target name exists, and
        // the result is 0 or an errno value.
        racing.rename = [&](int from, const char *name, int to, const char *target) {
            renameat(from, name, from, "node_modules.real");
            symlinkat(world.path("victim").c_str(), from, name);
            return renameat2(from, name, to, target, RENAME_NOREPLACE) == 0 ? 0 : errno;
        };
        // Starts from the real steps and replaces only the move and the way back, so the checks
        // around them are the ones used outside the tests.
        StorageCleanup::Seams seams = StorageCleanup::systemSeams();
        seams.trash = [racing](int parent, const std::string &name, const std::string &path) {
            return std::optional<std::string>(Trash(racing).move(parent, name, path));
        };
        // A plain Trash without the racing rename, so the way back is not itself tampered with.
        seams.putBack = [](const std::string &trashed, int parent, const std::string &name) {
            return Trash().putBack(trashed, parent, name);
        };
        return StorageCleanup::moveToTrash(candidate, activePaths, seams);
    };
    auto store = live(std::move(given));
    std::vector<std::pair<int, std::uint64_t>> cleaned;
    store->setDidClean([&](int folders, std::uint64_t bytes) { cleaned.emplace_back(folders, bytes); });

    store->clean({project.candidate("node_modules", 100)}, {});
    settle(*store);
    EXPECT_EQ(store->message.get(),
              "0 moved; 1 skipped. node_modules: " + std::string(errorDescription(StorageCleanupError::changed)));
    EXPECT_EQ(cleaned, (std::vector<std::pair<int, std::uint64_t>>{{0, 0}}));
    EXPECT_TRUE(store->trashLocations.get().empty());
    EXPECT_TRUE(fs::is_symlink(project.project + "/node_modules")) << "the link is back";
    // The reviewed folder stays where the swap put it, with its contents, and the file behind the
    // link is untouched as well.
    EXPECT_TRUE(fs::exists(project.project + "/node_modules.real/x/index.js"));
    EXPECT_TRUE(fs::exists(world.path("victim/keep.txt")));
}

TEST_F(DiskStorageStoreTest, CleanWithAnEmptyListChangesNothing) {
    auto store = live();
    store->stage([&](auto &fields) { fields.message = std::string("kept"); });
    store->clean({}, {});
    EXPECT_FALSE(store->cleaning.get());
    // An empty list ends the call before the old message is cleared, unlike a cleanup with
    // candidates, which clears it on starting.
    EXPECT_EQ(store->message.get(), "kept");
}

TEST_F(DiskStorageStoreTest, MoveAndActivePathErrorsBecomeFailureLines) {
    auto given = services();
    // Atomic because the move waits for it on another thread. It is declared before the store
    // since the function refers to it until the cleanup is over.
    std::atomic<bool> release{false};
    given.moveToTrash = [&](const StorageCandidate &candidate,
                            const std::function<std::vector<std::string>()> &) -> std::optional<std::string> {
        // Holds the first move, and with it the cleanup, so that the refresh() below is sure to
        // meet a running cleanup.
        while (!release)
            std::this_thread::sleep_for(1ms);
        // The last letter of the path picks the ending: a throws a system error, b a refusal, and
        // c moves without telling where to. The first two must each become a line in the message
        // and not stop the folders after them.
        if (candidate.path.ends_with("a"))
            throw PlatformError::fromErrno(EXDEV);
        if (candidate.path.ends_with("b"))
            throw StorageCleanupRefusal(StorageCleanupError::incomplete);
        return std::nullopt; // moved, but the Trash gave no location
    };
    auto store = live(std::move(given));
    std::pair<int, std::uint64_t> cleaned;
    store->setDidClean([&](int folders, std::uint64_t bytes) { cleaned = {folders, bytes}; });
    store->clean({candidateAt("/p/a", "/p", 1), candidateAt("/p/b", "/p", 2), candidateAt("/p/c", "/p", 4)}, {});
    store->refresh({});
    EXPECT_FALSE(store->scanning.get()) << "no scan while cleaning";
    release = true;
    settle(*store);
    EXPECT_EQ(store->message.get(), "1 moved; 2 skipped. a: " + errorText(EXDEV) +
                                        "\nb: " + std::string(errorDescription(StorageCleanupError::incomplete)));
    // With 1, 2 and 4 bytes each combination has its own sum, so 4 shows that c alone was counted.
    EXPECT_EQ(cleaned, (std::pair<int, std::uint64_t>{1, 4}));
    // A move without a known location counts in the summary but adds no entry here.
    EXPECT_TRUE(store->trashLocations.get().empty());
}

TEST(DiskStorageStoreSummary, EveryShapeHasItsCzechForm) {
    // Reads the translations from the source tree, so the test checks the texts that ship and
    // fails when summary() and the catalogue stop matching.
    std::ifstream file(std::string(CALDRIX_SOURCE_DIR) + "/resources/cs.json");
    std::stringstream json;
    json << file.rdbuf();
    TranslationCatalog catalogue = TranslationCatalog::fromJson(json.str());
    std::string busy = std::string(errorDescription(StorageCleanupError::busy));
    std::string changed = std::string(errorDescription(StorageCleanupError::changed));
    // The counts 1 and 12 are chosen because Czech uses different forms of verb and noun for them.
    // The other two rows put failure lines behind the counts, with and without a moved folder, and
    // expect the reason inside each line to be translated too.
    struct Case {
        std::string english;
        std::string czech;
    } cases[] = {
        {DiskStorageStore::summary(1, {}), "Do koše byla přesunuta 1 složka. Místo se uvolní, až koš vyprázdníš. Než "
                                           "projekt znovu použiješ, znovu nainstaluj závislosti."},
        {DiskStorageStore::summary(12, {}), "Do koše bylo přesunuto 12 složek. Místo se uvolní, až koš vyprázdníš. Než "
                                            "projekt znovu použiješ, znovu nainstaluj závislosti."},
        {DiskStorageStore::summary(0, {"node_modules: " + busy, ".next/cache: " + changed}),
         "Přesunuto: 0; přeskočeno: 2. node_modules: " + catalogue.translate(busy) +
             "\n.next/cache: " + catalogue.translate(changed)},
        {DiskStorageStore::summary(2, {"node_modules: " + busy}),
         "Přesunuto: 2; přeskočeno: 1. node_modules: " + catalogue.translate(busy)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(catalogue.translate(c.english), c.czech);
    }
    // The expected texts are built with translate(busy), so they would match even if that reason
    // had no translation. This check rules that out.
    EXPECT_NE(catalogue.translate(busy), busy);
}

// Folders -------------------------------------------------------------------

TEST_F(DiskStorageStoreTest, AddFolderRefusesTheDiskHomesAndSystemFolders) {
    // Gives the home folder a second path, so that comparing the text of the paths would not be
    // enough to recognise it.
    fs::create_directory_symlink(world.home(), world.path("home-link"));
    struct Case {
        const char *name;
        std::string path;
    } cases[] = {
        {"the disk", "/"},
        {"the home", world.home()},
        {"the home through a link", world.path("home-link")},
        {"the home with a trailing part", world.home() + "/."},
        {"a system folder", "/usr"},
    };
    // A held scan keeps scanning true, so one started by mistake could not finish unnoticed before
    // the check in the loop.
    HeldScan held;
    auto store = live(held.attach(services()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the message of the previous case; otherwise a case that says nothing would pass
        // on the old text.
        store->dismissMessage();
        chosen = c.path;
        store->addFolder({});
        EXPECT_EQ(store->message.get(),
                  "Choose a folder containing projects, rather than your whole disk or home folder.");
        EXPECT_TRUE(store->savedFolders.get().empty());
        // The refusal comes before anything is stored: the key does not even exist afterwards.
        EXPECT_FALSE(defaults->contains("storageFolders"));
        EXPECT_FALSE(store->scanning.get());
    }
    EXPECT_EQ(chooserTexts, (std::vector<std::string>{"Choose a projects or worktrees folder", "Add folder"}));
    chosen = std::nullopt;
    store->addFolder({});
    EXPECT_FALSE(store->scanning.get()) << "a cancelled chooser does nothing";
}

TEST_F(DiskStorageStoreTest, AddedFolderIsSavedOnceCanonicalAndEachAddRescans) {
    world.makeFolder("projects");
    fs::create_directory_symlink(world.path("projects"), world.path("projects-link"));
    std::atomic<int> scans{0};
    auto given = services();
    // Finishes at once with an empty scan and only counts, since this test asks how often a scan
    // starts and not what it finds.
    given.scan = [&](auto, const std::vector<StorageLocation> &, bool, const auto &, const auto &) {
        ++scans;
        return StorageScan();
    };
    auto store = live(std::move(given));
    // The folder is first chosen through the link, yet it is saved under its real path. That is
    // why the second choice, by the real path, is recognised as the same folder and not saved
    // again, although it still starts a scan.
    chosen = world.path("projects-link");
    store->addFolder({});
    settle(*store);
    chosen = world.path("projects");
    store->addFolder({});
    settle(*store);
    EXPECT_EQ(scans, 2);
    EXPECT_EQ(store->savedFolders.get(), std::vector<std::string>{world.path("projects")});
    ASSERT_TRUE(defaults->sync());
    // A second reader on the same file shows that the folder was written to disk and is not just
    // held in memory by the first one.
    UserDefaults reread(QString::fromStdString(settingsFile));
    EXPECT_EQ(reread.textList("storageFolders"), QStringList{QString::fromStdString(world.path("projects"))});
}

TEST_F(DiskStorageStoreTest, SavedFoldersReadAndRemove) {
    // The key holds a value of the wrong type, as after a damaged settings file; it must read as
    // no folders at all.
    defaults->setValue("storageFolders", 42);
    EXPECT_TRUE(live()->savedFolders.get().empty()) << "a number is no list";

    defaults->setTextList("storageFolders", {"/a", "/b", "/a"});
    auto store = live();
    // Duplicates are kept as they were read. The removal below then takes out both entries of
    // "/a".
    EXPECT_EQ(store->savedFolders.get(), (std::vector<std::string>{"/a", "/b", "/a"}));
    store->stage([&](auto &fields) { fields.scan = StorageScan(); });
    store->removeFolder("/a");
    EXPECT_EQ(store->savedFolders.get(), std::vector<std::string>{"/b"});
    // The staged scan is dropped with the folder, since it may still list projects from there.
    EXPECT_FALSE(store->scan.get());
    EXPECT_EQ(defaults->textList("storageFolders"), QStringList{"/b"});
    EXPECT_FALSE(store->scanning.get()) << "removing starts no scan";
}

// Reveal and Conductor ------------------------------------------------------

TEST_F(DiskStorageStoreTest, FindsConductorByIdThenRunningNameThenName) {
    auto entry = [](const char *id, const char *name) {
        DesktopEntry made;
        made.id = id;
        made.name = name;
        return made;
    };
    // Its second field matches the id of the entry "conductor-nightly", and its third is the name
    // "Conductor". The two lead to different entries, which is what the second case separates.
    ApplicationDescriptor running{"/opt/conductor", "conductor-nightly", "Conductor", 7, std::nullopt};
    // The rows go down the order of preference. In the first two an entry named "Conductor" comes
    // first in the list, so a search by name would pick the wrong one. In the third the running
    // program has no entry of its own and the name decides.
    struct Case {
        const char *name;
        std::vector<DesktopEntry> entries;
        std::vector<ApplicationDescriptor> running;
        std::optional<std::string> expected;
    } cases[] = {
        {"by id first",
         {entry("named", "Conductor"), entry("com.conductor.app", "Other")},
         {running},
         "com.conductor.app"},
        {"the running one's entry",
         {entry("named", "Conductor"), entry("conductor-nightly", "Nightly")},
         {running},
         "conductor-nightly"},
        {"an entry of that name", {entry("other", "Other"), entry("named", "Conductor")}, {running}, "named"},
        {"none", {entry("other", "Other")}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DesktopEntry> found =
            DiskStorageStore::findConductor(DesktopEntries::fromEntries(c.entries), c.running);
        // Only the id is compared, with an empty value when nothing was found, so one line covers
        // both endings.
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, c.expected);
    }
}

TEST_F(DiskStorageStoreTest, OpenConductorWithoutAnEntrySaysWhereToArchive) {
    auto store = live();
    // The fixture's conductorEntry finds nothing, so the store has no program to start and falls
    // back to telling the user what to do.
    store->openConductor();
    EXPECT_EQ(store->message.get(),
              "Open Conductor and archive the workspace there. This preserves its workspace records.");
}

TEST_F(DiskStorageStoreTest, OpenConductorStartsItsDesktopEntry) {
    std::string marker = world.path() + "/conductor-started";
    // The entry's command creates the marker file, which is the visible proof that it ran. The %U
    // at its end stands for a list of URLs, and none is passed here.
    world.write("apps/applications/com.conductor.app.desktop",
                "[Desktop Entry]\nType=Application\nName=Conductor\nExec=/bin/sh -c \"touch '" + marker + "'\" %U\n");
    // Lists only the test's own applications folder, so an entry installed on the machine cannot
    // be found in its place.
    DesktopEntries::Sources sources{{world.path("apps/applications")}, "/usr/bin:/bin", "C"};
    auto given = services();
    given.conductorEntry = [sources] { return DiskStorageStore::findConductor(DesktopEntries::load(sources), {}); };
    given.launch = [](const DesktopEntry &entry) { return launchDesktopEntry(entry); };
    auto store = live(std::move(given));
    store->openConductor();
    EXPECT_FALSE(store->message.get());
    // The program runs as a process of its own, so the marker may appear only some time after
    // openConductor() has returned.
    EXPECT_TRUE(waitUntil([&] { return fs::exists(marker); })) << "the entry's Exec ran";
}

TEST_F(DiskStorageStoreTest, RevealReachesTheFileManagerWithTheFileUri) {
    testing::PrivateBus bus;
    // Without a bus of its own the test is skipped; it must not fall back to the session's bus,
    // where a real file manager would answer.
    if (!bus.running())
        GTEST_SKIP() << bus.error();
    // Two connections, so that the call really crosses the bus: one sends it, the other owns the
    // file manager's name and records what arrives.
    QDBusConnection client = bus.connect("storage");
    QDBusConnection server = bus.connect("file-manager");
    testing::RecordingBusObject fileManager;
    ASSERT_TRUE(
        testing::serveObject(server, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", fileManager));
    auto given = services();
    given.reveal = [&](const std::vector<std::string> &paths, HandOffFailed) {
        return revealInFileManager(paths, client);
    };
    auto store = live(std::move(given));
    store->reveal("/home/me/my app/node_modules");
    ASSERT_TRUE(waitUntil([&] { return !fileManager.calls().empty(); }));
    const testing::ReceivedCall &call = fileManager.calls().front();
    EXPECT_EQ(call.member, "ShowItems");
    ASSERT_FALSE(call.arguments.isEmpty());
    // The path has become a file URI, in which the space of "my app" is written as %20. A raw path
    // would not be a valid argument for ShowItems.
    EXPECT_EQ(call.arguments[0].toStringList(), QStringList{"file:///home/me/my%20app/node_modules"});
    EXPECT_FALSE(store->message.get());
}

// Preview -------------------------------------------------------------------

TEST_F(DiskStorageStoreTest, PreviewHoldsTheSampleAndStartsNothing) {
    // Attached only for its counter: the last line expects it to be 0, so a preview that scans
    // would be noticed.
    HeldScan held;
    DiskStorageStore store(true, *defaults, held.attach(services()));
    EXPECT_TRUE(store.wholeDisk.isPreview());
    ASSERT_TRUE(store.scan.get());
    const StorageScan &sample = *store.scan.get();
    ASSERT_EQ(sample.projects.size(), 3u);
    const StorageProject &first = sample.projects.front();
    EXPECT_EQ(first.path, "/Example/Juniper/feature-search");
    // Above logicalBytes by 4'096: the sample keeps the two figures apart, so code that mixes them
    // up shows here.
    EXPECT_EQ(first.bytes(), 2'910'004'096u);
    EXPECT_EQ(first.container, "/Example/Juniper");
    ASSERT_EQ(first.candidates.size(), 1u);
    EXPECT_EQ(first.candidates[0].path, "/Example/Juniper/feature-search/node_modules");
    // The sample's identities are made up: device 0, the current user as owner, and an inode of 0
    // for the first project and 2 for the third.
    EXPECT_EQ(first.candidates[0].identity, (DiskIdentity{0, 0, static_cast<std::uint32_t>(getuid())}));
    EXPECT_EQ(first.logicalBytes, 2'910'000'000u);
    const StorageProject &last = sample.projects.back();
    EXPECT_EQ(last.path, "/Example/Paper Orchard/experiment-menu");
    EXPECT_EQ(last.repository, "/Example/Paper Orchard");
    EXPECT_FALSE(last.container);
    EXPECT_EQ(last.candidates[0].identity.inode, 2u);

    store.refresh({});
    store.clean(first.candidates, {});
    EXPECT_FALSE(store.scanning.get());
    EXPECT_FALSE(store.cleaning.get());
    // The refused cleanup explains itself in the message, while the refused refresh before it
    // leaves the sample scan in place.
    EXPECT_EQ(store.message.get(), "Example data \u2014 no files were moved.");
    store.addFolder({});
    EXPECT_EQ(store.message.get(), "Example data. Add folders in the installed app.");
    EXPECT_TRUE(chooserTexts.empty());
    store.reveal("/Example/Juniper");
    EXPECT_EQ(store.message.get(), "Example folder. Nothing to reveal on your computer.");
    EXPECT_TRUE(revealed.empty());
    // Needed so that the next check can see that openConductor() sets no message of its own in a
    // preview.
    store.dismissMessage();
    store.openConductor();
    EXPECT_FALSE(store.message.get());
    // Drops the scan, so sample, first and last refer to freed data from here on and must not be
    // used below this line.
    store.removeFolder("/anything");
    EXPECT_FALSE(store.scan.get());
    // Nothing in the preview reaches the settings, neither the refused folder nor the removal.
    EXPECT_FALSE(defaults->contains("storageFolders"));
    EXPECT_EQ(held.calls, 0);
}

} // namespace
} // namespace caldrix
