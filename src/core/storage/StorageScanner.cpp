/*
 * Finds projects below the given locations, then measures them one after another and reports
 * progress. discover fills ScanState with canonical paths, labels and containers;
 * addRelatedWorktrees may add what git lists; scan turns these into unmeasured descriptors,
 * publishes them and replaces each with its measured result. stopped() is polled between steps, so
 * a cancelled or exhausted scan still returns what it has, marked partial. The deadline and entry
 * count belong to the scanner object, and scan() resets neither.
 */
#include "core/storage/StorageScanner.h"

#include "core/base/PathText.h"
#include "core/base/UnicodeText.h"
#include "core/base/WallClock.h"
#include "core/storage/FileTests.h"
#include "core/storage/StorageGit.h"
#include "core/storage/StoragePaths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace caldrix {

namespace {

using storageFiles::exists;
using storageFiles::isFolderEntry;
using storageFiles::isRegularFileEntry;

// Exact, case-sensitive names that the search does not descend into. A location given by the
// caller is not tested against them.
constexpr std::array<std::string_view, 12> skippedNames = {"node_modules", ".git",   ".build",  "build",
                                                           "dist",         "target", ".venv",   "venv",
                                                           ".next",        ".turbo", "Library", ".Trash"};
// One of these in a folder is enough to make it a project, as is .git.
constexpr std::array<const char *, 5> markers = {"package.json", "Package.swift", "Cargo.toml", "pyproject.toml",
                                                 "go.mod"};
constexpr int deepestSearchedDepth = 4;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keeps a child of the root folder from starting with two slashes.
std::string joined(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A disk's own freedesktop trash: ".Trash-" and digits.
bool isVolumeTrash(std::string_view name) {
    constexpr std::string_view prefix = ".Trash-";
    // .Trash-1000 passes; the bare prefix has no digits and is refused here, since all_of would
    // accept an empty rest.
    if (name.size() <= prefix.size() || !name.starts_with(prefix))
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isSkipped(std::string_view name) {
    return std::find(skippedNames.begin(), skippedNames.end(), name) != skippedNames.end() || name.ends_with(".app") ||
           isVolumeTrash(name);
}

} // namespace

// What one scan has gathered so far; the paths used as keys come from canonical folders or their
// listed children.
struct StorageScanner::ScanState {
    StorageScan result;
    // Path to label. Each key becomes one project, and the map's order sets the order of the first
    // report.
    std::map<std::string, std::string, unicode::ScalarLess> sources;
    // Path to the container holding it. A container maps to itself, which is how its own entry is
    // recognized later.
    std::map<std::string, std::string> containers;
    // Folders discover has already handled, so overlapping locations are searched once and links
    // cannot lead it in circles.
    std::set<std::string> visited;
    bool includeRelatedWorktrees = false;
};

StorageScanner::StorageScanner(std::shared_ptr<StorageCancellation> token, std::optional<double> seconds,
                               std::optional<std::int64_t> entryLimit, const std::string &home, Clock clock)
    : m_token(token ? std::move(token) : std::make_shared<StorageCancellation>()),
      m_clock(clock ? std::move(clock) : Clock(steadySeconds)), m_limit(entryLimit), m_resolver(home),
      m_conductorBase(StoragePaths::canonical(home + "/conductor/workspaces")) {
    // The allowance starts running at construction, not at the first scan. m_clock is already set
    // by the initializer list.
    if (seconds)
        m_deadline = m_clock() + *seconds;
}

bool StorageScanner::stopped() const {
    if (m_token->cancelled())
        return true;
    if (m_deadline && m_clock() > *m_deadline)
        return true;
    // The limit is reached at equality: with a limit of 100, work stops once 100 entries are
    // counted.
    return m_limit && m_visitedEntries >= *m_limit;
}

// Gives the first folder below the workspaces base that holds path: base/acme/paris/src gives
// base/acme, and base/acme gives itself. The base and paths outside it give nothing. The test is
// on text, so path must be canonical like the base.
std::optional<std::string> StorageScanner::conductorContainer(const std::string &path) const {
    std::string prefix = m_conductorBase + "/";
    if (!path.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = std::string_view(path).substr(prefix.size());
    while (rest.starts_with('/'))
        rest.remove_prefix(1);
    if (rest.empty())
        return std::nullopt;
    return prefix + std::string(rest.substr(0, rest.find('/')));
}

std::vector<std::string> StorageScanner::children(ScanState &state, const std::string &folder) const {
    std::vector<std::string> entries;
    DIR *listing = opendir(folder.c_str());
    if (listing != nullptr) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // has to be cleared first.
        errno = 0;
        while (dirent *entry = readdir(listing)) {
            std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                entries.push_back(joined(folder, entry->d_name));
        }
        bool failed = errno != 0;
        closedir(listing);
        if (!failed) {
            // Directory order is arbitrary; sorting makes repeated scans visit children in the
            // same order.
            std::sort(entries.begin(), entries.end(), unicode::ScalarLess{});
            return entries;
        }
    }
    // Reached when opening or reading failed. Names read before the failure are dropped, and the
    // note with the partial flag tells the user the folder is missing from the result.
    state.result.partial = true;
    state.result.notes.push_back("Couldn\u2019t read " + std::string(lastPathComponent(folder)) +
                                 ". Add that folder to grant access.");
    return {};
}

// Walks down from folder until it meets a project, a container or the depth limit, and records
// what it finds in state. Depth counts from 0 at the starting folder. The first visit to a folder
// decides, since later ones return early.
void StorageScanner::discover(ScanState &state, const std::string &folder, const std::string &source, int depth) {
    if (stopped()) {
        state.result.partial = true;
        return;
    }
    // Links and different spellings of one folder have to become one key before the visited test.
    std::string path = StoragePaths::canonical(folder);
    if (state.visited.contains(path) || !DiskIdentity::read(path))
        return;
    state.visited.insert(path);
    ++m_visitedEntries;

    // The base is no project itself; each folder in it starts its own search at depth 0 and is
    // handled as a container.
    if (path == m_conductorBase) {
        for (const std::string &child : children(state, path))
            if (isFolderEntry(child))
                discover(state, child, "Conductor", 0);
        return;
    }
    std::optional<std::string> container = conductorContainer(path);
    // A container gets its own entry for shared files, and its direct subfolders are recorded
    // without a marker test. The search goes no deeper here. An empty optional never equals path,
    // so folders outside the base pass on.
    if (container == path) {
        state.sources[path] = "Conductor";
        state.containers[path] = path;
        for (const std::string &child : children(state, path))
            if (isFolderEntry(child)) {
                state.sources[child] = "Conductor";
                state.containers[child] = path;
            }
        return;
    }
    // Only existence matters for .git, which is a file in a linked worktree and a folder in a main
    // one.
    bool project = exists(path + "/.git") || std::any_of(markers.begin(), markers.end(), [&](const char *marker) {
                       return exists(joined(path, marker));
                   });
    if (project) {
        // A project inside a container is labelled Conductor whichever location led to it.
        state.sources[path] = container ? "Conductor" : source;
        if (container)
            state.containers[path] = *container;
        else
            state.containers.erase(path);
        // The search ends at a project, so the worktrees kept inside it need this call of their
        // own, with a fresh depth of 0.
        if (state.includeRelatedWorktrees && exists(path + "/.claude/worktrees"))
            discover(state, path + "/.claude/worktrees", "Claude Code", 0);
        return;
    }
    // With the location at depth 0, its a/b/c/d is still searched, while a/b/c/d/e has depth 5 and
    // is recorded as it stands.
    if (depth > deepestSearchedDepth) {
        state.sources[path] = source; // taken whole, markers or not
        return;
    }
    for (const std::string &child : children(state, path)) {
        if (stopped()) {
            state.result.partial = true;
            return;
        }
        // The name is tested first, which spares a file system call for skipped folders.
        if (!isSkipped(lastPathComponent(child)) && isFolderEntry(child))
            discover(state, child, source, depth + 1);
    }
}

// Asks git once per repository for its worktrees and adds those that discover did not find.
// Entries already known keep their label.
void StorageScanner::addRelatedWorktrees(ScanState &state) {
    std::set<std::string> repositories;
    // A copy taken first, so that worktrees added to state.sources below are not themselves
    // visited by the loop.
    std::vector<std::pair<std::string, std::optional<std::string>>> found;
    for (const auto &[path, label] : state.sources) {
        auto container = state.containers.find(path);
        // A container's own entry stands for shared files, not for a repository.
        if (container != state.containers.end() && container->second == path)
            continue;
        found.emplace_back(path, container == state.containers.end() ? std::nullopt
                                                                     : std::optional<std::string>(container->second));
    }
    for (const auto &[path, container] : found) {
        if (stopped())
            return;
        std::optional<Project> resolved = m_resolver.resolve(path, WallClock::now());
        // Projects resolved to the same repository share a key and lead to one git call; an
        // unresolved one is keyed by its own path.
        std::string key = resolved ? resolved->repository : path;
        if (!repositories.insert(key).second)
            continue;
        // With -z each field ends in a NUL, so a path containing a newline stays whole. The
        // callback holds its own reference to the token and lets a cancelled scan end git early.
        std::optional<StorageGit::Result> listed = StorageGit::run(path, {"worktree", "list", "--porcelain", "-z"}, 3,
                                                                   [token = m_token] { return token->cancelled(); });
        if (!listed || listed->code != 0)
            continue;
        std::string_view output = listed->output;
        while (!output.empty()) {
            // Output such as worktree /w/app, HEAD and branch fields, then an empty field between
            // records, is cut at each NUL; everything but the worktree fields is skipped.
            std::size_t end = output.find('\0');
            std::string piece = unicode::replacingInvalid(output.substr(0, end));
            output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
            if (!piece.starts_with("worktree "))
                continue;
            // 9 is the length of the prefix with its space.
            std::string worktree = StoragePaths::canonical(piece.substr(9));
            // Git also lists worktrees whose folder has been deleted; those fail the folder test.
            if (state.sources.contains(worktree) || !isFolderEntry(worktree))
                continue;
            std::optional<std::string> holder = conductorContainer(worktree);
            state.sources[worktree] = holder ? "Conductor" : "Related worktree";
            if (holder)
                state.containers[worktree] = *holder;
            else
                state.containers.erase(worktree);
        }
    }
}

// Builds the placeholder shown until a project is measured. With no buckets filled its bytes() is
// 0, and measured stays false, which keeps the scan partial if it stops early.
StorageProject StorageScanner::descriptor(const std::string &path, const std::string &source,
                                          const std::optional<std::string> &container) {
    StorageProject project;
    project.path = path;
    project.source = source;
    project.container = container;
    // A container's own entry is named after its folder and skips the resolver, so it carries no
    // repository.
    if (container == path) {
        project.name = std::string(lastPathComponent(path));
        project.branch = "Shared files";
    } else {
        std::optional<Project> resolved = m_resolver.resolve(path, WallClock::now());
        project.name = resolved ? resolved->name : std::string(lastPathComponent(path));
        project.branch = resolved ? resolved->worktree : "Local folder";
        if (resolved)
            project.repository = resolved->repository;
    }
    project.worktree = isRegularFileEntry(path + "/.git");
    project.partial = true;
    project.gitSummary = "Waiting for scan";
    project.measured = false;
    return project;
}

// Discovery, description, measurement, ordering and summary, in that order. A stop during
// measurement leaves the remaining projects in the list as descriptors.
StorageScan StorageScanner::scan(const std::vector<StorageLocation> &locations, bool includeRelatedWorktrees,
                                 const Progress &progress, const Update &update) {
    ScanState state;
    state.includeRelatedWorktrees = includeRelatedWorktrees;
    for (const StorageLocation &location : locations) {
        if (stopped()) {
            state.result.partial = true;
            break;
        }
        std::string path = StoragePaths::canonical(location.path);
        // A location that is gone or is no folder is passed over without a note and does not
        // appear in the result's locations.
        if (!isFolderEntry(path))
            continue;
        state.result.locations.push_back({path, location.source});
        discover(state, path, location.source, 0);
    }
    if (includeRelatedWorktrees)
        addRelatedWorktrees(state);

    StorageScan &result = state.result;
    // Every project path, needed in full before the first measurement so that each project can be
    // told about the others.
    std::set<std::string> roots;
    for (const auto &[path, source] : state.sources) {
        auto container = state.containers.find(path);
        result.projects.push_back(descriptor(
            path, source,
            container == state.containers.end() ? std::nullopt : std::optional<std::string>(container->second)));
        roots.insert(path);
    }
    // Saved because interim reports always say partial; the final flag is worked out anew from
    // this value, the stop state and the projects.
    bool partialBefore = result.partial;
    result.partial = true;
    if (update)
        update(result);

    for (std::size_t index = 0; index < result.projects.size(); ++index) {
        if (stopped())
            break;
        const StorageProject &project = result.projects[index];
        if (progress)
            progress(std::to_string(index + 1) + "/" + std::to_string(result.projects.size()) + " \u00b7 " +
                     project.name + " \u00b7 " + project.branch);
        // A project is measured with all other roots excluded and its own taken out. For container
        // /w/acme the set holds /w/acme/paris, so the child's files are not also meant to count as
        // shared ones.
        std::set<std::string> excluded = roots;
        excluded.erase(project.path);
        StorageProject measured = measure(project, excluded, [&](const StorageProject &interim) {
            // Replaces the entry in place, so each report is a complete scan with one project
            // further along.
            result.projects[index] = interim;
            if (update)
                update(result);
        });
        result.projects[index] = std::move(measured);
        if (update)
            update(result);
    }

    // Sizes are added up once per project before sorting; bytes() is evaluated before the project
    // is moved.
    std::vector<std::pair<std::uint64_t, StorageProject>> sized;
    for (StorageProject &project : result.projects)
        sized.emplace_back(project.bytes(), std::move(project));
    // Largest first, equal sizes by path, which gives a fixed order because paths are unique keys
    // of the sources map.
    std::stable_sort(sized.begin(), sized.end(), [](const auto &left, const auto &right) {
        if (left.first != right.first)
            return left.first > right.first;
        return unicode::scalarLess(left.second.path, right.second.path);
    });
    result.projects.clear();
    for (auto &entry : sized)
        result.projects.push_back(std::move(entry.second));

    // Read once, so the partial flag and the closing note agree even if the deadline passes
    // between them.
    bool stoppedNow = stopped();
    result.partial = partialBefore || stoppedNow ||
                     std::any_of(result.projects.begin(), result.projects.end(),
                                 [](const StorageProject &project) { return project.partial || !project.measured; });
    result.notes.insert(result.notes.end(), m_measureNotes.begin(), m_measureNotes.end());
    if (stoppedNow)
        result.notes.push_back(m_token->cancelled()
                                   ? "Scan stopped. Some folders are still unmeasured. Rescan to finish."
                                   : "Scan interrupted by its configured limit.");
    // unique removes only neighbouring duplicates, so the sort has to come first; the same note
    // raised twice is then shown once.
    std::sort(result.notes.begin(), result.notes.end(), unicode::ScalarLess{});
    result.notes.erase(std::unique(result.notes.begin(), result.notes.end()), result.notes.end());
    // Marks the end of the scan, replacing the time at which the result was created.
    result.date = WallClock::now();
    return result;
}

} // namespace caldrix
