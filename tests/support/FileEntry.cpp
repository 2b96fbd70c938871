/*
 * Takes a comparable snapshot of one path with lstat, adding a link's target or a hash of a
 * regular file's content. Permission bits are masked out, so a chmod alone does not change the
 * entry.
 */
#include "FileEntry.h"

#include <fstream>
#include <sys/stat.h>

FileEntry fileEntry(const std::filesystem::path &path) {
    FileEntry entry;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return entry;
    entry.type = status.st_mode & S_IFMT;
    entry.inode = status.st_ino;
    entry.device = status.st_rdev;
    entry.size = static_cast<std::uintmax_t>(status.st_size);
    if (S_ISLNK(status.st_mode))
        entry.link = std::filesystem::read_symlink(path).string();
    if (S_ISREG(status.st_mode) && entry.size <= 64u * 1024 * 1024) {
        std::ifstream stream(path, std::ios::binary);
        std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
        char chunk[65536];
        // The last, short read fails but still delivers bytes: 100000 bytes arrive as 65536, then
        // 34464, then 0, which ends the loop.
        while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
            for (std::streamsize index = 0; index < stream.gcount(); ++index)
                hash = (hash ^ static_cast<unsigned char>(chunk[index])) * 1099511628211ULL;
        }
        entry.digest = hash;
    }
    return entry;
}
