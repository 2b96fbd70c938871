#pragma once

#include "core/base/Json.h"

#include <optional>
#include <string>

namespace caldrix {

// A project folder found from a working folder; identified by its root.
struct Project {
    std::string root;       // holds ".git" or the nearest project marker
    std::string repository; // the main working copy; the root except in a linked worktree
    std::string name;       // last path component of repository
    std::string worktree;   // branch, short commit, "worktree" or "Local project"

    Project() = default;
    // Without a repository, the root is the repository.
    Project(std::string root, std::optional<std::string> repository, std::string name, std::string worktree);

    const std::string &id() const { return root; }

    nlohmann::json toJson() const;
    static Project fromJson(const JsonReader &json);

    friend bool operator==(const Project &, const Project &) = default;
};

} // namespace caldrix

template <> struct std::hash<caldrix::Project> {
    std::size_t operator()(const caldrix::Project &project) const noexcept;
};
