#pragma once

#include <ctime>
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

// Whether name (no folder) has the form of a write's temporary file.
bool isTemporaryName(std::string_view name);

// Removes the temporaries that interrupted writes left in folder and in its
// subfolders one level down: entries named as a temporary that are regular
// files of owner last changed before the time given. Nothing else is touched;
// links are never followed. Gives the paths removed. Only safe while no other
// process writes there (the single-instance lock is held).
std::vector<std::string> removeStaleTemporaries(const std::string &folder, uid_t owner, timespec before);

} // namespace caldrix::atomicFile
