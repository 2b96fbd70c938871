/*
 * Turns the power_supply entries under a root folder into one BatteryReading. read() walks the
 * entries in name order, noting whether an adapter is online, the largest adapter wattage and the
 * first system battery. powerDescription() and registryValues() then convert that battery's
 * attributes into the two JSON objects that BatteryReading::parse takes. A figure that cannot be
 * read leaves its key out instead of becoming 0, and a battery without a readable status ends as
 * unavailable.
 */
#include "engine/BatteryReader.h"

#include "core/base/BoundedFile.h"

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace caldrix {

namespace {

using Json = nlohmann::json;

constexpr std::size_t attributeCap = 4096;

// One power_supply entry; attributes read through the capped reader.
class Supply {
public:
    explicit Supply(std::string folder) : m_folder(std::move(folder)) {}

    std::optional<std::string> text(const char *name) const {
        return boundedFile::readAttribute(m_folder + "/" + name, attributeCap);
    }

    // Integers only: a missing or malformed value is absent, never 0.
    std::optional<std::int64_t> number(const char *name) const {
        return boundedFile::readInteger(m_folder + "/" + name, attributeCap);
    }

private:
    std::string m_folder;
};

// The prefix test also takes types such as USB_C and USB_PD.
bool isAdapter(const std::string &type) {
    return type == "Mains" || type.starts_with("USB");
}

// Converts to double before dividing, so fractions survive. A missing operand or a zero divisor
// gives no value, which lets callers leave the key out.
std::optional<double> ratio(std::optional<std::int64_t> over, std::optional<std::int64_t> under, double scale) {
    if (!over || !under || *under == 0)
        return std::nullopt;
    return static_cast<double>(*over) / static_cast<double>(*under) * scale;
}

Json powerDescription(const Supply &battery, const std::string &status, bool adapterOnline) {
    Json power = Json::object();
    // capacity is already a percentage, hence the fixed maximum of 100; the amounts below are read
    // only without it.
    if (std::optional<std::int64_t> capacity = battery.number("capacity")) {
        power["Current Capacity"] = *capacity;
        power["Max Capacity"] = 100;
    } else {
        // Both figures must come from the same pair, since charge and energy have different units.
        // The first complete pair wins.
        for (auto [now, full] : {std::pair{"charge_now", "charge_full"}, std::pair{"energy_now", "energy_full"}}) {
            std::optional<std::int64_t> current = battery.number(now), maximum = battery.number(full);
            if (current && maximum) { // µAh or µWh to mAh or mWh
                power["Current Capacity"] = static_cast<double>(*current) / 1000;
                power["Max Capacity"] = static_cast<double>(*maximum) / 1000;
                break;
            }
        }
    }
    power["Is Charging"] = status == "Charging";
    power["Is Charged"] = status == "Full";
    // Battery power needs both a discharging status and no adapter online; a status such as "Not
    // charging" gives AC Power even without an adapter.
    power["Power Source State"] = status == "Discharging" && !adapterOnline ? "Battery Power" : "AC Power";

    std::optional<std::int64_t> toEmpty = battery.number("time_to_empty_now");
    std::optional<std::int64_t> toFull = battery.number("time_to_full_now");
    // Without the driver's estimate: what is left (or missing) over the rate.
    std::optional<std::int64_t> now = battery.number("energy_now"), full = battery.number("energy_full");
    std::optional<std::int64_t> rate = battery.number("power_now");
    // Amount and rate are replaced together, so that µWh is never divided by µA. A power_now of 0
    // counts as present and does not cause the switch. current_now can be negative, so its
    // magnitude is used.
    if (!now || !rate) {
        now = battery.number("charge_now");
        full = battery.number("charge_full");
        rate = battery.number("current_now");
        if (rate)
            rate = std::abs(*rate);
    }
    // The driver's seconds become minutes: 5400 gives 90. Otherwise 30,000,000 µWh at 10,000,000
    // µW is 3 hours, times 60 is 180; a rate of 0 leaves the key out.
    if (toEmpty)
        power["Time to Empty"] = static_cast<double>(*toEmpty) / 60;
    else if (std::optional<double> minutes = ratio(now, rate, 60))
        power["Time to Empty"] = *minutes;
    // Same units as above, over the missing part: 50 Wh full, 30 Wh now and 10 W give 2 hours, or
    // 120 minutes.
    if (toFull)
        power["Time to Full Charge"] = static_cast<double>(*toFull) / 60;
    else if (now && full && rate && *rate != 0)
        power["Time to Full Charge"] = static_cast<double>(*full - *now) / static_cast<double>(*rate) * 60;

    // Other texts, such as "Unknown" or "Overheat", set no key.
    std::string health = battery.text("health").value_or("");
    if (health == "Good")
        power["BatteryHealth"] = "Good";
    else if (health == "Dead" || health == "Over voltage" || health == "Over current" ||
             health == "Unspecified failure")
        power["BatteryHealth"] = "Check Battery";
    return power;
}

// Capacities come out in mAh, voltage in mV and current in mA, from the kernel's micro-units.
Json registryValues(const Supply &battery, const std::string &status) {
    Json registry = Json::object();
    std::optional<std::int64_t> chargeDesign = battery.number("charge_full_design");
    std::optional<std::int64_t> chargeFull = battery.number("charge_full");
    // One charge attribute is enough to choose this branch; the other capacity then stays absent
    // and is not worked out from energy.
    if (chargeDesign || chargeFull) {
        if (chargeDesign)
            registry["DesignCapacity"] = static_cast<double>(*chargeDesign) / 1000;
        if (chargeFull)
            registry["AppleRawMaxCapacity"] = static_cast<double>(*chargeFull) / 1000;
    } else {
        // µWh over µV is Ah; without a design voltage there is no capacity.
        std::optional<std::int64_t> volts = battery.number("voltage_min_design");
        // For example, 50,000,000 µWh over 11,400,000 µV is about 4.386 Ah, and the scale of 1000
        // makes that 4386 mAh.
        if (std::optional<double> design = ratio(battery.number("energy_full_design"), volts, 1000))
            registry["DesignCapacity"] = *design;
        if (std::optional<double> full = ratio(battery.number("energy_full"), volts, 1000))
            registry["AppleRawMaxCapacity"] = *full;
    }
    std::optional<std::int64_t> voltage = battery.number("voltage_now");
    if (voltage)
        registry["Voltage"] = static_cast<double>(*voltage) / 1000;
    // Without current_now, power over voltage gives amperes: 10,000,000 µW at 12,500,000 µV is
    // 0.8, stored as 800 mA.
    std::optional<double> amperage;
    if (std::optional<std::int64_t> current = battery.number("current_now"))
        amperage = static_cast<double>(*current) / 1000;
    else
        amperage = ratio(battery.number("power_now"), voltage, 1000);
    // Negative means draining, positive means charging. Under another status, such as "Full", the
    // sign stays as the driver gave it.
    if (amperage) {
        // Drivers disagree on the sign; the status does not.
        if (status == "Discharging")
            amperage = -std::fabs(*amperage);
        else if (status == "Charging")
            amperage = std::fabs(*amperage);
        registry["Amperage"] = *amperage;
    }
    if (std::optional<std::int64_t> cycles = battery.number("cycle_count"); cycles && *cycles >= 0)
        registry["CycleCount"] = *cycles;
    if (std::optional<std::int64_t> temperature = battery.number("temp"))
        registry["Temperature"] = *temperature * 10; // tenths to hundredths of a degree
    return registry;
}

// listable tells a folder that could not be opened from an empty one, as both return no names.
std::vector<std::string> entries(const std::string &folder, bool &listable) {
    std::vector<std::string> names;
    DIR *directory = opendir(folder.c_str());
    listable = directory != nullptr;
    if (directory == nullptr)
        return names;
    while (const dirent *entry = readdir(directory))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    closedir(directory);
    // readdir promises no order; sorting keeps the choice of the first battery stable between
    // calls.
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

} // namespace

// An empty m_root stands for "/", so joined paths start with a single slash. Trailing slashes are
// dropped for the same reason.
BatteryReader::BatteryReader(std::string root, LowPowerMode lowPowerMode)
    : m_root(root == "/" ? std::string() : std::move(root)), m_lowPowerMode(std::move(lowPowerMode)) {
    while (!m_root.empty() && m_root.back() == '/')
        m_root.pop_back();
    if (!m_lowPowerMode) {
        std::string profile = m_root + "/sys/firmware/acpi";
        // Captures the path by value, so it does not depend on this object's lifetime, and reads
        // the profile anew on each call.
        m_lowPowerMode = [profile]() -> std::optional<bool> {
            std::optional<std::string> value = Supply(profile).text("platform_profile");
            return value ? std::optional<bool>(*value == "low-power") : std::nullopt;
        };
    }
}

BatteryReading BatteryReader::read(Date at) const {
    auto empty = [&](BatteryAvailability availability) { return BatteryReading::empty(at, availability); };
    if (!exists(m_root + "/sys/class"))
        return empty(BatteryAvailability::unavailable);
    std::string folder = m_root + "/sys/class/power_supply";
    bool listable = false;
    std::vector<std::string> names = entries(folder, listable);
    // A missing folder is no failure here: the walk sees no names and the result is absent.
    if (!listable && exists(folder))
        return empty(BatteryAvailability::unavailable);

    std::optional<Supply> battery;
    bool everyTypeRead = true;
    bool adapterOnline = false;
    std::optional<double> adapterWatts;
    for (const std::string &name : names) {
        Supply supply(folder + "/" + name);
        std::optional<std::string> type = supply.text("type");
        if (!type) {
            // The unread entry could be the battery, so absent can no longer be claimed.
            everyTypeRead = false;
            continue;
        }
        // A missing online attribute compares unequal to 1, so it counts as offline.
        if (isAdapter(*type) && supply.number("online") == 1) {
            adapterOnline = true;
            std::optional<std::int64_t> volts = supply.number("voltage_max"), amps = supply.number("current_max");
            if (volts && amps) {
                // µV times µA is 1e-12 W: 20,000,000 by 3,250,000 gives 65 W. With several
                // adapters online the largest counts, not the sum.
                double watts = static_cast<double>(*volts) * static_cast<double>(*amps) / 1e12;
                adapterWatts = adapterWatts ? std::max(*adapterWatts, watts) : watts;
            }
        }
        // Scope "Device" marks the battery of a peripheral, such as a mouse. Without a scope or
        // present attribute the battery is taken as the system's and as present.
        if (*type == "Battery" && !battery && supply.text("scope").value_or("System") != "Device" &&
            supply.text("present").value_or("1") != "0")
            battery = supply;
    }
    if (!battery)
        return empty(everyTypeRead ? BatteryAvailability::absent : BatteryAvailability::unavailable);
    // The status is required because it decides the charging flags, the power source and the sign
    // of the current.
    std::optional<std::string> status = battery->text("status");
    if (!status)
        return empty(BatteryAvailability::unavailable);
    return BatteryReading::parse(powerDescription(*battery, *status, adapterOnline), registryValues(*battery, *status),
                                 adapterWatts, m_lowPowerMode().value_or(false), at);
}

} // namespace caldrix
