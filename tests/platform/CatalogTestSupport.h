/*
 * Small helpers shared by the catalogue tests: they prepare executables and entry files, and
 * search the resulting descriptor lists.
 */
#pragma once

#include "core/monitor/ApplicationDescriptor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace caldrix::testing {

// Follows all links. A path that cannot be resolved gives an empty string, so an expected value
// built from a missing file is empty too.
inline std::string realPathOf(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

inline void makeExecutable(const std::filesystem::path &file) {
    namespace fs = std::filesystem;
    // Replaces the whole mode with 0755 rather than adding bits.
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// Lines of an entry file, each followed by a newline, below the group header.
inline std::string entryText(const std::vector<std::string> &lines) {
    std::string text = "[Desktop Entry]\n";
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// Returns a copy, which stays valid after a temporary list such as the result of pass() is gone.
inline std::optional<ApplicationDescriptor> withPid(const std::vector<ApplicationDescriptor> &list, int pid) {
    for (const ApplicationDescriptor &descriptor : list)
        if (descriptor.pid == pid)
            return descriptor;
    return std::nullopt;
}

// Shows duplicates, which withPid() would hide by stopping at the first hit.
inline std::size_t countWithBundleId(const std::vector<ApplicationDescriptor> &list, const std::string &id) {
    return static_cast<std::size_t>(std::count_if(
        list.begin(), list.end(), [&](const ApplicationDescriptor &descriptor) { return descriptor.bundleID == id; }));
}

} // namespace caldrix::testing
