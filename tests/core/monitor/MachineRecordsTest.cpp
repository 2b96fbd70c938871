/*
 * Checks the values computed from fan and memory readings, the raw texts and numbers of the
 * enumerations, and the JSON form of the fan records. Computed values are tested through tables of
 * labelled cases, in which an absent result means that the input gives no usable answer. For JSON,
 * a record is encoded, passed through text by roundTripText and decoded again, then compared with
 * the original. Decoding failures go through failingPath, which turns the thrown error into the
 * path of the offending key, so a test can check where decoding failed and not only that it did.
 */
#include "core/monitor/MachineRecords.h"

#include "core/base/Json.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace machine_records {
namespace {

// The unsigned 64-bit suffix carries through the product, so multiples such as 9 * GiB, which need
// more than 32 bits, do not wrap.
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;
constexpr std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();

// Goes through text so that the assertions and decoders see parsed values, not the object the
// encoder built in memory.
nlohmann::json roundTripText(const nlohmann::json &json) {
    return nlohmann::json::parse(jsonText(json));
}

// Returns the path held by the JsonError that decode throws, or nothing when decode finishes
// normally. An absent result equals no expected path, so input that is wrongly accepted fails the
// comparison. Exceptions of other types are not caught here and fail the running test.
std::optional<std::string> failingPath(const std::function<void()> &decode) {
    try {
        decode();
    } catch (const JsonError &error) {
        return error.path();
    }
    return std::nullopt;
}

// Numbers the fans from 0 in the order of the speeds and gives each a maximum of 6000. Level,
// spunUp and measuredAt keep their defaults; the test for a left-out measuredAt relies on that
// default being absent.
FanSnapshot fanSnapshot(FanAvailability availability, std::vector<double> speeds) {
    FanSnapshot snapshot;
    snapshot.availability = availability;
    int id = 0;
    for (double rpm : speeds)
        snapshot.fans.push_back(Fan{id++, rpm, 6000.0});
    return snapshot;
}

// ---- Fan -----------------------------------------------------------------

TEST(MachineRecordsFan, Ratio) {
    // Comparisons with NaN are false, so a check that only rejects values below or above a limit
    // would let it through; hence NaN cases for both rpm and maximum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char *label;
        double rpm;
        std::optional<double> maximum;
        std::optional<double> expected;
    };
    // The limit of 20000 is inclusive: 20000 of 20000 gives 1.0, while a maximum of 20001 gives
    // nothing, although 100 rpm would lie within it. A speed over the maximum, such as 6001 of
    // 6000, is refused and not clamped to 1.
    const Case cases[] = {
        {"half", 3000, 6000.0, 0.5},
        {"full at the largest plausible maximum", 20000, 20000.0, 1.0},
        {"stopped", 0, 6000.0, 0.0},
        {"maximum above 20000", 100, 20001.0, std::nullopt},
        {"maximum zero", 0, 0.0, std::nullopt},
        {"maximum negative", 100, -6000.0, std::nullopt},
        {"maximum absent", 3000, std::nullopt, std::nullopt},
        {"maximum not a number", 3000, nan, std::nullopt},
        {"maximum infinite", 3000, infinity, std::nullopt},
        {"rpm negative", -1, 6000.0, std::nullopt},
        {"rpm above maximum", 6001, 6000.0, std::nullopt},
        {"rpm not a number", nan, 6000.0, std::nullopt},
        {"rpm infinite", infinity, 6000.0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Exact comparison is fine here: the expected ratios 0.5, 1.0 and 0.0 have exact binary
        // forms.
        EXPECT_EQ((Fan{0, c.rpm, c.maximum}).ratio(), c.expected);
    }
}

// An absent maximum is written as no key at all, not as null, and decoding turns the missing key
// back into an absent value.
TEST(MachineRecordsFan, JsonWithoutMaximumLeavesTheKeyOut) {
    const Fan original{1, 1800.5, std::nullopt};
    nlohmann::json json = roundTripText(original.toJson(JsonWriter()));
    EXPECT_FALSE(json.contains("maximum"));
    EXPECT_EQ(json.at("id"), 1);
    EXPECT_EQ(Fan::fromJson(JsonReader(json)), original);
}

TEST(MachineRecordsFan, JsonWithMaximumRoundTrips) {
    const Fan original{0, 2400, 5900.0};
    nlohmann::json json = roundTripText(original.toJson(JsonWriter()));
    EXPECT_DOUBLE_EQ(json.at("maximum").get<double>(), 5900);
    EXPECT_EQ(Fan::fromJson(JsonReader(json)), original);
}

// The maximum is not listed because a fan decodes without it. At the top level the reported path
// is the bare key, with no prefix.
TEST(MachineRecordsFan, MissingRequiredKeysFail) {
    for (const char *key : {"id", "rpm"}) {
        SCOPED_TRACE(key);
        // Encoded afresh for each key, so that only one key is missing at a time.
        nlohmann::json json = Fan{0, 2400, 5900.0}.toJson(JsonWriter());
        json.erase(key);
        EXPECT_EQ(failingPath([&] { Fan::fromJson(JsonReader(json)); }), key);
    }
}

// ---- Enumerations --------------------------------------------------------

TEST(MachineRecordsFanLevel, FromRaw) {
    struct Case {
        std::int64_t raw;
        std::optional<FanLevel> expected;
    };
    // Tries both neighbours of the valid range 0 to 3: 4 and -1 give no level and are not moved to
    // the nearest one.
    const Case cases[] = {
        {0, FanLevel::stopped}, {1, FanLevel::running}, {2, FanLevel::vacuum},
        {3, FanLevel::takeoff}, {4, std::nullopt},      {-1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(fanLevelFromRaw(c.raw), c.expected);
    }
}

TEST(MachineRecordsRawTexts, AvailabilityAndThermalRoundTrip) {
    const std::pair<FanAvailability, const char *> availabilities[] = {{FanAvailability::available, "available"},
                                                                       {FanAvailability::fanless, "fanless"},
                                                                       {FanAvailability::unavailable, "unavailable"},
                                                                       {FanAvailability::stale, "stale"}};
    for (const auto &[availability, raw] : availabilities) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(rawValue(availability), raw);
        EXPECT_EQ(parseFanAvailability(raw), availability);
    }
    const std::pair<Thermal, const char *> thermals[] = {{Thermal::nominal, "nominal"},
                                                         {Thermal::fair, "fair"},
                                                         {Thermal::serious, "serious"},
                                                         {Thermal::critical, "critical"}};
    for (const auto &[thermal, raw] : thermals) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(rawValue(thermal), raw);
        EXPECT_EQ(parseThermal(raw), thermal);
    }
    // Matching is exact, including case: "available" parses but "Available" does not. Unknown text
    // gives an absent value, not a default.
    EXPECT_EQ(parseFanAvailability("Available"), std::nullopt);
    EXPECT_EQ(parseThermal("hot"), std::nullopt);
}

