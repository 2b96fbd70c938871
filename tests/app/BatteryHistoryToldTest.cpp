// The program started over an unusable battery history says so once on
// standard error and leaves the file as it is.
#include "EventLoop.h"
#include "FileEntry.h"
#include "FixtureTree.h"
#include "ProgramRun.h"
#include "shell/DesktopSession.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

using namespace std::chrono_literals;
using desktop::generous;

std::size_t count(const std::string &text, const std::string &line) {
    std::size_t found = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++found;
    return found;
}

TEST(BatteryHistoryTold, TheProgramSaysItOnceAtItsStart) {
    FixtureTree tree;
    tree.write("data/Caldrix/battery-history.json", R"({"version":2,"points":[],"health":[],"sessions":[]})");
    FileEntry before = fileEntry(tree.path("data/Caldrix/battery-history.json"));
    std::string line = "caldrix: could not read " + tree.path("data/Caldrix/battery-history.json").string() +
                       " (another version); battery history will not be saved until it is fixed\n";

    ProgramRun run(tree, CALDRIX_PATH);
    ASSERT_TRUE(run.waitUntilUp()) << run.output();
    EXPECT_TRUE(waitUntil([&] { return count(run.output(), line) > 0; }, generous(20s))) << run.output();
    // Past the first sampling pass, which would have saved the history.
    std::this_thread::sleep_for(2s);
    kill(run.pid(), SIGTERM);
    ASSERT_TRUE(run.reapedWithin(generous(10s))) << run.output();
    EXPECT_EQ(count(run.output(), line), 1u) << run.output();
    EXPECT_EQ(fileEntry(tree.path("data/Caldrix/battery-history.json")), before);
}

} // namespace
} // namespace caldrix
