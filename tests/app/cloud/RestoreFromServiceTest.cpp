/*
 * Follows a restore from the first page request to the files it replaces. The fixture writes a
 * local collection and battery history, remembers their bytes, and prepares a different backup as
 * JSON records. start() then sets the engine and the stores on those files, and restore() serves a
 * list of pages from a fresh fake service and runs until the store is no longer busy. Success is
 * judged by the message and the new contents, refusal by unchanged bytes and the absence of
 * copies.
 */
#include "app/flame/FlameCollectionStore.h"
#include "app/store/StoreEngine.h"
#include "CloudAccountFixture.h"
#include "CloudArchives.h"
#include "core/base/WallClock.h"
#include "core/cloud/CloudExport.h"
#include "core/monitor/SharedSnapshot.h"
#include "engine/BatteryMonitoring.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTimer>
#include <sys/stat.h>

namespace caldrix {
namespace {

using nlohmann::json;
using testing::account;
using testing::reply;

const char *const corrupt = "The data is damaged or in an unknown format.";

// An item holds its data as JSON text, while a record in a page holds it as a JSON value, hence
// the parse.
json recordsOf(const FlameArchive &collection, const BatteryArchive &battery) {
    json records = json::array();
    for (const CloudItem &item : CloudExport::archive(collection, battery, std::nullopt))
        records.push_back({{"kind", item.kind}, {"id", item.id}, {"at", item.at}, {"data", json::parse(item.data)}});
    return records;
}

// The records without, and then only, those of one kind.
std::pair<json, json> split(const json &records, const std::string &kind) {
    // Both halves keep the order of the input, which matters to tests about the first record of a
    // kind.
    json others = json::array();
    json only = json::array();
    for (const json &record : records)
        (record["kind"] == kind ? only : others).push_back(record);
    return {others, only};
}

// Without next the body has no nextCursor key at all, while json(nullptr) writes the key with
// null; tests use both. The generation is a json value so that a test can also send a number in
// its place.
json page(const json &records, std::optional<json> next = std::nullopt, json generation = "gen-1") {
    json body = {{"generation", generation}, {"records", testing::listOf(records)}};
    if (next)
        body["nextCursor"] = *next;
    return reply(200, body);
}

// A file that is missing or cannot be opened reads as an empty string, without an error.
std::string contents(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The copies the restores kept, by the prefix of their names.
std::vector<std::string> copies(const std::string &folder, const std::string &prefix) {
    // The directory is listed in no set order, so callers count the results or use the single one.
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path().string());
    return found;
}

// A data folder with both history files, the engine and the collection store
// on it, and the service's backup of another history.
class RestoreFromService : public testing::CloudAccountFixture {
protected:
    RestoreFromService() {
        std::filesystem::create_directories(dataFolder);
        // The histories are dated relative to the real clock: the local day is one day old and the
        // local battery point ten minutes.
        now = WallClock::now().unixSeconds();
        FlameArchive local = testing::cloud::emptyCollection("UTC");
        local.days = {testing::cloud::day(now - 86400, 100)};
        BatteryArchive localBattery;
        localBattery.points = {testing::cloud::point(now - 600, BatteryState::charging, testing::cloud::segmentA())};
        // Each stream is a temporary that is closed at the end of its statement, so the bytes are
        // in the file before contents() reads them back below.
        std::ofstream(collectionFile(), std::ios::binary) << local.encode();
        std::ofstream(batteryFile(), std::ios::binary) << jsonText(localBattery.toJson(JsonWriter()));
        collectionBefore = contents(collectionFile());
        batteryBefore = contents(batteryFile());

        // The backup differs from the local files, so a replacement is bound to show in their
        // bytes.
        backup = testing::cloud::richCollection();
        backupBattery = testing::cloud::richBattery(now);
        std::tie(others, collectionRecords) = split(recordsOf(backup, backupBattery), "collection");
        // Wraps the fixture's own adjust, copied into base, so its settings still apply first. The
        // pointers and pageLimit are read when a store is made, not here, so engine and
        // collections must exist by then.
        adjust = [this, base = adjust](caldrix::CloudStore::Services &services) {
            base(services);
            services.restoreBattery = [this](BatteryArchive archive, std::function<void(std::exception_ptr)> done) {
                engine->restoreBattery(std::move(archive), std::move(done));
            };
            services.collection = collections.get();
            if (pageLimit)
                services.restorePageLimit = *pageLimit;
        };
    }
    void start() {
        // The engine and the collection store come before open(), because adjust hands them to the
        // store being made.
        engine = std::make_unique<MonitorStoreEngine>(dataFolder);
        collections = std::make_unique<FlameCollectionStore>(false, dataFolder);
        store = open(account());
        fillOutbox(account().scope());
    }
    // One restore against a fresh service answering with the pages in turn,
    // driven to its end.
    void restore(const json &pages, std::chrono::seconds limit = std::chrono::seconds(20)) {
        // A test that changes the data folder, pageLimit or idleTimeout can do so before its first
        // restore, since nothing is built until then.
        if (!store)
            start();
        // A new fake for each restore starts with an empty record, so cursors() and the request
        // counts cover the last restore alone.
        pager = std::make_unique<FakeService>();
        pager->setRules({{"/api/cloud/restore", testing::listOf(pages)}});
        // Carried over to the new store, so a message staged by a test is still there when the
        // restore begins.
        std::optional<std::string> shown = store->message.get();
        store = make(pager->base() + "/", pager->authorityPath());
        store->stage([&](auto &fields) { fields.message = shown; });
        store->restoreCollection();
        ASSERT_TRUE(drive([&] { return !store->busy.get(); }, limit));
    }
    std::vector<json> cursors() const {
        std::vector<json> sent;
        for (const json &request : pager->requests())
            sent.push_back(request["payload"]["cursor"]);
        return sent;
    }
    // Neither file touched and no copy kept.
    void expectNothingReplaced() {
        // Compares with the bytes from the constructor, so it holds as long as no restore in the
        // same test has succeeded. Staying signed in with the same account is part of the rule.
        EXPECT_EQ(contents(collectionFile()), collectionBefore);
        EXPECT_EQ(contents(batteryFile()), batteryBefore);
        EXPECT_TRUE(copies(dataFolder, "battery-before-restore-").empty());
        EXPECT_TRUE(copies(dataFolder, "collection-before-restore-").empty());
        EXPECT_EQ(store->credentials.get(), account());
    }
    // The backup as the restore rebuilds it: no credited stops, no top apps.
    FlameArchive expectedCollection() const {
        FlameArchive expected = backup;
        expected.creditedStops.clear();
        for (FlameDay &day : expected.days)
            day.topApp.reset();
        return expected;
    }
    std::string collectionFile() const { return dataFolder + "/flame-collection.json"; }
    std::string batteryFile() const { return dataFolder + "/battery-history.json"; }

