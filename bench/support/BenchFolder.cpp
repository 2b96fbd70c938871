#include "BenchFolder.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace caldrix::bench {

BenchFolder::BenchFolder(std::string_view bench) {
    std::error_code error;
    const std::string parent = std::filesystem::temp_directory_path(error).string();
    const std::string prefix = "caldrix-bench-" + std::string(bench) + "-";
    try {
        if (error)
            throw std::system_error(error, "no temporary folder");
        // A bench stopped with a signal leaves its folder; the next run takes it away.
        removeAbandonedFolders(parent, prefix, getuid());
        m_folder.emplace(parent, prefix);
    } catch (const std::system_error &failure) {
        std::cerr << bench << ": cannot make a folder under " << parent << ": " << failure.what() << '\n';
        std::exit(1);
    }
    m_path = m_folder->path();
}

} // namespace caldrix::bench
