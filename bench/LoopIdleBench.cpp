// The whole program at rest, measured from outside: Caldrix started as a
// session starts it (private XDG folders, a profile that has seen the welcome
// sheet, an X server, a session bus and a tray host), its CPU time over
// 60 s read from /proc against `top -b -d 1 -n 60` running over the same
// seconds, in three states: started at login with no window, the window on a
// list page, the window on the overview with its tiles moving. Once among
// 1,000 extra idle children, once among the machine's own processes. It
// restarts itself under xvfb-run and dbus-run-session when it has no display
// or session bus.
//
// Goals, among 1,000 idle children: login item at most 0.3 x top, list page
// 0.6 x, overview 0.8 x, and the login item's resident memory at most 80 MB;
// among the machine's own processes: login item 0.3 x, overview 2 x.

#include "BenchFolder.h"
#include "BenchProgram.h"
#include "BenchSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace caldrix::bench;
using namespace std::chrono_literals;

constexpr int seconds = 60;
// Start, first passes, the window shown and turned to its page.
constexpr auto settle = 12s;

struct State {
    const char *name;
    std::vector<std::string> arguments;
    const char *page; // null: where the program opens
    double goal;      // at most this many times top's CPU
};

struct Row {
    std::string crowd;
    std::string state;
    double program = 0;
    double top = 0;
    double goal = 0;
    double load = 0;
    double resident = 0;
    std::string status;
};

int processCount() {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        count += !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    }
    return count;
}

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

// The last line the program said about itself.
std::string lastStatus(const std::filesystem::path &output) {
    std::ifstream file(output);
    std::string line, last;
    while (std::getline(file, line)) {
        if (line.rfind("window shown", 0) == 0)
            last = line;
    }
    return last;
}

// A home whose folders the program keeps its settings and data in,
// onboarded.
struct Home {
    BenchFolder folder{"loop_idle"};
    std::filesystem::path root = folder.path();

    Home() {
        for (const char *name : {"home", "config/Caldrix", "data", "cache", "runtime"})
            std::filesystem::create_directories(root / name);
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
        std::ofstream(root / "config/Caldrix/Caldrix.conf") << "[General]\nonboarded=true\n";
    }

