// The images Share hands to other programs stay when the program that wrote
// them ends (the program that took one may still be reading it), and a later
// start removes those older than a day.
#include "ChildProcess.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "ProgramRun.h"
#include "shell/DesktopSession.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace caldrix::shared_images_tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop::generous;

class SharedImagesStay : public ::testing::Test {
protected:
    // One Share click in a process that then ends normally; the file's path.
    std::string shareAndEnd() {
        ChildProcess child({SHARE_CHILD_PATH},
                           {"XDG_CACHE_HOME=" + tree.path("cache").string(), "QT_QPA_PLATFORM=offscreen"});
        std::string path = child.readLine(generous(60s));
        int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return path;
    }

    void age(const fs::path &path, std::chrono::hours by) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - by);
    }

    FixtureTree tree;
    fs::path folder = tree.path("cache/caldrix/share");
};

TEST_F(SharedImagesStay, AfterTheProgramThatSharedThemEnds) {
    std::string path = shareAndEnd();
    EXPECT_EQ(fs::path(path).parent_path(), folder);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_GT(fs::file_size(path), 0u);
}

TEST_F(SharedImagesStay, UntilAStartFindsThemOlderThanADay) {
    fs::path old = shareAndEnd();
    fs::path fresh = shareAndEnd();
    ASSERT_NE(old, fresh);
    age(old, 25h);
    age(fresh, 23h);

    ProgramRun program(tree, CALDRIX_PATH);
    ASSERT_TRUE(program.waitUntilUp()) << program.output();
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(fs::symlink_status(old)); }, generous(20s))) << old;
    ::kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.reapedWithin(generous(10s))) << program.output();
    EXPECT_TRUE(fs::is_regular_file(fresh)) << "a day's images stay, through the program's end too";
}

} // namespace
} // namespace caldrix::shared_images_tests
