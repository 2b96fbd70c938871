#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

// What lies at a path, the entry itself (a link is not followed), to tell
// that nothing was lost, moved elsewhere or replaced.
struct FileEntry {
    mode_t type = 0; // S_IFREG, S_IFLNK, ...; 0 when nothing is there
    ino_t inode = 0;
    dev_t device = 0; // a device node's numbers
    std::uintmax_t size = 0;
    std::string link;         // a link's target
    std::uint64_t digest = 0; // a regular file's content, up to 64 MiB; larger ones by size alone

    friend bool operator==(const FileEntry &, const FileEntry &) = default;
};

FileEntry fileEntry(const std::filesystem::path &path);
