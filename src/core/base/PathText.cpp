/*
 * Works on path text alone; the file system is asked only for the working folder, when a relative
 * path comes without a base.
 */
#include "core/base/PathText.h"

#include <filesystem>

namespace caldrix {

std::string standardizedPath(const std::string &path, const std::string &base) {
    std::filesystem::path full(path);
    if (full.is_relative()) {
        std::error_code ignored;
        std::filesystem::path start =
            base.empty() ? std::filesystem::current_path(ignored) : std::filesystem::path(base);
        full = (start.empty() ? std::filesystem::path("/") : start) / full;
    }
    std::string text = full.lexically_normal().string();
    // With base "/x", "a/../b/" normalizes to "/x/b/" and ends as "/x/b"; the size test keeps the
    // root "/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string_view lastPathComponent(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace caldrix
