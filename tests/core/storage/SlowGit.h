#pragma once

// A slow fake git for tests of stopping a scan, and what such a stop must
// leave behind.

#include "EventLoop.h"
#include "ProcessStatus.h"
#include "StorageWorld.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace caldrix::slow_git {

// A git that answers nothing for 2.5 s. It notes its process, the leader of
// its group, and a child of it notes the end of the wait: a run only its
// leader was killed for still ends so.
inline void slowGit(const StorageWorld &world) {
    world.writeScript("git", "echo $$ >> " + world.path("gits") + "\n(sleep 2.5; echo $$ >> " + world.path("finished") +
                                 ")\ntrue\n");
}

inline std::vector<pid_t> startedGits(const StorageWorld &world) {
    std::vector<pid_t> groups;
    std::ifstream file(world.path("gits"));
    for (pid_t group; file >> group;)
        groups.push_back(group);
    return groups;
}

// Whether a process of the group still runs; a killed one waiting for its
// new parent to reap it does not.
inline bool groupRuns(pid_t group) {
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0, processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z')
            return true;
    }
    return false;
}

inline double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Times a stop from its start to the scan's end. The program's own work is
// bounded by its CPU time on any host, the wall time where the host is
// quiet. Every git run must then be gone, never having finished, and its
// output file with it.
class StopTimer {
public:
    void start() {
        m_crowding = hostCrowding();
        m_cpu = processCPUSeconds();
        m_asked = std::chrono::steady_clock::now();
    }

    void expectAtOnce(const StorageWorld &world) const {
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_asked).count();
        EXPECT_LT(processCPUSeconds() - m_cpu, 0.3);
        if (m_crowding <= 1.0 && hostCrowding() <= 1.0) {
            EXPECT_LT(took, 0.3) << "on a quiet host";
        }
        std::vector<pid_t> gits = startedGits(world);
        EXPECT_FALSE(gits.empty());
        EXPECT_TRUE(waitUntil([&] { return std::none_of(gits.begin(), gits.end(), groupRuns); }));
        EXPECT_FALSE(std::filesystem::exists(world.path("finished"))) << "a git ran to its end";
        EXPECT_EQ(world.gitOutputFiles(), std::vector<std::string>{});
    }

private:
    double m_crowding = 1;
    double m_cpu = 0;
    std::chrono::steady_clock::time_point m_asked;
};

} // namespace caldrix::slow_git
