/*
 * Checks how MetricReadings gathers the figures behind the overview's tiles and turns them into
 * text. MetricReadings::make takes a demo choice, a snapshot and a fan hardware choice: live
 * copies the snapshot and ignores the hardware, while the other demos ignore the snapshot and use
 * fixed samples. The tests then read the fields, or ask for the values, details and accessibility
 * texts made from them. Results rest on two shared settings, the wall clock and the interface
 * language. The fixture holds the clock still, and the Czech test puts the language back itself.
 */
#include "app/overview/views/MetricReadings.h"

#include "core/base/WallClock.h"
#include "core/monitor/Display.h"
#include "OverviewUnits.h"
#include "RenderingApplication.h"
#include "SampleBuilder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace {

// The time given by the fixture's clock, so a sample's measuring time can be compared exactly.
const Date fixedNow{800000000};

class OverviewReadings : public ::testing::Test {
protected:
    void SetUp() override { renderingApplication(); }
    // As a member, the override is in place before SetUp and ends when the fixture is destroyed,
    // so it covers the whole of each test.
    WallClock::Override clock{[] { return fixedNow; }};
};

// Two processes of half a GiB give a total of 1 GiB, well apart from the 5 GiB of RAM in use, so
// mixing up the two would show. The third sets no memory and adds nothing. A physicalMemory of 0
// means the installed RAM is unknown.
MonitorSnapshot liveSnapshot(std::optional<double> cpu, FanSnapshot fans = {}, std::uint64_t physicalMemory = 0) {
    MonitorSnapshot::Fields fields;
    fields.processes = {testing::SampleBuilder(10, "vite").memory(GiB / 2),
                        testing::SampleBuilder(11, "node").memory(GiB / 2), testing::SampleBuilder(12, "idle")};
    fields.systemCPU = cpu;
    fields.physicalMemory = physicalMemory;
    fields.systemMemory = SystemMemorySnapshot{5 * GiB, GiB, 0};
    fields.fans = std::move(fans);
    fields.thermal = Thermal::critical;
    return MonitorSnapshot(std::move(fields));
}

FanSnapshot fansOf(FanAvailability availability, std::vector<Fan> fans) {
    FanSnapshot made;
    made.availability = availability;
    made.fans = std::move(fans);
    return made;
}

// Joins the runs into one line so that the wording can be checked apart from the colours.
QString joined(const StyledText &text) {
    QString line;
    for (const StyledRun &run : text)
        line += run.text;
    return line;
}

TEST_F(OverviewReadings, LiveReadingsCopyTheSnapshot) {
    MonitorSnapshot snapshot = liveSnapshot(12.5, fansOf(FanAvailability::available, {Fan{0, 1800, 6000}}));
    MetricReadings readings = MetricReadings::make(MetricDemo::live, snapshot, MetricHardware::two);
    EXPECT_EQ(readings.cpu, 12.5);
    EXPECT_EQ(readings.memory, GiB) << "the processes' memory, not RAM in use";
    EXPECT_EQ(readings.physicalMemory, 0u);
    EXPECT_EQ(readings.systemMemory.usedRAM, 5 * GiB);
    EXPECT_EQ(readings.fans.fans, snapshot.fans.fans);
    // Live fans come from the snapshot, so no hardware choice may alter them.
    for (MetricHardware hardware : allMetricHardware) {
        MetricReadings other = MetricReadings::make(MetricDemo::live, snapshot, hardware);
        EXPECT_EQ(other.fans.fans, readings.fans.fans) << rawValue(hardware);
        EXPECT_EQ(other.fans.availability, readings.fans.availability);
    }
}

TEST_F(OverviewReadings, SamplesFollowTheTable) {
    struct Case {
        MetricDemo demo;
        double cpu;
        std::uint64_t memory, usedRAM, compressed, swap;
        double first, second;
        FanLevel level;
        const char *figure;
    };
    // The memory column is the figure in bytes: 24.4 * 2^30, cut to a whole number, is
    // 26199300505. The first and second columns are the speeds of the two fans.
    const Case cases[] = {
        {MetricDemo::calm, 7, 26199300505, 10737418240, 2147483648, 0, 0, 0, FanLevel::stopped, "24.4\u00A0GB"},
        {MetricDemo::working, 46, 43379169689, 14495514624, 4294967296, 10737418240, 1800, 2400, FanLevel::running,
         "40.4\u00A0GB"},
        {MetricDemo::busy, 91, 61525406515, 16106127360, 6442450944, 25769803776, 4700, 5300, FanLevel::takeoff,
         "57.3\u00A0GB"},
    };
    // Its CPU load of 3 matches none of the samples, so a value leaking from the snapshot into a
    // sample would fail.
    MonitorSnapshot ignored = liveSnapshot(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.demo)));
        MetricReadings readings = MetricReadings::make(c.demo, ignored, MetricHardware::two);
        EXPECT_EQ(readings.cpu, c.cpu);
        EXPECT_EQ(readings.memory, c.memory);
        EXPECT_EQ(readings.physicalMemory, 17179869184u);
        EXPECT_EQ(readings.systemMemory.usedRAM, c.usedRAM);
        EXPECT_EQ(readings.systemMemory.compressed, c.compressed);
        EXPECT_EQ(readings.systemMemory.swapUsed, c.swap);
        EXPECT_EQ(readings.fans.availability, FanAvailability::available);
        // A stopped fan is still listed with a speed of 0, so calm has two fans as well.
        EXPECT_EQ(readings.fans.fans, (std::vector<Fan>{Fan{0, c.first, 6000}, Fan{1, c.second, 6000}}));
        EXPECT_EQ(readings.fans.level, c.level);
        EXPECT_FALSE(readings.fans.spunUp);
        EXPECT_EQ(readings.fans.measuredAt, fixedNow);
        EXPECT_EQ(Display::memory(readings.memory), c.figure);
        // Plates of 8 GB are enough even for the busy sample: 16 GiB of RAM and 24 GiB of swap
        // make 2 + 3 = 5 of them, under the limit of eight.
        EXPECT_EQ(readings.memoryLayerScale(), 8u);
    }
}

