/*
 * Tests activePaths, which lists the working folders and executables of the user's running
 * processes, folder first. The first tests feed it fake probes, so that each outcome of reading a
 * folder can be set per pid; the later ones start real child processes and read the live system. A
 * process that has ended or refuses access may lack a folder, but an unexplained failure must end
 * in a StorageCleanupRefusal, not in a shorter list.
 */
#include "core/storage/ActivePaths.h"

#include "ChildProcess.h"
#include "core/storage/StorageCleanup.h"
#include "FixtureTree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace caldrix {
namespace {

// Fake probes over a fixed process list; folder and executable are the pid
// in text, the folder's state chosen per pid.
struct FakeProcesses {
    std::vector<CXProcess> processes;
    std::map<std::int32_t, int> cwdStates; // CX_CWD_FOLDER when absent
    // Pids in gone fail the identity probe; pids in zombies are reported as exiting.
    std::set<std::int32_t> gone, zombies;

    void add(std::int32_t pid, std::uint32_t uid) {
        CXProcess process{};
        process.pid = pid;
        process.uid = uid;
        processes.push_back(process);
    }

    // The lambdas capture this, so the FakeProcesses object must outlive the probes it returns.
    ActivePathProbes probes() const {
        ActivePathProbes probes;
        probes.graph = [this](CXProcess **out) {
            // Nothing here frees the copy; it passes to whoever calls the probe. The extra element
            // keeps the size above zero for an empty list, where malloc could return null.
            auto *copy = static_cast<CXProcess *>(std::malloc(sizeof(CXProcess) * (processes.size() + 1)));
            std::memcpy(copy, processes.data(), sizeof(CXProcess) * processes.size());
            *out = copy;
            return static_cast<int>(processes.size());
        };
        probes.cwdState = [this](std::int32_t pid, char *buffer, std::uint32_t size) {
            auto state = cwdStates.find(pid);
            int value = state == cwdStates.end() ? CX_CWD_FOLDER : state->second;
            // For the failed and refused states the buffer is left unwritten.
            if (value == CX_CWD_FOLDER || value == CX_CWD_DELETED)
                std::snprintf(buffer, size, "/cwd/%d", pid);
            return value;
        };
        probes.identity = [this](std::int32_t pid, std::uint64_t *, std::uint32_t *) {
            return gone.contains(pid) ? -1 : 0;
        };
        probes.exiting = [this](std::int32_t pid) { return zombies.contains(pid) ? 1 : 0; };
        probes.path = [](std::int32_t pid, char *buffer, std::uint32_t size) {
            std::snprintf(buffer, size, "/exe/%d", pid);
            return 0;
        };
        return probes;
    }
};

TEST(ActivePaths, OwnProcessesFolderThenExecutable) {
    FakeProcesses fake;
    std::int32_t self = getpid();
    fake.add(self, getuid());
    fake.add(101, getuid() + 1);
    fake.add(102, getuid());
    fake.add(103, getuid());
    fake.add(104, getuid());
    fake.add(105, getuid());
    fake.add(106, getuid());
    // Own pid and 101, which has another uid, are left out. 102 gives folder and executable. 103
    // and 104 fail to give a folder but are exiting and gone, and 105 refuses, so these three give
    // only the executable. 106 keeps its deleted folder.
    fake.cwdStates = {{103, CX_CWD_FAILED}, {104, CX_CWD_FAILED}, {105, CX_CWD_REFUSED}, {106, CX_CWD_DELETED}};
    fake.zombies = {103};
    fake.gone = {104};
    EXPECT_EQ(activePaths(fake.probes()), (std::vector<std::string>{"/cwd/102", "/exe/102", "/exe/103", "/exe/104",
                                                                    "/exe/105", "/cwd/106", "/exe/106"}));
}

TEST(ActivePaths, UnreadableFolderOfARunningProcessIsIncomplete) {
    FakeProcesses fake;
    fake.add(102, getuid());
    // The pid is neither gone nor exiting, so nothing excuses the failure.
    fake.cwdStates = {{102, CX_CWD_FAILED}};
    try {
        activePaths(fake.probes());
        ADD_FAILURE() << "no refusal";
    } catch (const StorageCleanupRefusal &refusal) {
        EXPECT_EQ(refusal.error(), StorageCleanupError::incomplete);
    }
    ActivePathProbes failing;
    // A negative count means the listing itself failed and must not pass for an empty list.
    failing.graph = [](CXProcess **) { return -1; };
    EXPECT_THROW(activePaths(failing), StorageCleanupRefusal);
}

TEST(ActivePaths, ChildInARemovedFolderKeepsItsFormerPath) {
    FixtureTree tree;
    // The path is resolved first because the system reports a working folder without symbolic
    // links.
    std::string folder = std::filesystem::canonical(tree.root()).string() + "/work";
    std::filesystem::create_directory(folder);
    // The argument after the script becomes $0, so the folder needs no quoting inside the script.
    // exec keeps the pid, which then belongs to sleep.
    ChildProcess child({"sh", "-c", "cd \"$0\" && echo ready && exec sleep 30", folder});
    // The line is printed after cd, so the child is in the folder before it is removed.
    ASSERT_EQ(child.readLine(), "ready");
    std::filesystem::remove(folder);
    char buffer[4096];
    EXPECT_EQ(cx_cwd(child.pid(), buffer, sizeof buffer), -1) << "attribution still sees no folder";
    std::vector<std::string> paths = activePaths();
    auto found = std::find(paths.begin(), paths.end(), folder);
    ASSERT_NE(found, paths.end());
    // Guards the read of the following element.
    ASSERT_NE(found + 1, paths.end());
    EXPECT_EQ(*(found + 1), "/usr/bin/sleep") << "then its executable";
}

TEST(ActivePaths, NonDumpableChildOfTheSameUserIsSkipped) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the child and the reading as user 65534";
    FixtureTree tree;
    std::string folder = std::filesystem::canonical(tree.root()).string() + "/work";
    std::filesystem::create_directory(folder);
    // Lets user 65534 pass through the root folder, which was created by root.
    chmod(tree.root().c_str(), 0755);
    ChildProcess child({STORAGE_HELPER_PATH, "--as-nobody", "hold", folder});
    ASSERT_EQ(child.readLine(), "ready");
    CommandResult reading = runCommand({STORAGE_HELPER_PATH, "--as-nobody", "active-paths"});
    // The reading has to succeed without the held folder: a process that denies access is skipped
    // and does not make the list incomplete.
    EXPECT_TRUE(WIFEXITED(reading.status) && WEXITSTATUS(reading.status) == 0) << reading.output;
    EXPECT_EQ(reading.output.find(folder), std::string::npos) << reading.output;
}

} // namespace
} // namespace caldrix
