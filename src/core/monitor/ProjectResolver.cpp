/*
 * Finds the project of a folder by walking up towards the root and looking in each folder for a
 * git entry or a project marker. A lookup goes through a timed cache first; on a miss the walk
 * runs, and a git hit is then described by reading a few small files of the git folder. Files that
 * cannot be read do not end the search: they only lead to plainer values.
 */
#include "core/monitor/ProjectResolver.h"

#include "core/base/BoundedFile.h"
#include "core/base/DataFolder.h"
#include "core/base/PathText.h"
#include "core/base/UnicodeText.h"
#include "core/monitor/Detector.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr std::array<const char *, 6> markers = {"package.json",   "Package.swift", "Cargo.toml",
                                                 "pyproject.toml", "go.mod",        "Gemfile"};
constexpr int walkLimit = 30;        // the start folder and 29 ancestors
constexpr double cacheLifetime = 30; // seconds
constexpr std::size_t cacheLimit = 2000;
constexpr std::size_t gitFileCap = 8192; // repository content names these files

// "/a/b" gives "/a", while "/a" gives "/", so repeated calls end at "/" and never at an empty
// string.
std::string parentOf(const std::string &folder) {
    std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string folderName(const std::string &folder) {
    std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// A folder or a regular file, links followed; a FIFO, socket or device of the
// name does not count. Looked up relative to the open folder, so deep paths
// are resolved once per folder rather than once per name.
bool entryExists(int folder, const char *name) {
    struct stat status;
    // A folder that could not be opened counts as having no entries, so the walk goes on with its
    // parent.
    return folder >= 0 && fstatat(folder, name, &status, 0) == 0 &&
           (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode));
}

bool isRegularFile(const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The text of a small file; any other read result and invalid UTF-8 are both absent, so callers
// need one fallback only.
std::optional<std::string> readText(const std::string &path) {
    auto content = boundedFile::read(path, gitFileCap);
    auto *text = std::get_if<std::string>(&content);
    if (text == nullptr || !unicode::isValidUtf8(*text))
        return std::nullopt;
    return *text;
}

std::string trimmed(const std::string &text) {
    const char *blanks = " \t\r\n\v\f";
    std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The first count code points.
std::string prefixCodePoints(const std::string &text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t points = 0; end < text.size() && points < count; ++points) {
        ++end;
        // Bytes of the form 10xxxxxx continue a code point, so they are taken along with its first
        // byte and no character is cut in half.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

} // namespace

ProjectResolver::ProjectResolver(std::optional<std::string> home)
    : m_home(standardizedPath(home ? *home : homeFolder().value_or("/"))) {}

std::optional<Project> ProjectResolver::resolve(const std::string &path, Date now) {
    if (auto cached = m_cache.find(path); cached != m_cache.end()) {
        double age = now - cached->second.first;
        // An answer exactly 30 seconds old is already looked up again.
        if (age >= 0 && age < cacheLifetime) // a clock set back cannot pin an old answer
            return cached->second.second;
    }
    std::optional<Project> result = discover(path);
    // Checked before the insert, so the map can reach 2001 entries; the next miss empties it and
    // starts over with one.
    if (m_cache.size() > cacheLimit)
        m_cache.clear();
    // Must overwrite: an expired entry may still be stored under this path, and a plain insert
    // would keep it.
    m_cache.insert_or_assign(path, std::make_pair(now, result));
    return result;
}

std::optional<Project> ProjectResolver::discover(const std::string &path) const {
    if (Detector::isInstalledPluginDirectory(path))
        return std::nullopt;
    std::string current = standardizedPath(path);
    std::optional<std::string> markerFolder;
    for (int step = 0; step < walkLimit; ++step) {
        // Tested before the folder is looked at, so the home folder and "/" are never projects
        // themselves, even with a marker in them.
        if (current == "/" || current == m_home)
            break;
        int folder = open(current.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        bool git = entryExists(folder, ".git");
        // Only the nearest marker folder is remembered, and the walk continues, because a git
        // entry further up wins. With /src/app/web/package.json and /src/app/.git, a start in web
        // gives /src/app.
        if (!git && !markerFolder)
            for (const char *marker : markers)
                if (entryExists(folder, marker)) {
                    markerFolder = current;
                    break;
                }
        if (folder >= 0)
            close(folder);
        if (git)
            return gitProject(current);
        current = parentOf(current);
    }
    if (!markerFolder)
        return std::nullopt;
    return Project(*markerFolder, std::nullopt, folderName(*markerFolder), "Local project");
}

Project ProjectResolver::gitProject(const std::string &folder) const {
    // With a .git folder this path is used as it is. With a .git file, the text after "gitdir:"
    // names the real git folder.
    std::string gitDir = folder + "/.git";
    if (isRegularFile(gitDir)) { // a linked worktree or a submodule
        std::optional<std::string> text = readText(gitDir);
        if (text && text->starts_with("gitdir:"))
            gitDir = standardizedPath(trimmed(text->substr(7)), folder);
    }
    std::string repository = folder;
    // A linked worktree has a commondir file. With git folder /r/.git/worktrees/w and the content
    // "../..", the common folder is /r/.git and its parent /r the repository. Without that file
    // the repository stays the folder itself.
    if (std::optional<std::string> common = readText(gitDir + "/commondir"))
        repository = parentOf(standardizedPath(trimmed(*common), gitDir));
    std::string head = trimmed(readText(gitDir + "/HEAD").value_or(""));
    std::string label;
    // Drops the 16 characters of the prefix and keeps the rest whole, so a branch feature/x keeps
    // its slash.
    if (head.starts_with("ref: refs/heads/"))
        label = head.substr(16);
    else if (!head.empty())
        label = prefixCodePoints(head, 8);
    else
        label = "worktree";
    return Project(folder, repository, folderName(repository), label);
}

} // namespace caldrix
