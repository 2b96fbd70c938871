/*
 * Checks how a flame collection and a battery history become a flat list of cloud items, each with
 * a kind, an id, a time and JSON text. The fixture holds both archives, empty at first apart from
 * the collection's start and zone; a test fills in what it needs and runs the export through
 * exported or ofKind. The collection item comes first and takes its time from the clock, which the
 * fixture fixes, while the other items are dated by their own records. Many payloads are compared
 * as text, so key order and number format count as much as the values.
 */
#include "core/cloud/CloudExport.h"

#include "CloudArchives.h"
#include "core/base/Json.h"
#include "core/base/WallClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace caldrix {
namespace cloud_export {
namespace {

using namespace testing::cloud;

constexpr double exportNow = 1767700000; // 2026-01-06, seconds since 1970

// The fixture shares its name with the class under test and hides it inside cloud_export, so the
// export has to be called as caldrix::CloudExport.
class CloudExport : public ::testing::Test {
protected:
    std::vector<CloudItem> exported(std::optional<Date> since = {}) const {
        return caldrix::CloudExport::archive(collection, battery, since);
    }
    std::vector<CloudItem> ofKind(const std::string &kind, std::optional<Date> since = {}) const {
        std::vector<CloudItem> items;
        // The returned vector lives until the loop ends and belongs to nobody else, so its items
        // can be moved out.
        for (CloudItem &item : exported(since))
            if (item.kind == kind)
                items.push_back(std::move(item));
        return items;
    }

    WallClock::Override clock{[] { return Date::fromUnix(exportNow); }};
    FlameArchive collection = emptyCollection("Europe/Prague");
    BatteryArchive battery;
};

TEST_F(CloudExport, EmptyArchivesGiveOnlyTheCollectionItem) {
    std::vector<CloudItem> items = exported();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, "collection");
    EXPECT_EQ(items[0].id, "current");
    EXPECT_EQ(items[0].at, exportNow);
    EXPECT_EQ(items[0].aggregationKey, "");
    // Empty lists and maps are written as [] and {} and not left out, and a whole number of
    // seconds keeps its .0.
    EXPECT_EQ(items[0].data, "{\"cleanupDays\":[],\"inspectedKinds\":[],\"metrics\":{},\"qualifiedDays\":[],"
                             "\"records\":[],\"started\":1767225600.0,\"timezone\":\"Europe/Prague\",\"tools\":[],"
                             "\"unlocked\":{}}");
}

TEST_F(CloudExport, DayPayloadAndIdInTheCollectionsZone) {
    collection.days = {day(1767614400, 3600.5)}; // 2026-01-05 12:00 UTC
    std::vector<CloudItem> days = ofKind("day");
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].id, "2026-01-05");
    EXPECT_EQ(days[0].at, 1767614400);
    // The day has no peak, which is written as null, so the key is present either way and 0 is not
    // mistaken for a missing value.
    EXPECT_EQ(days[0].data, "{\"date\":\"2026-01-05\",\"folders\":1,\"ghosts\":0,\"peakCPU\":null,\"seconds\":3600.5,"
                            "\"stops\":2,\"timezone\":\"Europe/Prague\",\"trashBytes\":40960}");

    collection.days = {day(1767655800, 1)}; // 23:30 UTC is past midnight in Prague
    EXPECT_EQ(ofKind("day")[0].id, "2026-01-06");
}

TEST_F(CloudExport, AnUnknownZoneCountsInGmtAndIsExportedAsStored) {
    collection = emptyCollection("Mars/Base");
    collection.days = {day(1767655800, 1)};
    std::vector<CloudItem> items = exported();
    // The same instant as in the Prague case, 23:30 UTC, now stays on 5 January. Only the day
    // calculation falls back to GMT; both items still carry the stored zone name.
    EXPECT_EQ(items[1].id, "2026-01-05");
    EXPECT_NE(items[0].data.find("\"timezone\":\"Mars/Base\""), std::string::npos);
    EXPECT_NE(items[1].data.find("\"timezone\":\"Mars/Base\""), std::string::npos);
}