    std::map<std::string, std::string> environment(const char *page) const {
        std::map<std::string, std::string> entries{{"HOME", (root / "home").string()},
                                                   {"XDG_CONFIG_HOME", (root / "config").string()},
                                                   {"XDG_DATA_HOME", (root / "data").string()},
                                                   {"XDG_CACHE_HOME", (root / "cache").string()},
                                                   {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                                                   {"QT_QPA_PLATFORM", "xcb"}};
        if (page != nullptr)
            entries["CALDRIX_BENCH_PAGE"] = page;
        return entries;
    }
};

Row measure(const Home &home, const std::string &crowd, const State &state) {
    std::filesystem::path output = home.root / "output";
    BenchProgram program(LOOP_IDLE_PROGRAM, state.arguments, home.environment(state.page), output.string());
    std::this_thread::sleep_for(settle);
    Row row;
    row.crowd = crowd;
    row.state = state.name;
    row.goal = state.goal;
    row.load = loadAverage();
    double before = program.cpuSeconds();
    // top's first screen comes at once, its last after seconds - 1.
    row.top = commandCpuSeconds({"top", "-b", "-d", "1", "-n", std::to_string(seconds)});
    row.program = program.cpuSeconds() - before;
    row.resident = program.residentMegabytes();
    if (!program.running())
        row.status = "the program ended early";
    program.stop();
    if (row.status.empty())
        row.status = lastStatus(output);
    return row;
}

std::string verdict(bool met) {
    return met ? "met" : "missed";
}

// Whether the tray host says it holds the watcher's name, within 10 s.
bool hosting(const std::filesystem::path &output) {
    for (int tries = 0; tries < 100; ++tries) {
        std::ifstream file(output);
        std::string line;
        if (std::getline(file, line) && line == "watching")
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// value with precision digits, without the leading spaces.
std::string number(double value, int precision) {
    std::string text = fixed(value, precision);
    return text.substr(text.find_first_not_of(' '));
}

std::string padded(const std::string &text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// A login item measured with its window open, or a window state without it,
// says nothing about its goal.
bool inState(const Row &row) {
    bool windowed = row.status.starts_with("window shown yes");
    return row.state == "login item" ? !windowed : windowed;
}

void print(const std::vector<Row> &rows) {
    std::cout << "\nthe program at rest, CPU seconds over " << seconds << " s against top -b -d 1 -n " << seconds
              << " over the same seconds\n  " << padded("processes", 11) << padded("state", 26)
              << "   caldrix       top     ratio   goal          load\n";
    for (const Row &row : rows) {
        double ratio = row.top > 0 ? row.program / row.top : 0;
        std::cout << "  " << padded(row.crowd, 11) << padded(row.state, 26) << fixed(row.program, 3)
                  << fixed(row.top, 3) << fixed(ratio, 2) << "   " << padded("<= " + number(row.goal, 1), 8)
                  << padded(inState(row) ? verdict(row.top > 0 && ratio <= row.goal) : "not in its state", 8)
                  << number(row.load, 2) << "\n";
    }
    for (const Row &row : rows) {
        if (row.state == "login item")
            std::cout << "  resident memory, login item, " << row.crowd << " processes: " << number(row.resident, 1)
                      << " MB   goal <= 80   " << verdict(row.resident <= 80) << "\n";
    }
    std::cout << "  what the program said at the end of each run:\n";
    for (const Row &row : rows)
        std::cout << "    " << row.crowd << ", " << row.state << ": " << row.status << "\n";
}

// Under an X server and a session bus of its own when it has neither.
void ensureDesktop(char **argv) {
    if (std::getenv("DISPLAY") != nullptr && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        return;
    if (std::getenv("CALDRIX_BENCH_DESKTOP") != nullptr) {
        std::cerr << "loop_idle: no display or session bus under xvfb-run\n";
        std::exit(1);
    }
    setenv("CALDRIX_BENCH_DESKTOP", "1", 1);
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<std::string> words{"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--", self};
    for (char **argument = argv + 1; *argument != nullptr; ++argument)
        words.emplace_back(*argument);
    std::vector<char *> command;
    for (std::string &word : words)
        command.push_back(word.data());
    command.push_back(nullptr);
    execvp(command[0], command.data());
    std::cerr << "loop_idle: cannot run xvfb-run\n";
    std::exit(1);
}

} // namespace

int main(int, char **argv) {
    ensureDesktop(argv);
    Home home;
    setenv("HOME", (home.root / "home").c_str(), 1); // no rc file for top

    // Without a tray host a login item opens its window: nothing else would
    // reach it.
    std::filesystem::path trayOutput = home.root / "tray";
    BenchProgram tray(LOOP_IDLE_TRAY, {}, {}, trayOutput.string());
    if (!hosting(trayOutput)) {
        std::cerr << "loop_idle: the tray host did not start on the session bus\n";
        return 1;
    }

    std::vector<Row> rows;
    {
        IdleChildren children(1000);
        std::string crowd = std::to_string(processCount());
        for (const State &state :
             {State{"login item", {"--login-item"}, nullptr, 0.3}, State{"window on a list page", {}, "Apps", 0.6},
              State{"window on the overview", {}, nullptr, 0.8}})
            rows.push_back(measure(home, crowd, state));
    }
    std::string crowd = std::to_string(processCount());
    for (const State &state :
         {State{"login item", {"--login-item"}, nullptr, 0.3}, State{"window on the overview", {}, nullptr, 2.0}})
        rows.push_back(measure(home, crowd, state));
    print(rows);
    return 0;
}
