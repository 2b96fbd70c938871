/*
 * Turns exported or hand-written JSON back into archives and checks what survives. The collection
 * is restored from one object, while days and battery data are picked by kind from an array of
 * records. Two levels of strictness run through the tests. Broken JSON or a wrong outer shape
 * fails the whole text with one of two errors, whereas a bad optional field falls back to its
 * default and an unusable day or battery record is dropped alone.
 */
#include "CloudArchives.h"
#include "core/base/Json.h"
#include "core/base/PlatformError.h"
#include "core/base/WallClock.h"
#include "core/cloud/CloudExport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace cloud_restore {
namespace {

using namespace testing::cloud;
using Json = nlohmann::json;

constexpr double restoreNow = 1767700000; // seconds since 1970

// The records as the service returns them.
std::string recordsText(const std::vector<CloudItem> &items) {
    // An item carries its data as JSON text, but a returned record holds it as a nested object. It
    // is parsed here so that it does not end up as a quoted string.
    Json array = Json::array();
    for (const CloudItem &item : items)
        array.push_back({{"kind", item.kind}, {"id", item.id}, {"at", item.at}, {"data", Json::parse(item.data)}});
    return array.dump();
}

// The id is the same for all records made here, since restoring days does not tell them apart by
// it.
Json dayRecord(double at, Json data) {
    return {{"kind", "day"}, {"id", "x"}, {"at", at}, {"data", std::move(data)}};
}

class CloudRestore : public ::testing::Test {
protected:
    // Restoring battery data drops old points, so the present has to be fixed for the ages in
    // these tests to hold.
    WallClock::Override clock{[] { return Date::fromUnix(restoreNow); }};
};

TEST_F(CloudRestore, RoundTripGivesTheArchivesBackButWhatIsNotBackedUp) {
    FlameArchive collection = richCollection();
    BatteryArchive battery = richBattery(restoreNow);
    // Without a since date the export covers the whole of both archives.
    std::vector<CloudItem> items = CloudExport::archive(collection, battery, std::nullopt);

    // The first item is the collection. Its data holds no days, so they are restored from their
    // own records and put in before the comparison.
    FlameArchive restored = CloudExport::restoreCollection(items[0].data);
    restored.days = CloudExport::restoreDays(recordsText(items));
    FlameArchive expected = collection;
    // Credited stops, the top app of a day and the apps of a session are not part of the backup,
    // so they are cleared from what is expected.
    expected.creditedStops.clear();
    for (FlameDay &day : expected.days)
        day.topApp.reset();
    EXPECT_EQ(restored, expected);

    BatteryArchive expectedBattery = battery;
    expectedBattery.sessions[0].apps.clear();
    EXPECT_EQ(CloudExport::restoreBattery(recordsText(items)), expectedBattery);
}

// Runs one restore that must fail and tells two failures apart: text that is not JSON, and JSON
// that does not have the needed shape. The trace is cut to 80 characters because one of the texts
// is 100000 long.
template <class Restore> void expectError(Restore restore, const std::string &text, bool syntax) {
    SCOPED_TRACE(text.substr(0, 80));
    try {
        restore(text);
        ADD_FAILURE() << "no error";
    } catch (const JsonSyntaxError &error) {
        EXPECT_TRUE(syntax) << error.what();
        EXPECT_STREQ(error.what(), JsonSyntaxError::description);
    } catch (const PlatformError &error) {
        EXPECT_FALSE(syntax) << error.what();
        EXPECT_EQ(error.code(), PlatformError::coderReadCorrupt);
    }
}

TEST_F(CloudRestore, ErrorsOfTheWholeText) {
    const std::string collection = R"({"started":1,"timezone":"GMT","metrics":{},"unlocked":{}})";
    auto restoreCollection = [](const std::string &text) { CloudExport::restoreCollection(text); };
    auto restoreDays = [](const std::string &text) { CloudExport::restoreDays(text); };
    auto restoreBattery = [](const std::string &text) { CloudExport::restoreBattery(text); };
    // Unclosed brackets nested this deep must end in the ordinary syntax error and not exhaust the
    // stack.
    const std::string deep(100000, '[');
    // The last text is a string holding the byte 0xff, which cannot occur in UTF-8 and so counts
    // as a syntax error too.
    for (const std::string &text : {std::string("not json"), std::string("{\"a\":"), deep, std::string("\"\xff\"")}) {
        expectError(restoreCollection, text, true);
        expectError(restoreDays, text, true);
        expectError(restoreBattery, text, true);
    }
    // From here the texts are read as JSON but cannot be used: an array for an object, a metric or
    // date of the wrong type, a missing required key.
    expectError(restoreCollection, "[]", false);
    expectError(restoreCollection, R"({"started":1,"timezone":"GMT","metrics":{"a":"x"},"unlocked":{}})", false);
    expectError(restoreCollection, R"({"started":1,"timezone":"GMT","metrics":{},"unlocked":{"b":null}})", false);
    expectError(restoreCollection, R"({"started":1,"metrics":{},"unlocked":{}})", false);
    // The number is too large for a double. It is well-formed JSON, so the error is the one for
    // unusable content and not the syntax error.
    expectError(restoreCollection, R"({"started":1e400,"timezone":"GMT","metrics":{},"unlocked":{}})", false);
    expectError(restoreCollection, R"({"timezone":"GMT","metrics":{},"unlocked":{}})", false);
    // An element that is no object spoils the whole array, unlike an object with unusable fields,
    // which is only skipped.
    expectError(restoreDays, "[{},3]", false);
    expectError(restoreBattery, "[3]", false);
    expectError(restoreDays, "{}", false);
    // The complete sample restores, so the refusals above come from what was changed in each text.
    EXPECT_NO_THROW(CloudExport::restoreCollection(collection));
}

// Optional lists are taken whole or not at all: the 3 beside "git" empties the tools, and the same
// goes for the mixed days. Of two records with one id the later stays, and one without a value is
// left out by itself.
TEST_F(CloudRestore, CollectionDefaultsAndLaterRecordsWin) {
    FlameArchive archive = CloudExport::restoreCollection(
        R"({"started":1767225600,"timezone":"Europe/Prague","metrics":{"a":1},"unlocked":{"b":1767225601},
            "tools":["git",3],"inspectedKinds":"x","qualifiedDays":[1,"2"],
            "records":[{"id":"r","name":"first","value":1,"date":1},{"id":"r","name":"second","value":2,"date":2},
                       {"id":"s","name":"no value","date":3}]})");
    EXPECT_EQ(archive.schema, 1);
    EXPECT_EQ(archive.started, Date::fromUnix(1767225600));
    EXPECT_EQ(archive.timezone, "Europe/Prague");
    EXPECT_EQ(archive.metrics, (std::map<std::string, double>{{"a", 1}}));
    EXPECT_EQ(archive.unlocked.at("b"), Date::fromUnix(1767225601));
    ASSERT_EQ(archive.records.size(), 1u);
    EXPECT_EQ(archive.records.at("r").label, "second");
    EXPECT_TRUE(archive.tools.empty());
    EXPECT_TRUE(archive.inspectedKinds.empty());
    EXPECT_TRUE(archive.qualifiedDays.empty());
    EXPECT_TRUE(archive.cleanupDays.empty());
    EXPECT_TRUE(archive.days.empty());
    EXPECT_TRUE(archive.creditedStops.empty());

