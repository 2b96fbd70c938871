/*
 * Checks what happens to records between being captured and being acknowledged. A capture stores
 * changed records as dirty rows with rising revisions and prunes old ones, a batch hands out the
 * lowest revisions as JSON with matching acknowledgements, and acknowledging clears the dirty mark
 * where the revision still fits. App minutes are folded into one record per day on the way in. The
 * tests set the fixture's clock by hand, because revisions and ages follow from it, and read the
 * stored rows back from the database file.
 */
#include "core/base/Json.h"
#include "core/base/PlatformError.h"
#include "core/cloud/CloudExport.h"
#include "OutboxFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using testing::countRows;
using testing::OutboxTest;
constexpr double secondsPerDay = 86400;

// Passes no aggregation key, unlike appMinute, which gives one as the fifth argument.
CloudItem record(const std::string &kind, const std::string &id, double at, const nlohmann::json &payload) {
    return CloudItem(kind, id, at, payload);
}

// One finished app minute as the collector hands it over.
CloudItem appMinute(double at, const std::string &key = "k1", nlohmann::json changes = nlohmann::json::object()) {
    nlohmann::json payload = {
        {"appID", "app1"}, {"name", "Editor"},    {"category", "application"}, {"version", ""},
        {"seconds", 2.0},  {"cpuSeconds", 100.0}, {"memorySeconds", 10.0},     {"memoryMetric", "physicalFootprint"},
        {"cores", 8},      {"ramGB", 16}};
    // update replaces top-level values by key, so {{"cores", 10}} alters the core count and leaves
    // the rest as it is.
    payload.update(changes);
    // This id names a single minute. The stored row is not found under it but under dayID, as the
    // capture folds minutes into days.
    return CloudItem("app", std::to_string(static_cast<long long>(at)) + ":app1", at, payload, key);
}

// Builds the id of a folded day: the start of the UTC day in seconds, then the hash of key, app,
// version, cores and memory joined by colons. For a time of 1750000000 the remainder is 54400, so
// the id begins with 1749945600. An empty version leaves two colons in a row.
std::string dayID(double at, const std::string &text) {
    return std::to_string(static_cast<long long>(at - std::fmod(at, secondsPerDay))) + ":" + CloudExport::hash(text);
}

class CloudOutboxTest : public OutboxTest {
protected:
    // Opened while the fixture is being constructed, before SetUp runs, so the base class must
    // have path ready in its constructor.
    CloudOutbox outbox{path};

    // Takes a single batch, so it clears everything only while no more than one batch is waiting.
    void acknowledgeAll() { outbox.acknowledge(outbox.batch(scope), scope); }
};

TEST_F(CloudOutboxTest, RepeatedRecordInOneCaptureKeepsTheLaterPayloadWithAHigherRevision) {
    outbox.capture({record("battery", "b", clock, {{"v", 1}}), record("battery", "b", clock, {{"v", 2}})}, scope);
    auto stored = row("battery", "b");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->payload, "{\"v\":2}");
    // Both records meet the same clock reading. The first takes the clock's milliseconds as its
    // revision, and the second must be higher, so it gets one more.
    EXPECT_EQ(stored->revision, milliseconds() + 1);
    EXPECT_EQ(stored->dirty, 1);
}

TEST_F(CloudOutboxTest, EqualPayloadChangesNothingBeforeOrAfterAcknowledgement) {
    outbox.capture({record("battery", "b", clock, {{"v", 1}})}, scope);
    auto first = row("battery", "b");
    for (bool acknowledged : {false, true}) {
        if (acknowledged)
            acknowledgeAll();
        auto before = row("battery", "b");
        // The clock moves on so that a needless rewrite would show as a new time or revision.
        clock += 3600;
        outbox.capture({record("battery", "b", clock, {{"v", 1}})}, scope);
        auto after = row("battery", "b");
        EXPECT_EQ(after->at, first->at) << acknowledged;
        EXPECT_EQ(after->revision, first->revision) << acknowledged;
        EXPECT_EQ(after->dirty, before->dirty) << acknowledged;
    }
    EXPECT_EQ(row("battery", "b")->dirty, 0);
}

