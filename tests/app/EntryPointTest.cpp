#include "ChildProcess.h"
#include "FixtureTree.h"
#include "cx_probe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

struct Outcome {
    int status;
    std::string output;
    std::string errors;
};

// Runs caldrix in a working folder of its own; its standard error goes to a
// file outside that folder so the folder shows everything the run wrote.
Outcome runCaldrix(const FixtureTree &work, const Arguments &arguments) {
    FixtureTree elsewhere;
    std::string errorFile = elsewhere.path("stderr").string();
    Arguments command = {"sh", "-c", "cd \"$0\" || exit 99; errors=$1; shift; exec \"$@\" 2>\"$errors\"",
                         work.root().string(), errorFile, CALDRIX_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Never the user's own settings: the entry writes the language list. Qt
    // warns on standard error without a runtime folder.
    std::filesystem::create_directories(elsewhere.path("runtime"));
    std::filesystem::permissions(elsewhere.path("runtime"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    CommandResult result = runCommand(command, {"XDG_CONFIG_HOME=" + elsewhere.path("config").string(),
                                                "XDG_RUNTIME_DIR=" + elsewhere.path("runtime").string()});
    std::ifstream stream(errorFile, std::ios::binary);
    std::string errors((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    int status = WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
    return {status, result.output, errors};
}

bool isEmptyFolder(const std::filesystem::path &folder) { return std::filesystem::is_empty(folder); }

struct NotBuiltCase {
    const char *name;
    Arguments arguments;
    std::string message;
};

void PrintTo(const NotBuiltCase &c, std::ostream *os) { *os << c.name; }

class EntryPointNotBuilt : public testing::TestWithParam<NotBuiltCase> {};

TEST_P(EntryPointNotBuilt, SaysSoAndWritesNothing) {
    const NotBuiltCase &c = GetParam();
    FixtureTree work;
    Outcome outcome = runCaldrix(work, c.arguments);
    EXPECT_EQ(outcome.errors, c.message);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(isEmptyFolder(work.root()));
}

std::string notBuilt(const std::string &flag) { return "caldrix: " + flag + " is not built yet\n"; }

INSTANTIATE_TEST_SUITE_P(
    EntryPointModes, EntryPointNotBuilt,
    testing::Values(
        NotBuiltCase{"RenderCloud", {"--render-cloud", "out"}, notBuilt("--render-cloud")},
        NotBuiltCase{"RenderLocalization", {"--render-localization", "out"}, notBuilt("--render-localization")},
        NotBuiltCase{"RenderStorage", {"--render-storage", "out"}, notBuilt("--render-storage")},
        NotBuiltCase{"RenderBattery", {"--render-battery", "out"}, notBuilt("--render-battery")},
        NotBuiltCase{"RenderCollection", {"--render-collection", "out"}, notBuilt("--render-collection")},
        NotBuiltCase{"CheckUpdate", {"--check-update"}, notBuilt("--check-update")},
        NotBuiltCase{"StorageDiagnose", {"--storage-diagnose"}, notBuilt("--storage-diagnose")},
        NotBuiltCase{"StorageDiagnoseFolder", {"--storage-diagnose", "out"}, notBuilt("--storage-diagnose")},
        NotBuiltCase{"RenderMarketing", {"--render-marketing", "out"}, notBuilt("--render-marketing")},
        NotBuiltCase{"RenderPreviews", {"--render-previews", "out"}, notBuilt("--render-previews")},
        NotBuiltCase{"RenderReports", {"--render-reports", "out"}, notBuilt("--render-reports")},
        NotBuiltCase{"RenderIcon", {"--render-icon", "icon.png"}, notBuilt("--render-icon")},
        NotBuiltCase{"FirstRowNamed", {"--render-storage", "a", "--render-cloud", "b"}, notBuilt("--render-cloud")}),
    [](const testing::TestParamInfo<NotBuiltCase> &info) { return std::string(info.param.name); });

using Json = nlohmann::json;

// Keys of the top level in the order the text lists them.
std::vector<std::string> textKeys(const std::string &text) {
    std::vector<std::string> keys;
    Json document = Json::parse(text, [&](int depth, Json::parse_event_t event, Json &parsed) {
        if (event == Json::parse_event_t::key && depth == 1)
            keys.push_back(parsed.get<std::string>());
        return true;
    });
    return keys;
}

long processCount() {
    long count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        count += !name.empty() && std::isdigit(static_cast<unsigned char>(name[0]));
    }
    return count;
}

mode_t permissions(const std::filesystem::path &path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The fewest and most processes seen while the work ran: other tests and
// builds on this machine start and end processes meanwhile.
template <class Work> std::pair<long, long> processRange(Work work) {
    std::atomic<bool> done = false;
    long fewest = processCount(), most = fewest;
    std::thread watcher([&] {
        while (!done) {
            long count = processCount();
            fewest = std::min(fewest, count);
            most = std::max(most, count);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    work();
    done = true;
    watcher.join();
    return {fewest, most};
}

TEST(EntryPointModes, DiagnosePrintsTheReportOfThisMachine) {
    FixtureTree work;
    Outcome outcome{};
    auto [fewest, most] = processRange([&] { outcome = runCaldrix(work, {"--diagnose"}); });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(textKeys(outcome.output),
              (std::vector<std::string>{"applications", "compressedRAMBytes", "error", "fanAvailability", "fans",
                                        "groups", "physicalRAMBytes", "processFootprintBytes", "processes",
                                        "processesWithCPU", "processesWithMemory", "projects", "ramAndSwapBytes",
                                        "servers", "swapUsedBytes", "topContributors", "uniqueMembership",
                                        "usedRAMBytes", "wholeMacCPU"}));
    Json report = Json::parse(outcome.output);
    EXPECT_EQ(report["uniqueMembership"], true);
    EXPECT_GE(report["processes"].get<long>(), fewest - 5);
    EXPECT_LE(report["processes"].get<long>(), most + 5);
    EXPECT_GT(report["processesWithCPU"].get<long>(), 0) << "the second pass carries CPU rates";

    // The probe's own answer on this machine, never a fixed one.
    CXFan fans[CX_FANS_MAX];
    int count = cx_fans(fans, CX_FANS_MAX);
    if (count > 0) {
        EXPECT_EQ(report["fanAvailability"], "available");
        EXPECT_EQ(report["fans"].size(), static_cast<std::size_t>(count));
    } else {
        EXPECT_EQ(report["fans"], Json::array());
        EXPECT_TRUE(report["fanAvailability"] == "unavailable" || report["fanAvailability"] == "fanless")
            << report["fanAvailability"];
    }
    for (const char *folder : {"artifacts", "artifacts/diagnostic-state"})
        EXPECT_EQ(permissions(work.path(folder)), 0700u) << folder;
}

TEST(EntryPointModes, BenchmarkPrintsWhatSamplingCost) {
    FixtureTree work;
    Outcome outcome = runCaldrix(work, {"--benchmark", "5"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(textKeys(outcome.output),
              (std::vector<std::string>{"cpuPercentOfOneCore", "meanSampleWallMs", "processes", "samples"}));
    Json report = Json::parse(outcome.output);
    EXPECT_GE(report["samples"].get<long>(), 1);
    EXPECT_LE(report["samples"].get<long>(), 5);
    EXPECT_GT(report["processes"].get<long>(), 0);
    EXPECT_TRUE(report["cpuPercentOfOneCore"].is_number());
    EXPECT_TRUE(report["meanSampleWallMs"].is_number());
    EXPECT_TRUE(std::filesystem::is_directory(work.path("artifacts/benchmark-state")));
}

TEST(EntryPointModes, IntegrationTestPrintsItsVerdict) {
    FixtureTree work;
    Outcome outcome = runCaldrix(work, {"--integration-test"});
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(textKeys(outcome.output),
              (std::vector<std::string>{"cpuRatioToGetrusage", "detectedPorts", "discoveredBetweenMetricSamples",
                                        "historyFailureReported", "outcomes", "projectDetected", "success",
                                        "targetCount"}));
    // Passing runs are the end-to-end suite's to judge, alone on the machine;
    // here the status must follow the verdict.
    Json report = Json::parse(outcome.output);
    EXPECT_EQ(outcome.status, report["success"] == true ? 0 : 1) << outcome.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(work.path("artifacts/integration-fixture/package.json")));
}

} // namespace