    // A record that is not even an object is treated more severely: the 7 empties the whole list,
    // and the valid record before it goes too.
    archive = CloudExport::restoreCollection(R"({"started":1,"timezone":"GMT","metrics":{},"unlocked":{},
                                                 "records":[{"id":"r","name":"n","value":1,"date":1},7]})");
    EXPECT_TRUE(archive.records.empty());
}

// Each case puts one set of data into a day record. A field that is absent or unusable takes its
// default, and the rest of the day is kept.
TEST_F(CloudRestore, DayFields) {
    struct Case {
        const char *name;
        Json data;
        std::function<void(const FlameDay &)> check;
    };
    std::vector<Case> cases = {
        {"empty", Json::object(),
         [](const FlameDay &day) {
             // The day takes its date from the record's "at", not from the data.
             FlameDay zero;
             zero.date = Date::fromUnix(1767225600);
             EXPECT_EQ(day, zero);
         }},
        {"fractional stops",
         {{"stops", 2.5}, {"ghosts", 3.0}},
         [](const FlameDay &day) {
             // A count must be a whole number: 2.5 is refused and gives 0, while 3.0 is accepted
             // as 3.
             EXPECT_EQ(day.stops, 0);
             EXPECT_EQ(day.ghosts, 3);
         }},
        {"trash 40.9", {{"trashBytes", 40.9}}, [](const FlameDay &day) { EXPECT_EQ(day.trashBytes, 40u); }},
        {"trash -5", {{"trashBytes", -5}}, [](const FlameDay &day) { EXPECT_EQ(day.trashBytes, 0u); }},
        {"trash -5.5", {{"trashBytes", -5.5}}, [](const FlameDay &day) { EXPECT_EQ(day.trashBytes, 0u); }},
        {"trash 1e300", {{"trashBytes", 1e300}}, [](const FlameDay &day) { EXPECT_EQ(day.trashBytes, 0u); }},
        {"trash 2^64-1",
         {{"trashBytes", 18446744073709551615ull}},
         [](const FlameDay &day) { EXPECT_EQ(day.trashBytes, 18446744073709551615ull); }},
        {"stops 1e19",
         {{"stops", 1e19}, {"folders", 18446744073709551615ull}},
         [](const FlameDay &day) {
             // Both numbers lie beyond the signed 64-bit range, which ends near 9.2e18, so they
             // become 0 and are not cut to the maximum.
             EXPECT_EQ(day.stops, 0);
             EXPECT_EQ(day.folders, 0);
         }},
        {"values",
         {{"seconds", 12.5}, {"peakCPU", 88}, {"folders", 4}, {"date", "ignored"}},
         [](const FlameDay &day) {
             EXPECT_EQ(day.seconds, 12.5);
             EXPECT_EQ(day.peakCPU, 88);
             EXPECT_EQ(day.folders, 4);
         }},
        {"wrong types",
         {{"seconds", "1"}, {"peakCPU", nullptr}},
         [](const FlameDay &day) {
             // The text "1" is not converted to a number, and a null peak stays unset instead of
             // becoming 0.
             EXPECT_EQ(day.seconds, 0);
             EXPECT_FALSE(day.peakCPU);
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<FlameDay> days = CloudExport::restoreDays(Json::array({dayRecord(1767225600, test.data)}).dump());
        ASSERT_EQ(days.size(), 1u);
        test.check(days[0]);
    }
    // nlohmann reads this as infinity, which counts as missing.
    std::vector<FlameDay> days =
        CloudExport::restoreDays(R"([{"kind":"day","at":1767225600,"data":{"trashBytes":1e400,"seconds":1e400}}])");
    // The record has no id and is restored all the same.
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].trashBytes, 0u);
    EXPECT_EQ(days[0].seconds, 0);
}

