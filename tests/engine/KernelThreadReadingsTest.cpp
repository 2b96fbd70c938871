// Kernel threads over a live pass: their CPU time is in /proc/PID/stat like
// any process's, and they own no user memory.
#include "EngineState.h"
#include "FixtureTree.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace caldrix {
namespace {

// PF_KTHREAD in the flags of /proc/PID/stat; false when the process is gone.
bool kernelThread(std::int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 2));
    std::string skipped;
    for (int index = 0; index < 6; ++index)
        fields >> skipped; // state, ppid, pgrp, session, tty, tpgid; then the flags
    unsigned long flags = 0;
    fields >> flags;
    return (flags & 0x00200000UL) != 0;
}

TEST(KernelThreadReadings, KernelThreadsHaveCPUAndZeroMemoryAndTheReadingsCountCoversThem) {
    FixtureTree tree;
    auto clock = std::make_shared<testing::ManualClock>();
    EngineSeams overrides;
    overrides.clock = clock;
    EngineState state{tree.path("data").string(), EngineSeams::system(overrides)};
    state.sample({}, Thermal::nominal, true);
    clock->advance(2); // the next visible pass is full again
    MonitorSnapshot snapshot = state.sample({}, Thermal::nominal, true);

    std::size_t kernel = 0;
    for (const ProcessSample &process : snapshot.processes) {
        if (!kernelThread(process.id.pid))
            continue;
        ++kernel;
        SCOPED_TRACE(process.name + " " + std::to_string(process.id.pid));
        EXPECT_TRUE(process.cpu.has_value());
        EXPECT_EQ(process.memory, std::optional<std::uint64_t>(0));
    }
    if (kernel == 0)
        GTEST_SKIP() << "this machine's /proc lists no kernel threads (a container)";
    auto measured = std::count_if(snapshot.processes.begin(), snapshot.processes.end(),
                                  [](const ProcessSample &process) { return process.cpu.has_value(); });
    // Only processes that started between the two passes have no baseline yet.
    EXPECT_GE(measured + 5, static_cast<std::ptrdiff_t>(snapshot.processes.size()));
}

} // namespace
} // namespace caldrix
