/*
 * Checks how a BatteryReading is parsed from two JSON dictionaries, summarized, named and stored
 * as JSON. Parsing is driven by a table whose rows pair the input with an Expected value, built by
 * chaining setters onto a default in which every figure is absent; one parameterized test compares
 * each field, so a row also fails when an unexpected figure appears. Further tables cover
 * summaryState and the text forms of the enumerations. The JSON tests start from fullReading(),
 * which sets every field, and then write it, read it back, or spoil one key at a time to see that
 * the error names that key.
 */
#include "core/battery/BatteryReading.h"

#include "BatteryTestNumbers.h"
#include "core/base/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {
namespace {

using Json = nlohmann::json;

void expectSame(const char *field, const std::optional<double> &actual, const std::optional<double> &expected) {
    SCOPED_TRACE(field);
    // Presence is settled first, so the dereferences below are valid. A fatal failure leaves only
    // this helper, and the calling test goes on to check its other fields.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << (actual ? "got " + std::to_string(*actual) : "absent");
    if (expected) {
        // A tolerance is needed because some expected figures, such as 100.0 / 3 or 30.55, have no
        // exact binary form and may be computed by other steps in the parser.
        EXPECT_NEAR(*actual, *expected, 1e-9);
    }
}

// What a parsed reading should hold besides the date and Low Power Mode;
// every figure absent unless set.
struct Expected {
    // Plugged in with unknown condition is what two empty dictionaries parse to, so a row that
    // expects nothing special can pass {}.
    BatteryState state_ = BatteryState::pluggedIn;
    std::optional<double> charge_, health_;
    BatteryCondition condition_ = BatteryCondition::unknown;
    std::optional<std::int64_t> cycles_;
    std::optional<double> fullCapacity_, designCapacity_, watts_, temperature_;
    std::optional<double> minutesRemaining_, minutesToFull_, adapterWatts_;

