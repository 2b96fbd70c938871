#pragma once

#include "core/base/ScratchFolder.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace caldrix::bench {

// A fresh private folder (0700) of one bench run under TMPDIR, named
// caldrix-bench-NAME-<pid>-<start>-XXXXXX, removed with everything in it,
// never following a link, when the object ends: two runs at once never share
// one. What killed runs of the same bench left is removed first.
class BenchFolder {
public:
    // Exits with a message when the folder cannot be made.
    explicit BenchFolder(std::string_view bench);

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path &name) const { return m_path / name; }

private:
    std::optional<ScratchFolder> m_folder;
    std::filesystem::path m_path;
};

} // namespace caldrix::bench