// A new revision is the larger of the clock in milliseconds and the old revision plus 1. Ten
// seconds on, the clock is 10000 ahead and wins. With the clock set back an hour, old + 1 wins, so
// revisions rise even when time does not.
TEST_F(CloudOutboxTest, ChangedPayloadAfterAcknowledgementIsDirtyAgainWithAHigherRevision) {
    outbox.capture({record("battery", "b", clock, {{"v", 1}})}, scope);
    acknowledgeAll();
    clock += 10;
    outbox.capture({record("battery", "b", clock, {{"v", 2}})}, scope);
    EXPECT_EQ(row("battery", "b")->revision, milliseconds()) << "the clock is ahead of old + 1";
    EXPECT_EQ(row("battery", "b")->dirty, 1);

    acknowledgeAll();
    std::int64_t old = row("battery", "b")->revision;
    clock -= 3600; // set back an hour
    outbox.capture({record("battery", "b", clock, {{"v", 3}})}, scope);
    EXPECT_EQ(row("battery", "b")->revision, old + 1);
    EXPECT_EQ(row("battery", "b")->dirty, 1);
}

TEST_F(CloudOutboxTest, BatchTakesTheLowestRevisionsTiesByKindThenID) {
    // Three captures of 50 at three clock readings, ids given in reverse order.
    std::vector<std::vector<std::string>> expected(3);
    for (int capture = 0; capture < 3; ++capture) {
        std::vector<CloudItem> items;
        for (int index = 49; index >= 0; --index) {
            std::string kind = index % 2 == 0 ? "health" : "battery";
            // Adding 100 keeps the numbers at three digits, 100 to 149, so their order as text is
            // also their order as numbers.
            std::string id = std::to_string(capture) + "-" + std::to_string(100 + index);
            items.push_back(record(kind, id, clock, {{"index", index}}));
            expected[capture].push_back(kind + "/" + id);
        }
        std::sort(expected[capture].begin(), expected[capture].end());
        outbox.capture(items, scope);
        clock += 1;
    }
    auto names = [](const CloudBatch &batch) {
        std::vector<std::string> names;
        for (const auto &acknowledgement : batch.acknowledgements)
            names.push_back(acknowledgement.kind + "/" + acknowledgement.id);
        return names;
    };

    // 150 records are waiting and a batch holds at most 100, so the first two captures fill it.
    // The third comes only after the acknowledgement, since a batch alone does not remove anything
    // from the queue.
    CloudBatch first = outbox.batch(scope);
    std::vector<std::string> lowest = expected[0];
    lowest.insert(lowest.end(), expected[1].begin(), expected[1].end());
    EXPECT_EQ(names(first), lowest);

    nlohmann::json data = nlohmann::json::parse(first.data);
    ASSERT_EQ(data.size(), 100u);
    // The row stores the payload as text, but the batch must embed it as JSON and not as a quoted
    // string.
    EXPECT_TRUE(data[0]["data"].is_object());
    EXPECT_EQ(data[0]["kind"], first.acknowledgements[0].kind);
    EXPECT_EQ(data[0]["revision"], first.acknowledgements[0].revision);
    EXPECT_EQ(data[0]["at"], start);

    outbox.acknowledge(first, scope);
    EXPECT_EQ(names(outbox.batch(scope)), expected[2]);
}

TEST_F(CloudOutboxTest, RecordCapturedAgainBeforeTheAcknowledgementStaysDirty) {
    outbox.capture({record("battery", "a", clock, {{"v", 1}}), record("battery", "b", clock, {{"v", 1}})}, scope);
    CloudBatch batch = outbox.batch(scope);
    // This gives "a" a higher revision than the one in the batch. The acknowledgement therefore no
    // longer fits it, and the second payload is still waiting to go out.
    outbox.capture({record("battery", "a", clock, {{"v", 2}})}, scope);
    outbox.acknowledge(batch, scope);
    EXPECT_EQ(row("battery", "a")->dirty, 1);
    EXPECT_EQ(row("battery", "b")->dirty, 0);
}

