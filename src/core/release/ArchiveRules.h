#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What an update archive may hold before any of it is written: plain files,
// folders and symbolic links that stay inside, within fixed limits, and the
// program at bin/caldrix.
namespace caldrix::ArchiveRules {

inline constexpr std::size_t mostEntries = 20000;
inline constexpr std::uint64_t mostBytes = 1024ull * 1024 * 1024;
inline constexpr const char *programPath = "bin/caldrix";

struct Entry {
    enum class Kind { file, folder, symlink, other }; // other: devices, FIFOs, sockets
    std::string path;   // as the archive names it
    Kind kind = Kind::file;
    unsigned mode = 0;  // permission bits with setuid, setgid and sticky
    std::uint64_t size = 0;
    std::string linkTarget; // symlinks only
};

// The entry's path made relative and plain ("./a//b/" gives "a/b"); none
// when it is absolute, empty, or has a ".." component.
std::optional<std::string> normalized(const std::string &path);

// Why entry may not be extracted, none when it may.
std::optional<std::string> entryRefusal(const Entry &entry);

// Why the whole archive is refused, none when it is accepted: the first
// entry refused, too many entries or bytes, or no regular executable
// bin/caldrix.
std::optional<std::string> refusal(const std::vector<Entry> &entries);

} // namespace caldrix::ArchiveRules