// Two records of the same date and id both remain, as a stop count of 1 and one of 3. The sort by
// date moves 100 to the front and keeps those two in the order they came.
TEST_F(CloudRestore, DayRecordsAreKeptApartAndSorted) {
    Json records = Json::array({dayRecord(200, {{"stops", 1}}),
                                dayRecord(100, {{"stops", 2}}),
                                dayRecord(200, {{"stops", 3}}),
                                {{"kind", "day"}, {"at", 50}},
                                {{"kind", "day"}, {"at", "50"}, {"data", Json::object()}},
                                {{"kind", "collection"}, {"at", 10}, {"data", Json::object()}},
                                {{"kind", "app"}, {"at", 10}, {"data", Json::object()}}});
    std::vector<FlameDay> days = CloudExport::restoreDays(records.dump());
    // Of the seven records, those without data, with a text for a date or of another kind are
    // dropped without an error.
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].stops, 2);
    EXPECT_EQ(days[1].stops, 1);
    EXPECT_EQ(days[2].stops, 3);
    EXPECT_TRUE(CloudExport::restoreDays("[]").empty());
}

// The id is a Json value so that a test can pass null for it.
Json batteryRecord(const char *kind, double at, Json data, Json id = "x") {
    return {{"kind", kind}, {"id", std::move(id)}, {"at", at}, {"data", std::move(data)}};
}

