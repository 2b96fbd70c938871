/*
 * Starts the built program with --integration-test as a child process and judges it from outside,
 * by its exit status, output, JSON report, history file and the servers left in /proc. A folder
 * object gives each test a place of its own, one helper runs the program there and another checks
 * the result. The checks read files from that folder, so it has to outlive them. Runs that share a
 * folder also share its history.
 */
#include "ChildProcess.h"
#include "EventLoop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// The setpriv commands below spell the same number out as text, so the two must change together.
constexpr uid_t unprivileged = 65534;

// A file that cannot be opened gives an empty string, which the /proc search relies on when a
// process ends before it is read.
std::string readBytes(const fs::path &path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A fresh folder, owned by owner, removed with the object.
class Folder {
public:
    explicit Folder(uid_t owner) {
        // A writable array, because mkdtemp puts the chosen name into it in place.
        char pattern[] = "/tmp/caldrix-integration-XXXXXX";
        m_path = mkdtemp(pattern) != nullptr ? pattern : "";
        for (const char *sub : {"", "/work", "/config", "/cache", "/runtime"}) {
            fs::create_directories(m_path + sub);
            // The mode is set outright, since the umask shapes what create_directories makes.
            EXPECT_EQ(chmod((m_path + sub).c_str(), 0700), 0);
            EXPECT_EQ(chown((m_path + sub).c_str(), owner, owner), 0);
        }
    }
    ~Folder() {
        // Taking an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    fs::path path(const std::string &relative) const { return fs::path(m_path) / relative; }

private:
    std::string m_path;
};

// The status is the exit code, or -1 when the program did not exit by itself.
struct Run {
    int status = -1;
    std::string output;
    std::string errors;
};

// caldrix --integration-test in folder's "work", its standard error kept in a
// file outside it; as uid 65534 when asked.
Run runIntegration(const Folder &folder, bool asUnprivileged) {
    std::string errorFile = folder.path("stderr").string();
    // After the script, sh takes the work folder as $0 and the error file as $1; the shift leaves
    // the command itself in "$@". The shell opens the error file before setpriv changes the user,
    // and exec makes the status seen here that of the command. 99 marks a folder that could not be
    // entered.
    std::vector<std::string> command = {"sh", "-c", "cd \"$0\" || exit 99; errors=$1; shift; exec \"$@\" 2>\"$errors\"",
                                        folder.path("work").string(), errorFile};
    if (asUnprivileged)
        command.insert(command.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    command.insert(command.end(), {CALDRIX_PATH, "--integration-test"});
    // The user's own folders, as a login gives them: the settings are
    // written by way of the cache folder.
    CommandResult result = runCommand(command, {"XDG_CONFIG_HOME=" + folder.path("config").string(),
                                                "XDG_CACHE_HOME=" + folder.path("cache").string(),
                                                "XDG_RUNTIME_DIR=" + folder.path("runtime").string()});
    return {WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1, result.output, readBytes(errorFile)};
}

// Whether a process still serves the fixture's folder.
bool serverAlive(const fs::path &served) {
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/proc", error)) {
        std::string arguments = readBytes(entry.path() / "cmdline");
        // Both texts must match, so a Python web server for some other folder does not count.
        if (arguments.find("http.server") != std::string::npos && arguments.find(served.string()) != std::string::npos)
            return true;
    }
    return false;
}

void expectPassed(const Run &run, const Folder &folder, std::size_t runsInFolder) {
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.errors, "");
    // With exceptions off, broken output gives a value that is no object, and the next check fails
    // with the output shown.
    Json report = Json::parse(run.output, nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.output;
    EXPECT_EQ(report["success"], true) << run.output;
    EXPECT_EQ(report["discoveredBetweenMetricSamples"], true);
    EXPECT_EQ(report["projectDetected"], true);
    EXPECT_EQ(report["historyFailureReported"], true);
    EXPECT_EQ(report["detectedPorts"].size(), 1u);
    EXPECT_EQ(report["targetCount"], 1);
    EXPECT_EQ(report["outcomes"], Json::array({"stopped"}));
    // /proc counts in clock ticks: two readings truncated and one tick for
    // the readings' own cost, over the 0.3 s of work.
    double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    ASSERT_TRUE(report["cpuRatioToGetrusage"].is_number()) << run.output;
    // At 100 ticks a second a tick is 0.01 s, so the ratio may be off by 3 * 0.01 / 0.3 = 0.1.
    EXPECT_NEAR(report["cpuRatioToGetrusage"].get<double>(), 1.0, 3 * tick / 0.3);

    fs::path fixture = folder.path("work/artifacts/integration-fixture");
    // The server gets up to 10 s to leave /proc; the check after the wait decides.
    waitUntil([&] { return !serverAlive(fixture / "www"); }, 10s);
    EXPECT_FALSE(serverAlive(fixture / "www")) << "a fixture server outlived its run";

    Json history = Json::parse(readBytes(fixture / "state/history.json"), nullptr, false);
    ASSERT_TRUE(history.is_object());
    ASSERT_EQ(history["actions"].size(), runsInFolder) << "one record per stop";
    for (const Json &action : history["actions"])
        EXPECT_TRUE(action["title"].get<std::string>().ends_with(" stopped")) << action;
}

TEST(IntegrationEndToEnd, PassesTwiceInOneFolder) {
    Folder folder(geteuid());
    // The second run meets the files of the first, and its stop adds a second history record.
    for (std::size_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        expectPassed(runIntegration(folder, false), folder, run);
    }
}

// CI runs as root, where every identity check passes; the same as a user.
TEST(IntegrationEndToEnd, PassesAsAnUnprivilegedUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run it as uid 65534";
    // One trial command covers both needs: it fails if setpriv is missing or if that user cannot
    // execute the program.
    int reachable =
        runCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "test", "-x", CALDRIX_PATH}).status;
    if (!WIFEXITED(reachable) || WEXITSTATUS(reachable) != 0)
        GTEST_SKIP() << "setpriv is missing or the program is not reachable as uid 65534";
    Folder folder(unprivileged);
    expectPassed(runIntegration(folder, true), folder, 1);
    struct stat status {};
    ASSERT_EQ(stat(folder.path("work/artifacts/integration-fixture/state/history.json").c_str(), &status), 0);
    // The file's owner proves that the program really ran as that user and not as root.
    EXPECT_EQ(status.st_uid, unprivileged);
}

} // namespace