// ---- FanSnapshot ---------------------------------------------------------

TEST(MachineRecordsFanSnapshot, FastestOnlyWhileAvailable) {
    struct Case {
        const char *label;
        FanAvailability availability;
        std::vector<double> speeds;
        std::optional<double> expected;
    };
    // The highest speed must win in either list position, so one case puts it last and another
    // first. Speeds kept in a snapshot with any other availability are ignored, and an available
    // snapshot without fans gives nothing, not 0.
    const Case cases[] = {
        {"available", FanAvailability::available, {1800, 2400}, 2400.0},
        {"available, fastest first", FanAvailability::available, {2400, 1800, 0}, 2400.0},
        {"available without fans", FanAvailability::available, {}, std::nullopt},
        {"stale with fans", FanAvailability::stale, {1800, 2400}, std::nullopt},
        {"unavailable with fans", FanAvailability::unavailable, {1800}, std::nullopt},
        {"fanless with fans", FanAvailability::fanless, {1800}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fanSnapshot(c.availability, c.speeds).fastest(), c.expected);
    }
}

TEST(MachineRecordsFanSnapshot, JsonWithoutMeasuredAtLeavesTheKeyOut) {
    FanSnapshot original = fanSnapshot(FanAvailability::stale, {1800, 2400});
    // Leaves one fan with a maximum and one without, so the same array covers both forms.
    original.fans[1].maximum.reset();
    original.level = FanLevel::takeoff;
    original.spunUp = true;

    nlohmann::json json = roundTripText(original.toJson(JsonWriter()));
    EXPECT_FALSE(json.contains("measuredAt"));
    EXPECT_EQ(json.at("availability"), "stale");
    // The level is stored as its raw number, here 3 for takeoff, whereas availability is stored as
    // text.
    EXPECT_EQ(json.at("level"), 3);
    EXPECT_EQ(json.at("spunUp"), true);
    ASSERT_EQ(json.at("fans").size(), 2u);

    FanSnapshot decoded = FanSnapshot::fromJson(JsonReader(json));
    EXPECT_EQ(decoded.availability, original.availability);
    EXPECT_EQ(decoded.fans, original.fans);
    EXPECT_EQ(decoded.level, original.level);
    EXPECT_EQ(decoded.spunUp, original.spunUp);
    EXPECT_FALSE(decoded.measuredAt.has_value());
}

