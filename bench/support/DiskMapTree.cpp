/*
 * Builds a file tree in two passes, one flat folder and then many small nested ones, and flushes
 * the filesystem before returning. Folder creation throws on failure, whereas a file that cannot
 * be opened is passed over silently.
 */
#include "DiskMapTree.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace caldrix::bench {
namespace {

namespace fs = std::filesystem;

void touch(const std::string &path, bool withContent) {
    // Truncation leaves a file without content at zero length even if the path existed before.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (withContent)
        (void)!::write(fd, "caldrix", 7);
    ::close(fd);
}

} // namespace

void makeDiskMapTree(const fs::path &root, int folders) {
    fs::create_directories(root / "big");
    for (int i = 0; i < folders; i++)
        touch((root / "big" / ("f" + std::to_string(i))).string(), i % 10 == 0);
    for (int i = 0; i < folders; i++) {
        // Folder 1234 lands in g34/h2/d1234: 1234 % 100 is 34, and 1234 / 100 % 10 is 2.
        const fs::path folder =
            root / ("g" + std::to_string(i % 100)) / ("h" + std::to_string(i / 100 % 10)) / ("d" + std::to_string(i));
        fs::create_directories(folder);
        const std::string first = (folder / "f0").string();
        touch(first, true);
        for (int j = 1; j < 10; j++) {
            const std::string path = (folder / ("f" + std::to_string(j))).string();
            if ((i * 10 + j) % 100 == 0)
                ::link(first.c_str(), path.c_str());
            else
                touch(path, j == 5);
        }
    }
    // Its writeback would otherwise run beside the first timed walks.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

} // namespace caldrix::bench
