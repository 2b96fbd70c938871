#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// Recognises what a process is from plain text facts: its agent, its
// development framework, whether it is a development process, the install
// root it lives in. Pure functions; comparisons use the full Unicode
// lower-case mapping unless stated otherwise.
class Detector {
public:
    Detector() = delete;

    // The agent's display name ("Claude Code", "Codex", ...). Only the first four
    // arguments are read.
    static std::optional<std::string> agent(std::string_view name, std::string_view executable,
                                            const std::vector<std::string> &arguments,
                                            const std::optional<std::string> &bundleID);

    // The framework name ("Next.js", "Vite", ...); earlier table rows win.
    static std::optional<std::string> framework(const std::vector<std::string> &arguments, std::string_view name);

    static bool isDevelopment(std::string_view executable, std::string_view name,
                              const std::vector<std::string> &arguments);

    // The outermost install root among installRoots that holds path: equal to
    // it, or a prefix followed by "/". An empty root or "/" holds nothing.
    static std::optional<std::string> applicationPath(std::string_view path,
                                                      const std::vector<std::string> &installRoots);

    // Whether the folder lies in an agent's installed plug-in cache
    // (.claude/plugins/cache or .codex/plugins/cache, at any depth). Names are
    // compared as they stand: Linux names are case-sensitive.
    static bool isInstalledPluginDirectory(const std::optional<std::string> &path);

    // The lower-cased last path component; the whole text when it has none.
    static std::string basename(std::string_view path);
};

} // namespace caldrix
