// The whole-machine readings of a pass: CPU load and its 15-minute history,
// fans through the fan state machine, system memory and the battery step.
#include "engine/EngineState.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace caldrix {

namespace {

constexpr double historySpan = 900; // seconds
constexpr std::size_t fanCapacity = 10;

// Models known to have no fans: finding none there is not a failure.
constexpr std::array<std::string_view, 7> fanlessModels = {"MacBookAir10,1", "Mac14,2",  "Mac14,15", "Mac15,12",
                                                           "Mac15,13",       "Mac16,12", "Mac16,13"};

// How far a tick counter moved. A 32-bit counter wraps: a difference modulo
// 2^32 below 2^31 from a value that fits 32 bits is progress. Anything else is
// a counter that went back, which a reading must not turn into ~4e9 idle
// ticks: the idle count includes iowait, which the kernel may lower (proc(5)).
std::optional<std::uint64_t> progress(std::uint64_t now, std::uint64_t before) {
    if (now >= before)
        return now - before;
    std::uint32_t wrapped = static_cast<std::uint32_t>(now - before);
    if (before <= UINT32_MAX && wrapped < (1u << 31))
        return wrapped;
    return std::nullopt;
}

} // namespace

std::optional<double> EngineState::cpuStep(Date now) {
    std::optional<double> load;
    if (std::optional<CXCPUTicks> ticks = seams.cpuTicks()) {
        if (cpuTicks) {
            auto user = progress(ticks->user, cpuTicks->user), system = progress(ticks->system, cpuTicks->system),
                 nice = progress(ticks->nice, cpuTicks->nice), idle = progress(ticks->idle, cpuTicks->idle);
            // A counter that went back leaves this pass without a figure, as
            // an unmeasured one: it is the baseline of the next.
            bool counted = user && system && nice && idle;
            std::uint64_t busy = counted ? *user + *system + *nice : 0;
            std::uint64_t total = counted ? busy + *idle : 0;
            if (total > 0) {
                load = std::min(static_cast<double>(busy) / static_cast<double>(total) * 100, 100.0);
                cpuHistory.push_back({now, *load});
            }
        }
        cpuTicks = ticks;
    }
    // Older than the span, or ahead of a clock that was set back.
    std::erase_if(cpuHistory,
                  [&](const CPUPoint &point) { return now - point.date > historySpan || point.date > now; });
    return load;
}

void EngineState::fanStep(Date now, double monotonic) {
    std::optional<std::vector<CXFan>> records = seams.fans();
    std::vector<Fan> fans;
    FanAvailability availability;
    if (records && !records->empty()) {
        std::size_t count = std::min(records->size(), fanCapacity);
        for (std::size_t index = 0; index < count; ++index) {
            const CXFan &record = (*records)[index];
            std::optional<double> maximum;
            if (record.maximum > 0)
                maximum = record.maximum;
            fans.push_back({record.id, record.rpm, maximum});
        }
        availability = FanAvailability::available;
    } else if (std::find(fanlessModels.begin(), fanlessModels.end(), model) != fanlessModels.end()) {
        availability = FanAvailability::fanless;
    } else {
        bool hadGood =
            lastFan.availability == FanAvailability::available || lastFan.availability == FanAvailability::stale;
        availability = hadGood ? FanAvailability::stale : FanAvailability::unavailable;
    }
    // The machine measures durations: it gets the monotonic instant.
    lastFan = fanMachine.update(fans, availability, Date{monotonic});
    lastFan.measuredAt = now;
    lastFanRead = monotonic;
    lastReport.fansRead = true;
}

void EngineState::memoryStep() {
    CXSystemMemory memory = seams.systemMemory();
    SystemMemorySnapshot snapshot;
    if (memory.used_valid && memory.used <= seams.physicalMemory())
        snapshot.usedRAM = memory.used;
    if (memory.compressed_valid)
        snapshot.compressed = memory.compressed;
    if (memory.swap_valid)
        snapshot.swapUsed = memory.swap_used;
    lastMemory = snapshot;
}

BatteryDashboard EngineState::batteryStep(Date now, const std::vector<ApplicationGroup> &groups) {
    if (batteryMonitor.readingDue(now)) {
        batteryMonitor.reading = seams.battery(now);
        lastReport.batteryRead = true;
    }
    BatteryDashboard dashboard = batteryMonitor.tracker.observe(batteryMonitor.reading, groups, now);
    if (batteryMonitor.saveDue(now)) {
        batteryMonitor.save();
        batteryMonitor.lastSave = now;
    }
    dashboard.warning = batteryMonitor.warning;
    return dashboard;
}

} // namespace caldrix
