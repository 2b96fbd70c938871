/*
 * Moves an item into a trash folder on the item's own device by renaming it, and can rename it
 * back. move asks placeFor which trash serves the device, makes that folder with files/ and info/,
 * reserves a name by creating its info file, then renames the item into files/ under that name.
 * Failures travel as errno values, which move throws through fail and putBack answers with false.
 * putBack relies on the files/ and info/ layout of the paths move returns.
 */
#include "platform/Trash.h"

#include "core/base/DataFolder.h"
#include "core/base/FileDescriptor.h"
#include "core/base/PlatformError.h"
#include "core/base/SystemText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr int nameAttempts = 10000;

[[noreturn]] void fail(int error) {
    throw PlatformError::fromErrno(error);
}

// Gives the errno value back instead of throwing, since move treats EEXIST as a cue to try the
// next name and anything else as a failure.
int renameNoReplace(int fromFolder, const char *from, int toFolder, const char *to) {
    return renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// A folder of ours: made 0700 when missing; a link or another user's folder
// is refused.
void ensurePrivateFolder(const std::string &path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        fail(errno);
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        fail(errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid())
        fail(ENOTDIR);
}

// Works byte by byte: a space (0x20) gives %20, and é in UTF-8 (C3 A9) gives %C3%A9. c must be
// unsigned, as a negative char would make c >> 4 index before digits.
std::string percentEncoded(const std::string &path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        }
    }
    return encoded;
}