// Valid and unusable records are mixed, and the survivors are counted by kind. Of the battery
// records those at -50, -20 and -10 s remain, oldest first.
TEST_F(CloudRestore, BatteryRecords) {
    const std::string segment = "0f8fad5b-d9cb-469f-a165-70867728950e";
    Json full = {{"start", restoreNow - 3600}, {"end", restoreNow - 60}, {"seconds", 3000}};
    Json records = Json::array({
        batteryRecord("battery", restoreNow - 10, {{"charge", 50}, {"state", "notCharging"}, {"segment", segment}}),
        batteryRecord("battery", restoreNow - 20, {{"charge", 51}, {"state", "weird"}, {"segment", segment}}),
        batteryRecord("battery", restoreNow - 30, {{"charge", 52}, {"state", "charging"}, {"segment", "nope"}}),
        batteryRecord("battery", restoreNow - 40, {{"charge", 53}, {"segment", segment}}),
        batteryRecord("battery", restoreNow - 8 * 86400, {{"charge", 54}, {"state", "full"}, {"segment", segment}}),
        batteryRecord("battery", restoreNow - 50, {{"charge", 55}, {"state", "full"}, {"segment", segment}}),
        batteryRecord("health", restoreNow - 100, {{"capacity", 90}, {"cycles", 12.5}}),
        batteryRecord("health", restoreNow - 200, {{"cycles", 12}}),
        batteryRecord("session", restoreNow - 3600, full, "7C9E6679-7425-40DE-944B-E07FC1F90AE7"),
        batteryRecord("session", restoreNow - 3600, full, nullptr),
        {{"kind", "session"}, {"at", restoreNow}, {"data", full}},
        {{"kind", "battery"}, {"at", "soon"}, {"data", {{"charge", 1}, {"state", "full"}, {"segment", segment}}}},
        batteryRecord("collection", restoreNow, Json::object()),
        batteryRecord("app", restoreNow, Json::object()),
    });
    std::string text = records.dump();
    // A date nlohmann reads as infinity drops its record.
    text.insert(text.size() - 1,
                ",{\"kind\":\"battery\",\"at\":1e400,\"data\":{\"charge\":1,\"state\":\"full\",\"segment\":\"" +
                    segment + "\"}}");
    BatteryArchive archive = CloudExport::restoreBattery(text);
    EXPECT_EQ(archive.version, 1);
    ASSERT_EQ(archive.points.size(), 3u);
    // The point from 50 s ago came late in the input and is first here, so the points have been
    // sorted by date.
    EXPECT_EQ(archive.points[0].charge, 55);
    EXPECT_EQ(archive.points[0].state, BatteryState::charged);
    EXPECT_EQ(archive.points[1].state, BatteryState::pluggedIn);
    EXPECT_EQ(archive.points[2].state, BatteryState::pluggedIn);
    EXPECT_EQ(archive.points[2].segment, segmentA());
    EXPECT_FALSE(archive.points[2].watts);
    ASSERT_EQ(archive.health.size(), 1u);
    EXPECT_EQ(archive.health[0].capacity, 90);
    EXPECT_FALSE(archive.health[0].cycles);
    ASSERT_EQ(archive.sessions.size(), 1u);
    EXPECT_EQ(archive.sessions[0].id, sessionID());
    EXPECT_EQ(archive.sessions[0].observedSeconds, 3000);
    EXPECT_TRUE(archive.sessions[0].apps.empty());

    // No records at all give an empty archive and no error.
    EXPECT_EQ(CloudExport::restoreBattery("[]"), BatteryArchive());
}

} // namespace
} // namespace cloud_restore
} // namespace caldrix
