/*
 * Checks how BatteryReader turns a sysfs power-supply tree into a BatteryReading. A test writes
 * attribute files under a fixture root, runs one read with a fixed date and compares the fields
 * that come back. Two base batteries, one reporting charge and one reporting energy, are varied by
 * adding, replacing or removing attributes, so each test differs from a known good reading in only
 * a few files. Later tests cover which supply is picked, how a missing battery differs from an
 * unreadable one, and where the low power flag comes from. The tree has to be complete before the
 * read, since the reader is built and used in a single call.
 */
#include "engine/BatteryReader.h"

#include "core/battery/BatteryReading.h"
#include "FixtureTree.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace caldrix {
namespace {

using Attributes = std::map<std::string, std::string>;

// Handed to the reader and expected back unchanged, so the tests don't depend on the clock.
const Date at{700000000};

// A fixture root holding sys/class/power_supply; values get sysfs's newline.
class SysTree {
public:
    void supply(const std::string &name, const Attributes &attributes) const { folder(supplyPath(name), attributes); }
    // The folder is made even when the attribute list is empty. A path outside power_supply is
    // allowed too, which the linked supply test relies on.
    void folder(const std::string &relative, const Attributes &attributes) const {
        tree.makeFolder(relative);
        for (const auto &[key, value] : attributes)
            tree.write(relative + "/" + key, value + "\n");
    }
    void profile(const std::string &value) const { tree.write("sys/firmware/acpi/platform_profile", value + "\n"); }
    // The parent folder must exist already, as mkfifo makes only the last part of the path.
    // ASSERT_EQ needs a void function, and a failure returns from this helper alone: the calling
    // test carries on.
    void fifo(const std::string &relative) const { ASSERT_EQ(mkfifo(tree.path(relative).c_str(), 0600), 0); }

    static std::string supplyPath(const std::string &name) { return "sys/class/power_supply/" + name; }
    std::string root() const { return tree.root().string(); }
    // Each call builds a new reader on the fixture root, so nothing carries over between reads.
    // With no function passed, the platform profile file decides the low power flag.
    BatteryReading read(BatteryReader::LowPowerMode lowPowerMode = {}) const {
        return BatteryReader(root(), std::move(lowPowerMode)).read(at);
    }

