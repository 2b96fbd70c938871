#include "DataFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace caldrix {

namespace {

bool absolute(const char *path) { return path != nullptr && path[0] == '/'; }

} // namespace

std::optional<std::string> defaultDataFolder() {
    const char *data = std::getenv("XDG_DATA_HOME");
    if (absolute(data))
        return std::string(data) + "/Caldrix";
    const char *home = std::getenv("HOME");
    if (absolute(home))
        return std::string(home) + "/.local/share/Caldrix";
    if (const passwd *entry = getpwuid(getuid()); entry != nullptr && absolute(entry->pw_dir))
        return std::string(entry->pw_dir) + "/.local/share/Caldrix";
    return std::nullopt;
}

} // namespace caldrix