    // Returns a changed copy and leaves the original alone, which lets setters be chained on a
    // temporary: expect().health(80.0).fullCapacity(4000.0) sets two fields and keeps the defaults
    // elsewhere. T and V are deduced separately, so a plain double can be assigned to an optional
    // field.
    template <class T, class V> Expected with(T Expected::*field, V value) const {
        Expected copy = *this;
        copy.*field = value;
        return copy;
    }
    Expected state(BatteryState v) const { return with(&Expected::state_, v); }
    Expected charge(double v) const { return with(&Expected::charge_, v); }
    Expected health(double v) const { return with(&Expected::health_, v); }
    Expected condition(BatteryCondition v) const { return with(&Expected::condition_, v); }
    Expected cycles(std::int64_t v) const { return with(&Expected::cycles_, v); }
    Expected fullCapacity(double v) const { return with(&Expected::fullCapacity_, v); }
    Expected designCapacity(double v) const { return with(&Expected::designCapacity_, v); }
    Expected watts(double v) const { return with(&Expected::watts_, v); }
    Expected temperature(double v) const { return with(&Expected::temperature_, v); }
    Expected minutesRemaining(double v) const { return with(&Expected::minutesRemaining_, v); }
    Expected minutesToFull(double v) const { return with(&Expected::minutesToFull_, v); }
    Expected adapterWatts(double v) const { return with(&Expected::adapterWatts_, v); }
};

// Gives the table rows a short starting point for a chain of setters.
Expected expect() {
    return Expected();
}

struct ParseCase {
    // Used as the suffix of the generated test name, so it must be unique and hold no spaces or
    // punctuation.
    std::string name;
    // Battery Power as the source wins over Is Charging, and charging wins over charged. Is
    // Charging and Is Charged take precedence over their registry counterparts even when false;
    // the registry is used when the key is missing. Only real booleans count, so Is Charging set
    // to 1 leaves the state at pluggedIn. Time to Empty is kept only on battery and Time to Full
    // Charge only while charging; a time to empty of 0 or above 2880 is dropped.
    Json power;
    // Full capacity is taken from the first acceptable candidate: the rows place the nested
    // FullChargeCapacity ahead of the top-level NominalChargeCapacity, then the nested
    // NominalChargeCapacity, then MaxCapacity. Text is not accepted as a number, and a full
    // capacity of 100 is refused, although a design capacity of 100 is kept. The top-level
    // DesignCapacity wins over the one nested in BatteryData, which is ignored when it is not a
    // dictionary.
    Json registry;
    // Passed to the parser apart from the dictionaries; a {} in this position of a row means
    // absent. The rows keep 96 and drop 0, 1000 and NaN.
    std::optional<double> adapterWatts;
    // Figures not set here must be absent from the result, so a rejected input is expressed simply
    // by leaving its field out.
    Expected expected;
};

// Makes GoogleTest print the row name in its messages instead of the bytes of the whole struct.
void PrintTo(const ParseCase &c, std::ostream *out) {
    *out << c.name;
}

// 2^64 - 1000: the unsigned form of -1000 mA.
constexpr std::uint64_t kMinus1000Unsigned = 18446744073709550616u;

// Watts are amperage times voltage divided by a million: -1000 at 12000 gives -12. An unsigned
// amperage is first read as its signed 64-bit form. The amperage limit acts on its own, since
// 100001 at 1000 would be only about 100 W, and a product above 500 W in size is dropped too:
// 50000 at 12000 makes 600. Health is full over design capacity, capped at 100: 5200 of 5000 gives
// 100, 6000 of 5000 still does, and 6100 of 5000 gives none. Temperature is divided by 100, so
// 3055 becomes 30.55.
const ParseCase kParseCases[] = {
    {"EmptyDictionaries", Json::object(), Json::object(), std::nullopt, {}},

    // Charge
    {"ChargeHalf", {{"Current Capacity", 50}, {"Max Capacity", 100}}, Json::object(), {}, expect().charge(50.0)},
    {"ChargeFromFloats",
     {{"Current Capacity", 1.0}, {"Max Capacity", 3.0}},
     Json::object(),
     {},
     expect().charge(100.0 / 3)},
    {"ChargeAboveMaximumIsAbsent", {{"Current Capacity", 101}, {"Max Capacity", 100}}, Json::object(), {}, {}},
    {"ChargeMaximumZeroIsAbsent", {{"Current Capacity", 0}, {"Max Capacity", 0}}, Json::object(), {}, {}},
    {"ChargeCurrentZero", {{"Current Capacity", 0}, {"Max Capacity", 100}}, Json::object(), {}, expect().charge(0.0)},
    {"ChargeCurrentAsBoolean", {{"Current Capacity", true}, {"Max Capacity", 100}}, Json::object(), {}, {}},
    {"ChargeCurrentAsText", {{"Current Capacity", "50"}, {"Max Capacity", 100}}, Json::object(), {}, {}},
    {"ChargeNegativeCurrent", {{"Current Capacity", -1}, {"Max Capacity", 100}}, Json::object(), {}, {}},

    // Capacities and health
    {"DesignOnlyNestedWithRawMax",
     Json::object(),
     {{"AppleRawMaxCapacity", 4000}, {"BatteryData", {{"DesignCapacity", 5000}}}},
     {},
     expect().health(80.0).fullCapacity(4000.0).designCapacity(5000.0)},
    {"RegistryDesignBeatsNested",
     Json::object(),
     {{"DesignCapacity", 4000}, {"AppleRawMaxCapacity", 3000}, {"BatteryData", {{"DesignCapacity", 5000}}}},
     {},
     expect().health(75.0).fullCapacity(3000.0).designCapacity(4000.0)},
    {"MaxCapacityHundredIsNoCapacity", Json::object(), {{"MaxCapacity", 100}}, {}, {}},
    {"DesignHundredIsKeptFullHundredIsNot",
     Json::object(),
     {{"DesignCapacity", 100}, {"MaxCapacity", 100}},
     {},
     expect().designCapacity(100.0)},
    {"HealthCappedAtHundred",
     Json::object(),
     {{"DesignCapacity", 5000}, {"AppleRawMaxCapacity", 5200}},
     {},
     expect().health(100.0).fullCapacity(5200.0).designCapacity(5000.0)},
    {"HealthAbsentAboveRatioButCapacitiesKept",
     Json::object(),
     {{"DesignCapacity", 5000}, {"AppleRawMaxCapacity", 6100}},
     {},
     expect().fullCapacity(6100.0).designCapacity(5000.0)},
    {"HealthAtRatioLimit",
     Json::object(),
     {{"DesignCapacity", 5000}, {"AppleRawMaxCapacity", 6000}},
     {},
     expect().health(100.0).fullCapacity(6000.0).designCapacity(5000.0)},
    // Rejected candidates fall through to the next one in order.
    {"FullCapacityRegistryNominalBeforeNestedNominal",
     Json::object(),
     {{"DesignCapacity", 5000},
      {"AppleRawMaxCapacity", 100},
      {"NominalChargeCapacity", 4200},
      {"MaxCapacity", 4900},
      {"BatteryData", {{"FullChargeCapacity", "4500"}, {"NominalChargeCapacity", 4100}}}},
     {},
     expect().health(84.0).fullCapacity(4200.0).designCapacity(5000.0)},
    {"FullCapacityNestedFullChargeBeforeNominal",
     Json::object(),
     {{"NominalChargeCapacity", 4200}, {"BatteryData", {{"FullChargeCapacity", 4500}}}},
     {},
     expect().fullCapacity(4500.0)},
    {"FullCapacityNestedNominalBeforeMaxCapacity",
     Json::object(),
     {{"MaxCapacity", 4900}, {"BatteryData", {{"NominalChargeCapacity", 4100}}}},
     {},
     expect().fullCapacity(4100.0)},
    {"FullCapacityMaxCapacityLast", Json::object(), {{"MaxCapacity", 4900}}, {}, expect().fullCapacity(4900.0)},
    {"BatteryDataNotADictionaryIsIgnored",
     Json::object(),
     {{"BatteryData", Json::array({5000})}, {"AppleRawMaxCapacity", 4000}},
     {},
     expect().fullCapacity(4000.0)},

    // Condition
    {"ConditionGoodNoFailure",
     {{"BatteryHealth", "Good"}},
     {{"PermanentFailureStatus", 0}},
     {},
     expect().condition(BatteryCondition::normal)},
    {"ConditionGoodWithFailure",
     {{"BatteryHealth", "Good"}},
     {{"PermanentFailureStatus", 1}},
     {},
     expect().condition(BatteryCondition::service)},
    {"ConditionFailureAsBooleanIgnored",
     {{"BatteryHealth", "Good"}},
     {{"PermanentFailureStatus", true}},
     {},
     expect().condition(BatteryCondition::normal)},
    {"ConditionNormal",
     {{"BatteryHealth", "Normal"}},
     Json::object(),
     {},
     expect().condition(BatteryCondition::normal)},
    {"ConditionUnknownText", {{"BatteryHealth", "Fair"}}, Json::object(), {}, {}},
    {"ConditionCaseSensitive", {{"BatteryHealth", "good"}}, Json::object(), {}, {}},
    {"ConditionPoor", {{"BatteryHealth", "Poor"}}, Json::object(), {}, expect().condition(BatteryCondition::service)},
    {"ConditionServiceRecommended",
     {{"BatteryHealth", "Service Recommended"}},
     Json::object(),
     {},
     expect().condition(BatteryCondition::service)},
    {"ConditionGoodButHealthConditionCheckBattery",
     {{"BatteryHealth", "Good"}, {"BatteryHealthCondition", "Check Battery"}},
     Json::object(),
     {},
     expect().condition(BatteryCondition::service)},
    {"ConditionPermanentBatteryFailureOnly",
     {{"BatteryHealthCondition", "Permanent Battery Failure"}},
     Json::object(),
     {},
     expect().condition(BatteryCondition::service)},
    {"ConditionFailureOnly",
     Json::object(),
     {{"PermanentFailureStatus", 2}},
     {},
     expect().condition(BatteryCondition::service)},

    // State and times
    {"OnBatteryWhileCharging",
     {{"Power Source State", "Battery Power"},
      {"Is Charging", true},
      {"Time to Empty", 95},
      {"Time to Full Charge", 30}},
     Json::object(),
     {},
     expect().state(BatteryState::onBattery).minutesRemaining(95.0)},
    {"AcPowerHasNoTimes",
     {{"Power Source State", "AC Power"}, {"Time to Empty", 95}, {"Time to Full Charge", 30}},
     Json::object(),
     {},
     {}},
    {"ChargingFromPowerKey",
     {{"Is Charging", true}, {"Time to Empty", 95}, {"Time to Full Charge", 30}},
     Json::object(),
     {},
     expect().state(BatteryState::charging).minutesToFull(30.0)},
    {"RegistryIsChargingFallback",
     {{"Time to Full Charge", 40}},
     {{"IsCharging", true}},
     {},
     expect().state(BatteryState::charging).minutesToFull(40.0)},
    {"PowerIsChargingFalseBeatsRegistry", {{"Is Charging", false}}, {{"IsCharging", true}}, {}, {}},
    {"IsChargingAsNumberIsNotBoolean", {{"Is Charging", 1}}, Json::object(), {}, {}},
    {"PowerIsChargedFalseBeatsRegistry", {{"Is Charged", false}}, {{"FullyCharged", true}}, {}, {}},
    {"RegistryFullyChargedFallback",
     Json::object(),
     {{"FullyCharged", true}},
     {},
     expect().state(BatteryState::charged)},
    {"ChargingBeatsCharged",
     {{"Is Charging", true}, {"Is Charged", true}},
     Json::object(),
     {},
     expect().state(BatteryState::charging)},
    {"TimeToEmptyZeroIsAbsent",
     {{"Power Source State", "Battery Power"}, {"Time to Empty", 0}},
     Json::object(),
     {},
     expect().state(BatteryState::onBattery)},
    {"TimeToEmptyAtLimit",
     {{"Power Source State", "Battery Power"}, {"Time to Empty", 2880}},
     Json::object(),
     {},
     expect().state(BatteryState::onBattery).minutesRemaining(2880.0)},
    {"TimeToEmptyAboveLimit",
     {{"Power Source State", "Battery Power"}, {"Time to Empty", 2881}},
     Json::object(),
     {},
     expect().state(BatteryState::onBattery)},
    {"TimeToFullZeroIsAbsent",
     {{"Is Charging", true}, {"Time to Full Charge", 0}},
     Json::object(),
     {},
     expect().state(BatteryState::charging)},

    // Power
    {"AmperageUnsignedFormOfNegative",
     Json::object(),
     {{"Amperage", kMinus1000Unsigned}, {"Voltage", 12000}},
     {},
     expect().watts(-12.0)},
    {"AmperageSignedNegative", Json::object(), {{"Amperage", -1000}, {"Voltage", 12000}}, {}, expect().watts(-12.0)},
    {"AmperagePositiveFloat", Json::object(), {{"Amperage", 2500.0}, {"Voltage", 12000}}, {}, expect().watts(30.0)},
    // 2^64 - 2048 is exact as a double: the unsigned form of -2048.
    {"AmperageFloatUnsignedFormOfNegative",
     Json::object(),
     {{"Amperage", 18446744073709549568.0}, {"Voltage", 12000}},
     {},
     expect().watts(-24.576)},
    {"AmperageFloatBeyond64BitsIsAbsent", Json::object(), {{"Amperage", 1e20}, {"Voltage", 12000}}, {}, {}},
    {"AmperageAboveLimitIsAbsent", Json::object(), {{"Amperage", 100001}, {"Voltage", 1000}}, {}, {}},
    {"AmperageAtLimit", Json::object(), {{"Amperage", -100000}, {"Voltage", 1000}}, {}, expect().watts(-100.0)},
    {"AmperageAsBoolean", Json::object(), {{"Amperage", true}, {"Voltage", 12000}}, {}, {}},
    {"VoltageBelowRange", Json::object(), {{"Amperage", -1000}, {"Voltage", 999}}, {}, {}},
    {"VoltageAboveRange", Json::object(), {{"Amperage", -1000}, {"Voltage", 30001}}, {}, {}},
    {"WattsAbove500Absent", Json::object(), {{"Amperage", 50000}, {"Voltage", 12000}}, {}, {}},
    {"WattsAt500Kept", Json::object(), {{"Amperage", -50000}, {"Voltage", 10000}}, {}, expect().watts(-500.0)},

    // Cycles and temperature
    {"CyclesTruncated", Json::object(), {{"CycleCount", 3.7}}, {}, expect().cycles(3)},
    {"CyclesNegativeAbsent", Json::object(), {{"CycleCount", -1}}, {}, {}},
    {"CyclesAboveRangeAbsent", Json::object(), {{"CycleCount", 100001}}, {}, {}},
    {"Temperature", Json::object(), {{"Temperature", 3055}}, {}, expect().temperature(30.55)},
    {"TemperatureAboveRange", Json::object(), {{"Temperature", 8001}}, {}, {}},
    {"TemperatureNaN", Json::object(), {{"Temperature", kNaN}}, {}, {}},

    // Adapter
    {"AdapterZero", Json::object(), Json::object(), 0.0, {}},
    {"AdapterThousand", Json::object(), Json::object(), 1000.0, {}},
    {"AdapterNaN", Json::object(), Json::object(), kNaN, {}},
    {"AdapterNinetySix", Json::object(), Json::object(), 96.0, expect().adapterWatts(96.0)},
};

// Adds nothing to the base class; it ties the row type to a suite name for TEST_P.
class BatteryReadingParse : public testing::TestWithParam<ParseCase> {};

TEST_P(BatteryReadingParse, Figures) {
    const ParseCase &c = GetParam();
    const Expected &e = c.expected;
    BatteryReading r = BatteryReading::parse(c.power, c.registry, c.adapterWatts, false, Date{1000});

    // Parsing yields available for every row, even the one with two empty dictionaries; missing
    // data shows up as absent figures, not as a different availability.
    EXPECT_EQ(r.availability, BatteryAvailability::available);
    EXPECT_EQ(r.state, e.state_);
    EXPECT_EQ(r.condition, e.condition_);
    EXPECT_EQ(r.cycles, e.cycles_);
    // The optional doubles go through expectSame for its tolerance and its field name in the
    // trace, while the enumerations and the whole cycle count above are compared exactly.
    expectSame("charge", r.charge, e.charge_);
    expectSame("health", r.health, e.health_);
    expectSame("fullCapacity", r.fullCapacity, e.fullCapacity_);
    expectSame("designCapacity", r.designCapacity, e.designCapacity_);
    expectSame("watts", r.watts, e.watts_);
    expectSame("temperature", r.temperature, e.temperature_);
    expectSame("minutesRemaining", r.minutesRemaining, e.minutesRemaining_);
    expectSame("minutesToFull", r.minutesToFull, e.minutesToFull_);
    expectSame("adapterWatts", r.adapterWatts, e.adapterWatts_);
    EXPECT_FALSE(r.lowPowerMode);
}

// Takes the suffix of each test from its row, so a single row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(BatteryReading, BatteryReadingParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

// Covers the two arguments that the table holds fixed. The quarter in the date would be lost if it
// were cut to a whole number.
TEST(BatteryReadingParseArguments, DateAndLowPowerModePassThrough) {
    BatteryReading r = BatteryReading::parse(Json::object(), Json::object(), std::nullopt, true, Date{123.25});
    EXPECT_EQ(r.date, Date{123.25});
    EXPECT_TRUE(r.lowPowerMode);
    EXPECT_EQ(r.availability, BatteryAvailability::available);
}

// summaryState

struct SummaryCase {
    // Appears only in the failure trace, not in a test name, so spaces and commas are fine here.
    const char *name;
    BatteryAvailability availability;
    BatteryState state;
    std::optional<double> charge;
    BatteryState expected;
};

// A battery that is charging or plugged in counts as charged once its charge, rounded, reaches
// 100: 99.5 does and 99.4 does not. A charge above 100, NaN or absent leaves the state as it is,
// as does any availability other than available. Running on battery at 100 stays onBattery, and a
// state that is already charged stays so even at 50.
TEST(BatteryReadingSummaryState, Table) {
    const SummaryCase cases[] = {
        {"charging at 99.4", BatteryAvailability::available, BatteryState::charging, 99.4, BatteryState::charging},
        {"charging at 99.5", BatteryAvailability::available, BatteryState::charging, 99.5, BatteryState::charged},
        {"plugged in at 100", BatteryAvailability::available, BatteryState::pluggedIn, 100.0, BatteryState::charged},
        {"plugged in above 100", BatteryAvailability::available, BatteryState::pluggedIn, 100.5,
         BatteryState::pluggedIn},
        {"plugged in, NaN charge", BatteryAvailability::available, BatteryState::pluggedIn, kNaN,
         BatteryState::pluggedIn},
        {"plugged in, no charge", BatteryAvailability::available, BatteryState::pluggedIn, std::nullopt,
         BatteryState::pluggedIn},
        {"on battery at 100", BatteryAvailability::available, BatteryState::onBattery, 100.0, BatteryState::onBattery},
        {"charged at 50", BatteryAvailability::available, BatteryState::charged, 50.0, BatteryState::charged},
        {"unavailable at 100", BatteryAvailability::unavailable, BatteryState::pluggedIn, 100.0,
         BatteryState::pluggedIn},
        {"absent at 100", BatteryAvailability::absent, BatteryState::charging, 100.0, BatteryState::charging},
    };
    for (const SummaryCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty reading lets each row combine availability, state and charge
        // freely, including pairs such as unavailable with a charge of 100.
        BatteryReading r = BatteryReading::empty(Date{0}, c.availability);
        r.state = c.state;
        r.charge = c.charge;
        EXPECT_EQ(r.summaryState(), c.expected);
    }
}

// Enumerations

TEST(BatteryReadingEnumerations, StateTitlesAndRawValues) {
    struct Case {
        BatteryState state;
        const char *raw;
        const char *title;
    };
    const Case cases[] = {
        {BatteryState::onBattery, "onBattery", "On battery"},
        {BatteryState::charging, "charging", "Charging"},
        {BatteryState::charged, "charged", "Fully charged"},
        {BatteryState::pluggedIn, "pluggedIn", "Plugged in"},
    };
    // Going from state to raw text and back in the same loop catches a name changed on one side
    // only.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(title(c.state), c.title);
        EXPECT_EQ(rawValue(c.state), c.raw);
        EXPECT_EQ(parseBatteryState(c.raw), c.state);
    }
}