    // Public so that tests can build shapes the helpers don't cover: links, bare folders, or a
    // plain file where a folder belongs.
    FixtureTree tree;
};

// A battery that reports charge. Figures are in millionths: 1500000 µA at 12000000 µV is 1.5 A ×
// 12 V = 18 W. It has no charge_now, so capacity is the only source for the percentage until a
// test adds that counter.
const Attributes chargingBattery = {
    {"type", "Battery"},
    {"status", "Charging"},
    {"present", "1"},
    {"capacity", "57"},
    {"charge_full_design", "5000000"},
    {"charge_full", "4500000"},
    {"current_now", "1500000"},
    {"voltage_now", "12000000"},
    {"cycle_count", "120"},
    {"temp", "305"},
    {"time_to_full_now", "3600"},
    {"health", "Good"},
};

// 20 V × 3.25 A gives the 65 W expected of the adapter.
const Attributes usbCharger = {
    {"type", "USB"},
    {"online", "1"},
    {"voltage_max", "20000000"},
    {"current_max", "3250000"},
};

// A battery that reports energy, so capacities in mAh have to be derived through the design
// voltage: 57 Wh ÷ 11.4 V = 5 Ah. The stated capacity of 55 differs on purpose from energy_now ÷
// energy_full, about 55.56, which shows which source was used.
const Attributes dischargingBattery = {
    {"type", "Battery"},
    {"status", "Discharging"},
    {"capacity", "55"},
    {"energy_full_design", "57000000"},
    {"energy_full", "51300000"},
    {"energy_now", "28500000"},
    {"voltage_min_design", "11400000"},
    {"voltage_now", "11400000"},
    {"power_now", "9120000"},
};

const Attributes mainsOffline = {{"type", "Mains"}, {"online", "0"}};

// Takes the base by value, so the shared constants stay as they are. A key already present is
// replaced and a new one is added.
Attributes with(Attributes attributes, const Attributes &changes) {
    for (const auto &[key, value] : changes)
        attributes[key] = value;
    return attributes;
}

// Keys the base doesn't have are ignored, so a misspelt key leaves the battery unchanged without
// any error.
Attributes without(Attributes attributes, const std::vector<std::string> &keys) {
    for (const std::string &key : keys)
        attributes.erase(key);
    return attributes;
}

// A reading without a usable battery still carries the date, but no figures, not even the wattage
// of a connected charger, and the low power flag stays false.
void expectEmpty(const BatteryReading &reading, BatteryAvailability availability) {
    EXPECT_EQ(reading.availability, availability);
    EXPECT_EQ(reading.date, at);
    EXPECT_FALSE(reading.charge.has_value());
    EXPECT_FALSE(reading.watts.has_value());
    EXPECT_FALSE(reading.adapterWatts.has_value());
    EXPECT_FALSE(reading.lowPowerMode);
}

TEST(BatteryReaderCharge, ChargingBatteryWithUsbCharger) {
    SysTree sys;
    sys.supply("BAT0", chargingBattery);
    sys.supply("ucsi-source-psy-1", usbCharger);

    BatteryReading reading = sys.read();

    EXPECT_EQ(reading.availability, BatteryAvailability::available);
    EXPECT_EQ(reading.date, at);
    EXPECT_EQ(reading.state, BatteryState::charging);
    EXPECT_EQ(reading.condition, BatteryCondition::normal);
    // Comparing an optional with a plain value also fails when the optional is empty, so no
    // separate check is needed. The fields compared with EXPECT_NEAR are dereferenced, hence the
    // ASSERT_TRUE before each.
    EXPECT_EQ(reading.charge, 57.0);
    EXPECT_EQ(reading.designCapacity, 5000.0);
    EXPECT_EQ(reading.fullCapacity, 4500.0);
    EXPECT_EQ(reading.health, 90.0);
    EXPECT_EQ(reading.cycles, 120);
    ASSERT_TRUE(reading.watts.has_value());
    EXPECT_NEAR(*reading.watts, 18.0, 1e-9);
    ASSERT_TRUE(reading.temperature.has_value());
    // The temp attribute counts tenths of a degree: 305 becomes 30.5.
    EXPECT_NEAR(*reading.temperature, 30.5, 1e-9);
    ASSERT_TRUE(reading.minutesToFull.has_value());
    // time_to_full_now is in seconds, so 3600 becomes 60 minutes.
    EXPECT_NEAR(*reading.minutesToFull, 60.0, 1e-9);
    EXPECT_FALSE(reading.minutesRemaining.has_value());
    ASSERT_TRUE(reading.adapterWatts.has_value());
    EXPECT_NEAR(*reading.adapterWatts, 65.0, 1e-9);
}

TEST(BatteryReaderCharge, ChargeAndTimeFallBackToChargeCountersAndCurrent) {
    SysTree sys;
    sys.supply("BAT0", with(without(chargingBattery, {"capacity", "time_to_full_now"}), {{"charge_now", "2250000"}}));

    BatteryReading reading = sys.read();

    ASSERT_TRUE(reading.charge.has_value());
    // 2.25 Ah of the full 4.5 Ah is 50 percent. Measured against the design capacity of 5 Ah it
    // would be 45, so this also fixes which capacity is the divisor.
    EXPECT_NEAR(*reading.charge, 50.0, 1e-9);
    ASSERT_TRUE(reading.minutesToFull.has_value());
    EXPECT_NEAR(*reading.minutesToFull, 90.0, 1e-9); // (4.5 − 2.25) Ah ÷ 1.5 A
}

TEST(BatteryReaderCharge, DischargingOnChargeCountersUsesTheCurrentsMagnitude) {
    SysTree sys;
    sys.supply("BAT0", with(without(chargingBattery, {"capacity", "time_to_full_now"}),
                            {{"status", "Discharging"}, {"charge_now", "2250000"}, {"current_now", "-1500000"}}));

    BatteryReading reading = sys.read();

    EXPECT_EQ(reading.state, BatteryState::onBattery);
    ASSERT_TRUE(reading.minutesRemaining.has_value());
    // 2.25 Ah ÷ 1.5 A = 1.5 h. Using the signed current would make the time negative.
    EXPECT_NEAR(*reading.minutesRemaining, 90.0, 1e-9);
    ASSERT_TRUE(reading.watts.has_value());
    EXPECT_NEAR(*reading.watts, -18.0, 1e-9);
}

TEST(BatteryReaderCharge, ChargingDriverReportingNegativeCurrentStillGivesPositiveWatts) {
    SysTree sys;
    // Drivers disagree on the sign of current_now, so the direction of the watts must come from
    // the status: positive while charging, negative while discharging.
    sys.supply("BAT0", with(chargingBattery, {{"current_now", "-1500000"}}));

    BatteryReading reading = sys.read();

    ASSERT_TRUE(reading.watts.has_value());
    EXPECT_NEAR(*reading.watts, 18.0, 1e-9);
}

TEST(BatteryReaderEnergy, DischargingBatteryWithOfflineMains) {
    SysTree sys;
    sys.supply("AC", mainsOffline);
    sys.supply("BAT0", dischargingBattery);

    BatteryReading reading = sys.read();

    EXPECT_EQ(reading.availability, BatteryAvailability::available);
    EXPECT_EQ(reading.state, BatteryState::onBattery);
    EXPECT_EQ(reading.charge, 55.0);
    ASSERT_TRUE(reading.designCapacity.has_value());
    // 57 Wh ÷ 11.4 V = 5 Ah, and the full capacity below is 51.3 Wh ÷ 11.4 V = 4.5 Ah.
    EXPECT_NEAR(*reading.designCapacity, 5000.0, 1e-9);
    ASSERT_TRUE(reading.fullCapacity.has_value());
    EXPECT_NEAR(*reading.fullCapacity, 4500.0, 1e-9);
    ASSERT_TRUE(reading.health.has_value());
    EXPECT_NEAR(*reading.health, 90.0, 1e-9);
    ASSERT_TRUE(reading.watts.has_value());
    EXPECT_NEAR(*reading.watts, -9.12, 1e-9);
    ASSERT_TRUE(reading.minutesRemaining.has_value());
    // 28.5 Wh ÷ 9.12 W = 3.125 h, which is 187.5 minutes.
    EXPECT_NEAR(*reading.minutesRemaining, 187.5, 1e-9);
    EXPECT_FALSE(reading.minutesToFull.has_value());
    EXPECT_FALSE(reading.adapterWatts.has_value());
    EXPECT_FALSE(reading.cycles.has_value());
    EXPECT_FALSE(reading.temperature.has_value());
}

TEST(BatteryReaderEnergy, PositiveCurrentWhileDischargingStillGivesNegativeWatts) {
    SysTree sys;
    // 0.8 A × 11.4 V is also 9.12 W, so the size is the same whether it comes from power_now or
    // from the current; only the sign is under test.
    sys.supply("BAT0", with(dischargingBattery, {{"current_now", "800000"}}));

    BatteryReading reading = sys.read();

    ASSERT_TRUE(reading.watts.has_value());
    EXPECT_NEAR(*reading.watts, -9.12, 1e-9);
}

// Health goes missing along with the capacities, although energy_full ÷ energy_full_design alone
// would still give 90 percent.
TEST(BatteryReaderEnergy, WithoutDesignVoltageThereAreNoCapacities) {
    SysTree sys;
    sys.supply("BAT0", without(dischargingBattery, {"voltage_min_design"}));

    BatteryReading reading = sys.read();

    EXPECT_EQ(reading.availability, BatteryAvailability::available);
    EXPECT_FALSE(reading.designCapacity.has_value());
    EXPECT_FALSE(reading.fullCapacity.has_value());
    EXPECT_FALSE(reading.health.has_value());
}

TEST(BatteryReaderEnergy, ChargeFallsBackToEnergyCounters) {
    SysTree sys;
    sys.supply("BAT0", without(dischargingBattery, {"capacity"}));

    BatteryReading reading = sys.read();

    ASSERT_TRUE(reading.charge.has_value());
    // About 55.56, not the 55 of the removed capacity file.
    EXPECT_NEAR(*reading.charge, 28500000.0 / 51300000.0 * 100, 1e-9);
}

TEST(BatteryReaderEnergy, ZeroRateLeavesTheTimeOut) {
    SysTree sys;
    // Dividing the remaining energy by a zero rate has no finite result, so the time is left out
    // while the rest of the reading stands.
    sys.supply("BAT0", with(dischargingBattery, {{"power_now", "0"}}));

    BatteryReading reading = sys.read();

    EXPECT_EQ(reading.availability, BatteryAvailability::available);
    EXPECT_FALSE(reading.minutesRemaining.has_value());
}

// An online mains supply outranks the Discharging status. The time remaining is dropped as well,
// though the same counters give 187.5 minutes when the mains is offline.
TEST(BatteryReaderEnergy, OnlineMainsWhileDischargingIsPluggedIn) {
    SysTree sys;
    sys.supply("AC", {{"type", "Mains"}, {"online", "1"}});
    sys.supply("BAT0", dischargingBattery);

    BatteryReading reading = sys.read();

    EXPECT_EQ(reading.state, BatteryState::pluggedIn);
    EXPECT_FALSE(reading.minutesRemaining.has_value());
}

struct StatusCase {
    const char *status;
    BatteryState state;
};

// GoogleTest prints a parameter through this operator, so a failure names the status text instead
// of dumping raw bytes.
std::ostream &operator<<(std::ostream &stream, const StatusCase &c) {
    return stream << c.status;
}

class BatteryReaderStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(BatteryReaderStatus, MapsToState) {
    SysTree sys;
    // No charger is in the tree, so the pluggedIn cases below follow from the status text alone.
    sys.supply("BAT0", with(chargingBattery, {{"status", GetParam().status}}));

