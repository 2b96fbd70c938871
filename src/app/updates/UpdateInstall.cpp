/*
 * Finds where this copy is installed and replaces that tree with one unpacked from a zip archive.
 * installRoot gives the folder that selfUpdatable, makeStaging and removeAbandonedStaging work
 * from, and the last two share one name prefix. extract reads the archive twice: first to have
 * ArchiveRules judge the whole listing before anything is written, then to write entries that must
 * match that listing. swap then trades the finished tree with the install by renaming, so both
 * must lie on the same file system. Failures come back as text, or as none or null.
 */
#include "app/updates/UpdateInstall.h"

#include "core/release/ArchiveRules.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace caldrix::UpdateInstall {

namespace {

namespace fs = std::filesystem;

struct ReaderFree {
    void operator()(archive *reader) const { archive_read_free(reader); }
};
struct WriterFree {
    void operator()(archive *writer) const { archive_write_free(writer); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

// Only the zip format is enabled, so other archive formats fail to read. Null stands for both a
// failed allocation and a file that could not be opened.
Reader openZip(const std::string &path) {
    Reader reader(archive_read_new());
    if (!reader)
        return reader;
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        reader.reset();
    return reader;
}

ArchiveRules::Entry described(archive_entry *entry) {
    ArchiveRules::Entry described;
    const char *path = archive_entry_pathname(entry);
    described.path = path ? path : "";
    // Keeps the permission, setuid, setgid and sticky bits; the file type is told by kind instead.
    described.mode = static_cast<unsigned>(archive_entry_mode(entry)) & 07777u;
    // An unset size is listed as 0, so the listing alone can't bound the output; extract counts
    // the real bytes as well.
    described.size = archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        described.kind = ArchiveRules::Entry::Kind::file;
        break;
    case AE_IFDIR:
        described.kind = ArchiveRules::Entry::Kind::folder;
        break;
    case AE_IFLNK: {
        described.kind = ArchiveRules::Entry::Kind::symlink;
        const char *target = archive_entry_symlink(entry);
        described.linkTarget = target ? target : "";
        break;
    }
    // Devices, pipes and sockets, for example, end up here.
    default:
        described.kind = ArchiveRules::Entry::Kind::other;
    }
    return described;
}

// Every entry's description, none when the archive cannot be read whole.
std::optional<std::vector<ArchiveRules::Entry>> listing(const std::string &archivePath) {
    Reader reader = openZip(archivePath);
    if (!reader)
        return std::nullopt;
    std::vector<ArchiveRules::Entry> entries;
    archive_entry *entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        entries.push_back(described(entry));
        // A listing longer than the limit is refused anyway.
        if (entries.size() > ArchiveRules::mostEntries)
            return entries;
    }
    // Anything but a clean end of archive, even a mere warning on one header, discards the entries
    // gathered so far.
    if (status != ARCHIVE_EOF)
        return std::nullopt;
    return entries;
}

// The umask read without setting it: umask() would change it for the other
// threads meanwhile. /proc has it since Linux 4.7.
mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    // For a line "Umask:", a tab and "0022", parsing starts after the six characters of the label;
    // strtoul skips the tab and base 8 gives 022.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// An archive made elsewhere may carry group- or world-writable modes.
mode_t installedMode(const ArchiveRules::Entry &entry, mode_t mask) {
    // With a umask of 022, a file listed as 0775 becomes 0755 and one listed as 0664 becomes 0644;
    // with 077 they become 0700 and 0600.
    bool executable = entry.kind == ArchiveRules::Entry::Kind::folder || (entry.mode & 0111);
    return (executable ? 0755 : 0644) & ~mask;
}

// libarchive makes missing parent folders with its own mode and leaves a
// folder that already exists as it is, so folders are set once all is out.
std::optional<std::string> setFolderModes(const std::string &root, mode_t mode) {
    // The iterator below visits only what is inside root, so root itself is set here.
    if (chmod(root.c_str(), mode) != 0)
        return std::string(std::strerror(errno));
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        // chmod follows links, so the type is taken without following them: a link to a folder is
        // left alone.
        if (it->symlink_status(error).type() == fs::file_type::directory && chmod(it->path().c_str(), mode) != 0)
            return std::string(std::strerror(errno));
    }
    if (error)
        return error.message();
    return std::nullopt;
}

// For /home/me/caldrix this gives ".caldrix-update-". Creation and cleanup must agree on it, or
// abandoned folders would no longer be found.
std::string stagingPrefix(const std::string &root) {
    return "." + fs::path(root).filename().string() + "-update-";
}

// lstat makes a symbolic link fail even when it leads to a suitable folder. access adds what the
// mode bits don't show, such as a read-only mount.
bool ownedAndWritable(const std::string &path, uid_t euid) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == euid &&
           (status.st_mode & S_IWUSR) && access(path.c_str(), W_OK) == 0;
}

} // namespace

std::optional<std::string> installRoot(const std::string &executable) {
    fs::path program(executable);
    fs::path folder = program.parent_path();
    // /opt/caldrix/bin/caldrix gives /opt/caldrix. A bare "bin/caldrix" has nothing above bin and
    // gives none, and /bin/caldrix is refused below because its root would be "/".
    if (folder.filename() != "bin" || !folder.has_parent_path())
        return std::nullopt;
    std::string root = folder.parent_path().string();
    if (root.empty() || root == "/")
        return std::nullopt;
    return root;
}