TEST_F(CloudOutboxTest, BatchStaysUnder600000BytesUnlessTheFirstRecordIsLarger) {
    struct Case {
        const char *name;
        std::size_t bytes;
        int records;
        std::vector<std::size_t> batches; // records per batch
    };
    // Two records of 250000 bytes make about 500000, and a third would pass 600000, so it waits. A
    // record of 700000 is over the limit by itself. If it were held back, the batch would be empty
    // and nothing behind it could ever leave.
    const Case cases[] = {
        {"a larger first record goes alone", 700000, 2, {1, 1}},
        {"two of 250000 fit", 250000, 3, {2, 1}},
    };
    for (const Case &c : cases) {
        std::vector<CloudItem> items;
        for (int index = 0; index < c.records; ++index)
            items.push_back(record("session", std::to_string(index), clock, {{"blob", std::string(c.bytes, 'x')}}));
        // The case name serves as the scope, which keeps the cases apart in the one database.
        outbox.capture(items, c.name);
        for (std::size_t expected : c.batches) {
            CloudBatch batch = outbox.batch(c.name);
            EXPECT_EQ(batch.acknowledgements.size(), expected) << c.name;
            outbox.acknowledge(batch, c.name);
        }
        EXPECT_TRUE(outbox.batch(c.name).acknowledgements.empty()) << c.name;
    }
}

TEST_F(CloudOutboxTest, NoDirtyRecordGivesAnEmptyBatch) {
    CloudBatch batch = outbox.batch(scope);
    EXPECT_EQ(batch.data, "[]");
    EXPECT_TRUE(batch.acknowledgements.empty());
}

TEST_F(CloudOutboxTest, AppMinutesOfOneDayFoldIntoOneRecord) {
    double minute = start - std::fmod(start, secondsPerDay) + 600; // 00:10 UTC
    // The minutes 00:10 and 00:11 add up: 2 + 3 seconds, 100 + 100 CPU seconds and 10 + 10 memory
    // seconds. The second gives its cores as 8.0, which must lead to the same id as 8 and not
    // start another record.
    outbox.capture({appMinute(minute), appMinute(minute + 60, "k1", {{"seconds", 3.0}, {"cores", 8.0}})}, scope);
    std::string id = dayID(minute, "k1:app1::8:16");
    auto stored = row("app", id);
    ASSERT_TRUE(stored);
    // The day's record carries midnight as its time, not that of a minute in it.
    EXPECT_EQ(stored->at, minute - 600);
    nlohmann::json payload = nlohmann::json::parse(*stored->payload);
    EXPECT_EQ(payload["seconds"], 5.0);
    EXPECT_EQ(payload["cpuSeconds"], 200.0);
    EXPECT_EQ(payload["memorySeconds"], 20.0);
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM items WHERE kind='app'"), 1);

    // A repeated or older minute is already in the day.
    std::int64_t revision = stored->revision;
    outbox.capture({appMinute(minute + 60), appMinute(minute)}, scope);
    EXPECT_EQ(row("app", id)->revision, revision);
    EXPECT_EQ(row("app", id)->payload, stored->payload);
}

TEST_F(CloudOutboxTest, AppDayRecordsAreSeparatedByDayKeyCoresAndMemory) {
    double minute = start - std::fmod(start, secondsPerDay) + 600;
    struct Case {
        const char *name;
        CloudItem item;
        std::string id;
    };
    // Each case differs from the first minute in one part of the id. If a case were folded into
    // that minute's record, no row would exist under its own id, and the final count would fall
    // short of 6, one for the first minute and five for the cases.
    const Case cases[] = {
        {"next UTC day", appMinute(minute + secondsPerDay), dayID(minute + secondsPerDay, "k1:app1::8:16")},
        {"another aggregation key", appMinute(minute + 60, "k2"), dayID(minute, "k2:app1::8:16")},
        {"another core count", appMinute(minute + 120, "k1", {{"cores", 10}}), dayID(minute, "k1:app1::10:16")},
        {"another memory size", appMinute(minute + 180, "k1", {{"ramGB", 32}}), dayID(minute, "k1:app1::8:32")},
        {"a fractional version", appMinute(minute + 240, "k1", {{"version", 1.5}}), dayID(minute, "k1:app1:1.5:8:16")},
    };
    outbox.capture({appMinute(minute)}, scope);
    for (const Case &c : cases) {
        outbox.capture({c.item}, scope);
        auto stored = row("app", c.id);
        ASSERT_TRUE(stored) << c.name;
        EXPECT_EQ(nlohmann::json::parse(*stored->payload)["seconds"], 2.0) << c.name;
    }
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM items WHERE kind='app'"), 6);
}