TEST_F(OverviewReadings, SampleFanHardware) {
    MonitorSnapshot ignored = liveSnapshot(3);
    // With one fan the sample keeps the first speed, 4700, and drops the faster 5300, so the value
    // shown falls while the level stays the same.
    MetricReadings busyOne = MetricReadings::make(MetricDemo::busy, ignored, MetricHardware::one);
    EXPECT_EQ(busyOne.cpu, 91);
    ASSERT_EQ(busyOne.fans.fans.size(), 1u);
    EXPECT_EQ(busyOne.fans.fans[0], (Fan{0, 4700, 6000}));
    EXPECT_EQ(busyOne.fans.level, FanLevel::takeoff);
    EXPECT_EQ(busyOne.fanValue(), "4,700\u00A0RPM");

    MetricReadings calmTwo = MetricReadings::make(MetricDemo::calm, ignored, MetricHardware::two);
    EXPECT_EQ(calmTwo.fanValue(), "0\u00A0RPM") << "a speed, not a missing value";
    EXPECT_EQ(calmTwo.fans.level, FanLevel::stopped);
    // Alone, zero memory reads in bytes. Beside a known RAM size it reads in gigabytes, as the
    // memory detail test shows.
    EXPECT_EQ(Display::memory(calmTwo.systemMemory.swapUsed), "0\u00A0bytes");

    struct Case {
        MetricHardware hardware;
        FanAvailability availability;
    };
    // These choices replace the availability and leave no fans, but the rest of the sample stays,
    // down to the level.
    for (Case c : {Case{MetricHardware::fanless, FanAvailability::fanless},
                   Case{MetricHardware::unavailable, FanAvailability::unavailable},
                   Case{MetricHardware::stale, FanAvailability::stale}}) {
        MetricReadings readings = MetricReadings::make(MetricDemo::working, ignored, c.hardware);
        EXPECT_EQ(readings.fans.availability, c.availability);
        EXPECT_TRUE(readings.fans.fans.empty());
        EXPECT_EQ(readings.fans.level, FanLevel::running) << "the level follows the demo";
    }
    EXPECT_EQ(MetricReadings::make(MetricDemo::busy, ignored, MetricHardware::fanless).fanValue(), "Fanless");
}

TEST_F(OverviewReadings, MemoryDetailAndAccessibility) {
    MonitorSnapshot ignored = liveSnapshot(3);
    MetricReadings working = MetricReadings::make(MetricDemo::working, ignored, MetricHardware::two);
    StyledText detail = working.memoryDetail();
    EXPECT_EQ(joined(detail), QString::fromUtf8("16\u00A0GB RAM · 10\u00A0GB swap"));
    // The three runs are the RAM part, the separator and the swap part. Only the outer two are
    // checked for a colour.
    ASSERT_EQ(detail.size(), 3u);
    // Stops the test before the next lines read a colour that isn't there.
    ASSERT_TRUE(detail[0].color && detail[2].color);
    EXPECT_EQ(detail[0].color->light, Palette::indigo.light);
    EXPECT_EQ(detail[2].color->light, Palette::orange.light);

    // The snapshot's physicalMemory is 0, which must read as a dash and not as 0 GB. The swap
    // reading is a real 0 and is shown as such.
    MetricReadings live = MetricReadings::make(MetricDemo::live, liveSnapshot(3), MetricHardware::two);
    EXPECT_EQ(joined(live.memoryDetail()), QString::fromUtf8("— RAM · 0\u00A0bytes swap"));
    EXPECT_EQ(live.memoryAccessibility(), "1\u00A0GB. Installed RAM: —. SSD swap: 0\u00A0bytes.");
    EXPECT_FALSE(live.installedRAM().has_value()) << "MemoryLayers gets no RAM";

    // Beside the installed RAM no swap reads in the RAM's unit, not in bytes.
    MetricReadings unswapped =
        MetricReadings::make(MetricDemo::live, liveSnapshot(3, {}, 16 * GiB), MetricHardware::two);
    EXPECT_EQ(joined(unswapped.memoryDetail()), QString::fromUtf8("16\u00A0GB RAM · 0\u00A0GB swap"));
    EXPECT_EQ(unswapped.memoryAccessibility(), "1\u00A0GB. Installed RAM: 16\u00A0GB. SSD swap: 0\u00A0GB.");
}

