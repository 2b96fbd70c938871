// The whole monitoring loop at rest among 1,000 idle children: a live store
// with the real engine and application catalogue, 60 s with no window, then
// 60 s with one exposed offscreen window, its CPU time read from
// /proc/self/stat, against `top -b -d 1 -n 60` in the same run, and its
// resident memory. Goals: hidden at most half of top's CPU time, visible at
// most top's, resident memory at most 80 MB.

#include "BenchSupport.h"
#include "UserDefaults.h"
#include "store/CaldrixStore.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using namespace caldrix;

// Resident memory of this process in megabytes, from /proc/self/status.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

int processCount() {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        count += !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    }
    return count;
}

double runFor(int seconds) {
    double before = caldrix::bench::ownCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return caldrix::bench::ownCpuSeconds() - before;
}

} // namespace

int main(int argc, char **argv) {
    std::filesystem::path home = std::filesystem::temp_directory_path() / "loop-idle-bench";
    std::filesystem::create_directories(home);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HOME", home.c_str(), 1); // no rc file for top, no user settings touched
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    caldrix::bench::IdleChildren children(std::max(0, 1000 - processCount() + 10));
    QGuiApplication application(argc, argv);

    UserDefaults defaults(QString::fromStdString((home / "settings.conf").string()));
    StoreServices services;
    services.defaults = &defaults;
    CaldrixStore store(std::nullopt, (home / "data").string(), services);
    store.start();

    constexpr int seconds = 60;
    double hidden = runFor(seconds);
    QWindow window;
    window.resize(800, 600);
    window.show();
    double visible = runFor(seconds);

    double topBefore = caldrix::bench::childrenCpuSeconds();
    caldrix::bench::runQuietly({"top", "-b", "-d", "1", "-n", std::to_string(seconds)});
    double top = caldrix::bench::childrenCpuSeconds() - topBefore;

    double resident = residentMegabytes();
    std::cout << "\nloop at rest among " << processCount() << " processes, CPU seconds over " << seconds << " s\n"
              << "  hidden            " << caldrix::bench::fixed(hidden, 3) << "   "
              << caldrix::bench::fixed(hidden / top, 2) << " x top   goal <= 0.5   "
              << (hidden <= top / 2 ? "met" : "MISSED") << "\n"
              << "  visible           " << caldrix::bench::fixed(visible, 3) << "   "
              << caldrix::bench::fixed(visible / top, 2) << " x top   goal <= 1     "
              << (visible <= top ? "met" : "MISSED") << "\n"
              << "  top -b -d 1 -n 60 " << caldrix::bench::fixed(top, 3) << "\n"
              << "  resident memory   " << caldrix::bench::fixed(resident, 1) << " MB   goal <= 80   "
              << (resident <= 80 ? "met" : "MISSED") << "\n"
              << "  window visible to the store: " << (store.visibleUI() ? "yes" : "no") << "\n";
    std::filesystem::remove_all(home);
    return 0;
}