TEST_F(CloudExport, ChargePointKeyPayloadAndStates) {
    Uuid segment = segmentA();
    battery.points = {point(1700000000, BatteryState::onBattery, segment, 12.5),
                      point(1700000000.25, BatteryState::charging, segment),
                      point(1700000001, BatteryState::charged, segment),
                      point(1700000002, BatteryState::pluggedIn, segment)};
    std::vector<CloudItem> points = ofKind("battery");
    ASSERT_EQ(points.size(), 4u);
    // The hashed text uses the same number format as the payloads, so a whole second needs its .0.
    // A quarter of a second later in the same segment already gives another id.
    EXPECT_EQ(points[0].id, caldrix::CloudExport::hash("1700000000.0:" + segment.text()));
    EXPECT_EQ(points[1].id, caldrix::CloudExport::hash("1700000000.25:" + segment.text()));
    EXPECT_EQ(points[0].at, 1700000000);
    // Exported state names differ from the enum: onBattery becomes discharging, charged becomes
    // full and pluggedIn becomes notCharging, while charging stays.
    EXPECT_EQ(points[0].data, "{\"charge\":80.0,\"segment\":\"0f8fad5b-d9cb-469f-a165-70867728950e\","
                              "\"state\":\"discharging\",\"watts\":12.5}");
    EXPECT_NE(points[1].data.find("\"state\":\"charging\",\"watts\":null"), std::string::npos);
    EXPECT_NE(points[2].data.find("\"state\":\"full\""), std::string::npos);
    EXPECT_NE(points[3].data.find("\"state\":\"notCharging\""), std::string::npos);
}

TEST_F(CloudExport, SinceCutsOnlyChargePoints) {
    // The limit used below is the time of the middle point. It is inclusive: 1700000100 stays and
    // 1700000099, one second earlier, is cut.
    battery.points = {point(1700000099, BatteryState::onBattery, segmentA()),
                      point(1700000100, BatteryState::onBattery, segmentA()),
                      point(1700000200, BatteryState::onBattery, segmentA())};
    battery.health = {health(1600000000, 90, std::nullopt)};
    battery.sessions = {session(sessionID(), 1600000000)};
    collection.days = {day(1600000000, 1)};
    EXPECT_EQ(ofKind("battery").size(), 3u);
    std::vector<CloudItem> cut = exported(Date::fromUnix(1700000100));
    // One collection, one day, the two remaining points, one health reading and one session. The
    // day, reading and session date from 1600000000, far before the limit, and still stay.
    ASSERT_EQ(cut.size(), 1u + 1 + 2 + 1 + 1);
    EXPECT_EQ(cut[2].at, 1700000100);
    EXPECT_EQ(cut[3].at, 1700000200);
}

TEST_F(CloudExport, HealthAndSessionItems) {
    // 08:00 and 22:30 UTC of 2026-01-05 are both that day in Prague.
    battery.health = {health(1767600000, 91.5, std::nullopt), health(1767652200, 91, 812)};
    battery.sessions = {session(sessionID(), 1767600000)};
    std::vector<CloudItem> items = exported();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].kind, "health");
    EXPECT_EQ(items[1].id, caldrix::CloudExport::hash("2026-01-05"));
    // Two readings of one local day share an id, yet both are exported with their own values; the
    // export does not merge them.
    EXPECT_EQ(items[2].id, items[1].id);
    EXPECT_EQ(items[1].data, "{\"capacity\":91.5,\"cycles\":null}");
    EXPECT_EQ(items[2].data, "{\"capacity\":91.0,\"cycles\":812}");
    EXPECT_EQ(items[3].kind, "session");
    EXPECT_EQ(items[3].id, "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_EQ(items[3].at, 1767600000);
    // The end is the start plus 3600 s, but seconds is the observed 3500, so it is taken from the
    // session and not worked out from the two times.
    EXPECT_EQ(items[3].data, "{\"end\":1767603600.0,\"endCharge\":61.0,\"seconds\":3500.0,\"start\":1767600000.0,"
                             "\"startCharge\":null}");
}

