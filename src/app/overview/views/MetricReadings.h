#pragma once

#include "app/overview/views/MotionMetricCard.h"
#include "core/monitor/MachineRecords.h"
#include "core/monitor/MonitorSnapshot.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

// Measured readings, or one of the built-in samples.
enum class MetricDemo { live, calm, working, busy };
inline constexpr std::array<MetricDemo, 4> allMetricDemos{MetricDemo::live, MetricDemo::calm, MetricDemo::working,
                                                          MetricDemo::busy};
// "Live", "Calm", "Working", "Busy".
std::string_view rawValue(MetricDemo demo);

// The fan hardware a sample pretends to have.
enum class MetricHardware { one, two, fanless, unavailable, stale };
inline constexpr std::array<MetricHardware, 5> allMetricHardware{MetricHardware::one, MetricHardware::two,
                                                                 MetricHardware::fanless, MetricHardware::unavailable,
                                                                 MetricHardware::stale};
// "1 fan", "2 fans", "Fanless", "Unavailable", "Stale".
std::string_view rawValue(MetricHardware hardware);

// What every tile and help panel of the overview is built from.
struct MetricReadings {
    std::optional<double> cpu;           // whole machine, percent
    std::optional<std::uint64_t> memory; // all processes together, bytes
    std::uint64_t physicalMemory = 0;    // installed RAM; 0 when not measured
    SystemMemorySnapshot systemMemory;
    FanSnapshot fans;

    // Live readings copy the snapshot (cpu = systemCPU, memory = process
    // memory); samples ignore it and take their fans from hardware, measured
    // now by the wall clock.
    static MetricReadings make(MetricDemo demo, const MonitorSnapshot &snapshot, MetricHardware hardware);

    // physicalMemory, absent when 0.
    std::optional<std::uint64_t> installedRAM() const;
    // GB one layer of the memory artwork stands for.
    std::uint64_t memoryLayerScale() const;

    // The fans tile's figure and detail, English (the card looks them up).
    std::string fanValue() const;
    std::string fanDetail() const;
    // What a screen reader says for each tile's value, looked up.
    std::string fanAccessibility() const;
    std::string memoryAccessibility() const;
    // "16 GB RAM" in indigo, " · ", "10 GB swap" in orange; looked up.
    StyledText memoryDetail() const;
};

} // namespace caldrix
