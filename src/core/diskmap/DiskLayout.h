#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// One line of /proc/self/mountinfo.
struct MountRecord {
    std::int64_t id = 0;
    std::int64_t parent = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string root;       // the folder of the file system mounted here (field 4)
    std::string mountPoint; // octal escapes decoded
    std::string type;
    std::string source;
    std::size_t order = 0; // line number in the table
};

// The lines that parse; others are passed over.
std::vector<MountRecord> parseMountTable(std::string_view text);

// What a walk of one folder enters: the file system holding the folder, plus
// every further local disk file system mounted below it, each once, at its
// own mount point. Every other mount point below the folder is left out.
struct DiskLayout {
    std::optional<MountRecord> home;   // the mount holding the walked folder
    std::vector<MountRecord> entered;  // further file systems, in choosing order
    std::vector<std::string> enter;    // their mount points
    std::vector<std::string> leaveOut; // every other mount point below the folder
};

DiskLayout diskLayout(const std::vector<MountRecord> &mounts, const std::string &folder);

// Whether path is folder or lies below it, comparing whole components.
bool pathWithin(std::string_view path, std::string_view folder);

// A /dev/disk/by-label name with its "\xNN" escapes decoded.
std::string decodedLabel(std::string_view name);

} // namespace caldrix
