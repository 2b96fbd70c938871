/*
 * Gives the command-line modes their state folder, sampling pass, sleep and CPU reading. The
 * folder path is walked one component at a time through descriptors, so a link at any step is
 * noticed before anything is made below it. A sampling pass takes the matching from the catalogue,
 * runs the engine with it and hands the applications back to the catalogue.
 */
#include "app/diagnostics/ModeEngine.h"

#include "core/base/FileDescriptor.h"
#include "platform/ApplicationCatalog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

namespace caldrix {

LinkedStateFolder::LinkedStateFolder(const std::string &relative)
    : std::runtime_error("caldrix: " + relative + " is a link; not following it") {}

namespace {

// One folder below parent, opened without following a link; made first when
// missing. -1 when it is no folder that can be opened.
int openStateFolder(int parent, const std::string &name, const std::string &shown) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int folder = openat(parent, name.c_str(), flags);
    // EEXIST means someone else made the entry between the two calls, so it is opened like one
    // that was there from the start.
    if (folder < 0 && errno == ENOENT && (mkdirat(parent, name.c_str(), 0700) == 0 || errno == EEXIST))
        folder = openat(parent, name.c_str(), flags);
    // The failed open's errno does not reliably tell a link from a plain file, so the entry itself
    // is examined without following it.
    struct stat entry {};
    if (folder < 0 && fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
        throw LinkedStateFolder(shown);
    return folder;
}

} // namespace

std::string modeEngineFolder(const std::string &relative) {
    std::string shown;
    int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t start = 0; folder >= 0 && start < relative.size();) {
        // For "artifacts/benchmark-state" the first slash is at 9 and the next start is 10; then
        // find returns npos, the minimum clamps it to 25, and start becomes 26, which ends the
        // loop.
        std::size_t slash = std::min(relative.find('/', start), relative.size());
        std::string name = relative.substr(start, slash - start);
        shown += (shown.empty() ? "" : "/") + name;
        FileDescriptor parent(folder);
        folder = openStateFolder(parent.get(), name, shown);
        start = slash + 1;
    }
    if (folder >= 0)
        close(folder);
    return (std::filesystem::current_path() / relative).string();
}

std::optional<std::string> modeEngineFolderOrRefusal(const std::string &relative) {
    try {
        return modeEngineFolder(relative);
    } catch (const LinkedStateFolder &refused) {
        std::cerr << refused.what() << '\n';
        return std::nullopt;
    }
}

SharedSnapshot sampleWithApplications(MonitorEngine &engine, ApplicationCatalog &catalog, Thermal thermal,
                                      bool isUIVisible) {
    ApplicationMatching matching = catalog.matching();
    auto [snapshot, applications] = engine.blocking([&](EngineState &state) {
        return std::make_pair(state.sampleMatching(matching, thermal, isUIVisible), state.lastApplications);
    });
    catalog.update(applications);
    return snapshot;
}

bool sleepOnBootClock(double seconds) {
    // Written as a negation so that NaN also returns at once instead of reaching the conversion to
    // time_t.
    if (!(seconds > 0))
        return true;
    double whole = std::floor(seconds);
    // Splits the duration for timespec: 2.5 becomes 2 s and 500000000 ns.
    timespec wait{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
    return clock_nanosleep(CLOCK_BOOTTIME, 0, &wait, nullptr) == 0;
}

double ownCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace caldrix
