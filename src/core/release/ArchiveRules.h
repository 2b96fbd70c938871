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
// Links followed in one lookup before it counts as a loop, as Linux does.
inline constexpr int mostLinkHops = 40;

struct Entry {
    enum class Kind { file, folder, symlink, other }; // other: devices, FIFOs, sockets
    std::string path;                                 // as the archive names it
    Kind kind = Kind::file;
    unsigned mode = 0; // permission bits with setuid, setgid and sticky
    std::uint64_t size = 0;
    std::string linkTarget; // symlinks only

    bool operator==(const Entry &) const = default;
};

// The entry's path made relative and plain ("./a//b/" gives "a/b"); none
// when it is absolute, empty, or has a ".." component.
std::optional<std::string> normalized(const std::string &path);

// Why entry may not be extracted whatever else the archive holds, none when
// it may. Where a relative link leads depends on the other links: refusal
// follows it.
std::optional<std::string> entryRefusal(const Entry &entry);

// Why the whole archive is refused, none when it is accepted: the first
// entry refused, too many entries or bytes, no regular executable
// bin/caldrix, or a link that leaves the tree once all is extracted.
// Links resolve as the kernel would resolve them in the extracted tree:
// component by component from the link's folder, through the archive's
// other links (the first entry of a path is the one extracted), refused when
// a step climbs above the root, a target is absolute or a lookup takes more
// than mostLinkHops links.
std::optional<std::string> refusal(const std::vector<Entry> &entries);

} // namespace caldrix::ArchiveRules
