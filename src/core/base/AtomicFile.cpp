/*
 * Replaces or creates files through a synced temporary in the same folder, and cleans up
 * temporaries left by interrupted runs. write() and writeNew() take the same path: temporaryFor()
 * picks the name, createWritten() fills and syncs the file, a rename puts it in place, and
 * syncFolder() makes the rename durable. Errors leave through fail(), which reads errno, so
 * cleanup on the way must preserve it. The name built by temporaryFor() and the test in
 * isTemporaryName() must change together, or leftovers are no longer recognised.
 */
#include "core/base/AtomicFile.h"

#include "core/base/BoundedFile.h"
#include "core/base/SystemText.h"
#include "core/base/Uuid.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <variant>

namespace caldrix::atomicFile {

namespace {

[[noreturn]] void fail(const std::string &what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A write may take only part of the bytes: if 4096 of 10000 go out, the loop continues with the
// remaining 5904. An interrupted call is repeated with the same bytes.
void writeAll(int fd, std::string_view bytes, const std::string &path) {
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail("write " + path);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

// Creates path exclusively, writes and syncs it; removes it again on failure.
void createWritten(const std::string &path, std::string_view bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("create " + path);
    try {
        writeAll(fd, bytes, path);
        // The data must be on disk before the rename; otherwise a crash could leave the final name
        // on an empty or partial file.
        if (fsync(fd) != 0)
            fail("sync " + path);
    } catch (...) {
        // The exception already carries its error code, so errno need not be saved here as it is
        // after a failed close().
        close(fd);
        unlink(path.c_str());
        throw;
    }
    if (close(fd) != 0) {
        int saved = errno;
        unlink(path.c_str());
        errno = saved;
        fail("close " + path);
    }
}

std::string baseName(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary beside path, or a failure when path names no file. Its name
// keeps as much of the final name as the folder's name limit leaves room for
// (cut where a character starts), so a long but valid name can be written.
std::string temporaryFor(const std::string &path) {
    std::string name = baseName(path);
    if (name.empty()) {
        // An empty path gives ENOENT; one ending in a slash, such as "data/", gives EISDIR.
        errno = path.empty() ? ENOENT : EISDIR;
        fail("write " + path);
    }
    const std::string folder = parentFolder(path);
    const std::string tail = "." + Uuid::random().text() + ".tmp";
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    // The tail takes 41 bytes (dot, 36 for the UUID, ".tmp") and the leading dot one more, so a
    // limit of 255 leaves 213 for the name.
    std::size_t room = (limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX) - 1 - tail.size();
    if (name.size() > room) {
        std::size_t cut = room;
        // name[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut would
        // split a character, so it moves back: for a character in bytes 212 to 214, from 213 to
        // 212. At least one byte stays, as isTemporaryName() requires.
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return folder + "/." + name + tail;
}

void syncFolder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("open " + folder);
    int result = fsync(fd);
    int saved = errno;
    close(fd);
    errno = saved;
    if (result != 0)
        fail("sync " + folder);
}

} // namespace

void createFolders(const std::string &folder) {
    if (folder.empty() || folder == "/" || folder == ".")
        return;
    struct stat status;
    if (stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            fail("folder " + folder);
        }
        return;
    }
    // Parents come first, since mkdir() makes one level only. The recursion ends at an existing
    // folder or at the names returned on above.
    createFolders(parentFolder(folder));
    // Another process may create the folder after the stat(), so EEXIST counts as success.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail("create folder " + folder);
}

void write(const std::string &path, std::string_view bytes) {
    std::string temporary = temporaryFor(path);
    createWritten(temporary, bytes);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        fail("rename to " + path);
    }
    // A failure here throws although path already holds the new bytes, so an exception does not
    // prove that the old file is still there.
    syncFolder(parentFolder(path));
}

void writeNew(const std::string &path, std::string_view bytes) {
    // Through a temporary too: a kill mid-write must not leave a part under
    // the final name.
    std::string temporary = temporaryFor(path);
    createWritten(temporary, bytes);
    // The kernel checks for an existing entry and renames in one step. A separate check beforehand
    // would leave a gap in which another file could appear and be overwritten.
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        fail("create " + path);
    }
    syncFolder(parentFolder(path));
}

bool WrittenFile::holds(const std::string &path, std::string_view bytes) const {
    struct stat status;
    // The cheap checks come first, and contents are read only when identity and size match.
    // lstat() makes a link at path fail the regular-file test.
    if (!m_file || lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_dev != m_file->device ||
        status.st_ino != m_file->inode || status.st_size != static_cast<off_t>(bytes.size()))
        return false;
    // A file grown since is too large for the read.
    std::variant<std::string, boundedFile::Error> held = boundedFile::read(path, bytes.size());
    const std::string *content = std::get_if<std::string>(&held);
    return content != nullptr && *content == bytes;
}

void WrittenFile::wrote(const std::string &path) {
    struct stat status;
    // Called after the rename, this sees the inode the temporary had, because a rename keeps it. A
    // failed look also drops any earlier identity, so holds() answers false.
    if (lstat(path.c_str(), &status) == 0)
        m_file = Identity{status.st_dev, status.st_ino};
    else
        m_file.reset();
}

void WrittenFile::forget() {
    m_file.reset();
}

bool isTemporaryName(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t uuidLength = 36;
    // ".", a name of at least one character, ".", the UUID, ".tmp"
    if (name.size() < 1 + 1 + 1 + uuidLength + suffix.size() || !name.starts_with('.') || !name.ends_with(suffix))
        return false;
    std::string_view rest = name.substr(0, name.size() - suffix.size());
    std::string_view uuid = rest.substr(rest.size() - uuidLength);
    std::optional<Uuid> parsed = Uuid::parse(uuid);
    // Comparing the parsed UUID's text with the original admits only the spelling text() produces,
    // which is the one temporaryFor() writes.
    return rest[rest.size() - uuidLength - 1] == '.' && parsed && parsed->text() == uuid;
}

namespace {

bool earlier(const timespec &time, const timespec &limit) {
    return time.tv_sec < limit.tv_sec || (time.tv_sec == limit.tv_sec && time.tv_nsec < limit.tv_nsec);
}

// One folder, opened without following a link; its subfolders too while
// levels remain.
void removeStale(int folder, const std::string &path, int levels, uid_t owner, timespec limit,
                 std::vector<std::string> &removed) {
    // closedir() closes the descriptor it was given, so the listing gets a duplicate and folder
    // stays open for the openat() calls below.
    int listed = dup(folder);
    DIR *listing = listed < 0 ? nullptr : fdopendir(listed);
    if (listing == nullptr) {
        if (listed >= 0)
            close(listed);
        return;
    }
    std::vector<std::string> subfolders;
    while (const dirent *entry = readdir(listing)) {
        std::string name = entry->d_name;
        struct stat status {};
        if (name == "." || name == ".." || fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The top folder is entered with levels 1 and its subfolders with 0, where a folder
        // matches neither branch and is left alone.
        if (S_ISDIR(status.st_mode) && levels > 0) {
            subfolders.push_back(name);
        } else if (S_ISREG(status.st_mode) && isTemporaryName(name) && status.st_uid == owner &&
                   earlier(status.st_mtim, limit) && unlinkat(folder, name.c_str(), 0) == 0) {
            removed.push_back(path + "/" + name);
        }
    }
    closedir(listing);
    for (const std::string &name : subfolders) {
        // A subfolder replaced by a link since the listing fails to open and is skipped.
        int subfolder = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subfolder < 0)
            continue;
        removeStale(subfolder, path + "/" + name, levels - 1, owner, limit, removed);
        close(subfolder);
    }
}

} // namespace

std::vector<std::string> removeStaleTemporaries(const std::string &folder, uid_t owner, timespec before) {
    std::vector<std::string> removed;
    // A folder that cannot be opened gives an empty list, not an exception.
    int opened = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0)
        return removed;
    removeStale(opened, folder, 1, owner, before, removed);
    close(opened);
    return removed;
}

} // namespace caldrix::atomicFile
