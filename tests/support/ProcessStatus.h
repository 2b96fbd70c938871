#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace caldrix {

// Kibibytes of this process's memory: a field of /proc/self/status, such as
// VmRSS or VmHWM; -1 without it.
inline long statusKibibytes(const std::string &field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// User plus system CPU seconds in a /proc stat file, a process's or one of
// its tasks', also while it is a zombie; nullopt when it cannot be read.
inline std::optional<double> statCPUSeconds(const std::string &file) {
    std::ifstream stat(file);
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return std::nullopt;
    // After the parenthesised name: state is field 3; utime and stime are 14 and 15.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int index = 3; index < 14 && fields >> field; ++index) {
    }
    double user = 0, system = 0;
    if (!(fields >> user >> system))
        return std::nullopt;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// Processes on this host now, as /proc lists them.
inline long hostProcessCount() {
    long count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        count += !name.empty() && std::isdigit(static_cast<unsigned char>(name[0]));
    }
    return count;
}

// Runnable threads per core, at least 1: how much a busy host stretches the
// time any work of a test takes. The last minute's average lags a surge (a
// suite starting beside a build), so the threads runnable right now count too.
inline double hostCrowding() {
    std::ifstream average("/proc/loadavg");
    double minute = 0, five = 0, fifteen = 0;
    long runnable = 0;
    char slash = 0;
    if (!(average >> minute >> five >> fifteen >> runnable >> slash) || slash != '/')
        return 1;
    return std::max(1.0, std::max(minute, double(runnable)) / std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace caldrix
