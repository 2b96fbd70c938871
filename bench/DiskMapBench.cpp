// Times the whole-disk walk against `du -sx -B1` on a generated tree under the
// build folder: 100,000 folders, 1,000,000 files, 1 % of them hard links, and
// one folder of 100,000 files (a smaller tree with `diskmap FOLDERS`). Also
// times one inventory query of the big folder against `ls -s -S` of it.
// Goals: the walk into a fresh inventory at most 1.0x du's wall time; CPU /
// wall above 1.5 with 4 or more cores; bytes plus the root's own equal du's;
// the query at most 1.0x ls.

#include "BenchSupport.h"

#include "diskmap/DiskUsageIndex.h"
#include "diskmap/DiskUsageScanner.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace caldrix;
using namespace caldrix::bench;
namespace fs = std::filesystem;

constexpr int runs = 5;

void touch(const std::string &path, bool withContent) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (withContent)
        (void)!::write(fd, "caldrix", 7);
    ::close(fd);
}

// Ten files per folder, two of them with a block of content, 1 % of them hard
// links to the folder's first file; one more folder with as many files as
// there are folders.
void generate(const fs::path &root, int folders) {
    const fs::path done = root / ".generated";
    if (fs::exists(done))
        return;
    fs::remove_all(root);
    fs::create_directories(root / "big");
    for (int i = 0; i < folders; i++)
        touch((root / "big" / ("f" + std::to_string(i))).string(), i % 10 == 0);
    for (int i = 0; i < folders; i++) {
        const fs::path folder = root / ("g" + std::to_string(i % 100)) / ("h" + std::to_string(i / 100 % 10)) /
                                ("d" + std::to_string(i));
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
    touch(done.string(), false);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::uint64_t duBytes(const fs::path &root) {
    std::string command = "du -sx -B1 '" + root.string() + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    char buffer[128] = {};
    std::uint64_t bytes = 0;
    if (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        std::from_chars(buffer, buffer + sizeof buffer, bytes);
    if (pipe != nullptr)
        ::pclose(pipe);
    return bytes;
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

} // namespace

int main(int argc, char **argv) {
    int folders = 100000;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::string(argv[1]).size(), folders);
    const fs::path root = fs::path(CALDRIX_BENCH_DATA) / ("diskmap-" + std::to_string(folders));
    std::cout << "generating " << root.string() << " ..." << std::endl;
    generate(root, folders);

    DiskUsageScan last;
    double cpu = 0, wall = 0;
    double walk = medianMicroseconds(
        [&] {
            DiskUsageIndex index;
            DiskUsageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, 0.75);
            double cpuBefore = cpuSeconds();
            auto start = std::chrono::steady_clock::now();
            last = scanner.scan(root.string(), &index, {});
            wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cpu = cpuSeconds() - cpuBefore;
        },
        runs);
    double du = medianMicroseconds([&] { runQuietly({"du", "-sx", "-B1", root.string()}); }, runs);

    DiskUsageIndex index;
    DiskUsageScanner(std::make_shared<StorageCancellation>(), std::nullopt, 0.75).scan(root.string(), &index, {});
    const std::string big = (root / "big").string();
    double query = medianMicroseconds([&] { (void)index.folder(big); }, runs);
    double ls = medianMicroseconds([&] { runQuietly({"ls", "-s", "-S", big}); }, runs);

    struct stat status {};
    ::lstat(root.c_str(), &status);
    const std::uint64_t counted = last.bytes() + std::uint64_t(status.st_blocks) * 512, expected = duBytes(root);
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const double ratio = walk / du, parallelism = wall > 0 ? cpu / wall : 0;
    std::cout << "walk into a fresh inventory " << fixed(walk / 1000) << " ms, du -sx " << fixed(du / 1000)
              << " ms, ratio " << fixed(ratio, 2) << " (goal <= 1.0: " << verdict(ratio <= 1.0) << ")\n"
              << "threads " << std::min<long>(cores, 16) << ", CPU / wall " << fixed(parallelism, 2)
              << " (goal > 1.5 with 4+ cores: " << verdict(cores < 4 || parallelism > 1.5) << ")\n"
              << "bytes + root's own " << counted << ", du " << expected << " (" << verdict(counted == expected)
              << ")\n"
              << "query of " << folders << " files " << fixed(query / 1000) << " ms, ls -s -S "
              << fixed(ls / 1000) << " ms, ratio " << fixed(query / ls, 2) << " (goal <= 1.0: "
              << verdict(query <= ls) << ")\n";
    return 0;
}
