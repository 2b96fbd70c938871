#include "core/release/ArchiveRules.h"

#include <sys/stat.h>
#include <unordered_map>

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

// Entries by plain path; a later entry of the same path never replaces the
// first on extraction.
using Tree = std::unordered_map<std::string, const Entry *>;

// The folder holding a plain path, "" for the root.
std::string folderOf(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    return path.substr(0, slash == std::string::npos ? 0 : slash);
}

// Pushes path's components so that its first is taken next.
void pushFront(std::vector<std::string> &ahead, const std::string &path) {
    std::vector<std::string> parts = components(path);
    ahead.insert(ahead.end(), parts.rbegin(), parts.rend());
}

// Whether the link at path (plain) stays inside when the kernel resolves it
// in the extracted tree.
bool staysInside(const Tree &tree, const std::string &path, const std::string &target) {
    std::vector<std::string> ahead; // components still to walk, next at the back
    pushFront(ahead, target);
    pushFront(ahead, folderOf(path));
    std::string at; // where the walk is, "" for the root
    int hops = 0;
    while (!ahead.empty()) {
        std::string part = std::move(ahead.back());
        ahead.pop_back();
        if (part == "..") {
            if (at.empty())
                return false;
            at = folderOf(at);
            continue;
        }
        std::string next = at.empty() ? part : at + "/" + part;
        Tree::const_iterator found = tree.find(next);
        if (found == tree.end() || found->second->kind != Entry::Kind::symlink) {
            at = std::move(next);
            continue;
        }
        // The link's target is read from the folder holding it: at.
        const std::string &hop = found->second->linkTarget;
        if (++hops > mostLinkHops || hop.empty() || hop.front() == '/')
            return false;
        pushFront(ahead, hop);
    }
    return true;
}

// Only for entries that all passed entryRefusal: every path is plain.
std::optional<std::string> linkRefusal(const std::vector<Entry> &entries) {
    Tree tree;
    for (const Entry &entry : entries)
        tree.emplace(*normalized(entry.path), &entry);
    for (const Entry &entry : entries) {
        std::string path = *normalized(entry.path);
        if (entry.kind == Entry::Kind::symlink && !staysInside(tree, path, entry.linkTarget))
            return "a link out of the tree: " + path;
    }
    return std::nullopt;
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
    if (entry.kind == Entry::Kind::symlink && (entry.linkTarget.empty() || entry.linkTarget.front() == '/'))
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
    return linkRefusal(entries);
}

} // namespace caldrix::ArchiveRules
