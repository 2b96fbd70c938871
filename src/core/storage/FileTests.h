#pragma once

#include <string>
#include <sys/stat.h>

// Tests of one path that project storage makes again and again.
namespace caldrix::storageFiles {

// Something is there, links followed.
inline bool exists(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// A real folder, not a link to one.
inline bool isFolderEntry(const std::string &path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A regular file, not a link to one.
inline bool isRegularFileEntry(const std::string &path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace caldrix::storageFiles
