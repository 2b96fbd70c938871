/*
 * Resolves a folder to its canonical path and opens it once as a directory, so a path that comes
 * back was reachable and was a folder at that moment.
 */
#include "platform/FolderGrant.h"

#include "core/base/SystemText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace caldrix {

std::variant<QByteArray, std::string> folderBookmark(const std::string &folder) {
    std::unique_ptr<char, decltype(&std::free)> canonical(realpath(folder.c_str(), nullptr), &std::free);
    if (!canonical)
        return errorText(errno);
    int descriptor = open(canonical.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errorText(errno);
    // The open was only a test; the path is the whole reference.
    close(descriptor);
    return QByteArray(canonical.get());
}

} // namespace caldrix