    EXPECT_EQ(sys.read().state, GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Statuses, BatteryReaderStatus,
                         testing::Values(StatusCase{"Charging", BatteryState::charging},
                                         StatusCase{"Full", BatteryState::charged},
                                         StatusCase{"Not charging", BatteryState::pluggedIn},
                                         StatusCase{"Unknown", BatteryState::pluggedIn},
                                         StatusCase{"Discharging", BatteryState::onBattery}));

struct HealthCase {
    const char *health;
    BatteryCondition condition;
};

std::ostream &operator<<(std::ostream &stream, const HealthCase &c) {
    return stream << c.health;
}

class BatteryReaderHealth : public testing::TestWithParam<HealthCase> {};

TEST_P(BatteryReaderHealth, MapsToCondition) {
    SysTree sys;
    sys.supply("BAT0", with(chargingBattery, {{"health", GetParam().health}}));

    EXPECT_EQ(sys.read().condition, GetParam().condition);
}

// Only words that name a failure ask for service. Words that say nothing about wear, such as Cold,
// give unknown.
INSTANTIATE_TEST_SUITE_P(Words, BatteryReaderHealth,
                         testing::Values(HealthCase{"Good", BatteryCondition::normal},
                                         HealthCase{"Dead", BatteryCondition::service},
                                         HealthCase{"Over voltage", BatteryCondition::service},
                                         HealthCase{"Over current", BatteryCondition::service},
                                         HealthCase{"Unspecified failure", BatteryCondition::service},
                                         HealthCase{"Unknown", BatteryCondition::unknown},
                                         HealthCase{"Cold", BatteryCondition::unknown}));

TEST(BatteryReaderFigures, NonIntegerCapacityLeavesTheChargeAbsent) {
    // Two of these begin with a valid 57, so parsing just the leading digits would wrongly pass.
    // The empty string leaves a file holding only a newline. With no charge_now in the base
    // battery, no fallback can fill in the charge.
    for (const char *capacity : {"57.5", "abc", "", "57 %"}) {
        SysTree sys;
        sys.supply("BAT0", with(chargingBattery, {{"capacity", capacity}}));

        BatteryReading reading = sys.read();

        EXPECT_EQ(reading.availability, BatteryAvailability::available) << capacity;
        EXPECT_FALSE(reading.charge.has_value()) << capacity;
    }
}

// Zero is a real count for a new battery and must not be taken for a missing value; a negative one
// can't be a count.
TEST(BatteryReaderFigures, CycleCountZeroIsKeptAndNegativeLeftOut) {
    SysTree zero;
    zero.supply("BAT0", with(chargingBattery, {{"cycle_count", "0"}}));
    EXPECT_EQ(zero.read().cycles, 0);

    SysTree negative;
    negative.supply("BAT0", with(chargingBattery, {{"cycle_count", "-1"}}));
    EXPECT_FALSE(negative.read().cycles.has_value());
}

TEST(BatteryReaderFigures, LargestOnlineAdapterGivesTheWattage) {
    SysTree sys;
    sys.supply("BAT0", chargingBattery);
    // 5 V × 3 A = 15 W, against 65 W for the big charger. The offline one would give 48 V × 5 A =
    // 240 W and win if its online flag were ignored.
    sys.supply("USB-small", with(usbCharger, {{"voltage_max", "5000000"}, {"current_max", "3000000"}}));
    sys.supply("USB-big", usbCharger);
    sys.supply("USB-offline",
               with(usbCharger, {{"online", "0"}, {"voltage_max", "48000000"}, {"current_max", "5000000"}}));

    BatteryReading reading = sys.read();

    ASSERT_TRUE(reading.adapterWatts.has_value());
    EXPECT_NEAR(*reading.adapterWatts, 65.0, 1e-9);
}

TEST(BatteryReaderSupplies, FirstBatteryByNameIsRead) {
    SysTree sys;
    // Written before BAT0 so that creation order and name order differ. Folder listings come in no
    // particular order, so the choice has to rest on the names.
    sys.supply("BAT1", with(chargingBattery, {{"capacity", "20"}}));
    sys.supply("BAT0", with(chargingBattery, {{"capacity", "80"}}));

    EXPECT_EQ(sys.read().charge, 80.0);
}

// The different capacities show which battery was read. Both skipped ones come earlier by name, so
// 30 can only result from passing over them; a scope of System does not exclude a battery.
TEST(BatteryReaderSupplies, DeviceAndNotPresentBatteriesAreSkipped) {
    SysTree sys;
    sys.supply("BAT0", with(chargingBattery, {{"scope", "Device"}, {"capacity", "10"}}));
    sys.supply("BAT1", with(chargingBattery, {{"present", "0"}, {"capacity", "20"}}));
    sys.supply("BAT2", with(chargingBattery, {{"scope", "System"}, {"capacity", "30"}}));

    EXPECT_EQ(sys.read().charge, 30.0);
}

TEST(BatteryReaderSupplies, LinkedSupplyFoldersAreFollowed) {
    SysTree sys;
    sys.folder("sys/devices/battery/BAT0", chargingBattery);
    // The target is relative to the folder holding the link, so the two steps up from
    // sys/class/power_supply lead to sys. Real sysfs lists its supplies as links like this.
    sys.tree.makeLink(SysTree::supplyPath("BAT0"), "../../devices/battery/BAT0");

    BatteryReading reading = sys.read();

    EXPECT_EQ(reading.availability, BatteryAvailability::available);
    EXPECT_EQ(reading.charge, 57.0);
}

TEST(BatteryReaderSupplies, UnreadableTypeBesideTheBatteryStillReads) {
    SysTree sys;
    sys.supply("BAT0", chargingBattery);
    // A folder named type can't be read as a file. Beside a working battery that is ignored; with
    // no battery found it makes the reading unavailable, as a later test shows.
    sys.tree.makeFolder(SysTree::supplyPath("odd/type"));

    EXPECT_EQ(sys.read().availability, BatteryAvailability::available);
}

TEST(BatteryReaderAbsent, EmptyPowerSupplyFolder) {
    SysTree sys;
    sys.tree.makeFolder("sys/class/power_supply");
    expectEmpty(sys.read(), BatteryAvailability::absent);
}

// As long as sys/class exists, a missing power_supply folder means no battery. Without sys/class
// the answer is unavailable instead.
TEST(BatteryReaderAbsent, MissingPowerSupplyFolder) {
    SysTree sys;
    sys.tree.makeFolder("sys/class");
    expectEmpty(sys.read(), BatteryAvailability::absent);
}

struct SuppliesCase {
    // Becomes part of the test's name through the generator passed at the instantiation, so it
    // must be unique among the cases and made of letters, digits or underscores.
    const char *name;
    std::vector<std::pair<std::string, Attributes>> supplies;
};

std::ostream &operator<<(std::ostream &stream, const SuppliesCase &c) {
    return stream << c.name;
}

class BatteryReaderAbsentSupplies : public testing::TestWithParam<SuppliesCase> {};

TEST_P(BatteryReaderAbsentSupplies, GivesAbsent) {
    SysTree sys;
    sys.profile("low-power"); // never asked without a battery
    for (const auto &[name, attributes] : GetParam().supplies)
        sys.supply(name, attributes);

    expectEmpty(sys.read(), BatteryAvailability::absent);
}

// Several cases differ from a readable battery by a single attribute: the scope, the present flag
// or the type. The charger case shows that an online 65 W adapter without a battery still reports
// no wattage.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatteryReaderAbsentSupplies,
    testing::Values(SuppliesCase{"OnlyMains", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}},
                    SuppliesCase{"OnlineCharger", {{"ucsi", usbCharger}}},
                    SuppliesCase{"MouseOfDeviceScope",
                                 {{"hidpp_battery_0", with(chargingBattery, {{"scope", "Device"}})}}},
                    SuppliesCase{"BatteryNotPresent", {{"BAT0", with(chargingBattery, {{"present", "0"}})}}},
                    SuppliesCase{"Ups", {{"ups", with(dischargingBattery, {{"type", "UPS"}})}}}),
    [](const testing::TestParamInfo<SuppliesCase> &info) { return std::string(info.param.name); });

