// An unusable battery-history.json is kept and saving stops; the start also
// says so on standard error, once, as history.json tells of its own file.
#include "engine/EngineState.h"
#include "FakeProbes.h"
#include "FixtureTree.h"
#include "ManualClock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

using testing::FakeProbes;
using testing::ManualClock;

// Starts a whole EngineState over a fixture folder whose battery history is put into one state per
// case, and collects what the start reports through the report seam. A case with a reason expects
// exactly one line naming the file and that reason, the load warning on the page, and the same
// file after a further save. A case without a reason expects neither line nor warning. The seam
// has to be set before the state is built, because the state takes the seams over in its
// constructor.
struct FileCase {
    const char *name;
    void (*make)(const FixtureTree &tree);
    std::string reason; // none: nothing to tell
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the bytes of the struct.
void PrintTo(const FileCase &c, std::ostream *stream) {
    *stream << c.name;
}

const char *const file = "data/battery-history.json";

class BatteryHistoryTold : public ::testing::TestWithParam<FileCase> {};

TEST_P(BatteryHistoryTold, OneLineAtTheStartNamesTheFileAndWhatFollows) {
    const FileCase &c = GetParam();
    FixtureTree tree;
    tree.makeFolder("data");
    c.make(tree);
    struct stat before {};
    bool present = lstat(tree.path(file).c_str(), &before) == 0;

    FakeProbes probes;
    EngineSeams seams = probes.seams(std::make_shared<ManualClock>());
    std::vector<std::string> lines;
    // The lambda holds a reference to lines, so lines is declared ahead of the state and outlives
    // it.
    seams.report = [&](const std::string &line) { lines.push_back(line); };
    EngineState state(tree.path("data").string(), std::move(seams));

    if (c.reason.empty()) {
        EXPECT_TRUE(lines.empty());
        EXPECT_FALSE(state.batteryMonitor.warning);
        return;
    }
    // Comparing the whole vector checks the count as well as the wording: a second line would fail
    // here too.
    EXPECT_EQ(lines, std::vector<std::string>{"caldrix: could not read " + tree.path(file).string() + " (" + c.reason +
                                              "); battery history will not be saved until it is fixed"});
    EXPECT_EQ(state.batteryMonitor.warning, std::string(BatteryMonitoring::loadWarning)) << "the page's warning stays";
    state.batteryMonitor.save();
    EXPECT_EQ(lines.size(), 1u) << "told once";
    struct stat after {};
    ASSERT_EQ(present, lstat(tree.path(file).c_str(), &after) == 0);
    // A file put in place by a rename would bring another inode.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file stays as it is";
}

INSTANTIATE_TEST_SUITE_P(
    , BatteryHistoryTold,
    ::testing::Values(FileCase{"OtherVersion",
                               [](const FixtureTree &tree) {
                                   tree.write(file, R"({"version":2,"points":[],"health":[],"sessions":[]})");
                               },
                               "another version"},
                      FileCase{"NotJson", [](const FixtureTree &tree) { tree.write(file, "{\"version\":1,"); },
                               "unreadable contents"},
                      FileCase{"Fifo", [](const FixtureTree &tree) { tree.makeFifo(file); }, "not a regular file"},
                      FileCase{"LinkToADevice",
                               [](const FixtureTree &tree) {
                                   tree.makeDeviceStandIn("device");
                                   tree.makeLink(file, tree.path("device").string());
                               },
                               "not a regular file"},
                      FileCase{"OverTheCap", [](const FixtureTree &tree) { tree.makeSparse(file, 65u * 1024 * 1024); },
                               "larger than 64 MiB"},
                      FileCase{"Usable",
                               [](const FixtureTree &tree) {
                                   tree.write(file, R"({"version":1,"points":[],"health":[],"sessions":[]})");
                               },
                               ""},
                      FileCase{"Missing", [](const FixtureTree &) {}, ""}),
    [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix
