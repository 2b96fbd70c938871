#pragma once

#include "ChildProcess.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "ProgramRun.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// Helpers of the tests that run Caldrix on a real X server (xvfb-run).
namespace desktop {

using namespace std::chrono_literals;

// Sanitized builds start several times slower.
inline std::chrono::milliseconds generous(std::chrono::milliseconds plain) {
    return std::getenv("CALDRIX_SANITIZED") == nullptr ? plain : plain * 4;
}

// The X ids ("0x…") of the top-level windows titled title that the X server
// shows (mapped and viewable) at least minimumWidth wide, by xwininfo.
inline std::vector<std::string> mappedWindowIds(const std::string &title, int minimumWidth = 0) {
    CommandResult tree = runCommand({"xwininfo", "-root", "-tree"});
    std::istringstream lines(tree.output);
    std::string line;
    std::vector<std::string> mapped;
    std::string marker = "\"" + title + "\": (";
    while (std::getline(lines, line)) {
        if (line.find(marker) == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        // "0x200006 "Caldrix": ("caldrix" "Caldrix")  1040x720+0+0  +0+0"
        std::size_t size = line.find_first_of("0123456789", line.rfind(')') + 1);
        if (size == std::string::npos || std::stoi(line.substr(size)) < minimumWidth)
            continue;
        CommandResult window = runCommand({"xwininfo", "-id", id});
        if (window.output.find("Map State: IsViewable") != std::string::npos)
            mapped.push_back(id);
    }
    return mapped;
}

inline int mappedWindows(const std::string &title, int minimumWidth = 0) {
    return static_cast<int>(mappedWindowIds(title, minimumWidth).size());
}

// The tree's files, as the test's fixture left them.
inline bool hasSocket(const FixtureTree &tree) {
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(tree.path("runtime"), error)) {
        if (entry.path().filename().string().rfind("caldrix-", 0) == 0 && entry.is_socket())
            return true;
    }
    return false;
}

// Onboarded: a login launch then keeps the window closed.
inline void onboard(const FixtureTree &tree) {
    tree.write("config/Caldrix/Caldrix.conf", "[General]\nonboarded=true\n");
}

// Caldrix on the test's X server, with the tree's folders.
inline std::unique_ptr<ProgramRun> launch(const FixtureTree &tree, const std::string &program,
                                          const std::vector<std::string> &arguments, const std::string &output,
                                          std::vector<std::string> extra = {}) {
    extra.push_back("QT_QPA_PLATFORM=xcb");
    // A desktop session has a session bus (without one, libdbus leaks on
    // Qt's failed connect, which a sanitized run reports).
    if (const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        extra.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + bus);
    return std::make_unique<ProgramRun>(tree, program, extra, arguments, output);
}

// Whether the test's X server answers; a busy machine may start it late.
inline bool serverAnswers() {
    return waitUntil([] { return runCommand({"xwininfo", "-root"}).status == 0; }, generous(20s));
}

// The main window: titled "Caldrix", at least its minimum width (a popup
// without a title of its own carries the application's name).
inline int mainWindows() {
    return mappedWindows("Caldrix", 840);
}

// The mapped main window's X id; none while there is none.
inline std::optional<std::string> mainWindowId() {
    std::vector<std::string> ids = mappedWindowIds("Caldrix", 840);
    if (ids.empty())
        return std::nullopt;
    return ids.front();
}

// The Xfce settings daemon, which the panel and the window manager read;
// empty when it is not installed.
inline std::string xfconfd() {
    for (const char *path :
         {"/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd", "/usr/lib/xfce4/xfconf/xfconfd", "/usr/libexec/xfconfd"})
        if (std::filesystem::exists(path))
            return path;
    return {};
}

inline bool exitedWith(const ProgramRun &run, int code) {
    return WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == code;
}

} // namespace desktop
