#pragma once

#include <string>
#include <string_view>

namespace caldrix {

// The absolute form of a path with "." and ".." removed and no trailing
// slash, links not resolved; a relative path resolves against base, else the
// working folder.
std::string standardizedPath(const std::string &path, const std::string &base = {});

// The text after the last "/" (the whole path when it has none).
std::string_view lastPathComponent(std::string_view path);

} // namespace caldrix
