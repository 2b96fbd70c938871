#include "ChildProcess.h"
#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/wait.h>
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
    // Never the user's own settings: the entry writes the language list.
    CommandResult result = runCommand(command, {"XDG_CONFIG_HOME=" + elsewhere.path("config").string()});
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
        NotBuiltCase{"Diagnose", {"--diagnose"}, notBuilt("--diagnose")},
        NotBuiltCase{"Benchmark", {"--benchmark", "5"}, notBuilt("--benchmark")},
        NotBuiltCase{"IntegrationTest", {"--integration-test"}, notBuilt("--integration-test")},
        NotBuiltCase{"RenderMarketing", {"--render-marketing", "out"}, notBuilt("--render-marketing")},
        NotBuiltCase{"RenderPreviews", {"--render-previews", "out"}, notBuilt("--render-previews")},
        NotBuiltCase{"RenderReports", {"--render-reports", "out"}, notBuilt("--render-reports")},
        NotBuiltCase{"RenderIcon", {"--render-icon", "icon.png"}, notBuilt("--render-icon")},
        NotBuiltCase{"FirstRowNamed", {"--render-storage", "a", "--render-cloud", "b"}, notBuilt("--render-cloud")}),
    [](const testing::TestParamInfo<NotBuiltCase> &info) { return std::string(info.param.name); });

} // namespace