TEST(BatteryReadingEnumerations, AvailabilityAndConditionRawValues) {
    // Deduction turns each literal into a const char pointer, so the pairs share one type although
    // the texts differ in length, and the list can be looped over.
    for (auto [value, raw] : {std::pair{BatteryAvailability::available, "available"},
                              std::pair{BatteryAvailability::unavailable, "unavailable"},
                              std::pair{BatteryAvailability::absent, "absent"}}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(rawValue(value), raw);
        EXPECT_EQ(parseBatteryAvailability(raw), value);
    }
    for (auto [value, raw] :
         {std::pair{BatteryCondition::normal, "normal"}, std::pair{BatteryCondition::service, "service"},
          std::pair{BatteryCondition::unknown, "unknown"}}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(rawValue(value), raw);
        EXPECT_EQ(parseBatteryCondition(raw), value);
    }
}

// Matching is exact in case and spacing, and unknown text gives nullopt rather than a default.
// Charging is the title of a state and not its raw value, so it is refused as well.
TEST(BatteryReadingEnumerations, OtherTextIsRejected) {
    for (const char *text : {"", "OnBattery", "on battery", "Charging", "plugged"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseBatteryState(text), std::nullopt);
    }
    EXPECT_EQ(parseBatteryAvailability("Available"), std::nullopt);
    EXPECT_EQ(parseBatteryAvailability(""), std::nullopt);
    // The parser for the power dictionary accepts Normal and Good as condition texts, but the
    // stored form is a separate vocabulary in lower case.
    EXPECT_EQ(parseBatteryCondition("Normal"), std::nullopt);
    EXPECT_EQ(parseBatteryCondition("good"), std::nullopt);
}

