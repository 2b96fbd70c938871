#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Writing data-folder files so that a reader sees the old file or the new one,
// never a part: a private temporary file in the same folder, fsync, rename,
// fsync of the folder. Failures throw std::system_error and leave no
// temporary file behind.
//
// Every temporary is named ".NAME.<UUID>.tmp" beside its target NAME, so the
// ones a killed process left behind can be told from everything else.
namespace caldrix::atomicFile {

// Creates folder and its missing parents; the folders it creates get 0700,
// existing ones keep their mode.
void createFolders(const std::string &folder);

// Replaces path with bytes (mode 0600). A symbolic link at path is replaced,
// never followed.
void write(const std::string &path, std::string_view bytes);

// Writes a new file (mode 0600) that must not exist yet: EEXIST when it does.
void writeNew(const std::string &path, std::string_view bytes);

// The file a write made, so that writing the same bytes again can be left
// out while that file is still in place and holds them (not removed, replaced
// or changed since).
class WrittenFile {
public:
    // Whether path is still the file wrote() saw and holds exactly bytes.
    bool holds(const std::string &path, std::string_view bytes) const;
    // After write(path, ...) succeeded; a file that cannot be looked at is
    // not remembered.
    void wrote(const std::string &path);
    void forget();

private:
    struct Identity {
        dev_t device;
        ino_t inode;
    };
    std::optional<Identity> m_file;
};

// Whether name (no folder) has the form of a write's temporary file.
bool isTemporaryName(std::string_view name);

// Removes the temporaries that interrupted writes left in folder and in its
// subfolders one level down: entries named as a temporary that are regular
// files of owner last changed before the time given. Nothing else is touched;
// links are never followed. Gives the paths removed. Only safe while no other
// process writes there (the single-instance lock is held).
std::vector<std::string> removeStaleTemporaries(const std::string &folder, uid_t owner, timespec before);

} // namespace caldrix::atomicFile
