#include "ModeEngine.h"

#include "ApplicationCatalog.h"

#include <cmath>
#include <filesystem>
#include <sys/resource.h>
#include <time.h>

namespace caldrix {

std::string modeEngineFolder(const std::string &relative) {
    return (std::filesystem::current_path() / relative).string();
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
    if (!(seconds > 0))
        return true;
    double whole = std::floor(seconds);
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