// JSON

BatteryReading fullReading() {
    // Every optional figure is filled in, so writing this reading produces all the keys. Both
    // times are set together, which suits the JSON tests even though the parsing table never
    // expects the two at once.
    BatteryReading r;
    r.date = Date{760000000.5};
    r.availability = BatteryAvailability::available;
    r.state = BatteryState::charging;
    r.charge = 81.25;
    r.health = 92.5;
    r.condition = BatteryCondition::service;
    r.cycles = 412;
    r.fullCapacity = 4625.0;
    r.designCapacity = 5000.0;
    r.watts = 23.75;
    // Has no exact binary form, so it returns unchanged from a round trip only if enough digits
    // are written.
    r.temperature = 30.55;
    r.minutesRemaining = 120.0;
    r.minutesToFull = 45.0;
    r.adapterWatts = 96.0;
    r.lowPowerMode = true;
    return r;
}

// Absent figures are left out of the object altogether, not written as null, so only the five
// required keys remain.
TEST(BatteryReadingJson, EmptyReadingHasOnlyRequiredKeys) {
    Json json = BatteryReading::empty(Date{0}, BatteryAvailability::absent).toJson(JsonWriter());
    ASSERT_TRUE(json.is_object());
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    // Sorted so that the comparison does not depend on the order in which the JSON object yields
    // its keys.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"availability", "condition", "date", "lowPowerMode", "state"}));
    EXPECT_EQ(json["availability"], "absent");
    EXPECT_EQ(json["state"], "pluggedIn");
    EXPECT_EQ(json["condition"], "unknown");
    EXPECT_EQ(json["lowPowerMode"], false);
    // The default writer stores the date as a number; the ISO form has to be asked for, as in the
    // next test.
    EXPECT_TRUE(json["date"].is_number());
    EXPECT_EQ(json["date"].get<double>(), 0.0);
}

