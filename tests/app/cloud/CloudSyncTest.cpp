/*
 * Tests whole sync runs against a fake service, from the stored account to the rows left in the
 * outbox. signIn() writes the keychain item and builds the store, fillOutbox() supplies records,
 * and runSync() drives one run until busy falls. The checks then read the requests received, the
 * store's fields, the keychain item and the dirty flags in the database. A run deals with a
 * pending disconnect or mode change first and ends there; otherwise it asks for the status, and
 * uploads batches only when archive and mode match the local account.
 */
#include "CloudArchives.h"
#include "CloudStoreFixture.h"
#include "core/cloud/CloudOutbox.h"
#include "core/monitor/SharedSnapshot.h"
#include "FakeService.h"
#include "OutboxFixture.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using nlohmann::json;
using testing::account;
using testing::countRows;
using testing::refusal;
using testing::reply;

// The generation equals the one in account(), so by default the reply confirms the stored archive
// and leaves only mode and devices to the case.
json statusReply(const std::string &mode = "private", json devices = json::array()) {
    return reply(200, {{"generation", "gen-1"}, {"mode", mode}, {"devices", devices}});
}

json device(const std::string &id) {
    return {{"id", id}, {"name", "Laptop"}, {"platform", "linux"}, {"mode", "private"}};
}

// A store signed in with stored credentials against a fake service whose
// replies each case scripts.
class CloudSync : public testing::CloudStoreFixture {
protected:
    // The item is written through secrets.files and must exist before make(), because the store
    // reads its account while it is constructed. Calling this again replaces the store, which also
    // starts the retry delay afresh.
    void signIn(const CloudCredentials &credentials = account()) {
        ASSERT_NO_THROW(CloudKeychain::save(secrets.files, credentials));
        store = make(service.base() + "/", service.authorityPath());
        ASSERT_EQ(store->credentials.get(), credentials);
    }
    // One run, driven to its end.
    void runSync() {
        // sync() raises busy before it returns, so the wait below cannot end before the run has
        // begun. It also pays no heed to nextAttempt(), which only the loop behind start() obeys,
        // so runs can follow each other without moving the clock.
        store->sync();
        ASSERT_TRUE(drive([&] { return !store->busy.get(); }));
    }
    // The paths in order of arrival, less their common prefix: "/api/cloud/status" becomes
    // "status".
    std::vector<std::string> operations() const {
        std::vector<std::string> paths;
        for (const json &request : service.requests())
            paths.push_back(request["path"].get<std::string>().substr(std::string("/api/cloud/").size()));
        return paths;
    }
    std::vector<json> syncPayloads() const {
        std::vector<json> payloads;
        for (const json &request : service.requests())
            if (request["path"] == "/api/cloud/sync")
                payloads.push_back(request["payload"]);
        return payloads;
    }
    // count records of the scope, a full batch of 100 for every 100.
    void fillOutbox(int count, const std::string &scope = account().scope()) {
        // Writes straight into the file the store uses, without observe(), so a case can choose
        // the exact number of rows. They start out dirty, and the scope has to be that of the
        // signed-in account for a run to pick them up.
        CloudOutbox outbox(outboxPath());
        std::vector<CloudItem> items;
        for (int index = 0; index < count; ++index)
            items.emplace_back("day", "d" + std::to_string(index), 1767600000 + index, json{{"n", index}});
        outbox.capture(items, scope);
    }
    // A row stays dirty until the service has acknowledged its batch, so this counts what is still
    // to be uploaded, over all scopes.
    std::int64_t dirtyRows() const { return countRows(outboxPath(), "SELECT COUNT(*) FROM items WHERE dirty=1"); }
    std::string outboxPath() const { return dataFolder + "/cloud/outbox.sqlite"; }

    FakeService service;
    std::unique_ptr<CloudStore> store;
};

