#pragma once

#include "core/base/ScratchFolder.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The file-system steps of installing an update: whether this install may
// replace itself, the private staging folder beside it, the checked
// extraction and the swap. Nothing here runs what it writes.
namespace caldrix::UpdateInstall {

// The install root of a program at executable: the folder above its bin/,
// none when the program does not sit in a bin/ folder.
std::optional<std::string> installRoot(const std::string &executable);

// Whether the install at root may update itself for a process of euid: not
// root, and root and its parent are folders owned by euid and writable.
bool selfUpdatable(const std::string &root, uid_t euid);

// A new private folder beside root (the same file system, for the swap): a
// ScratchFolder whose name begins "." plus root's name plus "-update-"; none
// when it could not be made.
std::unique_ptr<ScratchFolder> makeStaging(const std::string &root);

// Removes the staging folders beside root that finished or killed runs left
// (removeAbandonedFolders); gives the paths removed.
std::vector<std::string> removeAbandonedStaging(const std::string &root, uid_t owner);

// Extracts the zip archive at archive into the new folder into, after its
// entries passed ArchiveRules; the reason when it did not. Modes are the
// user's, not the archive's: 0755 for into, folders and files with any x
// bit, 0644 for other files, less the process umask.
std::optional<std::string> extract(const std::string &archive, const std::string &into);

// Puts tree in root's place, atomically where the file system can exchange
// the two, else by two renames with the first undone when the second fails.
// The old install ends up at tree's path. The reason when it failed; root is
// then as it was.
std::optional<std::string> swap(const std::string &tree, const std::string &root);

// Removes path and everything below it, never following links.
void removeTree(const std::string &path);

} // namespace caldrix::UpdateInstall
