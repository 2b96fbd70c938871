/*
 * Starts the real program in environments where no display can be reached and checks how it gives
 * up: exit status 1, one line with the reason, one with the alternative, and no data folder. Each
 * run goes through env and sh, which set up its variables and merge its output.
 */
#include "ChildProcess.h"
#include "FixtureTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const std::string suggestion = "caldrix: for a text report of this machine, run: caldrix --diagnose\n";

// Caldrix with the display variables given and every other one unset, its
// folders in tree, standard error into the output.
CommandResult runWithout(const FixtureTree &tree, const std::vector<std::string> &given) {
    // Unsetting comes first, so a display of the session running the tests cannot leak in; the
    // given variables are assigned afterwards.
    std::vector<std::string> command{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
    for (const char *folder : {"config", "data", "runtime", "home"})
        std::filesystem::create_directories(tree.path(folder));
    command.push_back("XDG_CONFIG_HOME=" + tree.path("config").string());
    command.push_back("XDG_DATA_HOME=" + tree.path("data").string());
    // A relative Wayland socket name is looked up here, so in this new folder wayland-97 cannot
    // exist.
    command.push_back("XDG_RUNTIME_DIR=" + tree.path("runtime").string());
    command.push_back("HOME=" + tree.path("home").string());
    command.insert(command.end(), given.begin(), given.end());
    // The program's path becomes $0, and exec replaces the shell with it, so the status, a fatal
    // signal included, is the program's own.
    command.insert(command.end(), {"sh", "-c", "exec \"$0\" 2>&1", CALDRIX_PATH});
    return runCommand(command);
}

// A display number no X server of this machine answers.
std::string unusedDisplay() {
    for (int number = 97; number < 200; ++number) {
        // A socket or a lock file alone marks a number as taken: if 97 has either and 98 neither,
        // the result is ":98".
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            return ":" + std::to_string(number);
    }
    return ":199";
}

TEST(NoDisplay, RefusesWithWhatToRunInsteadAndCreatesNoDataFolder) {
    std::string display = unusedDisplay();
    struct Case {
        const char *name;
        std::vector<std::string> given;
        std::string first;
    };
    const Case cases[] = {
        {"nothing set", {}, "caldrix: no display found. Caldrix needs a desktop session (X11 or Wayland).\n"},
        {"an X display without a server",
         {"DISPLAY=" + display},
         "caldrix: cannot connect to display " + display + ".\n"},
        {"a Wayland socket that is not there",
         {"WAYLAND_DISPLAY=wayland-97"},
         "caldrix: cannot connect to display wayland-97.\n"},
        {"xcb asked for, no display",
         {"QT_QPA_PLATFORM=xcb"},
         "caldrix: no display found. Caldrix needs a desktop session (X11 or Wayland).\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        CommandResult result = runWithout(tree, c.given);
        // Asserted first, since the exit code below means something only after a normal exit.
        ASSERT_TRUE(WIFEXITED(result.status)) << "no crash, no core dump";
        EXPECT_EQ(WEXITSTATUS(result.status), 1);
        // Compared whole, so an extra line on standard error fails as well.
        EXPECT_EQ(result.output, c.first + suggestion);
        // The data folder itself was made by runWithout; only the program would add the one inside
        // it.
        EXPECT_FALSE(std::filesystem::exists(tree.path("data/Caldrix")));
    }
}

} // namespace
