/*
 * Turns loosely typed power-source and registry values into one battery reading, and stores or
 * restores that reading as JSON. Small lookup helpers reduce a missing, mistyped or out-of-range
 * member to an absent value, so parse can combine figures without handling errors. The enum texts
 * from rawValue are the stored form, and the parse functions search the same texts backwards.
 * Later steps of parse build on earlier ones: health needs both capacities, and the time figures
 * depend on the power state.
 */
#include "core/battery/BatteryReading.h"

#include <cmath>
#include <string>

namespace caldrix {

// The last enumerator breaks out to the return after the switch, so every path returns a text.
// There is no default label, which lets compilers that check enum switches point out an enumerator
// added later.
std::string_view rawValue(BatteryAvailability availability) {
    switch (availability) {
    case BatteryAvailability::available:
        return "available";
    case BatteryAvailability::unavailable:
        return "unavailable";
    case BatteryAvailability::absent:
        break;
    }
    return "absent";
}

std::string_view rawValue(BatteryState state) {
    switch (state) {
    case BatteryState::onBattery:
        return "onBattery";
    case BatteryState::charging:
        return "charging";
    case BatteryState::charged:
        return "charged";
    case BatteryState::pluggedIn:
        break;
    }
    return "pluggedIn";
}

std::string_view rawValue(BatteryCondition condition) {
    switch (condition) {
    case BatteryCondition::normal:
        return "normal";
    case BatteryCondition::service:
        return "service";
    case BatteryCondition::unknown:
        break;
    }
    return "unknown";
}

namespace {

// Compares raw with the rawValue of each listed case, so the spelling is kept in one place and
// must match exactly, case included. A new enumerator also has to be added to the caller's list,
// or its own text would not parse back.
template <class E, std::size_t N> std::optional<E> parseRaw(std::string_view raw, const E (&cases)[N]) {
    for (E value : cases)
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

} // namespace

std::optional<BatteryAvailability> parseBatteryAvailability(std::string_view raw) {
    static const BatteryAvailability cases[] = {BatteryAvailability::available, BatteryAvailability::unavailable,
                                                BatteryAvailability::absent};
    return parseRaw(raw, cases);
}

std::optional<BatteryState> parseBatteryState(std::string_view raw) {
    static const BatteryState cases[] = {BatteryState::onBattery, BatteryState::charging, BatteryState::charged,
                                         BatteryState::pluggedIn};
    return parseRaw(raw, cases);
}

std::optional<BatteryCondition> parseBatteryCondition(std::string_view raw) {
    static const BatteryCondition cases[] = {BatteryCondition::normal, BatteryCondition::service,
                                             BatteryCondition::unknown};
    return parseRaw(raw, cases);
}

// Text for display. toJson writes rawValue instead, so these words never enter the stored form.
std::string_view title(BatteryState state) {
    switch (state) {
    case BatteryState::onBattery:
        return "On battery";
    case BatteryState::charging:
        return "Charging";
    case BatteryState::charged:
        return "Fully charged";
    case BatteryState::pluggedIn:
        break;
    }
    return "Plugged in";
}

// Sets two members and leaves the rest at their defaults, so the state reads plugged in even
// though nothing was measured; callers must look at availability first.
BatteryReading BatteryReading::empty(Date date, BatteryAvailability availability) {
    BatteryReading reading;
    reading.date = date;
    reading.availability = availability;
    return reading;
}

namespace {

using Json = nlohmann::json;

// The result points into the dictionary, so it is valid only while that object lives and is not
// changed. Anything but an object counts as having no members.
const Json *member(const Json &dictionary, const char *key) {
    if (!dictionary.is_object())
        return nullptr;
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &*found;
}

// A number (never a boolean) that is finite and within lower...upper.
std::optional<double> number(const Json &dictionary, const char *key, double lower, double upper) {
    const Json *value = member(dictionary, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    double result = value->get<double>();
    if (!std::isfinite(result) || result < lower || result > upper)
        return std::nullopt;
    return result;
}

std::optional<bool> boolean(const Json &dictionary, const char *key) {
    const Json *value = member(dictionary, key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

// Falls back to an empty string, so callers can compare words without testing for absence first.
std::string text(const Json &dictionary, const char *key) {
    const Json *value = member(dictionary, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// The comma fold runs left to right and calls a source only while no value has been found.
// Presence decides, not the value, so a reading of 0 also ends the search.
template <class... Sources> std::optional<double> firstOf(Sources... sources) {
    std::optional<double> result;
    ((result = result ? result : sources()), ...);
    return result;
}

// Milliamperes; a negative current may arrive as its unsigned 64-bit form.
std::optional<double> amperage(const Json &registry) {
    const Json *value = member(registry, "Amperage");
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    constexpr double twoTo63 = 9223372036854775808.0;
    constexpr double twoTo64 = 18446744073709551616.0;
    double result;
    // A large unsigned value is read as two's complement: 18446744073709550616 is 2^64 - 1000 and
    // becomes -1000. Going through int64 keeps the small difference exact, which a subtraction in
    // double would lose.
    if (value->is_number_unsigned()) {
        auto raw = value->get<std::uint64_t>();
        result = static_cast<double>(raw) > twoTo63 ? static_cast<double>(static_cast<std::int64_t>(raw))
                                                    : static_cast<double>(raw);
    } else if (value->is_number_integer()) {
        result = static_cast<double>(value->get<std::int64_t>());
    } else {
        result = value->get<double>();
        // This bound must come before the casts below, because converting a double of 2^64 or more
        // to uint64 is undefined. Below it the same wrap applies: 18446744073709549568 gives
        // -2048. Negative doubles need no conversion.
        if (!std::isfinite(result) || result >= twoTo64)
            return std::nullopt;
        if (result > twoTo63)
            result = static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(result)));
    }
    // Also catches huge values that the wrap left positive, such as exactly 2^63.
    if (!std::isfinite(result) || std::fabs(result) > 100000)
        return std::nullopt;
    return result;
}

// Signs of trouble are tested before good ones, so a health of "Good" with a failure status of 1
// still gives service. Words that match no list give unknown, not normal.
BatteryCondition conditionOf(const Json &power, const Json &registry) {
    std::string health = text(power, "BatteryHealth");
    std::string healthCondition = text(power, "BatteryHealthCondition");
    std::optional<double> failure = number(registry, "PermanentFailureStatus", 0, 4294967295.0);
    if (health == "Poor" || health == "Check Battery" || health == "Service Recommended")
        return BatteryCondition::service;
    if (healthCondition == "Check Battery" || healthCondition == "Permanent Battery Failure")
        return BatteryCondition::service;
    if (failure && *failure > 0)
        return BatteryCondition::service;
    if (health == "Good" || health == "Normal")
        return BatteryCondition::normal;
    return BatteryCondition::unknown;
}

} // namespace

BatteryReading BatteryReading::parse(const Json &power, const Json &registry, std::optional<double> adapterWatts,
                                     bool lowPowerMode, Date date) {
    // Stands in when BatteryData is missing or no object, so the nested lookups simply find
    // nothing. It is static so that the reference bound to it stays valid.
    static const Json emptyDictionary = Json::object();
    const Json *batteryData = member(registry, "BatteryData");
    const Json &nested = batteryData != nullptr && batteryData->is_object() ? *batteryData : emptyDictionary;

    BatteryReading reading;
    reading.date = date;
    reading.availability = BatteryAvailability::available;
    reading.lowPowerMode = lowPowerMode;

    // 4000 of 5000 gives 80 percent. The lower bound of 1 keeps the division away from zero, and a
    // current value above the maximum leaves the charge absent instead of capping it.
    std::optional<double> maximum = number(power, "Max Capacity", 1, 100000);
    std::optional<double> current = number(power, "Current Capacity", 0, 100000);
    if (maximum && current && *current <= *maximum)
        reading.charge = *current * 100 / *maximum;

    // The top-level registry wins over the nested data. A value outside its range counts as
    // absent, so the search moves on to the next source.
    reading.designCapacity = firstOf([&] { return number(registry, "DesignCapacity", 100, 100000); },
                                     [&] { return number(nested, "DesignCapacity", 100, 100000); });
    // 100 mAh or less is never taken for a capacity.
    reading.fullCapacity = firstOf([&] { return number(registry, "AppleRawMaxCapacity", 101, 100000); },
                                   [&] { return number(nested, "FullChargeCapacity", 101, 100000); },
                                   [&] { return number(registry, "NominalChargeCapacity", 101, 100000); },
                                   [&] { return number(nested, "NominalChargeCapacity", 101, 100000); },
                                   [&] { return number(registry, "MaxCapacity", 101, 100000); });
    // A full capacity slightly above the design is accepted and capped: 5200 of 5000 gives 100. At
    // 6500 of 5000 the ratio is 1.3, so the pair is taken as implausible and health stays absent.
    // 4500 of 5000 gives 90.
    if (reading.designCapacity && reading.fullCapacity && *reading.fullCapacity / *reading.designCapacity <= 1.2)
        reading.health = std::min(*reading.fullCapacity * 100 / *reading.designCapacity, 100.0);

    bool onBattery = text(power, "Power Source State") == "Battery Power";
    // The registry flag counts only when the power description has no boolean of its own; a false
    // there is final.
    bool charging = boolean(power, "Is Charging").value_or(boolean(registry, "IsCharging").value_or(false));
    std::optional<bool> charged = boolean(power, "Is Charged");
    if (!charged)
        charged = boolean(registry, "FullyCharged");
    // The order settles conflicting flags: running on battery beats charging, and charging beats
    // charged. Without any flag the state is plugged in.
    reading.state = onBattery                 ? BatteryState::onBattery
                    : charging                ? BatteryState::charging
                    : charged.value_or(false) ? BatteryState::charged
                                              : BatteryState::pluggedIn;

    reading.condition = conditionOf(power, registry);

    std::optional<double> milliamperes = amperage(registry);
    std::optional<double> millivolts = number(registry, "Voltage", 1000, 30000);
    // Milliamperes times millivolts are microwatts, hence the division by a million: -1500 mA at
    // 12000 mV gives -18 W. The sign of the current carries over.
    if (milliamperes && millivolts) {
        double watts = *milliamperes * *millivolts / 1'000'000;
        if (std::fabs(watts) <= 500)
            reading.watts = watts;
    }
    if (std::optional<double> cycles = number(registry, "CycleCount", 0, 100000))
        reading.cycles = static_cast<std::int64_t>(*cycles);
    // Hundredths of a degree: 3015 gives 30.15, and the accepted range is 0 to 80 degrees.
    if (std::optional<double> hundredths = number(registry, "Temperature", 0, 8000))
        reading.temperature = *hundredths / 100;

    // At most one of the two times is set, and neither when the battery is idle on external power.
    // A raw 0 falls below the lower bound and stays absent.
    if (onBattery)
        reading.minutesRemaining = number(power, "Time to Empty", 1, 2880);
    else if (charging)
        reading.minutesToFull = number(power, "Time to Full Charge", 1, 2880);

    if (adapterWatts && std::isfinite(*adapterWatts) && *adapterWatts > 0 && *adapterWatts < 1000)
        reading.adapterWatts = adapterWatts;
    return reading;
}

// Charging at 99.6 percent is summed up as charged, while the state member keeps saying charging.
// The charge is checked for finiteness and range again because fromJson does not apply the ranges
// of parse.
BatteryState BatteryReading::summaryState() const {
    if (availability == BatteryAvailability::available && state != BatteryState::onBattery && charge &&
        std::isfinite(*charge) && *charge >= 99.5 && *charge <= 100)
        return BatteryState::charged;
    return state;
}

nlohmann::json BatteryReading::toJson(const JsonWriter &writer) const {
    Json json = {{"date", writer.date(date)},
                 {"availability", rawValue(availability)},
                 {"state", rawValue(state)},
                 {"condition", rawValue(condition)},
                 {"lowPowerMode", lowPowerMode}};
    // Optional figures are added after the fixed members through the helpers that take an
    // optional; fromJson reads the same names with json.optional.
    writer.optionalNumber(json, "charge", charge);
    writer.optionalNumber(json, "health", health);
    JsonWriter::optionalInteger(json, "cycles", cycles);
    writer.optionalNumber(json, "fullCapacity", fullCapacity);
    writer.optionalNumber(json, "designCapacity", designCapacity);
    writer.optionalNumber(json, "watts", watts);
    writer.optionalNumber(json, "temperature", temperature);
    writer.optionalNumber(json, "minutesRemaining", minutesRemaining);
    writer.optionalNumber(json, "minutesToFull", minutesToFull);
    writer.optionalNumber(json, "adapterWatts", adapterWatts);
    return json;
}

// Restores the stored figures as they are and derives nothing anew: health, for one, is read back
// and not computed from the capacities. Member names must stay the same as in toJson.
BatteryReading BatteryReading::fromJson(const JsonReader &json) {
    BatteryReading reading;
    reading.date = json["date"].date();
    reading.availability = json["availability"].raw(&parseBatteryAvailability);
    reading.state = json["state"].raw(&parseBatteryState);
    reading.charge = json.optional("charge", &JsonReader::number);
    reading.health = json.optional("health", &JsonReader::number);
    reading.condition = json["condition"].raw(&parseBatteryCondition);
    reading.cycles = json.optional("cycles", &JsonReader::int64);
    reading.fullCapacity = json.optional("fullCapacity", &JsonReader::number);
    reading.designCapacity = json.optional("designCapacity", &JsonReader::number);
    reading.watts = json.optional("watts", &JsonReader::number);
    reading.temperature = json.optional("temperature", &JsonReader::number);
    reading.minutesRemaining = json.optional("minutesRemaining", &JsonReader::number);
    reading.minutesToFull = json.optional("minutesToFull", &JsonReader::number);
    reading.adapterWatts = json.optional("adapterWatts", &JsonReader::number);
    reading.lowPowerMode = json["lowPowerMode"].boolean();
    return reading;
}

} // namespace caldrix
