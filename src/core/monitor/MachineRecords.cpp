/*
 * Derives figures from the machine records and converts the fan records to and from JSON. The enum
 * parsers go through the matching rawValue, so texts and parsing cannot drift apart. Derived
 * figures are absent rather than estimated when an input is missing or implausible.
 */
#include "core/monitor/MachineRecords.h"

#include <algorithm>
#include <cmath>

namespace caldrix {

std::optional<double> Fan::ratio() const {
    // The upper bound equals the speed cap in the fan state machine. A usable pair such as 1500 of
    // 6000 gives 0.25.
    if (!maximum || !std::isfinite(*maximum) || *maximum <= 0 || *maximum > 20000)
        return std::nullopt;
    // A speed above the stated maximum gives no ratio instead of being clamped to 1, so it cannot
    // push the level up to takeoff.
    if (!std::isfinite(rpm) || rpm < 0 || rpm > *maximum)
        return std::nullopt;
    return rpm / *maximum;
}

nlohmann::json Fan::toJson(const JsonWriter &writer) const {
    nlohmann::json json = {{"id", id}, {"rpm", writer.number(rpm)}};
    writer.optionalNumber(json, "maximum", maximum);
    return json;
}

Fan Fan::fromJson(const JsonReader &json) {
    return {json["id"].integer<int>(), json["rpm"].number(), json.optional("maximum", &JsonReader::number)};
}

std::string_view rawValue(FanAvailability availability) {
    switch (availability) {
    case FanAvailability::available:
        return "available";
    case FanAvailability::fanless:
        return "fanless";
    case FanAvailability::unavailable:
        return "unavailable";
    case FanAvailability::stale:
        // The last case leaves the switch so that the function returns a text on every path; the
        // other rawValue functions do the same.
        break;
    }
    return "stale";
}

std::optional<FanAvailability> parseFanAvailability(std::string_view raw) {
    // A new availability must be added here as well, or its text will not parse.
    for (FanAvailability availability :
         {FanAvailability::available, FanAvailability::fanless, FanAvailability::unavailable, FanAvailability::stale})
        if (rawValue(availability) == raw)
            return availability;
    return std::nullopt;
}

std::optional<FanLevel> fanLevelFromRaw(std::int64_t raw) {
    // The range is checked before the cast and mirrors the numbers given to FanLevel, so a further
    // level needs a higher limit here.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<FanLevel>(raw);
}

std::optional<double> FanSnapshot::fastest() const {
    // The empty check also protects the dereference below, because max_element returns end for an
    // empty list.
    if (availability != FanAvailability::available || fans.empty())
        return std::nullopt;
    auto fastest = std::max_element(fans.begin(), fans.end(), [](const Fan &a, const Fan &b) { return a.rpm < b.rpm; });
    return fastest->rpm;
}

nlohmann::json FanSnapshot::toJson(const JsonWriter &writer) const {
    nlohmann::json list = nlohmann::json::array();
    for (const Fan &fan : fans)
        list.push_back(fan.toJson(writer));
    // The level is written as its number while the availability is written as text, so renumbering
    // FanLevel would change what saved records mean.
    nlohmann::json json = {{"availability", rawValue(availability)},
                           {"fans", std::move(list)},
                           {"level", static_cast<int>(level)},
                           {"spunUp", spunUp}};
    writer.optionalDate(json, "measuredAt", measuredAt);
    return json;
}

FanSnapshot FanSnapshot::fromJson(const JsonReader &json) {
    FanSnapshot snapshot;
    snapshot.availability = json["availability"].raw(&parseFanAvailability);
    for (const JsonReader &fan : json["fans"].elements())
        snapshot.fans.push_back(Fan::fromJson(fan));
    JsonReader level = json["level"];
    std::optional<FanLevel> parsed = fanLevelFromRaw(level.int64());
    // fail is relied on not to return, since the level is read below without another check.
    if (!parsed)
        level.fail("unknown fan level");
    snapshot.level = *parsed;
    snapshot.spunUp = json["spunUp"].boolean();
    snapshot.measuredAt = json.optional("measuredAt", &JsonReader::date);
    return snapshot;
}

std::string_view rawValue(Thermal thermal) {
    switch (thermal) {
    case Thermal::nominal:
        return "nominal";
    case Thermal::fair:
        return "fair";
    case Thermal::serious:
        return "serious";
    case Thermal::critical:
        break;
    }
    return "critical";
}

std::optional<Thermal> parseThermal(std::string_view raw) {
    for (Thermal thermal : {Thermal::nominal, Thermal::fair, Thermal::serious, Thermal::critical})
        if (rawValue(thermal) == raw)
            return thermal;
    return std::nullopt;
}

std::optional<std::uint64_t> SystemMemorySnapshot::ramAndSwap() const {
    std::uint64_t sum = 0;
    // The tests run left to right, so both values exist before they are read. The builtin returns
    // true on overflow, which would otherwise wrap to a small sum.
    if (!usedRAM || !swapUsed || __builtin_add_overflow(*usedRAM, *swapUsed, &sum))
        return std::nullopt;
    return sum;
}

} // namespace caldrix