TEST_F(CloudExport, CollectionPayloadIsSorted) {
    collection.metrics = {{"zeta", 2}, {"alpha", 1.5}};
    collection.unlocked = {{"first-flame", Date::fromUnix(1767300000)}};
    // The map keys run against the record ids: sorted by map key, record c under "a" would come
    // first. The expected order b, c shows that the id decides, and the map key does not appear in
    // the output.
    collection.records = {{"z", FlameRecord{"b", "/usr/bin/Label", 3, Date::fromUnix(1767300000)}},
                          {"a", FlameRecord{"c", "Other", 4, Date::fromUnix(1767300001)}}};
    collection.qualifiedDays = {Date::fromUnix(1767400000), Date::fromUnix(1767300000)};
    // Paths are cut to their last part, as is the record label /usr/bin/Label. The two git paths
    // thus become equal entries, and both are kept.
    collection.tools = {"/usr/bin/git", "/opt/git", "cargo"};
    collection.inspectedKinds = {"node_modules", "Cache"};
    EXPECT_EQ(exported()[0].data,
              "{\"cleanupDays\":[],\"inspectedKinds\":[\"Cache\",\"node_modules\"],"
              "\"metrics\":{\"alpha\":1.5,\"zeta\":2.0},\"qualifiedDays\":[1767300000.0,1767400000.0],"
              "\"records\":[{\"date\":1767300000.0,\"id\":\"b\",\"name\":\"Label\",\"value\":3.0},"
              "{\"date\":1767300001.0,\"id\":\"c\",\"name\":\"Other\",\"value\":4.0}],"
              "\"started\":1767225600.0,\"timezone\":\"Europe/Prague\",\"tools\":[\"cargo\",\"git\",\"git\"],"
              "\"unlocked\":{\"first-flame\":1767300000.0}}");
}

TEST_F(CloudExport, UnchangedArchivesGiveEqualBytesButTheCollectionTime) {
    collection = richCollection();
    battery = richBattery(exportNow);
    std::vector<CloudItem> first = exported();
    // Takes over from the fixture's clock until the test ends. The archives stay untouched, so any
    // change in the output can only come from the time.
    WallClock::Override later([] { return Date::fromUnix(exportNow + 5); });
    std::vector<CloudItem> second = exported();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(second[0].at, exportNow + 5);
    // Removes the one expected difference, so that any other makes the comparison below fail.
    second[0].at = first[0].at;
    EXPECT_EQ(first, second);
}

TEST_F(CloudExport, NumbersThatAreNotFiniteFailTheWholeExport) {
    struct Case {
        // The path that the error must report: the item kind and the field, and for metrics also
        // the metric's own name. It does not say which of several days or points was at fault.
        const char *key;
        std::function<void(FlameArchive &, BatteryArchive &)> spoil;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<Case> cases = {
        {"collection.metrics.cpu", [&](FlameArchive &c, BatteryArchive &) { c.metrics["cpu"] = nan; }},
        {"day.seconds", [&](FlameArchive &c, BatteryArchive &) { c.days = {day(1767614400, nan)}; }},
        {"day.peakCPU",
         [&](FlameArchive &c, BatteryArchive &) {
             c.days = {day(1767614400, 1)};
             // A missing peak is exported as null, but an infinite one does not count as missing
             // and has to fail.
             c.days[0].peakCPU = infinity;
         }},
        {"battery.watts",
         [&](FlameArchive &, BatteryArchive &b) {
             b.points = {point(1700000000, BatteryState::onBattery, segmentA(), nan)};
         }},
        {"session.start", [&](FlameArchive &, BatteryArchive &b) { b.sessions = {session(sessionID(), nan)}; }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.key);
        // Each case gets fresh, filled archives, so damage does not carry over, and one bad number
        // has to stop an export that is otherwise full of valid items.
        FlameArchive spoiledCollection = richCollection();
        BatteryArchive spoiledBattery = richBattery(exportNow);
        test.spoil(spoiledCollection, spoiledBattery);
        try {
            caldrix::CloudExport::archive(spoiledCollection, spoiledBattery, std::nullopt);
            ADD_FAILURE() << "no error";
        } catch (const JsonError &error) {
            // In the session case the end is NaN as well, being start + 3600. The expected
            // session.start therefore also fixes that the start is checked before the end.
            EXPECT_EQ(error.path(), test.key);
        }
    }
}

} // namespace
} // namespace cloud_export
} // namespace caldrix