TEST(BatteryReaderUnavailable, NoSysClass) {
    SysTree sys;
    sys.tree.makeFolder("sys");
    expectEmpty(sys.read(), BatteryAvailability::unavailable);
}

TEST(BatteryReaderUnavailable, PowerSupplyIsARegularFile) {
    SysTree sys;
    sys.tree.write("sys/class/power_supply", "");
    expectEmpty(sys.read(), BatteryAvailability::unavailable);
}

// The only supply has a type that can't be read, so the reader can't rule out a battery and must
// not answer absent.
TEST(BatteryReaderUnavailable, TypeIsAFolderAndNoBattery) {
    SysTree sys;
    sys.supply("AC", {{"online", "1"}});
    sys.tree.makeFolder(SysTree::supplyPath("AC/type"));
    expectEmpty(sys.read(), BatteryAvailability::unavailable);
}

TEST(BatteryReaderUnavailable, StatusIsAFifo) {
    SysTree sys;
    // The status file is left out because mkfifo fails on a path that already exists, and the
    // supply is written first so that BAT0 exists to hold the fifo.
    sys.supply("BAT0", without(chargingBattery, {"status"}));
    sys.supply("ucsi", usbCharger);
    sys.profile("low-power");
    sys.fifo(SysTree::supplyPath("BAT0/status"));

    // A blocking open would hang until the ctest timeout fails the suite.
    expectEmpty(sys.read(), BatteryAvailability::unavailable);
}

