#include "core/base/DataFolder.h"

#include "core/base/PathText.h"
#include "core/base/SystemText.h"
#include "core/base/UnusableFile.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix {

namespace {

bool absolute(const char *path) {
    return path != nullptr && path[0] == '/';
}

#ifdef CALDRIX_PRIVATE_PREVIEW
constexpr bool previewBuild = true;
#else
constexpr bool previewBuild = false;
#endif

std::optional<bool> &previewOverride() {
    static std::optional<bool> value;
    return value;
}

// Private preview builds keep their files apart from the released program's.
const char *productFolder() {
    return AppData::privatePreview() ? "/Caldrix-Preview" : "/Caldrix";
}

std::mutex runFoldersMutex;
// Prefix to its folder, or to none when making it failed (not retried).
std::map<std::string, std::optional<std::string>, std::less<>> runFolders;

void removeRunFolders() {
    std::lock_guard lock(runFoldersMutex);
    for (const auto &[prefix, folder] : runFolders) {
        if (folder) {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        }
    }
}

std::optional<std::string> makeRunFolder(std::string_view prefix) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    std::filesystem::path base =
        absolute(runtime) ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path(error);
    if (error)
        return std::nullopt;
    // mkdtemp creates a new 0700 folder and never reuses or follows an
    // existing path, so nobody can plant one in advance.
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return pattern;
}

} // namespace

bool AppData::privatePreview() {
    return previewOverride().value_or(previewBuild);
}

void AppData::overridePrivatePreview(std::optional<bool> on) {
    previewOverride() = on;
}

std::optional<std::string> AppData::root() {
    return defaultDataFolder();
}

std::optional<std::string> homeFolder() {
    const char *home = std::getenv("HOME");
    if (absolute(home))
        return standardizedPath(home);
    if (const passwd *entry = getpwuid(getuid()); entry != nullptr && absolute(entry->pw_dir))
        return standardizedPath(entry->pw_dir);
    return std::nullopt;
}

std::optional<std::string> previewDataFolder(std::string_view prefix) {
    std::lock_guard lock(runFoldersMutex);
    if (auto known = runFolders.find(prefix); known != runFolders.end())
        return known->second;
    if (runFolders.empty())
        std::atexit(removeRunFolders);
    return runFolders.emplace(std::string(prefix), makeRunFolder(prefix)).first->second;
}

std::string homeAbbreviated(const std::string &path, const std::string &home) {
    std::string_view stem = home;
    while (stem.size() > 1 && stem.back() == '/')
        stem.remove_suffix(1);
    if (stem.empty() || stem == "/" || !path.starts_with(stem))
        return path;
    if (path.size() == stem.size())
        return "~";
    if (path[stem.size()] != '/')
        return path;
    return "~" + path.substr(stem.size());
}

std::optional<std::string> defaultDataFolder() {
    const char *data = std::getenv("XDG_DATA_HOME");
    if (absolute(data))
        return std::string(data) + productFolder();
    if (std::optional<std::string> home = homeFolder())
        return *home + "/.local/share" + productFolder();
    return std::nullopt;
}

namespace {

// People move a cache to another disk with a link. The folder the link names
// is used by its own path, so that everything that never follows a link
// inside the cache still cleans it. Only the one link is followed, and only
// when it and the folder are this user's.
std::optional<std::string> throughLink(const std::string &named) {
    struct stat entry {};
    if (lstat(named.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
        return named; // made when first needed, or refused by what makes it
    if (entry.st_uid != geteuid()) {
        unusableFile::tellOnce(unusableFile::skippedLine(named, "a link that is not this user's"));
        return std::nullopt;
    }
    char target[PATH_MAX];
    ssize_t length = readlink(named.c_str(), target, sizeof target - 1);
    std::string folder = length > 0 ? std::string(target, std::size_t(length)) : std::string();
    if (!folder.empty() && folder.front() != '/')
        folder = parentFolder(named) + "/" + folder;
    folder = std::filesystem::path(folder).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat found {};
    if (folder.empty() || lstat(folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode) || found.st_uid != geteuid()) {
        unusableFile::tellOnce(unusableFile::skippedLine(named, "a link to no folder of this user's"));
        return std::nullopt;
    }
    return folder;
}

} // namespace

std::optional<std::string> cacheFolder() {
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (absolute(cache))
        return throughLink(std::string(cache) + "/caldrix");
    if (std::optional<std::string> home = homeFolder())
        return throughLink(*home + "/.cache/caldrix");
    return std::nullopt;
}

} // namespace caldrix