    double now = 0;
    std::string collectionBefore;
    std::string batteryBefore;
    FlameArchive backup;
    BatteryArchive backupBattery;
    json others;            // every record but the collection's
    json collectionRecords; // the collection's one record
    // Fields are destroyed from last to first, so the store goes before the collection store and
    // the engine that it reaches through plain pointers. Keep the store below them.
    std::unique_ptr<MonitorStoreEngine> engine;
    std::unique_ptr<FlameCollectionStore> collections;
    std::unique_ptr<caldrix::CloudStore> store;
    std::unique_ptr<FakeService> pager; // the service of the last restore
    std::optional<int> pageLimit;       // the store's own when absent
};

TEST_F(RestoreFromService, ReplacesBothFilesKeepingCopies) {
    // Uses the fixture's own service in place of restore(), because the sync and the restore have
    // to go through the same store for the next attempt to be compared.
    start();
    // A failed sync has put the next attempt ahead; the restore leaves it there.
    service.setRules(
        {{"/api/cloud/status", {reply(500)}}, {"/api/cloud/restore", {page(others, 1), page(collectionRecords)}}});
    store->sync();
    ASSERT_TRUE(settle(*store));
    std::optional<double> attempt = store->nextAttempt();
    ASSERT_TRUE(attempt);
    store->restoreCollection();
    ASSERT_TRUE(settle(*store));
    pager.reset();
    EXPECT_EQ(store->message.get(), caldrix::CloudStore::restoredMessage);
    std::vector<json> sent = payloads("restore");
    ASSERT_EQ(sent.size(), 2u);
    // The first request asks for cursor 0 and the second for the 1 named by the first page; the
    // token goes with both.
    for (int index : {0, 1}) {
        EXPECT_EQ(sent[index]["cursor"], index);
        EXPECT_EQ(sent[index]["token"], account().token);
    }
    std::vector<std::string> batteryCopies = copies(dataFolder, "battery-before-restore-");
    std::vector<std::string> collectionCopies = copies(dataFolder, "collection-before-restore-");
    ASSERT_EQ(batteryCopies.size(), 1u);
    ASSERT_EQ(collectionCopies.size(), 1u);
    EXPECT_EQ(contents(batteryCopies[0]), batteryBefore);
    EXPECT_EQ(contents(collectionCopies[0]), collectionBefore);
    EXPECT_TRUE(batteryCopies[0].ends_with(".json"));
    // The new collection must be in the file and in the live store, or the two would disagree
    // until the next start.
    EXPECT_EQ(FlameArchive::decode(contents(collectionFile())), expectedCollection());
    EXPECT_EQ(collections->collection.get().archive(), expectedCollection());
    json battery = json::parse(contents(batteryFile()));
    EXPECT_EQ(battery["points"].size(), backupBattery.points.size());
    EXPECT_EQ(battery["sessions"].size(), 1u);
    EXPECT_EQ(store->credentials.get(), account());
    EXPECT_EQ(secrets.stored(), account());
    // The restore replaces history files and leaves the outbox alone, so rows still waiting for
    // upload are kept.
    EXPECT_EQ(rowsOf(account().scope()), 3);
    EXPECT_EQ(store->nextAttempt(), attempt);
}

TEST_F(RestoreFromService, TheLastPageIsTheOneWithoutAnIntegerCursor) {
    // None of the three is an integer: null, a text and a fraction. A further page is on offer, so
    // a client that went on regardless would show a third cursor.
    for (const json &last : {json(nullptr), json("2"), json(2.5)}) {
        SCOPED_TRACE(last.dump());
        restore({page(others, 1), page(collectionRecords, last), page(others)});
        EXPECT_EQ(cursors(), (std::vector<json>{0, 1}));
        EXPECT_EQ(store->message.get(), caldrix::CloudStore::restoredMessage);
    }
}

TEST_F(RestoreFromService, WhichCollectionRecordCounts) {
    FlameArchive second = testing::cloud::emptyCollection("Europe/Prague");
    json secondRecord = split(recordsOf(second, {}), "collection").second[0];
    // The first collection record decides, even when it has no data: the usable one on the next
    // page is not taken in its place.
    json withoutData = collectionRecords[0];
    withoutData.erase("data");
    struct Case {
        const char *name;
        json pages;
        std::optional<FlameArchive> restored; // absent: nothing available
    };
    // The row that restores stands last, since expectNothingReplaced() compares with the original
    // files. The first row also jumps from cursor 0 to 4: a cursor has to grow, not to go up by
    // one.
    std::vector<Case> cases = {
        {"the first has no data", {page({withoutData}, 4), page({secondRecord})}, std::nullopt},
        {"no collection record", {page(others)}, std::nullopt},
        {"no records at all", {page(json::array())}, std::nullopt},
        {"the first of two", {page(others, 1), page({collectionRecords[0], secondRecord})}, expectedCollection()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        restore(row.pages);
        if (!row.restored) {
            EXPECT_EQ(store->message.get(), caldrix::CloudStore::noCollectionMessage);
            expectNothingReplaced();
            continue;
        }
        EXPECT_EQ(store->message.get(), caldrix::CloudStore::restoredMessage);
        EXPECT_EQ(FlameArchive::decode(contents(collectionFile())), *row.restored);
    }
}

TEST_F(RestoreFromService, ABadPageReplacesNothing) {
    json notObject = others;
    notObject.push_back(5);
    json arrayData = collectionRecords[0];
    // Data of the wrong type counts as damage, unlike a record without data, which means that no
    // collection is available.
    arrayData["data"] = json::array();
    json textData = collectionRecords[0];
    textData["data"] = "collection";
    // A body of 100000 opening brackets fails in the parser and gets the message for invalid JSON.
    // The other rows parse well but break a rule of the page, so they end as damaged data.
    json nested = {{"status", 200}, {"body", std::string(100000, '[')}};
    struct Case {
        const char *name;
        json pages;
        std::string message;
    };
    // Every page needs a text generation equal to that of the first, a list of objects as records,
    // and a next cursor above the one just asked for. Asking for 1 and being sent to 1 again would
    // loop for good, so an equal cursor is refused like a smaller one.
    std::vector<Case> cases = {
        {"another generation later", {page(others, 1), page(collectionRecords, std::nullopt, "gen-2")}, corrupt},
        {"no generation later", {page(others, 1), reply(200, {{"records", collectionRecords}})}, corrupt},
        {"a generation number", {page(collectionRecords, std::nullopt, 1)}, corrupt},
        {"no records", {reply(200, {{"generation", "gen-1"}})}, corrupt},
        {"records an object", {reply(200, {{"generation", "gen-1"}, {"records", json::object()}})}, corrupt},
        {"a record not an object", {page(notObject, 1), page(collectionRecords)}, corrupt},
        {"not an object", {reply(200, json::array())}, corrupt},
        {"a cursor that does not grow", {page(others, 1), page(others, 1), page(collectionRecords)}, corrupt},
        {"a cursor back to zero", {page(others, 0), page(collectionRecords)}, corrupt},
        {"nested too deep", {page(others, 1), nested}, "The data is not valid JSON."},
        {"collection data an array", {page(others, 1), page({arrayData})}, corrupt},
        {"collection data a text", {page(others, 1), page({textData})}, corrupt},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Many rows fail on the second page, after a good first one, so nothing may be written
        // until the last page has been read.
        restore(row.pages);
        EXPECT_EQ(store->message.get(), row.message);
        expectNothingReplaced();
    }
}

// Days over several pages, each page within the client's limit, that together
// no longer fit the collection's file. Thousands of records go through the
// client: a sanitized build reads them many times slower than its idle limit.
TEST_F(RestoreFromService, ACollectionTooLargeForItsFileReplacesNothing) {
    bool sanitized = std::getenv("CALDRIX_SANITIZED") != nullptr;
    if (sanitized)
        idleTimeout = std::chrono::milliseconds(110000);
    start();
    // Days over several pages, each page within the client's limit, that
    // together no longer fit the collection's file.
    FlameArchive crowded = backup;
    crowded.days.clear();
    // Each day lies one day further back and has its own value, so no two of them are alike.
    for (int index = 0; index < 22000; ++index)
        crowded.days.push_back(testing::cloud::day(now - 86400.0 * index, 3600.25 + index));
    // Checks the test's own premise: were the encoded archive below the limit, the restore would
    // have no reason to refuse it.
    ASSERT_GE(crowded.encode().size(), FlameCollectionStore::sizeLimit);
    json crowdedPages = json::array({page(collectionRecords, 1)});
    // Takes the records that are not the collection's; that one already went into the first page.
    json days = split(recordsOf(crowded, {}), "collection").first;
    // With 22000 records the chunks start at 0, 5000 and so on up to 20000, the last with 2000
    // records. One page is in the list when the first chunk is added, so that chunk names cursor
    // 2; the last names none and ends the restore.
    for (std::size_t start = 0; start < days.size(); start += 5000) {
        json chunk(days.begin() + std::ptrdiff_t(start),
                   days.begin() + std::ptrdiff_t(std::min(start + 5000, days.size())));
        crowdedPages.push_back(
            page(chunk, start + 5000 < days.size() ? std::optional<json>(crowdedPages.size() + 1) : std::nullopt));
    }
    restore(crowdedPages, std::chrono::seconds(sanitized ? 240 : 20));
    EXPECT_EQ(store->message.get(), "The collection is too large to save.");
    expectNothingReplaced();
}

// Pages as dense as the client takes, a record being "{}": reading them and
// rebuilding from them happen off the main thread, which keeps answering a
// timer. Read on the main thread, each page held it about 0.4 s and the
// rebuild over a million records some seconds.
TEST_F(RestoreFromService, RestoreKeepsTheWindowLive) {
    bool sanitized = std::getenv("CALDRIX_SANITIZED") != nullptr;
    start();
    // Written without spaces, "{}" and a comma take 3 bytes, so 600000 records come to about 1.8
    // million, just under the limit checked below. Two such pages give 1.2 million records, which
    // have no kind and must not hinder the restore.
    json dense = json::array();
    for (int index = 0; index < 600000; ++index)
        dense.push_back(json::object());
    json pages = json::array({page(collectionRecords, 1), page(dense, 2), page(dense)});
    ASSERT_LT(pages[1]["body"].get<std::string>().size(), 1999999u) << "within the client's body limit";
    pager = std::make_unique<FakeService>();
    pager->setRules({{"/api/cloud/restore", testing::listOf(pages)}});
    store = make(pager->base() + "/", pager->authorityPath());

    // Made after the pages and the service are ready, so the time spent building them on this
    // thread is not taken for a gap.
    LoopGaps gaps;
    store->restoreCollection();
    ASSERT_TRUE(drive([&] { return !store->busy.get(); }, std::chrono::seconds(sanitized ? 240 : 60)));
    // Read before the checks, so that their own work adds nothing to the figure.
    qint64 longest = gaps.longest();
    EXPECT_EQ(store->message.get(), caldrix::CloudStore::restoredMessage);
    // Ten missed ticks: far below a read on the main thread, far above what
    // a loaded machine adds.
    EXPECT_LT(longest, (sanitized ? 3000 : 1000) * hostCrowding()) << gaps.told();
}

TEST_F(RestoreFromService, AFailedAnswerOnTheSecondPage) {
    start();
    for (const testing::FailedAnswer &row : testing::failedAnswers()) {
        SCOPED_TRACE(row.name);
        // Set before restore(), which makes a new store for each row.
        idleTimeout = row.idleLimit();
        // restore() hands this on to the new store, so a row cannot pass on the message left by
        // the row before.
        store->stage([&](auto &fields) { fields.message = std::string("before"); });
        restore({page(others, 1), row.reply});
        EXPECT_EQ(store->message.get(), row.message);
        expectNothingReplaced();
    }
}

TEST_F(RestoreFromService, AServiceThatNeverStops) {
    struct Case {
        const char *name;
        int pages;   // offered, each with a next cursor but the last
        int padding; // spaces after each page's JSON
        std::size_t requests;
    };
    // A thousand requests take minutes on a loaded machine (a new TLS
    // connection each), so the page limit is lowered to 40 here.
    // 64 MiB are crossed on the 35th page of 1,950,000 bytes.
    pageLimit = 40;
    // No answer here is late: the client's own idle limit, not the fixture's
    // one second, so a stalled moment on a loaded machine reads no timeout.
    idleTimeout = std::chrono::seconds(30);
    // 64 MiB through TLS: minutes for a sanitized build on a busy machine.
    std::chrono::seconds limit(std::getenv("CALDRIX_SANITIZED") != nullptr ? 600 : 110);
    // The 40th of 41 pages still names a next one, so the restore gives up after 40 requests,
    // while exactly 40 pages are accepted. For the size, 34 pages of 1,950,000 bytes make
    // 66,300,000, still below the 67,108,864 of 64 MiB, and the 35th brings 68,250,000.
    std::vector<Case> cases = {
        {"a page beyond the limit", 41, 0, 40},
        {"over 64 MiB", 40, 1950000, 35},
        {"the last page within the limit", 40, 0, 40}, // last: it replaces the files
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        json pages = json::array();
        for (int index = 0; index < row.pages; ++index) {
            // The collection record goes on the first page and the rest are empty, so the number
            // of pages or their padding is what stops a row, not a missing collection.
            json body = page(index == 0 ? collectionRecords : json::array(),
                             index + 1 < row.pages ? std::optional<json>(index + 1) : std::nullopt);
            if (row.padding > 0)
                body["pad"] = row.padding;
            pages.push_back(body);
        }
        restore(pages, limit);
        EXPECT_EQ(pager->requests().size(), row.requests);
        // The row over 64 MiB also has 40 pages, so the padding is needed to tell the two apart.
        if (row.pages == pageLimit && row.padding == 0) {
            EXPECT_EQ(store->message.get(), caldrix::CloudStore::restoredMessage);
            return;
        }
        EXPECT_EQ(store->message.get(), corrupt);
        expectNothingReplaced();
    }
}

TEST_F(RestoreFromService, ABatteryHistoryThatCannotBeCopied) {
    std::filesystem::remove(batteryFile());
    // A named pipe exists under the file's name but has no bytes to copy. expectNothingReplaced()
    // is not used below because it would open the pipe for reading, which blocks while nobody
    // writes to it.
    ASSERT_EQ(mkfifo(batteryFile().c_str(), 0600), 0);
    restore({page(others, 1), page(collectionRecords)});
    EXPECT_EQ(store->message.get(), BatteryMonitoring::copyFailure);
    // The failed battery copy has to stop the restore before the collection is replaced or even
    // copied, or the two files would come from different histories.
    EXPECT_EQ(contents(collectionFile()), collectionBefore);
    EXPECT_TRUE(copies(dataFolder, "collection-before-restore-").empty());
    EXPECT_TRUE(copies(dataFolder, "battery-before-restore-").empty());
}

TEST_F(RestoreFromService, BusyOrSignedOutNothingHappens) {
    start();
    store->stage([&](auto &fields) {
        fields.message = std::string("before");
        fields.busy = true;
    });
    store->restoreCollection();
    // Both fields change in one step, so the store is at no point idle and signed in; the second
    // call is turned down for the missing credentials alone.
    store->stage([&](auto &fields) {
        fields.busy = false;
        fields.credentials = std::nullopt;
    });
    store->restoreCollection();
    // The condition is never met, so this simply runs the loop for a second and gives a stray
    // request time to arrive before the record is checked.
    drive([] { return false; }, std::chrono::seconds(1));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(store->message.get(), "before");
    EXPECT_EQ(contents(collectionFile()), collectionBefore);
}

TEST_F(RestoreFromService, SignInBackUpAndBringTheCollectionBack) {
    CloudCredentials handedOut = account("off");
    // The first exchange reply has no credentials and the second has them, so signing in takes two
    // rounds of asking.
    json rules = {
        {"/api/cloud/pair", {reply(200, {{"pairingID", "pairing-1"}, {"url", service.base() + "/connect/pairing-1"}})}},
        {"/api/cloud/exchange", {reply(200), reply(200, handedOut.toJson())}},
        {"/api/cloud/consent", {reply(200, {{"generation", "gen-1"}})}},
        {"/api/cloud/status", {reply(200, {{"generation", "gen-1"}, {"mode", "private"}, {"devices", json::array()}})}},
        {"/api/cloud/sync", {reply(200)}},
    };
    service.setRules(rules);
    // start() does not fit here: it opens a signed-in store and fills its outbox, and those rows
    // could end up in the upload that is compared later.
    engine = std::make_unique<MonitorStoreEngine>(dataFolder);
    collections = std::make_unique<FlameCollectionStore>(false, dataFolder);
    store = open(std::nullopt);

    store->signIn();
    for (int exchange = 0; exchange < 2; ++exchange) {
        // Each round waits until the store sleeps between two questions, then moves the clock on
        // and wakes it. Waking it before it sleeps would be lost on it.
        ASSERT_TRUE(drive([&] { return !sleeps.empty(); }));
        clock->advance(5);
        wake();
    }
    ASSERT_TRUE(settle(*store));
    ASSERT_EQ(store->message.get(), caldrix::CloudStore::connectedMessage);
    store->setMode("private");
    ASSERT_TRUE(settle(*store));
    ASSERT_EQ(store->credentials.get(), account("private"));
    store->observe(SharedSnapshot(testing::snapshotAt(now)), backup);
    // The capture runs on after observe() returns, so the sync waits for it; otherwise the upload
    // could lack the collection.
    ASSERT_TRUE(drive([&] { return !store->capturing(); }));
    store->sync();
    ASSERT_TRUE(settle(*store));
    std::vector<json> uploads = payloads("sync");
    ASSERT_EQ(uploads.size(), 1u);

    // The uploaded records come back unchanged as the restore's single page, so what sync writes
    // must be what restore can read. The whole set of rules is sent again because rules is the
    // test's own copy.
    rules["/api/cloud/restore"] = json::array({page(uploads[0]["records"])});
    service.setRules(rules);
    store->restoreCollection();
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(store->message.get(), caldrix::CloudStore::restoredMessage);
    EXPECT_EQ(operations(),
              (std::vector<std::string>{"pair", "exchange", "exchange", "consent", "status", "sync", "restore"}));
    EXPECT_EQ(FlameArchive::decode(contents(collectionFile())), expectedCollection());
}

} // namespace
} // namespace caldrix
