#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace caldrix {

// A private folder (0700) that one run of the program works in, named
// PREFIX<pid>-<start>-XXXXXX: the process id and its start time (clock ticks
// after boot, field 22 of /proc/PID/stat) say which run made it, and that run
// holds an flock on the folder while it lives. A later start can so tell what
// a killed run left (removeAbandonedFolders) from what a live one still uses,
// whatever process ids were reused meanwhile.
class ScratchFolder final {
public:
    // Makes the folder inside parent, and parent itself (0700) when missing.
    // Throws std::system_error when either cannot be made.
    ScratchFolder(const std::string &parent, std::string_view prefix);
    // Removes the folder with everything in it.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::string &path() const { return m_path; }

    // Deletes the folder and everything in it, never following a link, and
    // lets go of it; later calls do nothing. Failures are ignored.
    void remove();

private:
    std::string m_path;
    int m_folder = -1; // Owned: the folder, open and locked.
};

// The start time of process pid in clock ticks after boot; absent when it is
// gone or cannot be read.
std::optional<std::uint64_t> processStartTicks(pid_t pid);

// Removes the folders named as a ScratchFolder of prefix in parent that a
// finished or killed run left: real folders of owner whose process has
// ended (gone, or a zombie) or is another process under the same id, and
// which no process holds locked. A link of such a name is removed itself when owner made it, never
// what it points to. Folders of other users, of live runs and those it
// cannot judge stay. Gives the paths removed.
std::vector<std::string> removeAbandonedFolders(const std::string &parent, std::string_view prefix, uid_t owner);

} // namespace caldrix