std::string localDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Mount points are written with octal escapes for space, tab, newline, "\".
std::string unescapedMountPoint(const std::string &field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // \040 is read digit by digit as 0, 4, 32, which is a space. A backslash without three
        // octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (std::size_t k = 1; k <= 3 && octal; ++k) {
                char digit = field[i + k];
                octal = digit >= '0' && digit <= '7';
                value = value * 8 + (digit - '0');
            }
            if (octal) {
                text += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// The character after root must be a slash: with root /mnt/usb, the path /mnt/usbstick has the
// same first eight characters but an s follows, so it is not inside.
bool inside(const std::string &path, const std::string &root) {
    if (root == "/")
        return true;
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The longest mount point that holds path.
std::optional<std::string> mountTop(const std::string &mountInfo, const std::string &path) {
    std::ifstream stream(mountInfo);
    std::optional<std::string> best;
    for (std::string line; std::getline(stream, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        if (!(fields >> id >> parent >> numbers >> root >> point))
            continue;
        std::string top = unescapedMountPoint(point);
        if (inside(path, top) && (!best || top.size() > best->size()))
            best = top;
    }
    return best;
}

// A folder of the trash, opened without following a link.
int openFolder(const std::string &path) {
    int descriptor = open(path.c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        fail(errno);
    return descriptor;
}

} // namespace

// An empty pathBase also tells move that this is the home trash; a trash at a mount's top has a
// base even for the root, where it is "/".
struct Trash::Place {
    std::string folder;   // holds files/ and info/
    std::string pathBase; // Path= is relative to this; empty: absolute
};

Trash::Trash() : Trash(Seams{}) {}

Trash::Trash(Seams seams) : m_seams(std::move(seams)) {
    if (!m_seams.rename)
        m_seams.rename = renameNoReplace;
}

Trash::Place Trash::placeFor(dev_t device, const std::string &path) const {
    std::optional<std::string> dataHome = m_seams.dataHome;
    if (!dataHome) {
        const char *xdg = std::getenv("XDG_DATA_HOME");
        if (xdg != nullptr && xdg[0] == '/')
            dataHome = xdg;
        else if (std::optional<std::string> home = homeFolder())
            dataHome = *home + "/.local/share";
    }
    if (dataHome) {
        // The data folder may not exist yet: its nearest existing folder
        // tells the device.
        std::string existing = *dataHome;
        struct stat status {};
        // With /home/u as the nearest existing folder, /home/u/.local/share is cut to
        // /home/u/.local and then to /home/u. The max with 1 keeps the leading slash, so the walk
        // can end at "/".
        while (stat(existing.c_str(), &status) != 0 && existing.size() > 1)
            existing = existing.substr(0, std::max<std::size_t>(existing.rfind('/'), 1));
        // A rename cannot cross file systems, so the home trash serves only items on its own
        // device.
        if (status.st_dev == device)
            return {*dataHome + "/Trash", {}};
    }
    std::optional<std::string> top = mountTop(m_seams.mountInfo, path);
    if (!top)
        fail(ENOENT);
    std::string base = *top == "/" ? "" : *top;
    std::string shared = base + "/.Trash";
    struct stat sharedStatus {};
    // The shared folder counts only as a real directory with the sticky bit, which keeps users
    // from renaming or removing one another's entries. User 1000 then gets /mnt/usb/.Trash/1000,
    // otherwise /mnt/usb/.Trash-1000.
    if (lstat(shared.c_str(), &sharedStatus) == 0 && S_ISDIR(sharedStatus.st_mode) && (sharedStatus.st_mode & S_ISVTX))
        return {shared + "/" + std::to_string(getuid()), *top};
    return {base + "/.Trash-" + std::to_string(getuid()), *top};
}

std::string Trash::move(int parent, const std::string &name, const std::string &path) const {
    struct stat item {};
    if (fstatat(parent, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno);
    Place place = placeFor(item.st_dev, path);
    if (place.pathBase.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parentFolder(place.folder), error);
    }
    ensurePrivateFolder(place.folder);
    ensurePrivateFolder(place.folder + "/files");
    ensurePrivateFolder(place.folder + "/info");
    FileDescriptor files(openFolder(place.folder + "/files"));
    FileDescriptor info(openFolder(place.folder + "/info"));

    std::string recorded = path;
    // Path= in a mount's trash is relative to the mount: /mnt/usb/docs/a.txt with base /mnt/usb
    // drops 8 + 1 characters and gives docs/a.txt. The root is itself the slash, so one character
    // goes.
    if (!place.pathBase.empty())
        recorded = place.pathBase == "/" ? path.substr(1) : path.substr(place.pathBase.size() + 1);
    std::string content = "[Trash Info]\nPath=" + percentEncoded(recorded) + "\nDeletionDate=" + localDate() + "\n";
    for (int attempt = 1; attempt <= nameAttempts; ++attempt) {
        std::string trashed = attempt == 1 ? name : name + "." + std::to_string(attempt);
        std::string infoName = trashed + ".trashinfo";
        // O_EXCL makes the creation the claim on the name: an existing info file means the name is
        // taken, and the next number is tried.
        int descriptor =
            openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor < 0)
            fail(errno);
        bool written = write(descriptor, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        int writeError = errno;
        close(descriptor);
        if (!written) {
            unlinkat(info.get(), infoName.c_str(), 0);
            fail(writeError);
        }
        int error = m_seams.rename(parent, name.c_str(), files.get(), trashed.c_str());
        // files/ may hold an entry that has no info file. The one just written is then withdrawn,
        // or it would describe someone else's item.
        if (error == EEXIST) {
            unlinkat(info.get(), infoName.c_str(), 0);
            continue;
        }
        if (error != 0) {
            unlinkat(info.get(), infoName.c_str(), 0);
            fail(error);
        }
        return place.folder + "/files/" + trashed;
    }
    fail(EEXIST);
}

bool Trash::putBack(const std::string &trashed, int parent, const std::string &name) const {
    std::string filesFolder = parentFolder(trashed);
    std::string trashedName = trashed.substr(filesFolder.size() + 1);
    int files = open(filesFolder.c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
    if (files < 0)
        return false;
    FileDescriptor filesDescriptor(files);
    if (m_seams.rename(files, trashedName.c_str(), parent, name.c_str()) != 0)
        return false;
    // The info file goes after the rename has succeeded, so a failed attempt leaves the pair
    // whole.
    std::string info = parentFolder(filesFolder) + "/info/" + trashedName + ".trashinfo";
    unlink(info.c_str());
    return true;
}

} // namespace caldrix