TEST_F(CloudOutboxTest, AppItemWithoutAppIDFailsTheWholeCapture) {
    nlohmann::json payload = {{"name", "Editor"}, {"seconds", 2.0}};
    try {
        // The valid battery record comes before the broken one, so its absence afterwards shows
        // that the whole capture was rolled back.
        outbox.capture({record("battery", "b", clock, {{"v", 1}}), CloudItem("app", "x", clock, payload, "k1")}, scope);
        FAIL() << "the capture succeeded";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error, PlatformError(PlatformError::coderReadCorrupt));
    }
    EXPECT_FALSE(row("battery", "b"));
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM app_windows"), 0);
    outbox.capture({record("battery", "b", clock, {{"v", 1}})}, scope);
    EXPECT_TRUE(row("battery", "b")) << "the failed capture left no transaction open";
}

TEST_F(CloudOutboxTest, EveryCapturePrunesOldCleanRowsOfItsScope) {
    struct Case {
        std::string kind;
        double ageDays;
        bool clean;
        bool kept;
    };
    // The ages lie on both sides of the limits: battery goes between 89 and 91 days, health
    // between 365 and 367, while day, collection and session rows stay even at 4000. The 91-day
    // battery row that is still dirty must stay, since it has not been acknowledged.
    const Case cases[] = {
        {"battery", 91, true, false}, {"battery", 89, true, true},      {"battery", 91, false, true},
        {"health", 200, true, true},  {"health", 365, true, true},      {"health", 367, true, false},
        {"day", 4000, true, true},    {"collection", 4000, true, true}, {"session", 4000, true, true},
        {"app", 91, true, false},
    };
    std::vector<CloudItem> items;
    std::vector<std::string> dirty;
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case &c = cases[index];
        double at = start - c.ageDays * secondsPerDay;
        items.push_back(c.kind == "app" ? appMinute(at)
                                        : record(c.kind, std::to_string(index), at, {{"index", index}}));
        if (!c.clean)
            dirty.push_back(items.back().id);
    }
    const std::string other = "other:scope:1";
    for (const std::string &inScope : {scope, other}) {
        // Rows past their age limit survive this capture because they are new and dirty. They can
        // be pruned only by a capture that follows their acknowledgement.
        outbox.capture(items, inScope);
        CloudBatch batch = outbox.batch(inScope);
        // Dropping an acknowledgement from the batch leaves its row dirty, which is how the
        // unclean case is made.
        std::erase_if(batch.acknowledgements, [&](const auto &acknowledgement) {
            return std::find(dirty.begin(), dirty.end(), acknowledgement.id) != dirty.end();
        });
        outbox.acknowledge(batch, inScope);
    }
    outbox.capture({}, scope); // an empty capture prunes too

    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case &c = cases[index];
        // The app row is looked up by its day id, the others by their index in the table.
        std::string id =
            c.kind == "app" ? dayID(start - c.ageDays * secondsPerDay, "k1:app1::8:16") : std::to_string(index);
        EXPECT_EQ(row(c.kind, id).has_value(), c.kept) << c.kind << " " << c.ageDays << " days";
    }
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM app_windows WHERE scope='account:device:1'"), 0)
        << "the pruned app day's window is cleared";
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM items WHERE scope='other:scope:1'"), 10)
        << "other scopes are pruned only by their own captures";

    // Discarding ignores age and the dirty mark, so the rows that pruning kept go too. The other
    // scope must keep its 10 rows and its one app window.
    outbox.discard(scope);
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM items WHERE scope='account:device:1'"), 0);
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM items WHERE scope='other:scope:1'"), 10);
    EXPECT_EQ(countRows(path, "SELECT count(*) FROM app_windows WHERE scope='other:scope:1'"), 1);
}

} // namespace
} // namespace caldrix
