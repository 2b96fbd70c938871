#include "core/release/ArchiveRules.h"

#include <sys/stat.h>

namespace caldrix::ArchiveRules {

namespace {

std::vector<std::string> components(const std::string &path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Whether target, read from the folder holding path, stays inside the tree.
bool staysInside(const std::string &path, const std::string &target) {
    if (target.empty() || target.front() == '/')
        return false;
    std::vector<std::string> folder = components(path);
    folder.pop_back();
    for (const std::string &part : components(target)) {
        if (part != "..")
            folder.push_back(part);
        else if (folder.empty())
            return false;
        else
            folder.pop_back();
    }
    return true;
}

} // namespace

std::optional<std::string> normalized(const std::string &path) {
    if (path.empty() || path.front() == '/')
        return std::nullopt;
    std::string joined;
    for (const std::string &part : components(path)) {
        if (part == "..")
            return std::nullopt;
        joined += joined.empty() ? part : "/" + part;
    }
    if (joined.empty())
        return std::nullopt;
    return joined;
}

std::optional<std::string> entryRefusal(const Entry &entry) {
    std::optional<std::string> path = normalized(entry.path);
    if (!path)
        return "a path outside the tree: " + entry.path;
    if (entry.kind == Entry::Kind::other)
        return "a device, FIFO or socket: " + *path;
    if (entry.mode & (S_ISUID | S_ISGID))
        return "a setuid or setgid entry: " + *path;
    if (entry.kind == Entry::Kind::symlink && !staysInside(*path, entry.linkTarget))
        return "a link out of the tree: " + *path;
    return std::nullopt;
}

std::optional<std::string> refusal(const std::vector<Entry> &entries) {
    if (entries.size() > mostEntries)
        return std::string("too many entries");
    std::uint64_t bytes = 0;
    bool program = false;
    for (const Entry &entry : entries) {
        if (std::optional<std::string> why = entryRefusal(entry))
            return why;
        bytes += entry.size;
        if (bytes > mostBytes)
            return std::string("too large");
        if (*normalized(entry.path) == programPath)
            program = entry.kind == Entry::Kind::file && (entry.mode & S_IXUSR);
    }
    if (!program)
        return std::string("no executable bin/caldrix");
    return std::nullopt;
}

} // namespace caldrix::ArchiveRules
