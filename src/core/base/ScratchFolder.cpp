#include "core/base/ScratchFolder.h"

#include "core/base/AtomicFile.h"
#include "core/base/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace caldrix {

namespace {

// Whether the run that made a folder still lives.
enum class Run { live, ended, unknown };

// The run a folder's name records.
struct Mark {
    pid_t pid = 0;
    std::uint64_t start = 0;
};

// Reads /proc/PID/stat; error tells why not (ESRCH: the process is gone).
std::optional<std::string> statText(pid_t pid, int &error) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error = errno == ENOENT ? ESRCH : errno;
        return std::nullopt;
    }
    char buffer[4096];
    ssize_t length = read(file.get(), buffer, sizeof buffer);
    // A process reaped after the open reads as nothing.
    error = length < 0 ? errno : ESRCH;
    if (length <= 0)
        return std::nullopt;
    return std::string(buffer, std::size_t(length));
}

// The fields after the name, which ends at the last ')': the state first.
std::vector<std::string_view> fieldsAfterName(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string_view::npos)
        return fields;
    for (std::size_t at = nameEnd + 1; at < text.size();) {
        std::size_t start = text.find_first_not_of(" \n", at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
        fields.push_back(text.substr(start, end - start));
        at = end;
    }
    return fields;
}

template <typename Number> std::optional<Number> decimal(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Field 22 (starttime) is the 20th after the name; field 3 (state) the first.
constexpr std::size_t stateField = 0;
constexpr std::size_t startField = 19;

Run runOf(const Mark &mark) {
    int error = 0;
    std::optional<std::string> text = statText(mark.pid, error);
    if (!text)
        return error == ESRCH ? Run::ended : Run::unknown;
    std::vector<std::string_view> fields = fieldsAfterName(*text);
    if (fields.size() <= startField)
        return Run::unknown;
    // A zombie has closed its files already: its run is over.
    if (fields[stateField] == "Z" || fields[stateField] == "X")
        return Run::ended;
    std::optional<std::uint64_t> start = decimal<std::uint64_t>(fields[startField]);
    if (!start)
        return Run::unknown;
    return *start == mark.start ? Run::live : Run::ended;
}

// PREFIX<pid>-<start>-<suffix>, the suffix not empty.
std::optional<Mark> markOf(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix))
        return std::nullopt;
    name.remove_prefix(prefix.size());
    std::size_t first = name.find('-');
    std::size_t second = first == std::string_view::npos ? first : name.find('-', first + 1);
    if (second == std::string_view::npos || second + 1 == name.size())
        return std::nullopt;
    std::optional<pid_t> pid = decimal<pid_t>(name.substr(0, first));
    std::optional<std::uint64_t> start = decimal<std::uint64_t>(name.substr(first + 1, second - first - 1));
    if (!pid || *pid < 1 || !start)
        return std::nullopt;
    return Mark{*pid, *start};
}

std::vector<std::string> namesIn(int folder, std::string_view prefix) {
    std::vector<std::string> names;
    int listed = dup(folder);
    DIR *listing = listed < 0 ? nullptr : fdopendir(listed);
    if (listing == nullptr) {
        if (listed >= 0)
            close(listed);
        return names;
    }
    // A duplicate shares the offset: a listing starts from the top.
    rewinddir(listing);
    while (const dirent *entry = readdir(listing))
        if (std::string_view(entry->d_name).starts_with(prefix))
            names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}

// Removes everything inside the open folder, never following a link; what
// cannot be removed stays.
void removeFolderContents(int folder) {
    for (const std::string &name : namesIn(folder, "")) {
        if (name == "." || name == "..")
            continue;
        if (unlinkat(folder, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM))
            continue;
        FileDescriptor child(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.get() >= 0)
            removeFolderContents(child.get());
        unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

bool removeIfAbandoned(int parent, const std::string &name, std::string_view prefix, uid_t owner) {
    std::optional<Mark> mark = markOf(name, prefix);
    struct stat found {};
    if (!mark || fstatat(parent, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || found.st_uid != owner)
        return false;
    // The program never makes a link here: one goes, and what it leads to stays.
    if (S_ISLNK(found.st_mode))
        return unlinkat(parent, name.c_str(), 0) == 0;
    if (!S_ISDIR(found.st_mode) || runOf(*mark) != Run::ended)
        return false;
    FileDescriptor folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (folder.get() < 0 || fstat(folder.get(), &opened) != 0 || opened.st_dev != found.st_dev ||
        opened.st_ino != found.st_ino)
        return false;
    // A run in another process-id namespace reads as gone here; its lock
    // still tells. File systems without locks leave the id to decide.
    if (flock(folder.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    removeFolderContents(folder.get());
    return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

std::optional<std::uint64_t> processStartTicks(pid_t pid) {
    int error = 0;
    std::optional<std::string> text = statText(pid, error);
    if (!text)
        return std::nullopt;
    std::vector<std::string_view> fields = fieldsAfterName(*text);
    if (fields.size() <= startField)
        return std::nullopt;
    return decimal<std::uint64_t>(fields[startField]);
}

ScratchFolder::ScratchFolder(const std::string &parent, std::string_view prefix) {
    atomicFile::createFolders(parent);
    std::optional<std::uint64_t> start = processStartTicks(getpid());
    if (!start)
        throw std::system_error(EIO, std::generic_category(), "no start time of its own");
    std::string pattern =
        parent + "/" + std::string(prefix) + std::to_string(getpid()) + "-" + std::to_string(*start) + "-XXXXXX";
    // mkdtemp makes a new 0700 folder and never reuses or follows a path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), pattern);
    m_folder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folder < 0) {
        int error = errno;
        rmdir(pattern.c_str());
        throw std::system_error(error, std::generic_category(), pattern);
    }
    // Held until the folder goes; a file system without locks still has the
    // name to tell the run by.
    flock(m_folder, LOCK_EX | LOCK_NB);
    m_path = std::move(pattern);
}

ScratchFolder::~ScratchFolder() {
    remove();
}

void ScratchFolder::remove() {
    if (m_folder < 0)
        return;
    // Still locked while it empties: no other start takes it for a leftover.
    removeFolderContents(m_folder);
    rmdir(m_path.c_str());
    close(m_folder);
    m_folder = -1;
}

std::vector<std::string> removeAbandonedFolders(const std::string &parent, std::string_view prefix, uid_t owner) {
    std::vector<std::string> removed;
    FileDescriptor folder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return removed;
    for (const std::string &name : namesIn(folder.get(), prefix))
        if (removeIfAbandoned(folder.get(), name, prefix, owner))
            removed.push_back(parent + "/" + name);
    return removed;
}

} // namespace caldrix