TEST_F(OverviewReadings, FanDetailAndAccessibility) {
    struct Case {
        const char *name;
        FanSnapshot fans;
        const char *value;
        const char *detail;
        const char *accessibility;
    };
    // The value is the fastest fan's speed, and the accessibility text lists every fan, counting
    // from 1 although the first index is 0. Available with no fans means that readings are still
    // to come. The stale case does hold a fan at 1800, but an old speed must not be shown, so it
    // gets a dash and a waiting text.
    const Case cases[] = {
        {"available, none", fansOf(FanAvailability::available, {}), "—", "Waiting for readings",
         "Waiting for readings"},
        {"available, one", fansOf(FanAvailability::available, {Fan{0, 1800, 6000}}), "1,800\u00A0RPM",
         "1 fan · Turns per minute", "Fan 1: 1,800\u00A0RPM"},
        {"available, two", fansOf(FanAvailability::available, {Fan{0, 1800, 6000}, Fan{1, 2400, 6000}}),
         "2,400\u00A0RPM", "Fastest of 2 fans", "Fan 1: 1,800\u00A0RPM, Fan 2: 2,400\u00A0RPM"},
        {"available, three", fansOf(FanAvailability::available, {Fan{0, 1, 6000}, Fan{1, 2, 6000}, Fan{2, 3, 6000}}),
         "3\u00A0RPM", "Fastest of 3 fans", "Fan 1: 1\u00A0RPM, Fan 2: 2\u00A0RPM, Fan 3: 3\u00A0RPM"},
        {"fanless", fansOf(FanAvailability::fanless, {}), "Fanless", "No fan in this computer",
         "No fan in this computer"},
        {"unavailable", fansOf(FanAvailability::unavailable, {}), "—", "Sensor unavailable", "Sensor unavailable"},
        {"stale", fansOf(FanAvailability::stale, {Fan{0, 1800, 6000}}), "—", "Waiting for fresh readings",
         "Waiting for fresh readings"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MetricReadings readings = MetricReadings::make(MetricDemo::live, liveSnapshot(3, c.fans), MetricHardware::two);
        EXPECT_EQ(readings.fanValue(), c.value);
        EXPECT_EQ(readings.fanDetail(), c.detail);
        EXPECT_EQ(readings.fanAccessibility(), c.accessibility);
    }
}

TEST_F(OverviewReadings, CzechLooksUpComposedTexts) {
    // The language is shared by the whole program, so the texts are collected while Czech is on
    // and English is put back before anything is compared.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    MetricReadings stale = MetricReadings::make(MetricDemo::live, liveSnapshot(3, fansOf(FanAvailability::stale, {})),
                                                MetricHardware::two);
    MetricReadings two = MetricReadings::make(MetricDemo::working, liveSnapshot(3), MetricHardware::two);
    std::string staleText = stale.fanAccessibility();
    std::string twoText = two.fanAccessibility();
    QString detail = joined(two.memoryDetail());
    AppLocalization::shared().setLanguage(AppLanguage::english);
    EXPECT_EQ(staleText, "Čeká se na čerstvé údaje");
    // The words around each speed are translated, but the comma in 1,800 stays, since changing the
    // language alone doesn't change the number format.
    EXPECT_EQ(twoText, "Ventilátor 1: 1,800\u00A0RPM, Ventilátor 2: 2,400\u00A0RPM");
    // Only the word for swap changes here, so the detail has to be translated as a phrase and not
    // put together from English pieces.
    EXPECT_EQ(detail, QString::fromUtf8("16\u00A0GB RAM · 10\u00A0GB swapu"));
}

TEST_F(OverviewReadings, RawValues) {
    std::vector<std::string> demos, hardware;
    for (MetricDemo demo : allMetricDemos)
        demos.emplace_back(rawValue(demo));
    for (MetricHardware choice : allMetricHardware)
        hardware.emplace_back(rawValue(choice));
    // Pins both the texts and their order, so renaming, adding or moving a choice has to be
    // matched here.
    EXPECT_EQ(demos, (std::vector<std::string>{"Live", "Calm", "Working", "Busy"}));
    EXPECT_EQ(hardware, (std::vector<std::string>{"1 fan", "2 fans", "Fanless", "Unavailable", "Stale"}));
}

} // namespace
} // namespace caldrix