TEST(MachineRecordsFanSnapshot, JsonWithMeasuredAtRoundTrips) {
    FanSnapshot original = fanSnapshot(FanAvailability::available, {});
    original.level = FanLevel::vacuum;
    // A quarter is exact in binary, so the time can be compared for equality after the trip
    // through text.
    original.measuredAt = Date{789.25};

    nlohmann::json json = roundTripText(original.toJson(JsonWriter()));
    EXPECT_DOUBLE_EQ(json.at("measuredAt").get<double>(), 789.25);
    // An empty fan list must still be written as an array, because decoding fails when the fans
    // key is missing.
    EXPECT_TRUE(json.at("fans").is_array());

    FanSnapshot decoded = FanSnapshot::fromJson(JsonReader(json));
    EXPECT_EQ(decoded.measuredAt, original.measuredAt);
    EXPECT_EQ(decoded.level, FanLevel::vacuum);
    EXPECT_TRUE(decoded.fans.empty());
}

// Each case damages one thing in a valid snapshot and expects the path to that spot. Nested paths
// use a zero-based index: removing rpm from the second fan gives "fans[1].rpm". A level of 4 is a
// proper number but names no level, so it fails under the same key as text does.
TEST(MachineRecordsFanSnapshot, DecodingFailuresNameTheKey) {
    const nlohmann::json valid = fanSnapshot(FanAvailability::available, {1800, 2400}).toJson(JsonWriter());
    struct Case {
        const char *label;
        std::function<void(nlohmann::json &)> spoil;
        const char *path;
    };
    const Case cases[] = {
        {"unknown availability", [](nlohmann::json &j) { j["availability"] = "broken"; }, "availability"},
        {"level out of range", [](nlohmann::json &j) { j["level"] = 4; }, "level"},
        {"level as text", [](nlohmann::json &j) { j["level"] = "takeoff"; }, "level"},
        {"missing spunUp", [](nlohmann::json &j) { j.erase("spunUp"); }, "spunUp"},
        {"missing fans", [](nlohmann::json &j) { j.erase("fans"); }, "fans"},
        {"fan without rpm", [](nlohmann::json &j) { j["fans"][1].erase("rpm"); }, "fans[1].rpm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Works on a copy, so the damage from one case does not reach the next.
        nlohmann::json json = valid;
        c.spoil(json);
        EXPECT_EQ(failingPath([&] { FanSnapshot::fromJson(JsonReader(json)); }), c.path);
    }
}

// ---- SystemMemorySnapshot ------------------------------------------------

TEST(MachineRecordsMemory, RamAndSwap) {
    struct Case {
        const char *label;
        std::optional<std::uint64_t> used;
        std::optional<std::uint64_t> compressed;
        std::optional<std::uint64_t> swap;
        std::optional<std::uint64_t> expected;
    };
    // A swap of 0 is a reading and gives 8 GiB, while an absent swap makes the sum absent, even if
    // a compressed size is known. The sum may reach the largest 64-bit value but not pass it:
    // maxBytes - 1 plus 1 is returned, whereas maxBytes plus 1 would wrap to 0. In the last case
    // both halves are 2^63, whose sum of 2^64 would also wrap to 0.
    const Case cases[] = {
        {"both", 8 * GiB, std::nullopt, 1 * GiB, 9 * GiB},
        {"compressed takes no part", 8 * GiB, 3 * GiB, 1 * GiB, 9 * GiB},
        {"no swap in use", 8 * GiB, std::nullopt, 0, 8 * GiB},
        {"swap absent", 8 * GiB, std::nullopt, std::nullopt, std::nullopt},
        {"swap absent, compressed present", 8 * GiB, 3 * GiB, std::nullopt, std::nullopt},
        {"used absent", std::nullopt, 3 * GiB, 1 * GiB, std::nullopt},
        {"sum at the limit", maxBytes - 1, std::nullopt, 1, maxBytes},
        {"sum overflows", maxBytes, std::nullopt, 1, std::nullopt},
        {"both huge", maxBytes / 2 + 1, std::nullopt, maxBytes / 2 + 1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ((SystemMemorySnapshot{c.used, c.compressed, c.swap}).ramAndSwap(), c.expected);
    }
}

} // namespace
} // namespace machine_records
} // namespace caldrix
