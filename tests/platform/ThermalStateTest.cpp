/*
 * Checks how SysfsThermalSource turns a folder tree laid out like sysfs into a thermal level from
 * 0 to 3. writeZone() lays out the zones and levelOf() reads them through a new source each time,
 * so nothing listed earlier carries over. A table covers the arithmetic for a single zone, and the
 * tree tests cover several zones and entries that are missing or of the wrong kind. The last test
 * keeps one source and moves its clock by hand to show what is read at each call and what is
 * remembered.
 */
#include "platform/ThermalState.h"

#include "FixtureTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace caldrix {

namespace {

using Trips = std::vector<std::pair<std::string, std::string>>; // type, millidegrees as written

// Writes a zone the way sysfs does: values end with a newline.
void writeZone(const FixtureTree &tree, int index, const std::string &temp, const Trips &trips) {
    const std::string zone = "sys/class/thermal/thermal_zone" + std::to_string(index) + "/";
    tree.write(zone + "temp", temp + "\n");
    // The position in trips becomes the trip number, so a test can later replace trip_point_0_temp
    // and know which trip it hits.
    for (std::size_t trip = 0; trip < trips.size(); ++trip) {
        const std::string prefix = zone + "trip_point_" + std::to_string(trip);
        tree.write(prefix + "_type", trips[trip].first + "\n");
        tree.write(prefix + "_temp", trips[trip].second + "\n");
    }
}

// A second call in the same test lists the zones afresh and so sees those added since the first.
int levelOf(const FixtureTree &tree) {
    return SysfsThermalSource(tree.root().string()).rawLevel();
}

// The temperature is text, so that a case can hold an empty or non-numeric reading.
struct ZoneCase {
    const char *name;
    std::string temp;
    Trips trips;
    int expected;
};

class ThermalStateZoneTest : public testing::TestWithParam<ZoneCase> {};

TEST_P(ThermalStateZoneTest, LevelOfOneZone) {
    FixtureTree tree;
    writeZone(tree, 0, GetParam().temp, GetParam().trips);
    EXPECT_EQ(levelOf(tree), GetParam().expected);
}

// The lowest of passive and hot is 90000, so level 1 begins at 80000, level 2 at 90000 and level 3
// at 100000.
const Trips laptopTrips = {{"passive", "90000"}, {"hot", "95000"}, {"critical", "100000"}};

// Level 3 is reached at the lowest critical trip, level 2 at the lowest hot or passive trip, and
// level 1 from 10000 below that: with a trip at 90000, 80000 gives 1 and 79999 gives 0. Trips that
// are zero, negative or not wholly numeric are passed over without hiding the others, and an
// unusable temperature gives 0.
INSTANTIATE_TEST_SUITE_P(
    Trips, ThermalStateZoneTest,
    testing::Values(ZoneCase{"AtCriticalTrip", "100000", {{"critical", "100000"}}, 3},
                    ZoneCase{"AboveCriticalTrip", "104000", laptopTrips, 3},
                    ZoneCase{"JustBelowCriticalIsSerious", "99999", laptopTrips, 2},
                    ZoneCase{"AbovePassiveTrip", "95000", {{"passive", "90000"}}, 2},
                    ZoneCase{"AtHotTrip", "90000", {{"hot", "90000"}}, 2},
                    ZoneCase{"WithinTenDegreesOfPassive", "85000", {{"passive", "90000"}}, 1},
                    ZoneCase{"ExactlyTenDegreesBelow", "80000", {{"passive", "90000"}}, 1},
                    ZoneCase{"MoreThanTenDegreesBelow", "79000", {{"passive", "90000"}}, 0},
                    ZoneCase{"JustOverTenDegreesBelow", "79999", {{"passive", "90000"}}, 0},
                    // The lowest hot or passive trip decides, wherever it is listed.
                    ZoneCase{"LowestOfHotAndPassive", "92000", {{"hot", "105000"}, {"passive", "90000"}}, 2},
                    ZoneCase{"FairFromLowestTrip", "82000", {{"hot", "105000"}, {"passive", "90000"}}, 1},
                    ZoneCase{"LowestCriticalDecides", "101000", {{"critical", "110000"}, {"critical", "100000"}}, 3},
                    // Nearness to a critical trip alone is not fair.
                    ZoneCase{"NearCriticalOnly", "95000", {{"critical", "100000"}}, 0},
                    ZoneCase{"ActiveTripIgnored", "60000", {{"active", "50000"}}, 0},
                    ZoneCase{"NoTrips", "120000", {}, 0}, ZoneCase{"ZeroTripIgnored", "30000", {{"passive", "0"}}, 0},
                    ZoneCase{"ZeroCriticalIgnored", "50000", {{"critical", "0"}, {"passive", "90000"}}, 0},
                    ZoneCase{"NegativeTripIgnored", "30000", {{"critical", "-1"}, {"hot", "-5000"}}, 0},
                    ZoneCase{"ZeroTripDoesNotHideOthers", "95000", {{"passive", "0"}, {"passive", "90000"}}, 2},
                    ZoneCase{"NonNumericTripSkipped", "95000", {{"passive", "warm"}}, 0},
                    ZoneCase{"TrailingJunkTripSkipped", "95000", {{"passive", "90000C"}}, 0},
                    ZoneCase{
                        "TripsAfterNonNumericStillRead", "100000", {{"passive", "warm"}, {"critical", "100000"}}, 3},
                    ZoneCase{"NonNumericTemperature", "hot", laptopTrips, 0},
                    ZoneCase{"EmptyTemperature", "", laptopTrips, 0}, ZoneCase{"CoolZone", "40000", laptopTrips, 0}),
    [](const testing::TestParamInfo<ZoneCase> &info) { return std::string(info.param.name); });

class ThermalStateTreeTest : public testing::Test {
protected:
    FixtureTree tree;
};

// The zones alone give 1, 3 and 0, and the highest level is the answer. It sits at the middle
// index, so taking just the first or last zone would not pass by index order.
TEST_F(ThermalStateTreeTest, HottestZoneDecides) {
    writeZone(tree, 0, "85000", {{"passive", "90000"}});
    writeZone(tree, 1, "100000", {{"critical", "100000"}});
    writeZone(tree, 2, "30000", {{"passive", "90000"}});
    EXPECT_EQ(levelOf(tree), 3);
}

TEST_F(ThermalStateTreeTest, HigherZoneListedFirstStillWins) {
    writeZone(tree, 0, "95000", {{"passive", "90000"}});
    writeZone(tree, 1, "85000", {{"passive", "90000"}});
    // Levels 2 and 1: a later, lower zone must not overwrite the higher one.
    EXPECT_EQ(levelOf(tree), 2);
}

TEST_F(ThermalStateTreeTest, EachZoneUsesItsOwnTrips) {
    // Hot for the second zone's trips, but not for its own.
    writeZone(tree, 0, "95000", {{"passive", "120000"}});
    // Each zone alone gives 0: 95000 is below 110000, where level 1 begins for a trip at 120000.
    // Measured against this zone's 90000 it would give 2.
    writeZone(tree, 1, "40000", {{"passive", "90000"}});
    EXPECT_EQ(levelOf(tree), 0);
}

TEST_F(ThermalStateTreeTest, NoZonesIsNominal) {
    tree.makeFolder("sys/class/thermal");
    EXPECT_EQ(levelOf(tree), 0);
}

TEST_F(ThermalStateTreeTest, NoThermalFolderIsNominal) {
    tree.makeFolder("sys/class");
    EXPECT_EQ(levelOf(tree), 0);
    // The root itself is missing here, which must read as 0 just like a missing thermal folder.
    EXPECT_EQ(SysfsThermalSource((tree.root() / "missing").string()).rawLevel(), 0);
}

TEST_F(ThermalStateTreeTest, OtherThermalEntriesIgnored) {
    // The files have the names and values that would give level 3 in a zone; only the folder's
    // name keeps them out.
    tree.write("sys/class/thermal/cooling_device0/temp", "100000\n");
    tree.write("sys/class/thermal/cooling_device0/trip_point_0_type", "critical\n");
    tree.write("sys/class/thermal/cooling_device0/trip_point_0_temp", "100000\n");
    EXPECT_EQ(levelOf(tree), 0);
}

TEST_F(ThermalStateTreeTest, FolderInPlaceOfTemperatureSkipsOnlyThatZone) {
    writeZone(tree, 0, "100000", {{"critical", "100000"}});
    // With its temperature readable, this zone would give 3.
    std::filesystem::remove(tree.path("sys/class/thermal/thermal_zone0/temp"));
    tree.makeFolder("sys/class/thermal/thermal_zone0/temp");
    EXPECT_EQ(levelOf(tree), 0);

    // 85000 is within 10000 of the trip, so level 1 shows that the zones after the bad one are
    // still read.
    writeZone(tree, 1, "85000", {{"passive", "90000"}});
    EXPECT_EQ(levelOf(tree), 1);
}

TEST_F(ThermalStateTreeTest, FifoInPlaceOfTemperatureDoesNotBlock) {
    writeZone(tree, 0, "100000", {{"critical", "100000"}});
    const std::filesystem::path temp = tree.path("sys/class/thermal/thermal_zone0/temp");
    std::filesystem::remove(temp);
    // Opening a FIFO for reading normally waits for a writer, and there is none, so a plain open
    // would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(temp.c_str(), 0600), 0);
    EXPECT_EQ(levelOf(tree), 0);
}

TEST_F(ThermalStateTreeTest, UnreadableTripTemperatureSkipsThatTrip) {
    // At 95000 the critical trip would give 3; once its temperature cannot be read, the passive
    // trip decides and gives 2.
    writeZone(tree, 0, "95000", {{"critical", "90000"}, {"passive", "90000"}});
    const std::string critical = "sys/class/thermal/thermal_zone0/trip_point_0_temp";
    std::filesystem::remove(tree.path(critical));
    tree.makeFolder(critical);
    EXPECT_EQ(levelOf(tree), 2);
}

TEST_F(ThermalStateTreeTest, MissingTripTemperatureSkipsThatTrip) {
    writeZone(tree, 0, "95000", {{"critical", "90000"}, {"passive", "90000"}});
    // The file is gone altogether here, where the test above puts a folder in its place.
    std::filesystem::remove(tree.path("sys/class/thermal/thermal_zone0/trip_point_0_temp"));
    EXPECT_EQ(levelOf(tree), 2);
}

// The loop asks every second: temperatures are read at each call, the zones
// and their trips listed again once a minute.
TEST_F(ThermalStateTreeTest, TemperaturesAreReadEachCallZonesListedOnceAMinute) {
    double now = 100;
    // Built before the first zone exists. The zone still counts one second after the first call,
    // so the listing is made at that call and not in the constructor.
    SysfsThermalSource source(tree.root().string(), [&] { return now; });
    writeZone(tree, 0, "40000", {{"passive", "90000"}});
    EXPECT_EQ(source.rawLevel(), 0);

    tree.write("sys/class/thermal/thermal_zone0/temp", "95000\n");
    now += 1;
    EXPECT_EQ(source.rawLevel(), 2) << "a new temperature counts at once";

    writeZone(tree, 1, "100000", {{"critical", "100000"}});
    // At 131 the critical zone would already give 3 if it were listed.
    now += 30;
    EXPECT_EQ(source.rawLevel(), 2) << "a new zone waits for the next listing";
    // Counted from the listing at 100; the exact end of the interval is enough to list again.
    now = 100 + SysfsThermalSource::relistInterval;
    EXPECT_EQ(source.rawLevel(), 3);

    // The zone is still in the remembered list; its failed read counts as 0 and leaves zone 0 to
    // decide.
    std::filesystem::remove_all(tree.path("sys/class/thermal/thermal_zone1"));
    EXPECT_EQ(source.rawLevel(), 2) << "a zone gone reads nothing";
    now -= 1000; // a clock that went back lists again
    tree.write("sys/class/thermal/thermal_zone0/trip_point_0_temp", "99000\n");
    // With the new trip at 99000 level 1 begins at 89000, so 95000 gives 1. The remembered trip at
    // 90000 would still give 2, so this proves a new listing.
    EXPECT_EQ(source.rawLevel(), 1);
}

} // namespace

} // namespace caldrix
