#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The catalogue the text tests read is the source tree's resources/cs.json,
// not an installed copy: a test checks the file a change edits.
namespace caldrix {

inline const std::filesystem::path &sourceCataloguePath() {
    static const std::filesystem::path path = std::filesystem::path(CALDRIX_SOURCE_DIR) / "resources" / "cs.json";
    return path;
}

// A whole file as bytes; empty when it cannot be read.
inline std::string readWholeFile(const std::filesystem::path &path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

} // namespace caldrix