// Date{0} stands for the start of 2001 in UTC, not 1970, so mixing these values with Unix times
// would be off by 31 years.
TEST(BatteryReadingJson, IsoDateAtReferenceDate) {
    Json json =
        BatteryReading::empty(Date{0}, BatteryAvailability::unavailable).toJson(JsonWriter(DateEncoding::iso8601));
    EXPECT_EQ(json["date"], "2001-01-01T00:00:00Z");
}

TEST(BatteryReadingJson, FullReadingKeysAndKinds) {
    Json json = fullReading().toJson(JsonWriter());
    // Five required keys plus the ten optional figures. A new field in the reading changes this
    // count and belongs in fullReading() too.
    EXPECT_EQ(json.size(), 15u);
    EXPECT_EQ(json["state"], "charging");
    EXPECT_EQ(json["condition"], "service");
    // The kind matters as well as the value, because reading a cycle count of 3.5 is an error.
    EXPECT_TRUE(json["cycles"].is_number_integer());
    EXPECT_EQ(json["cycles"], 412);
    EXPECT_EQ(json["watts"], 23.75);
    EXPECT_EQ(json["lowPowerMode"], true);
}

TEST(BatteryReadingJson, FullReadingRoundTrips) {
    const BatteryReading original = fullReading();
    // Goes through text and a fresh parse instead of reusing the JSON value in memory, so the
    // formatting of numbers is tested along with the keys.
    Json json = Json::parse(jsonText(original.toJson(JsonWriter())));
    BatteryReading back = BatteryReading::fromJson(JsonReader(json));

    EXPECT_EQ(back.date, original.date);
    EXPECT_EQ(back.availability, original.availability);
    EXPECT_EQ(back.state, original.state);
    // Exact equality on purpose, unlike the tolerance in the parsing tests: storing a reading must
    // not alter its figures.
    EXPECT_EQ(back.charge, original.charge);
    EXPECT_EQ(back.health, original.health);
    EXPECT_EQ(back.condition, original.condition);
    EXPECT_EQ(back.cycles, original.cycles);
    EXPECT_EQ(back.fullCapacity, original.fullCapacity);
    EXPECT_EQ(back.designCapacity, original.designCapacity);
    EXPECT_EQ(back.watts, original.watts);
    EXPECT_EQ(back.temperature, original.temperature);
    EXPECT_EQ(back.minutesRemaining, original.minutesRemaining);
    EXPECT_EQ(back.minutesToFull, original.minutesToFull);
    EXPECT_EQ(back.adapterWatts, original.adapterWatts);
    EXPECT_EQ(back.lowPowerMode, original.lowPowerMode);
}

