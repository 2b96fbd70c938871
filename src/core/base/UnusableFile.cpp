/*
 * Words the one-line messages about files that could not be used, and moves such a file out of the
 * way. The line builders only return text; tellOnce prints, remembering its lines for the life of
 * the process. The path moveAside returns fits the aside argument of the builders that name a kept
 * copy.
 */
#include "core/base/UnusableFile.h"

#include "core/base/SystemText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <set>
#include <system_error>

namespace caldrix::unusableFile {

namespace {

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kib = 1024, mib = 1024 * 1024;
    // Only exact multiples get a larger unit, so nothing is rounded: 65536 gives "64 KiB", 1572864
    // gives "1536 KiB", 1000 stays in bytes.
    if (bytes >= mib && bytes % mib == 0)
        return std::to_string(bytes / mib) + " MiB";
    if (bytes >= kib && bytes % kib == 0)
        return std::to_string(bytes / kib) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string reason(boundedFile::Error error, std::size_t cap) {
    switch (error) {
    case boundedFile::Error::missing:
    case boundedFile::Error::notRegular:
        return notRegular;
    case boundedFile::Error::tooLarge:
        return "larger than " + sizeText(cap);
    case boundedFile::Error::readError:
        break;
    }
    return unreadableContents;
}

std::string keptAsideLine(const std::string &file, const std::string &reason, const std::string &aside) {
    return "caldrix: " + file + " could not be read (" + reason + "); kept as " + aside;
}

std::string skippedLine(const std::string &file, const std::string &reason) {
    return "caldrix: " + file + " skipped (" + reason + ")";
}

std::string leftInPlaceLine(const std::string &file, const std::string &reason, const std::string &consequence) {
    return "caldrix: could not read " + file + " (" + reason + "); " + consequence;
}

std::string keptBeforeRewriteLine(const std::string &file, const std::string &aside) {
    return "caldrix: kept the text of " + file + " as " + aside + " before rewriting it";
}

void tellOnce(const std::string &line) {
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard guard(lock);
    // The insertion reports false for a line already told. The lock is held through the write, so
    // lines told by two threads cannot mix.
    if (told.insert(line).second)
        std::cerr << line << std::endl;
}

std::string moveAside(const std::string &path, const std::string &name) {
    std::string aside = parentFolder(path) + "/" + name;
    // The flag makes check and rename one step: an existing target fails with EEXIST.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0)
        throw std::system_error(errno, std::generic_category(), "move aside " + path);
    return aside;
}

} // namespace caldrix::unusableFile