// Neither refusal may set a next attempt, since that would delay the first real run. When signed
// out, sync() still calls the completion, and does so before it returns; a caller that waits for
// it would otherwise hang.
TEST_F(CloudSync, BusyOrSignedOutChangesNothing) {
    signIn();
    store->stage([&](auto &fields) { fields.busy = true; });
    store->sync();
    EXPECT_FALSE(store->nextAttempt());
    store->stage([&](auto &fields) {
        fields.busy = false;
        fields.credentials = std::nullopt;
    });
    bool finished = false;
    store->sync([&] { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(store->busy.get());
    EXPECT_FALSE(store->nextAttempt());
    EXPECT_TRUE(service.requests().empty());
}

// Both a disconnect and a mode change are pending, yet only the disconnect is sent. After the 200
// the account is gone from the store and the keychain.
TEST_F(CloudSync, APendingDisconnectGoesFirstAndForgetsTheAccount) {
    CloudCredentials leaving = account();
    leaving.pendingDisconnect = true;
    leaving.pendingMode = "off";
    service.setRules({{"/api/cloud/disconnect", {reply(200)}}});
    signIn(leaving);
    // A device is put in place first, so that the empty list at the end shows it was cleared.
    store->stage([&](auto &fields) {
        fields.devices = std::vector<CloudDevice>{CloudDevice::fromJson(JsonReader(device("a")))};
    });
    runSync();
    EXPECT_EQ(operations(), std::vector<std::string>{"disconnect"});
    EXPECT_EQ(service.requests()[0]["payload"]["token"], leaving.token);
    EXPECT_FALSE(store->credentials.get());
    EXPECT_TRUE(store->devices.get().empty());
    EXPECT_FALSE(secrets.item());
}

// The consent is the only request of the run: no status is asked for and the three rows stay
// dirty.
TEST_F(CloudSync, AConfirmedModeChangeEndsTheRun) {
    CloudCredentials changing = account();
    changing.pendingMode = "community";
    service.setRules({{"/api/cloud/consent", {reply(200)}}});
    signIn(changing);
    fillOutbox(3);
    runSync();
    EXPECT_EQ(operations(), std::vector<std::string>{"consent"});
    json payload = service.requests()[0]["payload"];
    EXPECT_EQ(payload["mode"], "community");
    EXPECT_EQ(payload["policy"], "2026-10-cloud-v1");
    // The confirmed "community" is not applied here. The account stays "private" with nothing
    // pending, and a later status that reports the new mode changes it.
    CloudCredentials expected = account();
    EXPECT_EQ(store->credentials.get(), expected) << "pending mode cleared, mode unchanged";
    EXPECT_EQ(secrets.stored(), expected);
    EXPECT_EQ(dirtyRows(), 3);
}

// A generation that is absent, of the wrong type or different, or a body that is no object, means
// the archive is gone. Backup is switched off in the store and the keychain, so that records are
// not sent to an archive they don't belong to.
TEST_F(CloudSync, AStatusWithoutThisArchiveTurnsBackupOff) {
    struct Case {
        const char *name;
        std::string body;
    };
    for (const Case &row : std::vector<Case>{{"no generation", R"({"mode":"private","devices":[]})"},
                                             {"a number", R"({"generation":1,"mode":"private"})"},
                                             {"another", R"({"generation":"gen-2","mode":"private"})"},
                                             {"not an object", R"(["gen-1"])"}}) {
        SCOPED_TRACE(row.name);
        service.setRules({{"/api/cloud/status", {{{"status", 200}, {"body", row.body}}}}});
        signIn();
        fillOutbox(2);
        runSync();
        EXPECT_EQ(store->credentials.get(), account("off"));
        EXPECT_EQ(secrets.stored(), account("off"));
        EXPECT_EQ(store->message.get(), "This cloud archive was deleted. Enable backup again to start a new archive.");
        EXPECT_TRUE(syncPayloads().empty());
        // Not treated as a failure: a failed run would have doubled the delay to 60.
        EXPECT_EQ(store->retrySeconds(), 30);
        // Removes the outbox so the next row starts with only its own two records; signIn() puts
        // the "private" account back.
        std::filesystem::remove_all(dataFolder + "/cloud");
    }
}

// The reply has two faults, a device without a platform and a foreign generation. The devices are
// decoded first, so the run fails there, keeps the old list whole instead of taking the one good
// device, and leaves backup on. Were the generation checked first, the account would have gone to
// "off".
TEST_F(CloudSync, ABadDeviceFailsTheRunBeforeTheGenerationIsRead) {
    json lacking = device("b");
    lacking.erase("platform");
    service.setRules(
        {{"/api/cloud/status", {reply(200, {{"generation", "gen-2"}, {"devices", {device("a"), lacking}}})}}});
    signIn();
    std::vector<CloudDevice> before{CloudDevice::fromJson(JsonReader(device("old")))};
    store->stage([&](auto &fields) { fields.devices = before; });
    runSync();
    EXPECT_EQ(store->devices.get(), before);
    EXPECT_EQ(store->credentials.get(), account()) << "the archive check never ran";
    ASSERT_TRUE(store->message.get());
    EXPECT_EQ(store->nextAttempt(), clock->monotonicNow() + 30);
}

// When the modes differ, the service's is stored and the run ends without an upload, leaving both
// rows dirty for a later run. This holds for "off" to "private" too, so a status is requested even
// while backup is off here.
TEST_F(CloudSync, TheServicesModeIsAdoptedAndNothingUploaded) {
    for (const auto &[local, remote] :
         std::vector<std::pair<std::string, std::string>>{{"private", "community"}, {"off", "private"}}) {
        SCOPED_TRACE(local + " to " + remote);
        service.setRules({{"/api/cloud/status", {statusReply(remote, json::array({device("a")}))}}});
        signIn(account(local));
        fillOutbox(2);
        runSync();
        EXPECT_EQ(store->credentials.get(), account(remote));
        EXPECT_EQ(secrets.stored(), account(remote));
        EXPECT_EQ(store->devices.get().size(), 1u);
        EXPECT_TRUE(syncPayloads().empty());
        EXPECT_EQ(dirtyRows(), 2);
        std::filesystem::remove_all(dataFolder + "/cloud");
    }
    // Backup off here and at the service: status only.
    service.setRules({{"/api/cloud/status", {statusReply("off")}}});
    signIn(account("off"));
    fillOutbox(2);
    runSync();
    EXPECT_TRUE(syncPayloads().empty());
    EXPECT_EQ(store->credentials.get(), account("off"));
}

// The replies are used in order, first a 500 and then a good status. The good run resets the delay
// and clears the message although it uploaded nothing, but it leaves lastBackup unset because no
// batch was acknowledged.
TEST_F(CloudSync, AnEmptyOutboxSendsNothingAndClearsTheMessage) {
    service.setRules({{"/api/cloud/status", {reply(500), statusReply()}}});
    signIn();
    runSync();
    // retrySeconds() is the delay for the next failure, not for this one: the first failure waits
    // 30 s and leaves 60 here.
    EXPECT_EQ(store->retrySeconds(), 60);
    ASSERT_EQ(store->message.get(), "Cloud is unavailable. Local monitoring continues.");
    runSync();
    EXPECT_EQ(operations(), (std::vector<std::string>{"status", "status"}));
    EXPECT_EQ(store->retrySeconds(), 30);
    EXPECT_FALSE(store->message.get());
    EXPECT_FALSE(store->lastBackup.get());
    EXPECT_EQ(store->nextAttempt(), clock->monotonicNow() + 300);
}

// 3100 rows make 31 batches of 100. A run stops after 30, so 3000 rows are acknowledged and 100
// stay dirty. The single reply scripted for sync answers all 30 requests, as the last one in a
// list repeats.
TEST_F(CloudSync, ThirtyBatchesARunTheRestLater) {
    service.setRules({{"/api/cloud/status", {statusReply()}}, {"/api/cloud/sync", {reply(200)}}});
    signIn();
    fillOutbox(3100);
    // lastBackup signals only when its value changes. Without a clock that moves between batches,
    // acknowledgements would share one time and the observer would count fewer than 30.
    advanceEachJob = true;
    std::vector<Date> backups;
    Subscription watch = store->lastBackup.observe([&] { backups.push_back(*store->lastBackup.get()); });
    double started = clock->monotonicNow();
    runSync();
    std::vector<json> payloads = syncPayloads();
    ASSERT_EQ(payloads.size(), 30u);
    EXPECT_EQ(payloads[0]["generation"], "gen-1");
    ASSERT_TRUE(payloads[0]["records"].is_array()) << "embedded, not a string";
    EXPECT_EQ(payloads[0]["records"].size(), 100u);
    EXPECT_EQ(payloads[0]["records"][0]["kind"], "day");
    EXPECT_EQ(backups.size(), 30u) << "set after each acknowledgement";
    EXPECT_EQ(dirtyRows(), 100);
    // After a good run the 300 s count from its start, not its end, although the clock has moved
    // on during the batches.
    EXPECT_EQ(store->nextAttempt(), started + 300);
}

// Of 600 rows in six batches, four are acknowledged and the fifth fails, which ends the run: 400
// rows are clean and 200 dirty. Batches already acknowledged keep their effect, so a retry resends
// only the rest.
TEST_F(CloudSync, ABadAnswerToTheFifthBatchKeepsItsRowsDirty) {
    for (const testing::FailedAnswer &row : testing::failedAnswers()) {
        SCOPED_TRACE(row.name);
        // Has to be set before make(), which hands the value to the client. Only the late answer
        // gets the short limit, 1 s against its 3 s delay.
        idleTimeout = row.idleLimit();
        // A server for each row, so the count of replies starts again and the bad one falls on the
        // fifth batch.
        FakeService fresh;
        json rules = {{"/api/cloud/status", {statusReply()}},
                      {"/api/cloud/sync", {reply(200), reply(200), reply(200), reply(200), row.reply}}};
        fresh.setRules(rules);
        ASSERT_NO_THROW(CloudKeychain::save(secrets.files, account()));
        store = make(fresh.base() + "/", fresh.authorityPath());
        fillOutbox(600);
        // Kept as raw bytes to show that none of these failures rewrites the item. That includes
        // the 401 with the code "signature", which, unlike "owner" and "session", says nothing
        // about the account.
        std::string itemBefore = *secrets.item();
        advanceEachJob = true;
        std::vector<Date> backups;
        Subscription watch = store->lastBackup.observe([&] { backups.push_back(*store->lastBackup.get()); });
        runSync();
        advanceEachJob = false;
        EXPECT_EQ(dirtyRows(), 200) << "the fifth batch and the one after it";
        ASSERT_EQ(backups.size(), 4u);
        EXPECT_EQ(store->lastBackup.get(), backups.back());
        EXPECT_EQ(store->message.get(), row.message);
        EXPECT_EQ(store->credentials.get(), account());
        EXPECT_EQ(*secrets.item(), itemBefore);
        // A failure's delay counts from the moment it happens, unlike the 300 s after a good run.
        EXPECT_EQ(store->nextAttempt(), clock->monotonicNow() + 30);
        std::filesystem::remove_all(dataFolder + "/cloud");
    }
}

// The delay doubles from 30 up to 1920, and the next step, 3840, is cut to 3600 and stays there.
// However long the service fails, the account remains signed in with backup on.
TEST_F(CloudSync, FailuresBackOffToAnHour) {
    service.setRules({{"/api/cloud/status", {reply(500)}}});
    signIn();
    for (double delay : {30, 60, 120, 240, 480, 960, 1920, 3600, 3600}) {
        runSync();
        EXPECT_EQ(store->nextAttempt(), clock->monotonicNow() + delay);
        clock->advance(delay);
    }
    EXPECT_EQ(store->credentials.get(), account());
}

TEST_F(CloudSync, RefusedTokens) {
    // "owner" with no disconnect pending: backup off, an hour's wait, still signed in.
    service.setRules({{"/api/cloud/status", {refusal(403, "owner", "This device belongs to another account.")}}});
    signIn();
    runSync();
    EXPECT_EQ(store->credentials.get(), account("off"));
    EXPECT_EQ(secrets.stored(), account("off"));
    EXPECT_EQ(store->message.get(), "This device belongs to another account.");
    EXPECT_EQ(store->nextAttempt(), clock->monotonicNow() + 3600);

    // "session" to a pending disconnect: forgotten here.
    CloudCredentials leaving = account();
    // Here the refusal is as good as a success: the token is no longer accepted, so the disconnect
    // has nothing left to undo. The account is removed as after a 200, but the service's message
    // stays visible.
    leaving.pendingDisconnect = true;
    service.setRules({{"/api/cloud/disconnect", {refusal(401, "session", "Sign in again.")}}});
    signIn(leaving);
    runSync();
    EXPECT_FALSE(store->credentials.get());
    EXPECT_FALSE(secrets.item());
    EXPECT_EQ(store->message.get(), "Sign in again.");

    // Any other code only delays.
    service.setRules({{"/api/cloud/status", {refusal(503, "unavailable", "Try later.")}}});
    // This is a new store, so the hour set by the "owner" refusal is gone and the first failure
    // waits 30 s again.
    signIn();
    runSync();
    EXPECT_EQ(store->credentials.get(), account());
    EXPECT_EQ(store->nextAttempt(), clock->monotonicNow() + 30);
}

// The service has accepted the disconnect, but removing the keychain item throws. The store then
// keeps the account as it was, with the disconnect still pending, so that memory and keychain
// agree.
TEST_F(CloudSync, AKeychainFailureAfterADisconnectKeepsTheAccount) {
    CloudCredentials leaving = account();
    leaving.pendingDisconnect = true;
    service.setRules({{"/api/cloud/disconnect", {reply(200)}}});
    signIn(leaving);
    secrets.failWrites = true;
    runSync();
    EXPECT_EQ(store->credentials.get(), leaving);
    EXPECT_EQ(store->message.get(), "There is no permission to write the file.");
    EXPECT_TRUE(secrets.item());
}

TEST_F(CloudSync, AWallClockSetBackDoesNotHoldTheRetry) {
    service.setRules({{"/api/cloud/status", {reply(500), statusReply()}}});
    signIn();
    store->start();
    // Waits for the sleep as well as the end of the run, because wake() needs one to fire.
    ASSERT_TRUE(drive([&] { return !store->busy.get() && !sleeps.empty(); }));
    ASSERT_EQ(service.requests().size(), 1u);
    // The wall clock goes back a day while the monotonic one runs on. The retry is due 30 s after
    // the failure, so the pass at 15 s only checks and the one at 30 s syncs; measured by the wall
    // clock it would be a day late.
    clock->stepWall(-86400);
    clock->advance(15);
    wake();
    EXPECT_EQ(service.requests().size(), 1u) << "not yet due";
    clock->advance(15);
    wake();
    ASSERT_TRUE(drive([&] { return !store->busy.get(); }));
    EXPECT_EQ(operations(), (std::vector<std::string>{"status", "status"}));
    EXPECT_FALSE(store->message.get());
}

// Qt's log lines of the test, to look for the token in.
std::vector<std::string> syncLog;

// Qt takes a plain function pointer with no context argument, which is why the lines are collected
// in a variable outside the test.
void keepSyncLog(QtMsgType, const QMessageLogContext &, const QString &text) {
    syncLog.push_back(text.toStdString());
}

// Builds the services by hand and leaves the recorder's executor and the clock unset, so the
// fixture's manual ones play no part and captures run on what the store supplies itself. drive()
// still serves to turn the event loop that brings their results back.
TEST_F(CloudSync, EndToEndOnTheRecordersOwnThread) {
    service.setRules({{"/api/cloud/status", {statusReply()}}, {"/api/cloud/sync", {reply(200)}}});
    ASSERT_NO_THROW(CloudKeychain::save(secrets.files, account()));
    client = std::make_unique<ServiceClient>(service.base() + "/", identities, false, service.authorityPath());
    CloudStore::Services services;
    services.client = client.get();
    services.secrets = &secrets;
    services.dataFolder = dataFolder;
    services.renderRun = false;
    // Drops the sleeps: the test calls sync() itself and never starts the loop.
    services.after = [](double, std::function<void()>) {};
    store = std::make_unique<CloudStore>(std::move(services));
    QtMessageHandler previous = qInstallMessageHandler(keepSyncLog);

    FlameArchive collection = testing::cloud::richCollection();
    for (double offset : {0.0, 1.0, 2.0}) {
        store->observe(SharedSnapshot(testing::snapshotAt(1767600000 + offset)), collection);
        // Each capture must end before the next snapshot, which would otherwise be ignored.
        ASSERT_TRUE(drive([&] { return !store->capturing(); }));
    }
    // An empty outbox would send no batch, and the checks on the upload below would have nothing
    // to look at.
    ASSERT_GT(dirtyRows(), 0);
    runSync();
    qInstallMessageHandler(previous);

    EXPECT_EQ(operations(), (std::vector<std::string>{"status", "sync"}));
    std::set<std::string> kinds;
    std::vector<json> payloads = syncPayloads();
    ASSERT_EQ(payloads.size(), 1u);
    for (const json &record : payloads[0]["records"])
        kinds.insert(record["kind"].get<std::string>());
    EXPECT_TRUE(kinds.contains("collection"));
    EXPECT_TRUE(kinds.contains("day"));
    EXPECT_EQ(countRows(outboxPath(), "select count(*) from items where dirty=1"), 0);
    EXPECT_FALSE(store->message.get());
    EXPECT_TRUE(store->lastBackup.get());
    // Looks for the token in the log lines Qt passed on during the captures and the sync, so
    // logging added on these paths must leave it out.
    for (const std::string &line : syncLog)
        EXPECT_EQ(line.find(account().token), std::string::npos) << line;
}

} // namespace
} // namespace caldrix
