#pragma once

#include "core/base/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// One item of a folder of the disk map: a file or folder with everything under
// it. One reserved path: "__other_files__" (items folded beyond a folder's
// limit, never a folder).
struct DiskUsageEntry {
    std::string path; // as the walk saw it: bytes, not normalised
    std::string name;
    bool directory = false;  // unreadable items count as folders
    std::uint64_t bytes = 0; // allocated bytes, hard links once
    bool partial = false;

    const std::string &id() const { return path; }
    friend bool operator==(const DiskUsageEntry &, const DiskUsageEntry &) = default;
};

// One folder of the map with the walk's counters and state.
struct DiskUsageScan {
    std::vector<DiskUsageEntry> entries;
    std::uint64_t entriesRead = 0;
    std::int64_t unreadable = 0;
    std::int64_t skippedVolumes = 0;
    bool complete = false;
    bool stopped = false;
    std::optional<std::string> failure;
    Date date = Date::now();

    // Sum of the entries' bytes, wrapping as unsigned 64-bit arithmetic does.
    std::uint64_t bytes() const;
    friend bool operator==(const DiskUsageScan &, const DiskUsageScan &) = default;
};

class DiskFileSystem;

// The size of the disk: the file system at "/" and every further local disk
// file system the walk enters.
class DiskCapacity {
public:
    // name: the disk's own label.
    DiskCapacity(std::string name, std::uint64_t total, std::uint64_t free);
    // A disk without a label, named by the program (English, to be looked up).
    static DiskCapacity unlabelled(std::uint64_t total, std::uint64_t free);
    static constexpr const char *unlabelledName = "Startup disk";

    const std::string &name() const { return m_name; }
    // Whether name came from the disk (shown as it is) or from the program.
    bool labelled() const { return m_labelled; }
    std::uint64_t total() const { return m_total; }
    std::uint64_t free() const { return m_free; } // never above total
    std::uint64_t used() const { return m_total - m_free; }

    // Nothing when "/" cannot be measured or reports no size.
    static std::optional<DiskCapacity> read();
    static std::optional<DiskCapacity> read(const DiskFileSystem &fileSystem);

    friend bool operator==(const DiskCapacity &, const DiskCapacity &) = default;

private:
    std::string m_name;
    std::uint64_t m_total;
    std::uint64_t m_free;
    bool m_labelled = true;
};

// The text shown while the inventory cannot be written.
inline constexpr const char *diskMapFailureText = "Couldn\u2019t save the disk map. Try rescanning.";

} // namespace caldrix
