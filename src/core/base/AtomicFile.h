#pragma once

#include <string>
#include <string_view>

// Writing data-folder files so that a reader sees the old file or the new one,
// never a part: a private temporary file in the same folder, fsync, rename,
// fsync of the folder. Failures throw std::system_error and leave no
// temporary file behind.
namespace caldrix::atomicFile {

// Creates folder and its missing parents; the folders it creates get 0700,
// existing ones keep their mode.
void createFolders(const std::string &folder);

// Replaces path with bytes (mode 0600). A symbolic link at path is replaced,
// never followed.
void write(const std::string &path, std::string_view bytes);

// Writes a new file (mode 0600) that must not exist yet.
void writeNew(const std::string &path, std::string_view bytes);

} // namespace caldrix::atomicFile