// A missing status file spoils the whole reading, unlike a status that reads Unknown, which maps
// to pluggedIn.
TEST(BatteryReaderUnavailable, StatusMissing) {
    SysTree sys;
    sys.supply("BAT0", without(chargingBattery, {"status"}));
    expectEmpty(sys.read(), BatteryAvailability::unavailable);
}

TEST(BatteryReaderLowPower, PlatformProfile) {
    SysTree lowPower;
    lowPower.supply("BAT0", chargingBattery);
    lowPower.profile("low-power");
    EXPECT_TRUE(lowPower.read().lowPowerMode);

    SysTree balanced;
    balanced.supply("BAT0", chargingBattery);
    balanced.profile("balanced");
    EXPECT_FALSE(balanced.read().lowPowerMode);

    // Without a profile file the flag is simply false and the reading goes on.
    SysTree none;
    none.supply("BAT0", chargingBattery);
    EXPECT_FALSE(none.read().lowPowerMode);
}

// Both directions are tried, each with a profile that says the opposite, so the result can't come
// from the file.
TEST(BatteryReaderLowPower, InjectedFunctionWinsOverTheProfile) {
    SysTree lowPower;
    lowPower.supply("BAT0", chargingBattery);
    lowPower.profile("low-power");
    EXPECT_FALSE(lowPower.read([] { return std::optional<bool>(false); }).lowPowerMode);

    SysTree balanced;
    balanced.supply("BAT0", chargingBattery);
    balanced.profile("balanced");
    EXPECT_TRUE(balanced.read([] { return std::optional<bool>(true); }).lowPowerMode);
}

TEST(BatteryReaderLowPower, NotAskedWithoutABattery) {
    SysTree sys;
    sys.tree.makeFolder("sys/class/power_supply");
    bool asked = false;
    // The function would answer true, so a false flag shows its answer wasn't used, and asked
    // shows it wasn't even called.
    BatteryReading reading = sys.read([&] {
        asked = true;
        return std::optional<bool>(true);
    });

    EXPECT_FALSE(reading.lowPowerMode);
    EXPECT_FALSE(asked);
}

} // namespace
} // namespace caldrix
