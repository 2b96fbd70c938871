/*
 * Checks that a URL reaches the desktop's xdg-open whole and unharmed, and that the process-wide
 * opener can be swapped and put back. A script placed first on the PATH writes down what it was
 * given, and logged() waits for that file, since the program runs apart from the test.
 * openWithDesktop() starts the program directly, while openUrl() goes through whatever
 * setUrlOpener() last installed.
 */
#include "platform/UrlOpener.h"

#include "EventLoop.h"
#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace caldrix {
namespace {

// A missing file gives an empty string.
std::string loggedText(const std::filesystem::path &path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A stand-in xdg-open first on the PATH: it logs its arguments and its parent.
class UrlOpener : public ::testing::Test {
protected:
    void SetUp() override {
        // The log gets the parent's process id, the number of arguments and then each argument on
        // its own line. It is written under another name and renamed, so once the log exists it is
        // complete.
        tree.write("bin/xdg-open", "#!/bin/sh\n"
                                   "printf '%s\\n' \"$PPID\" \"$#\" \"$@\" > \"$OPENER_LOG.part\"\n"
                                   "mv \"$OPENER_LOG.part\" \"$OPENER_LOG\"\n");
        std::filesystem::permissions(tree.path("bin/xdg-open"), std::filesystem::perms::owner_all);
    }

    // The logged lines, once the stand-in wrote them.
    std::optional<std::string> logged() const {
        // A timeout gives no value, which a test can tell from an empty log.
        if (!waitUntil([this] { return std::filesystem::exists(log); }, std::chrono::seconds(10)))
            return std::nullopt;
        return loggedText(log);
    }

    FixtureTree tree;
    std::filesystem::path log = tree.path("opened");
    std::string searchPath = tree.path("bin").string() + ":" + std::getenv("PATH");
    ScopedEnv path{"PATH", searchPath.c_str()};
    ScopedEnv logName{"OPENER_LOG", log.c_str()};
};

TEST_F(UrlOpener, StartsXdgOpenDetachedWithTheUrlAsItsOneArgument) {
    // A shell would run the touch command and split the text at the ampersand, semicolon and
    // space; passed directly, it stays one argument.
    const std::string url = "https://h/account?a=1&b=$(touch injected);c d";
    EXPECT_TRUE(openWithDesktop(url));
    std::optional<std::string> lines = logged();
    ASSERT_TRUE(lines) << "xdg-open never ran";
    std::string parent = lines->substr(0, lines->find('\n'));
    EXPECT_EQ(lines->substr(parent.size() + 1), "1\n" + url + "\n");
    // The program's parent is another process, so it is not a direct child of the test.
    EXPECT_NE(parent, std::to_string(getpid())) << "not detached";
    EXPECT_FALSE(std::filesystem::exists(tree.path("injected")));
    // The command names a relative path, so a shell started here would leave the file in the
    // current folder.
    EXPECT_FALSE(std::filesystem::exists("injected"));
}

TEST_F(UrlOpener, RefusesOptionsAndReportsAMissingProgram) {
    EXPECT_FALSE(openWithDesktop("--help"));
    EXPECT_FALSE(openWithDesktop(""));
    {
        // No such folder is made, so no xdg-open can be found until the scope ends and PATH is
        // restored.
        ScopedEnv nowhere("PATH", tree.path("empty").c_str());
        EXPECT_FALSE(openWithDesktop("https://h/"));
    }
    // A program that must not run gives nothing to wait for, so one started by mistake gets a
    // moment to write its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(UrlOpener, TheProcessOpenerCanBeReplacedAndRestored) {
    std::vector<std::string> opened;
    setUrlOpener([&](const std::string &url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(openUrl("https://h/one"));
    // Also needed because the replacement refers to a local variable; an empty function brings
    // back the desktop's opener.
    setUrlOpener({});
    EXPECT_EQ(opened, std::vector<std::string>{"https://h/one"});
    EXPECT_TRUE(openUrl("https://h/two"));
    // The first URL went to the replacement alone, so this log can only come from the second.
    std::optional<std::string> lines = logged();
    ASSERT_TRUE(lines);
    EXPECT_NE(lines->find("https://h/two"), std::string::npos);
}

} // namespace
} // namespace caldrix