bool selfUpdatable(const std::string &root, uid_t euid) {
    if (euid == 0)
        return false;
    std::string parent = fs::path(root).parent_path().string();
    // The parent counts too, because staging is created in it and swap renames entries there.
    return ownedAndWritable(root, euid) && ownedAndWritable(parent, euid);
}

std::unique_ptr<ScratchFolder> makeStaging(const std::string &root) {
    try {
        return std::make_unique<ScratchFolder>(fs::path(root).parent_path().string(), stagingPrefix(root));
    } catch (const std::system_error &) {
        return nullptr;
    }
}

std::vector<std::string> removeAbandonedStaging(const std::string &root, uid_t owner) {
    return removeAbandonedFolders(fs::path(root).parent_path().string(), stagingPrefix(root), owner);
}

// A failure after the folder is made leaves whatever was already written in into; nothing here
// deletes it.
std::optional<std::string> extract(const std::string &archivePath, const std::string &into) {
    std::optional<std::vector<ArchiveRules::Entry>> entries = listing(archivePath);
    if (!entries)
        return std::string("the archive could not be read");
    if (std::optional<std::string> refused = ArchiveRules::refusal(*entries))
        return refused;
    // mkdir fails on an existing path, so extraction starts in an empty folder. 0700 keeps other
    // users out until setFolderModes runs at the end.
    if (mkdir(into.c_str(), 0700) != 0)
        return std::string("the folder could not be made: ") + std::strerror(errno);
    Reader reader = openZip(archivePath);
    std::unique_ptr<archive, WriterFree> writer(archive_write_disk_new());
    if (!reader || !writer)
        return std::string("the archive could not be read");
    // Every path written is into + a checked relative path, so absolute
    // paths are ours; nothing is written through a link or over a file.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    const mode_t mask = processUmask();
    archive_entry *entry = nullptr;
    std::uint64_t written = 0;
    std::size_t index = 0;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        // Checked above as a whole; the second reading must say the same.
        ArchiveRules::Entry seen = described(entry);
        // The bound is tested first, so an extra entry fails before the vector is indexed; index
        // moves on with each comparison.
        if (index >= entries->size() || seen != (*entries)[index++])
            return std::string("the archive changed while it was read");
        // normalized is dereferenced unchecked: this relies on the entry equalling one that
        // refusal has already accepted.
        std::string target = into + "/" + *ArchiveRules::normalized(seen.path);
        archive_entry_set_pathname(entry, target.c_str());
        if (seen.kind != ArchiveRules::Entry::Kind::symlink)
            archive_entry_set_perm(entry, installedMode(seen, mask));
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return std::string("an entry could not be written: ") + archive_error_string(writer.get());
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            // Counted before writing, so the block that would pass the limit never reaches the
            // disk, whatever sizes the headers gave.
            written += size;
            if (written > ArchiveRules::mostBytes)
                return std::string("too large");
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return std::string("an entry could not be written: ") + archive_error_string(writer.get());
        }
        if (read != ARCHIVE_EOF)
            return std::string("the archive could not be read");
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return std::string("an entry could not be written: ") + archive_error_string(writer.get());
    }
    if (status != ARCHIVE_EOF)
        return std::string("the archive could not be read");
    // libarchive puts off some folder attributes until close, so setFolderModes must come after it
    // to have the last word.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return std::string("the archive could not be written");
    if (std::optional<std::string> failed = setFolderModes(into, 0755 & ~mask))
        return "the folders' modes could not be set: " + *failed;
    struct stat program {};
    std::string programPath = into + "/" + ArchiveRules::programPath;
    // lstat again, so a symbolic link at the program's path does not pass for the program.
    if (lstat(programPath.c_str(), &program) != 0 || !S_ISREG(program.st_mode) || !(program.st_mode & S_IXUSR))
        return std::string("no executable bin/caldrix");
    return std::nullopt;
}

std::optional<std::string> swap(const std::string &tree, const std::string &root) {
    if (renameat2(AT_FDCWD, tree.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) == 0)
        return std::nullopt;
    // EINVAL and ENOSYS mean that the exchange is not supported here; other errors would not be
    // cured by plain renames.
    if (errno != EINVAL && errno != ENOSYS)
        return std::string("the install could not be replaced: ") + std::strerror(errno);
    // No exchange on this file system: move the old tree aside first.
    std::string aside = tree + ".old";
    if (rename(root.c_str(), aside.c_str()) != 0)
        return std::string("the install could not be replaced: ") + std::strerror(errno);
    if (rename(tree.c_str(), root.c_str()) != 0) {
        // Saved because the rename that puts the old install back may overwrite errno.
        int error = errno;
        rename(aside.c_str(), root.c_str());
        return std::string("the install could not be replaced: ") + std::strerror(error);
    }
    // The new install is already in place, so trouble here is no failure: the old tree is deleted
    // if it can't take tree's path.
    if (rename(aside.c_str(), tree.c_str()) != 0)
        removeTree(aside);
    return std::nullopt;
}

void removeTree(const std::string &path) {
    // Errors are dropped, so cleanup is best effort; a path that does not exist is no error.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

} // namespace caldrix::UpdateInstall
