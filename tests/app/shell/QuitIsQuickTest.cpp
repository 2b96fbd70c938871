// Quitting after the program has been used, on a real desktop: xfwm4 and
// xfce4-panel (a StatusNotifier host) on the test's own X server and session
// bus. The tray panel opened and closed, a whole-disk walk and a project
// scan, then SIGTERM or the Quit command in the middle of the walk: the
// program ends spending at most 0.3 s of its own CPU time on it, has saved
// its collection and settings, and the walk's inventory is gone.
#include "core/flame/FlameArchive.h"
#include "DesktopSession.h"
#include "EventLoop.h"
#include "ProcessStatus.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace desktop;
using Clock = std::chrono::steady_clock;

// One panel along the top holding only the tray.
const char *panelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

bool installed(const std::string &program) {
    return runCommand({"sh", "-c", "command -v " + program}).status == 0;
}

bool succeeds(const std::vector<std::string> &command) {
    CommandResult result = runCommand(command);
    return WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
}

bool busNameOwned(const std::string &name) {
    CommandResult reply = runCommand({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                      "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name});
    return reply.output.find("boolean true") != std::string::npos;
}

// A click on the tray item, as the panel sends it: the program's panel
// opens or, when open, closes.
bool activateItem(const std::string &service) {
    return succeeds({"dbus-send", "--session", "--print-reply", "--dest=" + service, "/StatusNotifierItem",
                     "org.kde.StatusNotifierItem.Activate", "int32:10", "int32:10"});
}

// Keys typed into the focused window, as a person types them.
bool type(const std::vector<std::string> &keys) {
    std::vector<std::string> command{"xdotool", "key", "--delay", "100"};
    command.insert(command.end(), keys.begin(), keys.end());
    return succeeds(command);
}

bool focus(const std::string &window) {
    return succeeds({"xdotool", "windowactivate", "--sync", window});
}

// The walk's inventory folders in the cache.
int inventories(const FixtureTree &tree) {
    int count = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(tree.path("cache/caldrix"), error))
        count += entry.path().filename().string().rfind("caldrix-disk-map-", 0) == 0;
    return count;
}

int threadCount(pid_t pid) {
    std::error_code error;
    int count = 0;
    for ([[maybe_unused]] const auto &entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        ++count;
    return count;
}

// User plus system CPU time of a process's main thread, also while it is a
// zombie; nullopt when it cannot be read.
std::optional<std::chrono::milliseconds> cpuTime(pid_t pid) {
    std::optional<double> seconds =
        caldrix::statCPUSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    if (!seconds)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(*seconds * 1000));
}

std::string contents(const std::filesystem::path &file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// How soon the program must be gone: 0.3 s, plus the monitoring pass it may
// be in (it reads every process of the host). On a crowded host the wall
// clock mostly counts the waits for a core, so there the bound holds for the
// CPU time its main thread, which does the quitting, spends on it; on a quiet
// host for the wall clock as well.
std::chrono::milliseconds quitCost() {
    double processes = double(caldrix::hostProcessCount());
    double time = std::getenv("CALDRIX_SANITIZED") == nullptr ? 300 + 0.1 * processes : 1200 + 0.6 * processes;
    return std::chrono::milliseconds(static_cast<long>(time));
}

// The CPU time of the program's main thread, read once it has ended but
// before it is reaped, so nothing of its end is missed; nullopt when it did
// not end within the hang guard.
std::optional<std::chrono::milliseconds> cpuAtItsEnd(pid_t pid) {
    Clock::time_point deadline = Clock::now() + generous(60s);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0) {
        if (Clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    return cpuTime(pid);
}

TEST(QuitIsQuick, DuringAWalkAfterAScanAndTheTrayPanelTheProgramEndsAtOnceWithItsFilesSaved) {
    // Every desktop piece is part of what is checked: none may be missing.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "runs under dbus-run-session";
    std::string settingsDaemon = xfconfd();
    ASSERT_FALSE(settingsDaemon.empty()) << "xfconfd is missing (scripts/deps.sh installs xfce4-panel)";
    for (const char *program : {"xfwm4", "xfce4-panel", "xdotool", "xprop"})
        ASSERT_TRUE(installed(program)) << program << " is missing (scripts/deps.sh installs it)";
    ASSERT_TRUE(serverAnswers());

    FixtureTree desktop;
    desktop.write("panel/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", panelConfig);
    std::vector<std::string> xfce = {"XDG_CONFIG_HOME=" + desktop.path("panel").string(),
                                     "XDG_CACHE_HOME=" + desktop.path("panel-cache").string()};
    ChildProcess settings({settingsDaemon}, xfce);
    ChildProcess windowManager({"xfwm4", "--compositor=off"}, xfce);
    ASSERT_TRUE(waitUntil(
        [] {
            return succeeds({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q '#'"});
        },
        generous(30s)))
        << "xfwm4 never came up";
    ChildProcess panel({"xfce4-panel", "--disable-wm-check"}, xfce);
    ASSERT_TRUE(waitUntil([] { return busNameOwned("org.kde.StatusNotifierWatcher"); }, generous(30s)))
        << "the panel's tray never came up";

    struct Case {
        const char *name;
        bool signal; // SIGTERM, else the Quit command (Ctrl+Q) in the main window
    };
    for (const Case &c : {Case{"SIGTERM", true}, Case{"the Quit command", false}}) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        onboard(tree);
        auto run = launch(tree, CALDRIX_PATH, {"--show-window"}, "output");
        ASSERT_TRUE(run->waitUntilUp()) << run->output();
        std::optional<std::string> window;
        ASSERT_TRUE(waitUntil([&window] { return (window = mainWindowId()).has_value(); }, generous(30s)))
            << run->output();
        const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(run->pid()) + "-1";
        ASSERT_TRUE(waitUntil([&item] { return busNameOwned(item); }, generous(30s))) << run->output();

        // The tray panel, opened and closed from the item.
        ASSERT_TRUE(activateItem(item));
        EXPECT_TRUE(waitUntil([] { return mappedWindows("Caldrix", 400) == 2; }, generous(30s))) << run->output();
        ASSERT_TRUE(activateItem(item));
        EXPECT_TRUE(waitUntil([] { return mappedWindows("Caldrix", 400) == 1; }, generous(30s))) << run->output();
        // The storage page walks the whole disk: its inventory appears and
        // its readers start.
        ASSERT_TRUE(focus(*window));
        int threads = threadCount(run->pid());
        ASSERT_TRUE(type({"ctrl+5"}));
        ASSERT_TRUE(waitUntil([&tree] { return inventories(tree) == 1; }, generous(30s))) << run->output();
        // Its other scope scans the projects, while the walk goes on.
        ASSERT_TRUE(type({"Tab", "Right", "space"}));
        // Quitting in the middle of the walk is the slowest case; on a quiet
        // host a warm walk may end within the second the keys take.
        if (threadCount(run->pid()) <= threads)
            std::cout << c.name << ": the walk had ended before the quit" << std::endl;
        ASSERT_FALSE(run->reapedWithin(0ms)) << run->output();

        pid_t pid = run->pid();
        std::optional<std::chrono::milliseconds> before = cpuTime(pid);
        ASSERT_TRUE(before.has_value());
        double crowding = caldrix::hostCrowding();
        Clock::time_point asked = Clock::now();
        if (c.signal)
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        else
            ASSERT_TRUE(type({"ctrl+q"}));
        std::optional<std::chrono::milliseconds> after = cpuAtItsEnd(pid);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        ASSERT_TRUE(after.has_value() && run->reapedWithin(1s)) << "still running; it wrote:\n" << run->output();
        std::cout << c.name << ": ended " << took.count() << " ms after, its main thread spending "
                  << (*after - *before).count() << " ms of CPU" << std::endl;
        EXPECT_LT(*after - *before, quitCost()) << "it wrote:\n" << run->output();
        if (crowding <= 1.0 && caldrix::hostCrowding() <= 1.0) {
            EXPECT_LT(took, quitCost()) << "on a quiet host; it wrote:\n" << run->output();
        }
        EXPECT_TRUE(exitedWith(*run, 0)) << describeStatus(run->status()) << "\n" << run->output();

        // What quitting saves: the flame collection of this run, the settings
        // as they were; the walk's inventory is deleted.
        std::string collection = contents(tree.path("data/Caldrix/flame-collection.json"));
        ASSERT_FALSE(collection.empty()) << "no collection; it wrote:\n" << run->output();
        EXPECT_EQ(caldrix::FlameArchive::decode(collection).schema, 1);
        EXPECT_NE(contents(tree.path("config/Caldrix/Caldrix.conf")).find("onboarded=true"), std::string::npos);
        EXPECT_EQ(inventories(tree), 0);
    }
}

} // namespace
