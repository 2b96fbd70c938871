/*
 * Checks what the store's setMode and disconnect leave behind, whether they succeed or are stopped
 * partway. The tests save credentials, open a store over them, start the operation and drive it
 * until the store is idle. They then check the credentials in memory, and mostly also those in the
 * keychain and the rows left in the outbox. The largest test runs a table whose rows name a fault
 * and the moment it strikes; that moment decides which steps, among saving, emptying the outbox
 * and asking the service, have already taken effect.
 */
#include "CloudAccountFixture.h"

#include <gtest/gtest.h>

namespace caldrix {
namespace {

using nlohmann::json;
using testing::account;
using testing::rawReply;
using testing::refusal;
using testing::reply;

const std::string offline = "https://127.0.0.1:1/"; // nothing listens there
// Rows of this scope must survive the operations. There are two of them against the account's
// three, so a mix-up of scopes shows in the counts.
const std::string otherScope = "account-1:device-7:gen-1";
const char *const noWrite = "There is no permission to write the file.";
const char *const outboxFailed = "The file could not be written.";
const char *const refusedConnection = "Could not connect to the server.";

using Expected = std::function<std::optional<CloudCredentials>(const CloudCredentials &)>;

// Expectations are functions because the stored credentials depend on the row's own mode and are
// not built until the loop reaches it.
const Expected same = [](const CloudCredentials &stored) { return stored; };
const Expected none = [](const CloudCredentials &) { return std::nullopt; };
// A disconnect begun but not completed: the mode is already "off", and pendingDisconnect marks
// what is still to be finished.
const Expected leaving = [](const CloudCredentials &stored) {
    CloudCredentials changed = stored;
    changed.mode = "off";
    changed.pendingDisconnect = true;
    return changed;
};
// A pending mode marks a change that is not completed, and nullopt clears it: moded("off", "off")
// is backup turned off here but still unfinished, moded("off", std::nullopt) the same once
// confirmed.
Expected moded(const std::string &mode, std::optional<std::string> pending) {
    return [mode, pending](const CloudCredentials &stored) {
        CloudCredentials changed = stored;
        changed.mode = mode;
        changed.pendingMode = pending;
        return changed;
    };
}

// Where the operation meets its fault.
enum class Fault {
    none,
    busy,
    signedOut,
    keychain,           // every secret-store write fails
    keychainAfterCall,  // writes fail once the call has returned
    outbox,             // the outbox is locked from the start
    outboxAfterRequest, // the outbox is locked once the request is out
};

class CloudModeDisconnect : public testing::CloudAccountFixture {
protected:
    // A store over stored credentials and an outbox with three rows of their
    // scope and two of another; a failed sync has put the next attempt 30 s
    // ahead and left the message "before".
    std::unique_ptr<caldrix::CloudStore> prepared(const std::optional<CloudCredentials> &stored,
                                                  const std::string &endpoint) {
        // Each row starts from a new outbox, since the counts would otherwise include what the row
        // before left. This has to come before the filling and the opening of the store.
        std::filesystem::remove_all(dataFolder + "/cloud");
        fillOutbox(account().scope());
        fillOutbox(otherScope, 2);
        auto store = open(stored, endpoint);
        // Meant to fail: the table's loop answers "status" with 500 or gives an address where
        // nothing listens. Rows that must leave the next attempt alone need one set beforehand.
        store->sync();
        EXPECT_TRUE(settle(*store));
        // Replaces the sync's own error, so a row that still reads "before" shows that the
        // operation left the message untouched.
        store->stage([&](auto &fields) { fields.message = std::string("before"); });
        return store;
    }
};

TEST_F(CloudModeDisconnect, EveryEndingLeavesItsState) {
    struct Row {
        const char *name;
        std::string from;                // the stored mode
        std::optional<std::string> mode; // setMode's argument; absent: disconnect
        json answer;                     // to "consent" or "disconnect"
        Fault fault;
        bool online;
        // Memory and keychain are separate columns because they part ways when a save fails: after
        // "less: first save fails" memory holds "private" while the keychain still holds
        // "community".
        Expected memory;
        Expected keychain;
        bool emptied; // the scope's rows
        bool due;     // the next attempt made due at once
        std::string message;
    };
    const json sameGeneration = reply(200, {{"generation", "gen-1"}});
    // The late answer leaves time to lock the outbox between the request's arrival and the discard
    // that follows the answer.
    json delayed = sameGeneration;
    delayed["delay"] = 1;
    // Giving up backup counts at once: "less" and "off" keep the lower mode, with pendingMode set,
    // even when the service refuses or cannot be reached. Widening waits for consent, so a refused
    // or unanswered "more" leaves the credentials as they were. "off" also empties the scope
    // before asking, hence no rows after "off: offline". In "more: second discard fails" the
    // answer's gen-2 differs from the stored gen-1 and calls for a discard; the lock stops it, and
    // the old credentials stay.
    std::vector<Row> rows = {
        // setMode
        {"mode: busy", "private", "community", sameGeneration, Fault::busy, true, same, same, false, false, "before"},
        {"mode: signed out", "private", "community", sameGeneration, Fault::signedOut, true, none, none, false, false,
         "before"},
        {"less: first save fails", "community", "private", sameGeneration, Fault::keychain, true,
         moded("private", "private"), same, false, true, noWrite},
        {"off: first discard fails", "private", "off", sameGeneration, Fault::outbox, true, moded("off", "off"),
         moded("off", "off"), false, true, outboxFailed},
        {"less: refused", "community", "private", refusal(503, "unavailable", "Try later."), Fault::none, true,
         moded("private", "private"), moded("private", "private"), false, true, "Try later."},
        {"less: offline", "community", "private", sameGeneration, Fault::none, false, moded("private", "private"),
         moded("private", "private"), false, true, refusedConnection},
        {"off: offline", "private", "off", sameGeneration, Fault::none, false, moded("off", "off"), moded("off", "off"),
         true, true, refusedConnection},
        {"more: refused", "private", "community", reply(500), Fault::none, true, same, same, false, true,
         "Cloud is unavailable. Local monitoring continues."},
        {"more: offline", "private", "community", sameGeneration, Fault::none, false, same, same, false, true,
         refusedConnection},
        {"more: not JSON", "private", "community", rawReply("ok"), Fault::none, true, same, same, false, true,
         "The data is not valid JSON."},
        {"more: empty answer", "off", "private", rawReply(""), Fault::none, true, same, same, false, true,
         "The data is not valid JSON."},
        {"more: second discard fails", "private", "community", reply(200, {{"generation", "gen-2"}}), Fault::outbox,
         true, same, same, false, true, outboxFailed},
        {"off: second discard fails", "private", "off", delayed, Fault::outboxAfterRequest, true, moded("off", "off"),
         moded("off", "off"), true, true, outboxFailed},
        {"more: last save fails", "private", "community", sameGeneration, Fault::keychain, true,
         moded("community", std::nullopt), same, false, true, noWrite},
        {"more: confirmed", "private", "community", sameGeneration, Fault::none, true, moded("community", std::nullopt),
         moded("community", std::nullopt), false, true, caldrix::CloudStore::backupOnMessage},
        {"off: confirmed", "private", "off", sameGeneration, Fault::none, true, moded("off", std::nullopt),
         moded("off", std::nullopt), true, true, caldrix::CloudStore::backupOffMessage},
        // disconnect
        {"disconnect: busy", "private", std::nullopt, reply(200), Fault::busy, true, same, same, false, false,
         "before"},
        {"disconnect: signed out", "private", std::nullopt, reply(200), Fault::signedOut, true, none, none, false,
         false, "before"},
        {"disconnect: first save fails", "private", std::nullopt, reply(200), Fault::keychain, true, leaving, same,
         false, false, noWrite},
        {"disconnect: first discard fails", "private", std::nullopt, reply(200), Fault::outbox, true, leaving, leaving,
         false, false, outboxFailed},
        {"disconnect: offline", "community", std::nullopt, reply(200), Fault::none, false, leaving, leaving, true, true,
         refusedConnection},
        {"disconnect: refused", "private", std::nullopt, refusal(503, "unavailable", "Try later."), Fault::none, true,
         leaving, leaving, true, true, "Try later."},
        {"disconnect: second discard fails", "private", std::nullopt,
         [] {
             json slow = reply(200);
             slow["delay"] = 1;
             return slow;
         }(),
         Fault::outboxAfterRequest, true, leaving, leaving, true, true, outboxFailed},
        {"disconnect: deletion fails", "private", std::nullopt, reply(200), Fault::keychainAfterCall, true, leaving,
         leaving, true, true, noWrite},
        {"disconnect: confirmed", "private", std::nullopt, reply(200), Fault::none, true, none, none, true, true,
         caldrix::CloudStore::disconnectedMessage},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const char *operation = row.mode ? "consent" : "disconnect";
        service.setRules({{"/api/cloud/status", {reply(500)}}, {std::string("/api/cloud/") + operation, {row.answer}}});
        CloudCredentials stored = account(row.from);
        std::optional<CloudCredentials> start;
        if (row.fault != Fault::signedOut)
            start = stored;
        auto store = prepared(start, row.online ? service.base() + "/" : offline);
        // Taken after the failed sync and before the operation: rows with due false must still
        // have this value at the end, the others nullopt.
        std::optional<double> attempt = store->nextAttempt();
        std::vector<CloudDevice> devices{CloudDevice{"device-1", "Laptop", "linux", row.from, {}, {}}};
        store->stage([&](auto &fields) { fields.devices = devices; });
        std::size_t sent = payloads(operation).size();
        std::optional<testing::OutboxLock> lock;
        if (row.fault == Fault::busy)
            store->stage([&](auto &fields) { fields.busy = true; });
        // Set after prepared(), whose open() has to save the credentials itself.
        if (row.fault == Fault::keychain)
            secrets.failWrites = true;
        if (row.fault == Fault::outbox) {
            ASSERT_TRUE(lock.emplace(outboxPath()).held);
        }

        if (row.mode)
            store->setMode(*row.mode);
        else
            store->disconnect();
        // The call has returned, so its first save is already stored; the failing writes hit the
        // deletion that follows the service's answer. That is why this row expects the leaving
        // state in the keychain and not the untouched credentials.
        if (row.fault == Fault::keychainAfterCall)
            secrets.failWrites = true;
        if (row.fault == Fault::outboxAfterRequest) {
            // Once the request has arrived, the first discard is done, so the lock hits the second
            // one: the scope ends empty and yet the message is outboxFailed.
            ASSERT_TRUE(drive([&] { return payloads(operation).size() > sent; }));
            ASSERT_TRUE(lock.emplace(outboxPath()).held);
        }
        // A staged busy has no operation behind it to end it, so settle() would fail here. Running
        // for a second instead gives an operation started by mistake time to show itself.
        if (row.fault == Fault::busy)
            drive([] { return false; }, std::chrono::seconds(1));
        else
            ASSERT_TRUE(settle(*store));
        // The faults end before the checks. failWrites belongs to the fixture, and the next row's
        // open() needs its save to work.
        lock.reset();
        secrets.failWrites = false;

        EXPECT_EQ(store->message.get(), row.message);
        EXPECT_EQ(store->credentials.get(), row.memory(stored));
        EXPECT_EQ(secrets.stored(), row.keychain(stored));
        EXPECT_EQ(rowsOf(account().scope()), row.emptied ? 0 : 3);
        EXPECT_EQ(rowsOf(otherScope), 2);
        EXPECT_EQ(store->nextAttempt(), row.due ? std::nullopt : attempt);
        // This message marks the one ending that clears the devices; even a disconnect whose final
        // deletion fails keeps them.
        bool gone = row.message == caldrix::CloudStore::disconnectedMessage;
        EXPECT_EQ(store->devices.get(), gone ? std::vector<CloudDevice>{} : devices);
        EXPECT_EQ(store->busy.get(), row.fault == Fault::busy);
    }
}

TEST_F(CloudModeDisconnect, BackupOffEmptiesTheScopeBeforeAndAfterConsent) {
    // The answer repeats the stored generation, so the second emptying comes from the mode "off"
    // and not from a new generation.
    json slow = reply(200, {{"generation", "gen-1"}});
    slow["delay"] = 1;
    service.setRules({{"/api/cloud/consent", {slow}}});
    std::filesystem::remove_all(dataFolder + "/cloud");
    fillOutbox(account().scope());
    auto store = open(account("community"));
    store->setMode("off");
    ASSERT_TRUE(drive([&] { return !payloads("consent").empty(); }));
    EXPECT_EQ(rowsOf(account().scope()), 0) << "emptied before consent";
    EXPECT_EQ(store->credentials.get(), moded("off", "off")(account("community")));
    fillOutbox(account().scope()); // a capture while the request is out
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(rowsOf(account().scope()), 0) << "and again after it";
    json consent = payloads("consent")[0];
    EXPECT_EQ(consent["mode"], "off");
    EXPECT_EQ(consent["policy"], "2026-10-cloud-v1");
    EXPECT_EQ(consent["token"], account().token);
    EXPECT_EQ(store->credentials.get(), account("off"));
    EXPECT_EQ(store->message.get(), caldrix::CloudStore::backupOffMessage);
}

TEST_F(CloudModeDisconnect, TheConsentAnswersGeneration) {
    struct Case {
        const char *name;
        json answer;
        std::string generation;
        bool emptied;
    };
    // The rows are kept only if the answer's generation is a string equal to the stored one. A
    // different string is adopted and the rows go. Without a usable string the stored generation
    // stays, yet the rows go as well: the number 2 leaves "gen-1" and 0 rows.
    std::vector<Case> cases = {
        {"the same", reply(200, {{"generation", "gen-1"}}), "gen-1", false},
        {"another", reply(200, {{"generation", "gen-2"}}), "gen-2", true},
        {"none", reply(200), "gen-1", true},
        {"a number", reply(200, {{"generation", 2}}), "gen-1", true},
        {"an array", reply(200, json::array({"gen-2"})), "gen-1", true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        service.setRules({{"/api/cloud/consent", {row.answer}}});
        std::filesystem::remove_all(dataFolder + "/cloud");
        fillOutbox(account().scope());
        fillOutbox(otherScope, 2);
        // Choosing the stored mode again asks the service again.
        auto store = open(account("private"));
        store->setMode("private");
        ASSERT_TRUE(settle(*store));
        CloudCredentials expected = account("private");
        expected.generation = row.generation;
        EXPECT_EQ(store->credentials.get(), expected);
        EXPECT_EQ(secrets.stored(), expected);
        EXPECT_EQ(rowsOf(account().scope()), row.emptied ? 0 : 3);
        EXPECT_EQ(rowsOf(otherScope), 2);
        EXPECT_EQ(store->message.get(), caldrix::CloudStore::backupOnMessage);
    }
}

TEST_F(CloudModeDisconnect, ADisconnectWithTheItemGoneSucceeds) {
    service.setRules({{"/api/cloud/disconnect", {reply(200)}}});
    auto store = open(account());
    // Removes the item behind the open store, which still has its credentials in memory; the token
    // sent below must match those.
    CloudKeychain::save(secrets.files, std::nullopt);
    store->stage([&](auto &fields) {
        fields.lastBackup = Date{5};
        fields.devices = std::vector<CloudDevice>{CloudDevice{"device-1", "Laptop", "linux", "private", {}, {}}};
    });
    store->disconnect();
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(store->message.get(), caldrix::CloudStore::disconnectedMessage);
    ASSERT_EQ(payloads("disconnect").size(), 1u);
    EXPECT_EQ(payloads("disconnect")[0]["token"], account().token);
    EXPECT_FALSE(store->credentials.get());
    EXPECT_FALSE(secrets.item());
    // A disconnect clears the devices but leaves the time of the last backup.
    EXPECT_EQ(store->lastBackup.get(), Date{5});
    EXPECT_TRUE(store->devices.get().empty());
}

} // namespace
} // namespace caldrix
