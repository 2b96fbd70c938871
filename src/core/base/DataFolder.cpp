#include "DataFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace caldrix {

namespace {

bool absolute(const char *path) { return path != nullptr && path[0] == '/'; }

#ifdef CALDRIX_PRIVATE_PREVIEW
constexpr bool previewBuild = true;
#else
constexpr bool previewBuild = false;
#endif

std::optional<bool> &previewOverride() {
    static std::optional<bool> value;
    return value;
}

// Private preview builds keep their files apart from the released program's.
const char *productFolder() { return AppData::privatePreview() ? "/Caldrix-Preview" : "/Caldrix"; }

} // namespace

bool AppData::privatePreview() { return previewOverride().value_or(previewBuild); }

void AppData::overridePrivatePreview(std::optional<bool> on) { previewOverride() = on; }

std::optional<std::string> AppData::root() { return defaultDataFolder(); }

std::optional<std::string> homeFolder() {
    const char *home = std::getenv("HOME");
    if (absolute(home))
        return std::string(home);
    if (const passwd *entry = getpwuid(getuid()); entry != nullptr && absolute(entry->pw_dir))
        return std::string(entry->pw_dir);
    return std::nullopt;
}

std::optional<std::string> defaultDataFolder() {
    const char *data = std::getenv("XDG_DATA_HOME");
    if (absolute(data))
        return std::string(data) + productFolder();
    if (std::optional<std::string> home = homeFolder())
        return *home + "/.local/share" + productFolder();
    return std::nullopt;
}

} // namespace caldrix
