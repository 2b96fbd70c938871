#include "AtomicFile.h"

#include "Uuid.h"
#include "SystemText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace caldrix::atomicFile {

namespace {

[[noreturn]] void fail(const std::string &what) { throw std::system_error(errno, std::generic_category(), what); }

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
        if (fsync(fd) != 0)
            fail("sync " + path);
    } catch (...) {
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
    createFolders(parentFolder(folder));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail("create folder " + folder);
}

void write(const std::string &path, std::string_view bytes) {
    std::string folder = parentFolder(path);
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        errno = path.empty() ? ENOENT : EISDIR;
        fail("write " + path);
    }
    std::string temporary = folder + "/." + name + "." + Uuid::random().text() + ".tmp";
    createWritten(temporary, bytes);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        fail("rename to " + path);
    }
    syncFolder(folder);
}

void writeNew(const std::string &path, std::string_view bytes) {
    createWritten(path, bytes);
    syncFolder(parentFolder(path));
}

} // namespace caldrix::atomicFile
