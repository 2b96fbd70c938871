/*
 * Fills the overview's readings either from a monitor snapshot or from one of three fixed samples,
 * then derives texts from them. The choice falls once, in make; the member functions afterwards
 * read only the stored fields, so live and sample readings take the same path. Fan texts branch on
 * availability before they use the fan list. The tile's fan texts are returned in English, while
 * the spoken texts and the coloured memory detail go through the shared localization here.
 */
#include "app/overview/views/MetricReadings.h"

#include "app/overview/views/MemoryLayers.h"
#include "app/text/AppLocalization.h"
#include "core/base/WallClock.h"
#include "core/monitor/Display.h"
#include "core/text/PluralForms.h"

namespace caldrix {

namespace {

AppLocalization &metricReadingsLocalization() {
    return AppLocalization::shared();
}

// One built-in sample; every figure present.
struct Sample {
    double cpu;
    // In each sample this exceeds used RAM plus swap: calm has about 24.4 GiB here against 10 + 0,
    // working 40.4 against 13.5 + 10.
    std::uint64_t memory;
    std::uint64_t usedRAM;
    std::uint64_t compressed;
    std::uint64_t swapUsed;
    double firstFan;
    double secondFan;
    FanLevel level;
};

constexpr std::uint64_t sampleRAM = 17179869184; // 16 GiB

// The values are matched to Sample's fields by position. The four byte counts share one type, so
// swapping two of those fields would still compile and quietly mix up the figures.
Sample sample(MetricDemo demo) {
    switch (demo) {
    case MetricDemo::calm:
        return {7, 26199300505, 10737418240, 2147483648, 0, 0, 0, FanLevel::stopped};
    case MetricDemo::working:
        return {46, 43379169689, 14495514624, 4294967296, 10737418240, 1800, 2400, FanLevel::running};
    case MetricDemo::busy:
    // make handles live before calling this, so in practice the figures after the switch belong to
    // busy.
    case MetricDemo::live:
        break;
    }
    return {91, 61525406515, 16106127360, 6442450944, 25769803776, 4700, 5300, FanLevel::takeoff};
}

FanSnapshot sampleFans(const Sample &figures, MetricHardware hardware) {
    FanSnapshot fans;
    fans.level = figures.level;
    fans.spunUp = false;
    // A stale sample gets the current time too: its staleness lies in availability alone, which is
    // what the fan texts go by.
    fans.measuredAt = WallClock::now();
    switch (hardware) {
    case MetricHardware::one:
        fans.availability = FanAvailability::available;
        fans.fans = {Fan{0, figures.firstFan, 6000}};
        break;
    case MetricHardware::two:
        fans.availability = FanAvailability::available;
        // Ids count from 0; fanAccessibility adds 1 when it names a fan.
        fans.fans = {Fan{0, figures.firstFan, 6000}, Fan{1, figures.secondFan, 6000}};
        break;
    case MetricHardware::fanless:
        fans.availability = FanAvailability::fanless;
        break;
    case MetricHardware::unavailable:
        fans.availability = FanAvailability::unavailable;
        break;
    case MetricHardware::stale:
        fans.availability = FanAvailability::stale;
        break;
    }
    return fans;
}

} // namespace

std::string_view rawValue(MetricDemo demo) {
    switch (demo) {
    case MetricDemo::live:
        return "Live";
    case MetricDemo::calm:
        return "Calm";
    case MetricDemo::working:
        return "Working";
    case MetricDemo::busy:
        return "Busy";
    }
    // Each enumerator returns above, so only a value outside the enum gets here; without this
    // return the function would run off its end.
    return "Live";
}

std::string_view rawValue(MetricHardware hardware) {
    switch (hardware) {
    case MetricHardware::one:
        return "1 fan";
    case MetricHardware::two:
        return "2 fans";
    case MetricHardware::fanless:
        return "Fanless";
    case MetricHardware::unavailable:
        return "Unavailable";
    case MetricHardware::stale:
        return "Stale";
    }
    return "2 fans";
}

MetricReadings MetricReadings::make(MetricDemo demo, const MonitorSnapshot &snapshot, MetricHardware hardware) {
    // Live returns before hardware is looked at, so the fan choice affects samples only.
    if (demo == MetricDemo::live)
        return {snapshot.systemCPU, snapshot.processMemory(), snapshot.physicalMemory, snapshot.systemMemory,
                snapshot.fans};
    Sample figures = sample(demo);
    return {figures.cpu, figures.memory, sampleRAM,
            SystemMemorySnapshot{figures.usedRAM, figures.compressed, figures.swapUsed}, sampleFans(figures, hardware)};
}

std::optional<std::uint64_t> MetricReadings::installedRAM() const {
    if (physicalMemory == 0)
        return std::nullopt;
    return physicalMemory;
}

std::uint64_t MetricReadings::memoryLayerScale() const {
    return MemoryLayers::unitGB(installedRAM(), systemMemory.swapUsed);
}

std::string MetricReadings::fanValue() const {
    // Tested before any speed is read, so a machine without fans shows a word instead of a figure.
    if (fans.availability == FanAvailability::fanless)
        return "Fanless";
    return Display::rpm(fans.fastest());
}

std::string MetricReadings::fanDetail() const {
    switch (fans.availability) {
    case FanAvailability::available:
        // Available hardware can still have an empty list; that reads as waiting, not as a missing
        // sensor.
        if (fans.fans.empty())
            return "Waiting for readings";
        if (fans.fans.size() == 1)
            return "1 fan · Turns per minute";
        return "Fastest of " + countedText(fans.fans.size(), "fan", "fans");
    case FanAvailability::fanless:
        return "No fan in this computer";
    case FanAvailability::unavailable:
        return "Sensor unavailable";
    case FanAvailability::stale:
        return "Waiting for fresh readings";
    }
    return "Sensor unavailable";
}

std::string MetricReadings::fanAccessibility() const {
    // Without speeds to read out, the tile's own detail is spoken. Past this point the list holds
    // at least one fan.
    if (fans.availability != FanAvailability::available || fans.fans.empty())
        return metricReadingsLocalization().text(fanDetail());
    std::string joined;
    for (const Fan &fan : fans.fans) {
        if (!joined.empty())
            joined += ", ";
        // Each fan's phrase is looked up by itself and joined afterwards, so the lookup never sees
        // a text that grows with the number of fans.
        std::string reading = "Fan " + std::to_string(fan.id + 1) + ": " + Display::rpm(fan.rpm);
        joined += metricReadingsLocalization().text(reading);
    }
    return joined;
}

std::string MetricReadings::memoryAccessibility() const {
    // The figures are put in before the lookup, so the localization receives the finished English
    // text, punctuation included; a change of wording here changes what it has to recognise.
    return metricReadingsLocalization().text(
        Display::memory(memory) + ". Installed RAM: " + Display::memory(installedRAM()) +
        ". SSD swap: " + Display::memory(systemMemory.swapUsed, installedRAM()) + ".");
}

StyledText MetricReadings::memoryDetail() const {
    QString ram = QString::fromStdString(metricReadingsLocalization().text(Display::memory(installedRAM()) + " RAM"));
    // In the unit of the RAM beside it: "0 GB swap", never "0 bytes swap".
    QString swap = QString::fromStdString(
        metricReadingsLocalization().text(Display::memory(systemMemory.swapUsed, installedRAM()) + " swap"));
    // The separator has no colour of its own, so the card draws it in the detail's ordinary pen.
    // RAM and swap are looked up separately because each needs its own coloured run.
    return {{ram, Palette::indigo}, {QString::fromUtf8(" · "), std::nullopt}, {swap, Palette::orange}};
}

} // namespace caldrix
