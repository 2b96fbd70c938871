#pragma once

#include "core/base/Date.h"
#include "core/base/Json.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The whole-machine records a snapshot carries: fans, thermal state, system
// memory and the CPU history.
namespace caldrix {

struct Fan {
    int id = 0; // index in the order the probe reads the fans
    double rpm = 0;
    std::optional<double> maximum;

    // rpm / maximum for a plausible maximum (0 < maximum <= 20000) and
    // 0 <= rpm <= maximum; absent otherwise.
    std::optional<double> ratio() const;

    nlohmann::json toJson(const JsonWriter &writer) const;
    static Fan fromJson(const JsonReader &json);

    friend bool operator==(const Fan &, const Fan &) = default;
};

enum class FanAvailability { available, fanless, unavailable, stale };
std::string_view rawValue(FanAvailability availability);
std::optional<FanAvailability> parseFanAvailability(std::string_view raw);

enum class FanLevel { stopped = 0, running = 1, vacuum = 2, takeoff = 3 };
std::optional<FanLevel> fanLevelFromRaw(std::int64_t raw);

struct FanSnapshot {
    FanAvailability availability = FanAvailability::unavailable;
    std::vector<Fan> fans;
    FanLevel level = FanLevel::stopped;
    bool spunUp = false;
    std::optional<Date> measuredAt;

    // The highest rpm, only while the figures are available.
    std::optional<double> fastest() const;

    nlohmann::json toJson(const JsonWriter &writer) const;
    static FanSnapshot fromJson(const JsonReader &json);
};

enum class Thermal { nominal, fair, serious, critical };
std::string_view rawValue(Thermal thermal);
std::optional<Thermal> parseThermal(std::string_view raw);

struct SystemMemorySnapshot {
    std::optional<std::uint64_t> usedRAM;
    std::optional<std::uint64_t> compressed;
    std::optional<std::uint64_t> swapUsed;

    // usedRAM + swapUsed; absent when either is, or when the sum overflows.
    std::optional<std::uint64_t> ramAndSwap() const;
};

// One point of the whole-machine CPU history, 0 to 100 percent.
struct CPUPoint {
    Date date;
    double value = 0;
};

} // namespace caldrix
