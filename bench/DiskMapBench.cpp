// Times the whole-disk walk (tools/diskmap into a fresh inventory) against
// `du -sx -B1` and `gdu -n -s -p` on a tree made for the run in a folder of
// its own under TMPDIR and removed after it: 100,000 folders, 1,000,000
// files, 1 % of them hard links, and one folder of 100,000 files (a smaller
// tree with `diskmap FOLDERS`). The three commands run in turn, each round
// after one warm-up of each; the figures are medians of the rounds, printed
// with the load average before and after, since gdu's threads lose most on a
// busy machine. Also times one inventory query of the big folder against
// `ls -s -S` of it.
// Goals: walk wall at most 1.0x du's and 0.9x gdu's; walk peak resident at
// most 0.25x gdu's; walk CPU / wall no more than gdu's; bytes plus the root's
// own equal du's; the query at most 1.0x ls.

#include "BenchFolder.h"
#include "BenchSupport.h"
#include "core/diskmap/DiskUsageIndex.h"
#include "core/diskmap/DiskUsageScanner.h"
#include "DiskMapTree.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using namespace caldrix;
using namespace caldrix::bench;
namespace fs = std::filesystem;

constexpr int runs = 5;

// One run of a command with its output discarded: wall seconds, user plus
// system CPU seconds and peak resident kilobytes, from its own rusage.
struct Run {
    double wall = 0, cpu = 0, residentKb = 0;
};

std::optional<Run> measure(std::vector<std::string> command) {
    std::vector<char *> argv;
    for (std::string &argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    Run run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.residentKb = double(usage.ru_maxrss);
    return run;
}

// Medians of each figure over the rounds.
Run median(std::vector<Run> runs) {
    auto middle = [&](double Run::*field) {
        std::vector<double> values;
        for (const Run &run : runs)
            values.push_back(run.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {middle(&Run::wall), middle(&Run::cpu), middle(&Run::residentKb)};
}

bool installed(const std::string &program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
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

std::string verdict(bool met) {
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv) {
    int folders = 100000;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::string(argv[1]).size(), folders);
    const BenchFolder folder("diskmap");
    const fs::path root = folder / ("diskmap-" + std::to_string(folders));
    std::cout << "generating " << root.string() << " ..." << std::endl;
    makeDiskMapTree(root, folders);

    const bool withGdu = installed("gdu");
    if (!withGdu)
        std::cout << "gdu is not installed (scripts/deps.sh installs it): skipping its line\n";
    const std::vector<std::string> walkCommand = {DISKMAP_TOOL, root.string()};
    const std::vector<std::string> duCommand = {"du", "-sx", "-B1", root.string()};
    const std::vector<std::string> gduCommand = {"gdu", "-n", "-s", "-p", root.string()};
    std::vector<Run> walks, dus, gdus;
    const double loadBefore = oneMinuteLoad();
    bool failed = false;
    for (int round = 0; round <= runs && !failed; round++) {
        std::optional<Run> walk = measure(walkCommand), du = measure(duCommand);
        std::optional<Run> gdu = withGdu ? measure(gduCommand) : Run{};
        failed = !walk || !du || !gdu;
        if (round > 0 && !failed) { // the first round warms the caches
            walks.push_back(*walk);
            dus.push_back(*du);
            gdus.push_back(*gdu);
        }
    }
    if (failed) {
        std::cerr << "a command of the comparison failed\n";
        return 1;
    }

    DiskUsageIndex index;
    const DiskUsageScan last =
        DiskUsageScanner(std::make_shared<StorageCancellation>(), std::nullopt, 0.75).scan(root.string(), &index, {});
    const std::string big = (root / "big").string();
    double query = medianMicroseconds([&] { (void)index.folder(big); }, runs);
    double ls = medianMicroseconds([&] { runQuietly({"ls", "-s", "-S", big}); }, runs);

    struct stat status {};
    ::lstat(root.c_str(), &status);
    const std::uint64_t counted = last.bytes() + std::uint64_t(status.st_blocks) * 512, expected = duBytes(root);
    const Run walk = median(walks), du = median(dus), gdu = median(gdus);
    const double parallelism = walk.cpu / walk.wall, ratio = walk.wall / du.wall;
    std::cout << "medians of " << runs << " rounds of walk, du and gdu in turn, load average " << fixed(loadBefore, 2)
              << " before, " << fixed(oneMinuteLoad(), 2) << " after\n"
              << "walk into a fresh inventory " << fixed(walk.wall * 1000) << " ms, CPU / wall "
              << fixed(parallelism, 2) << ", peak resident " << fixed(walk.residentKb / 1024) << " MB\n"
              << "du -sx " << fixed(du.wall * 1000) << " ms, walk / du " << fixed(ratio, 2)
              << " (goal <= 1.0: " << verdict(ratio <= 1.0) << ")\n";
    if (withGdu) {
        const double gduParallelism = gdu.cpu / gdu.wall, time = walk.wall / gdu.wall,
                     memory = walk.residentKb / gdu.residentKb;
        std::cout << "gdu -n -s -p " << fixed(gdu.wall * 1000) << " ms, CPU / wall " << fixed(gduParallelism, 2)
                  << ", peak resident " << fixed(gdu.residentKb / 1024) << " MB\n"
                  << "walk / gdu: wall " << fixed(time, 2) << " (goal <= 0.9: " << verdict(time <= 0.9)
                  << "), peak resident " << fixed(memory, 2) << " (goal <= 0.25: " << verdict(memory <= 0.25)
                  << "), CPU / wall " << fixed(parallelism, 2) << " against " << fixed(gduParallelism, 2)
                  << " (goal no more: " << verdict(parallelism <= gduParallelism) << ")\n";
    }
    std::cout << "bytes + root's own " << counted << ", du " << expected << " (" << verdict(counted == expected)
              << ")\n"
              << "query of " << folders << " files " << fixed(query / 1000) << " ms, ls -s -S " << fixed(ls / 1000)
              << " ms, ratio " << fixed(query / ls, 2) << " (goal <= 1.0: " << verdict(query <= ls) << ")\n";
    return 0;
}
