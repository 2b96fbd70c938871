// Times 200 uncached ProjectResolver::resolve calls on folders 5 to 25 levels
// inside a git repository against `git -C DIR rev-parse --show-toplevel
// --abbrev-ref HEAD` on the same folders. Goal: the resolver is at least ten
// times faster.

#include "BenchFolder.h"
#include "BenchSupport.h"
#include "core/monitor/ProjectResolver.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace caldrix;
using namespace caldrix::bench;

// Also the number of correct answers the goal demands, so a fast resolver that misses a folder
// still fails.
constexpr int folderCount = 200;

} // namespace

int main() {
    const BenchFolder folder("resolver");
    // Resolves symbolic links, so the root comparison below works on one spelling of the path.
    const std::filesystem::path base = std::filesystem::canonical(folder.path());
    std::filesystem::path repository = base / "repo";
    std::filesystem::create_directories(repository);
    // Names the branch outright, because the check below expects main whatever default the user's
    // git has.
    runQuietly({"git", "-C", repository.string(), "init", "-q", "-b", "main"});
    // Without a commit, HEAD names nothing yet and git rev-parse would fail. The identity is
    // passed along, so no git configuration is needed.
    runQuietly({"git", "-C", repository.string(), "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q",
                "--allow-empty", "-m", "x"});

    std::vector<std::string> folders;
    for (int index = 0; index < folderCount; ++index) {
        // Index 0 gives 5, index 20 gives 25, and index 21 starts again at 5.
        int depth = 5 + index % 21;
        std::filesystem::path folder = repository / ("b" + std::to_string(index));
        // Starts at 1 because the b folder is already the first level: index 0 becomes
        // b0/d1/d2/d3/d4.
        for (int level = 1; level < depth; ++level)
            folder /= "d" + std::to_string(level);
        std::filesystem::create_directories(folder);
        folders.push_back(folder.string());
    }

    int found = 0;
    {
        // Checks the answers once, outside the timing and with a resolver of its own, so the
        // comparisons cost the measured runs nothing.
        ProjectResolver resolver(base.string());
        for (const std::string &folder : folders)
            if (auto project = resolver.resolve(folder, Date{});
                project && project->root == repository.string() && project->worktree == "main")
                ++found;
    }

    // A fresh resolver each run, so no call hits the cache.
    double resolve = medianMicroseconds(
        [&] {
            ProjectResolver resolver(base.string());
            for (const std::string &folder : folders)
                resolver.resolve(folder, Date{});
        },
        11);
    // Each run starts 200 git processes one after another, hence fewer runs than for the resolver.
    double git = medianMicroseconds(
        [&] {
            for (const std::string &folder : folders)
                runQuietly({"git", "-C", folder, "rev-parse", "--show-toplevel", "--abbrev-ref", "HEAD"});
        },
        3);

    // Git's time is on top, so higher is better: 400000 over 20000 microseconds gives 20.
    double ratio = git / resolve;
    std::cout << "\nresolve of " << folderCount << " folders 5 to 25 levels deep, uncached: " << found << " of "
              << folderCount << " found (median microseconds for all " << folderCount << ")\n"
              << "  resolver          " << fixed(resolve) << "\n"
              << "  git rev-parse     " << fixed(git) << "\n"
              << "  git / resolver = " << fixed(ratio, 1) << "   goal >= 10x faster   "
              << (ratio >= 10 && found == folderCount ? "met" : "MISSED") << "\n";
    // A missed goal shows only in the printed text; the exit status is 0 either way.
    return 0;
}