TEST(BatteryReadingJson, MissingOptionalKeysDecodeAsAbsent) {
    // Holds just the five required keys, the same set an empty reading writes.
    Json json = {{"date", 5.0},
                 {"availability", "unavailable"},
                 {"state", "onBattery"},
                 {"condition", "normal"},
                 {"lowPowerMode", false}};
    BatteryReading r = BatteryReading::fromJson(JsonReader(json));
    EXPECT_EQ(r.date, Date{5.0});
    EXPECT_EQ(r.availability, BatteryAvailability::unavailable);
    EXPECT_EQ(r.state, BatteryState::onBattery);
    EXPECT_EQ(r.condition, BatteryCondition::normal);
    // Tests presence, so a figure decoded as 0 instead of absent would fail. The figures share one
    // expression, and a failure does not say which of them was present.
    EXPECT_FALSE(r.charge || r.health || r.cycles || r.fullCapacity || r.designCapacity || r.watts || r.temperature ||
                 r.minutesRemaining || r.minutesToFull || r.adapterWatts);
}

// Passes only if decoding throws a JsonError whose path equals the given key. A different
// exception type is not caught here and reaches GoogleTest, which reports it as a failure.
void expectJsonError(const Json &json, const std::string &path) {
    try {
        BatteryReading::fromJson(JsonReader(json));
        // Reached only when decoding did not throw; without it, input that is wrongly accepted
        // would pass unnoticed.
        ADD_FAILURE() << "decoded without error";
    } catch (const JsonError &error) {
        EXPECT_EQ(error.path(), path) << error.what();
    }
}

