/*
 * Builds a uniquely named temporary folder and fills it with files, links, FIFOs, device nodes and
 * sparse files at paths relative to its root. The makers create missing parent folders first and
 * report failure by throwing. The destructor removes the whole tree and swallows errors, as it
 * must not throw.
 */
#include "FixtureTree.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>
#include <vector>

FixtureTree::FixtureTree() {
    std::filesystem::path base = std::filesystem::temp_directory_path() / "caldrix-test-XXXXXX";
    std::string pattern = base.string();
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot create a fixture folder");
    m_root = name.data();
}

FixtureTree::~FixtureTree() {
    std::error_code error;
    // Folders a test made unreadable must be opened up again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The iterator yields a folder before it descends into it, so the added permissions take
        // effect in time for its content. Links are left out because permissions() follows them
        // and would change a target outside the tree.
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(m_root, error);
}

// An existing file is replaced, not appended to.
void FixtureTree::write(const std::string &relative, const std::string &content) const {
    std::filesystem::path file = path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << content;
    if (!stream)
        throw std::runtime_error("cannot write " + file.string());
}

void FixtureTree::makeFolder(const std::string &relative) const {
    std::filesystem::create_directories(path(relative));
}

void FixtureTree::makeLink(const std::string &relative, const std::string &target) const {
    std::filesystem::path link = path(relative);
    std::filesystem::create_directories(link.parent_path());
    // The target is stored as given and need not exist; a relative one is resolved from the link's
    // own folder. An existing entry at the link's name makes this throw.
    std::filesystem::create_symlink(target, link);
}

void FixtureTree::makeFifo(const std::string &relative) const {
    std::filesystem::path fifo = path(relative);
    std::filesystem::create_directories(fifo.parent_path());
    if (mkfifo(fifo.c_str(), 0600) != 0)
        throw std::system_error(errno, std::generic_category(), "mkfifo " + fifo.string());
}

void FixtureTree::makeDeviceStandIn(const std::string &relative) const {
    std::filesystem::path node = path(relative);
    // Needed here as well, since mknod runs before makeFifo gets to create the parents.
    std::filesystem::create_directories(node.parent_path());
    // A container may refuse even root a device node: then the FIFO.
    if (geteuid() == 0 && mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
        return;
    makeFifo(relative);
}

void FixtureTree::makeSparse(const std::string &relative, std::uintmax_t size) const {
    write(relative, "");
    // Growing an empty file leaves a hole that reads as zeros.
    std::filesystem::resize_file(path(relative), size);
}

// Looks at one level only; the standard iterator leaves out "." and "..".
std::set<std::string> namesIn(const std::filesystem::path &folder) {
    std::set<std::string> names;
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}
