#include "CaldrixStore.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace caldrix {

namespace {

std::optional<std::string> createdFolder;

void removePreviewFolder() {
    if (createdFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(*createdFolder, ignored);
    }
}

} // namespace

std::optional<std::string> previewDataFolder() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code error;
        std::filesystem::path base = runtime != nullptr && runtime[0] == '/'
                                         ? std::filesystem::path(runtime)
                                         : std::filesystem::temp_directory_path(error);
        if (error)
            return;
        // mkdtemp creates a new 0700 folder and never reuses or follows an
        // existing path, so nobody can plant one in advance.
        std::string pattern = (base / "CaldrixPreview-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        createdFolder = pattern;
        std::atexit(removePreviewFolder);
    });
    return createdFolder;
}

} // namespace caldrix