TEST(BatteryReadingJson, EachRequiredKeyMissingFailsNamingIt) {
    for (const char *key : {"date", "availability", "state", "condition", "lowPowerMode"}) {
        SCOPED_TRACE(key);
        // Built afresh for each key, so exactly one key is missing and the error can name no
        // other.
        Json json = fullReading().toJson(JsonWriter());
        json.erase(key);
        expectJsonError(json, key);
    }
}

// Values are not converted between JSON kinds: the text 80 is no charge, 0 is no boolean, true is
// no number and 3.5 is no cycle count. Enumeration keys need one of the known raw values as text,
// so the title Charging fails for state.
TEST(BatteryReadingJson, BadValuesFailNamingTheKey) {
    struct Case {
        const char *key;
        Json value;
    };
    const Case cases[] = {
        {"cycles", 3.5},  {"cycles", "3"},     {"state", "Charging"}, {"availability", "present"},
        {"condition", 1}, {"lowPowerMode", 0}, {"charge", "80"},      {"watts", true},
    };
    for (const Case &c : cases) {
        // Includes the value because the key alone is ambiguous: cycles appears in two rows.
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        Json json = fullReading().toJson(JsonWriter());
        // Replaces one value in an otherwise complete reading, so the failure can come only from
        // this key.
        json[c.key] = c.value;
        expectJsonError(json, c.key);
    }
}

} // namespace
} // namespace caldrix
