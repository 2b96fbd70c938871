/*
 * Text and link handling for storage paths: where to look by default, how a path is brought to one
 * form, whether it lies below another, and which size category it falls into. Apart from
 * canonical, which asks the file system, the functions work on the text alone.
 */
#include "core/storage/StoragePaths.h"

#include "core/base/PathText.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <memory>

namespace caldrix::StoragePaths {

namespace {

struct DefaultFolder {
    const char *relative;
    const char *source;
};

constexpr std::array<DefaultFolder, 3> defaultFolders = {{
    {"conductor/workspaces", "Conductor"},
    {".codex/worktrees", "Codex"},
    {".cursor/worktrees", "Cursor"},
}};

} // namespace

std::vector<StorageLocation> defaults(const std::string &home) {
    std::vector<StorageLocation> locations;
    for (const DefaultFolder &folder : defaultFolders)
        locations.push_back({home + "/" + folder.relative, folder.source});
    return locations;
}

std::string canonical(const std::string &path) {
    // realpath allocates the result with malloc when given a null buffer, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (resolved)
        return resolved.get();
    return standardizedPath(path);
}

bool contains(std::string_view path, std::string_view root) {
    if (path == root)
        return true;
    // The slash test keeps /a/bc from counting as below /a/b.
    return path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/';
}

StorageBucket bucket(std::string_view relativePath) {
    bool dependencies = false, caches = false;
    std::string_view previous;
    while (!relativePath.empty()) {
        std::size_t slash = relativePath.find('/');
        std::string_view component = relativePath.substr(0, slash);
        relativePath = slash == std::string_view::npos ? std::string_view() : relativePath.substr(slash + 1);
        if (component.empty())
            continue;
        // Git wins at once, wherever the component stands.
        if (component == ".git")
            return StorageBucket::git;
        // Dependencies beat caches in either order: .turbo/node_modules/x is dependencies,
        // .next/cache/x caches and .next/static/x plain files.
        dependencies = dependencies || component == "node_modules";
        caches = caches || component == ".turbo" || (previous == ".next" && component == "cache");
        previous = component;
    }
    if (dependencies)
        return StorageBucket::dependencies;
    return caches ? StorageBucket::caches : StorageBucket::files;
}

} // namespace caldrix::StoragePaths
