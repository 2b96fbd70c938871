#pragma once

#include <fstream>
#include <string>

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

} // namespace caldrix
