// Kernel threads over a live pass: their CPU time is in /proc/PID/stat like
// any process's, and they own no user memory to read: theirs is absent.
#include "engine/EngineState.h"
#include "FixtureTree.h"
#include "ManualClock.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace caldrix {
namespace {

struct StatLine {
    char state = 0;
    unsigned long flags = 0;
};

// The state and flags of /proc/PID/stat; nothing when the process is gone.
std::optional<StatLine> statLine(std::int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    StatLine line;
    std::string skipped;
    fields >> line.state;
    for (int index = 0; index < 5; ++index)
        fields >> skipped; // ppid, pgrp, session, tty, tpgid; then the flags
    fields >> line.flags;
    return line;
}

bool kernelThread(std::int32_t pid) {
    auto line = statLine(pid);
    return line && (line->flags & 0x00200000UL) != 0; // PF_KTHREAD
}

// Still running after the passes, so running through both of them.
bool running(std::int32_t pid) {
    auto line = statLine(pid);
    return line && line->state != 'Z' && line->state != 'X';
}

TEST(KernelThreadReadings, KernelThreadsHaveCPUAndNoMemoryReadingAndTheReadingsCountCoversThem) {
    FixtureTree tree;
    auto clock = std::make_shared<testing::ManualClock>();
    EngineSeams overrides;
    overrides.clock = clock;
    EngineState state{tree.path("data").string(), EngineSeams::system(overrides)};
    MonitorSnapshot first = state.sample({}, Thermal::nominal, true);
    clock->advance(2); // the next visible pass is full again
    MonitorSnapshot snapshot = state.sample({}, Thermal::nominal, true);

    std::size_t kernel = 0;
    for (const ProcessSample &process : snapshot.processes) {
        if (!kernelThread(process.id.pid))
            continue;
        ++kernel;
        SCOPED_TRACE(process.name + " " + std::to_string(process.id.pid));
        EXPECT_TRUE(process.cpu.has_value());
        EXPECT_FALSE(process.memory.has_value());
    }
    if (kernel == 0)
        GTEST_SKIP() << "this machine's /proc lists no kernel threads (a container)";
    // Processes that started between the passes lack a baseline, and those that
    // ended during the second one lack a reading; on a busy machine there can be
    // any number of either, so only processes alive all along are asked. One
    // that ran a new program meanwhile may have been unreadable while it did.
    std::unordered_map<ProcessIdentity, std::string> before;
    for (const ProcessSample &process : first.processes)
        before.emplace(process.id, process.name);
    for (const ProcessSample &process : snapshot.processes)
        if (auto seen = before.find(process.id);
            seen != before.end() && seen->second == process.name && running(process.id.pid)) {
            EXPECT_TRUE(process.cpu.has_value()) << process.name << " " << process.id.pid;
        }
}

} // namespace
} // namespace caldrix
