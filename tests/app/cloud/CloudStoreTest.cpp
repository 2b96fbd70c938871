/*
 * Tests the cloud store with no service behind it: how it loads the account, how its loop chooses
 * between syncing and merely checking, when a snapshot is queued for the outbox, and which fields
 * signal. Stores come from make(), with captures waiting on the manual executor and sleeps held in
 * the fixture, so both move on only when a test calls runUntilIdle(), drive() or wake(). stage()
 * puts a live store into the state a case needs. The last test uses no fixture and compares three
 * of the store's messages with the Czech catalogue.
 */
#include "CloudArchives.h"
#include "CloudStoreFixture.h"
#include "core/monitor/SharedSnapshot.h"
#include "core/text/TranslationCatalog.h"
#include "OutboxFixture.h"

#include <gtest/gtest.h>

namespace caldrix::cloudstoretest {
namespace {

using testing::account;
using testing::countRows;
using testing::snapshotAt;

constexpr double someDay = 1767600000; // seconds since 1970

// Named after the class under test, so inside this namespace plain CloudStore means the fixture,
// and the real class has to be written caldrix::CloudStore.
class CloudStore : public testing::CloudStoreFixture {
protected:
    // Saves through secrets.files, past the counters, so that a read counted later is the store's
    // own.
    void SetUp() override {
        ASSERT_NO_THROW(CloudKeychain::save(secrets.files, account()));
        secrets.reads = 0;
    }
    // Hands a snapshot to the store; whether a capture was queued.
    bool observed(caldrix::CloudStore &store, double offset = 0) {
        // The manual executor holds a queued job until it is told to run, so a longer queue after
        // observe() means this snapshot started a capture.
        std::size_t before = executor->pending();
        store.observe(SharedSnapshot(snapshotAt(someDay + offset)), collection);
        return executor->pending() > before;
    }
    std::string outbox() const { return dataFolder + "/cloud/outbox.sqlite"; }

    FlameArchive collection = testing::cloud::richCollection();
};

// SetUp has stored an account, so empty credentials here show that a render run skips the keychain
// and not that there was nothing to find. The preview stores take their data from cloudPreview and
// leave the read count at 0 as well.
TEST_F(CloudStore, ARenderRunNeverReadsTheKeychain) {
    std::unique_ptr<caldrix::CloudStore> store = make({}, {}, true);
    EXPECT_EQ(secrets.reads, 0);
    EXPECT_FALSE(store->credentials.get());
    EXPECT_FALSE(store->message.get());

    std::unique_ptr<caldrix::CloudStore> shown = caldrix::CloudStore::preview(true, {"--render-cloud"});
    EXPECT_EQ(shown->credentials.get(), cloudPreview::credentials());
    EXPECT_EQ(shown->devices.get(), cloudPreview::devices());
    std::unique_ptr<caldrix::CloudStore> signedOut = caldrix::CloudStore::preview(false, {"--render-cloud"});
    EXPECT_FALSE(signedOut->credentials.get());
    EXPECT_TRUE(signedOut->devices.get().empty());
    EXPECT_EQ(secrets.reads, 0);
}

TEST_F(CloudStore, LoadsTheStoredAccount) {
    std::unique_ptr<caldrix::CloudStore> store = make();
    EXPECT_EQ(secrets.reads, 1);
    EXPECT_EQ(store->credentials.get(), account());
    EXPECT_FALSE(store->message.get());
}

TEST_F(CloudStore, AFailingReadLeavesItSignedOutForGood) {
    // The first round makes read() throw. The second lets it succeed but stores an item with a
    // token and no other field, which fails to decode. Both must end in the same signed-out state
    // with the same message.
    for (bool undecodable : {false, true}) {
        SCOPED_TRACE(undecodable ? "undecodable" : "unreadable");
        secrets.failReads = !undecodable;
        if (undecodable)
            secrets.files.write(CloudKeychain::service(), CloudKeychain::account, R"({"token":"t"})");
        std::unique_ptr<caldrix::CloudStore> store = make();
        EXPECT_FALSE(store->credentials.get());
        EXPECT_EQ(store->message.get(), "Couldn\u2019t read your cloud account. Unlock your computer and try again.");
        int busySignals = 0;
        Subscription watch = store->busy.observe([&] { ++busySignals; });
        store->start();
        // Three passes cover 45 s of the loop. Each wake() must leave one new sleep of 15 s, so
        // the loop keeps turning although there is no account to sync.
        for (int pass = 0; pass < 3; ++pass) {
            ASSERT_EQ(sleeps.size(), 1u);
            EXPECT_EQ(sleeps.front().seconds, 15);
            clock->advance(15);
            wake();
        }
        EXPECT_EQ(busySignals, 0) << "no sync started";
        EXPECT_EQ(secrets.reads, 1) << "the read is not retried";
        // The held sleep belongs to this round's store. Left in place, it would be counted with
        // the next round's and break the check for a single sleep.
        sleeps.clear();
        secrets.reads = 0;
    }
}

// With the first start at time 0, the failed sync sets the next attempt to 30. The pass at 30 is
// skipped because the store is busy, the one after it syncs at 30 and fails, and the doubled delay
// makes the next attempt 90. Passes at 45, 60 and 75 only check, and the one at 90 syncs.
TEST_F(CloudStore, OneLoopThatSyncsWhenDueAndOtherwiseOnlyChecks) {
    std::unique_ptr<caldrix::CloudStore> store = make(); // no service address: every run fails
    std::vector<bool> busyValues;
    Subscription watch = store->busy.observe([&] { busyValues.push_back(store->busy.get()); });
    store->start();
    store->start();
    EXPECT_EQ(busyValues, std::vector<bool>{true}) << "the first pass syncs at once";
    // The loop asks for its next sleep only when the sync has ended, so a slow run cannot overlap
    // with a later pass of the loop.
    EXPECT_TRUE(sleeps.empty()) << "the pass waits for its sync";
    ASSERT_TRUE(drive([&] { return !store->busy.get(); }));
    ASSERT_EQ(sleeps.size(), 1u) << "one loop";
    EXPECT_EQ(sleeps.front().seconds, 15);
    EXPECT_EQ(store->message.get(), "Cloud is not configured in this build.");
    EXPECT_EQ(store->nextAttempt(), clock->monotonicNow() + 30);

    // Busy: the pass only checks.
    clock->advance(30);
    store->stage([&](auto &fields) { fields.busy = true; });
    // Staging busy signals the observer too, so the list is emptied before wake() to leave only
    // what the pass itself does.
    busyValues.clear();
    wake();
    EXPECT_EQ(busyValues.size(), 0u);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps.front().seconds, 15);
    EXPECT_EQ(store->nextAttempt(), clock->monotonicNow()) << "the skipped pass moved nothing";
    store->stage([&](auto &fields) { fields.busy = false; });

    // Due again: the next pass syncs.
    busyValues.clear();
    wake();
    EXPECT_EQ(busyValues, std::vector<bool>{true});
    ASSERT_TRUE(drive([&] { return !store->busy.get(); }));
    ASSERT_EQ(sleeps.size(), 1u);

    // Before nextAttempt (now + 60): the passes only check.
    busyValues.clear();
    for (int pass = 0; pass < 3; ++pass) {
        clock->advance(15);
        wake();
        ASSERT_EQ(sleeps.size(), 1u);
    }
    EXPECT_TRUE(busyValues.empty());
    clock->advance(15);
    wake();
    EXPECT_EQ(busyValues, std::vector<bool>{true}) << "due 60 s after the failure";
}

// The current mode decides, not the pending one: "off" with "private" pending captures nothing
// until the change has taken effect, while "private" and "community" both capture.
TEST_F(CloudStore, CapturesOnlyWhileBackupIsOn) {
    struct Case {
        const char *name;
        std::optional<CloudCredentials> credentials;
        bool captures;
    };
    CloudCredentials offPendingPrivate = account("off");
    offPendingPrivate.pendingMode = "private";
    CloudCredentials privatePendingPrivate = account("private");
    privatePendingPrivate.pendingMode = "private";
    for (const Case &row : std::vector<Case>{{"signed out", std::nullopt, false},
                                             {"off, private pending", offPendingPrivate, false},
                                             {"private, private pending", privatePendingPrivate, true},
                                             {"community", account("community"), true}}) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<caldrix::CloudStore> store = make();
        // Replaces the account the store loaded from the keychain, so each row needs no stored
        // item of its own.
        store->stage([&](auto &fields) { fields.credentials = row.credentials; });
        EXPECT_EQ(observed(*store), row.captures);
        EXPECT_EQ(store->capturing(), row.captures);
        executor->runUntilIdle();
        // Running the job is not enough, because its end reaches the store through the event loop.
        // For rows that captured nothing the condition already holds and drive() returns at once.
        ASSERT_TRUE(drive([&] { return !store->capturing(); }));
    }
}

// Snapshots that arrive during a capture are dropped, not queued: of offsets 0 to 4 only 0 and 4
// start one. Offset 3 is still refused although the job has run, since capturing() falls only once
// the event loop has delivered the result.
TEST_F(CloudStore, OneCaptureAtATime) {
    std::unique_ptr<caldrix::CloudStore> store = make();
    ASSERT_TRUE(observed(*store, 0));
    EXPECT_FALSE(observed(*store, 1));
    EXPECT_FALSE(observed(*store, 2));
    EXPECT_EQ(executor->runUntilIdle(), 1);
    EXPECT_TRUE(store->capturing()) << "until the main thread hears of it";
    EXPECT_FALSE(observed(*store, 3));
    ASSERT_TRUE(drive([&] { return !store->capturing(); }));
    EXPECT_TRUE(observed(*store, 4)) << "the first snapshot after it";
    EXPECT_FALSE(store->message.get());
}

TEST_F(CloudStore, AFailedCaptureShowsItsMessageAndTheNextSnapshotRetries) {
    std::unique_ptr<caldrix::CloudStore> store = make();
    // A plain file at data/cloud keeps the folder for outbox.sqlite from being created, so the
    // capture fails inside its job and not in observe().
    tree.write("data/cloud", "a file where the outbox's folder belongs");
    ASSERT_TRUE(observed(*store));
    ASSERT_TRUE(drive([&] { return !store->capturing(); }));
    EXPECT_EQ(store->message.get(), "Cloud history could not be queued. Check available disk space.");

    std::filesystem::remove(tree.path("data/cloud"));
    ASSERT_TRUE(observed(*store, 1));
    ASSERT_TRUE(drive([&] { return !store->capturing(); }));
    EXPECT_GT(countRows(outbox(), "SELECT COUNT(*) FROM items WHERE kind='day'"), 0);
    EXPECT_TRUE(store->message.get()) << "a capture that works leaves the message";
}

// The job is queued under "gen-1" and runs only in drive(), after the account has moved to
// "gen-2". Its rows must still carry the old scope, or records of one archive would be uploaded to
// another.
TEST_F(CloudStore, ACaptureKeepsTheScopeItStartedWith) {
    std::unique_ptr<caldrix::CloudStore> store = make();
    ASSERT_TRUE(observed(*store));
    CloudCredentials other = account();
    other.generation = "gen-2";
    store->stage([&](auto &fields) { fields.credentials = other; });
    ASSERT_TRUE(drive([&] { return !store->capturing(); }));
    std::string old = "SELECT COUNT(*) FROM items WHERE scope='" + account().scope() + "'";
    std::string replaced = "SELECT COUNT(*) FROM items WHERE scope='" + other.scope() + "'";
    EXPECT_GT(countRows(outbox(), old), 0);
    EXPECT_EQ(countRows(outbox(), replaced), 0);
}

// Assigns the same values twice. Message, busy and last backup change in the first round only and
// signal once each. Credentials and devices signal in both rounds, even though the first round
// assigns the account that was already loaded, so their observers must cope with a signal that
// brings no change.
TEST_F(CloudStore, PlainFieldsSignalOnAChangeRecordsOnEveryAssignment) {
    std::unique_ptr<caldrix::CloudStore> store = make();
    int counts[5] = {};
    Subscription watches[] = {
        store->message.observe([&] { ++counts[0]; }),    store->busy.observe([&] { ++counts[1]; }),
        store->lastBackup.observe([&] { ++counts[2]; }), store->credentials.observe([&] { ++counts[3]; }),
        store->devices.observe([&] { ++counts[4]; }),
    };
    for (int twice = 0; twice < 2; ++twice) {
        store->stage([&](auto &fields) {
            fields.message = std::string("m");
            fields.busy = true;
            fields.lastBackup = Date{5};
            fields.credentials = account();
            fields.devices = std::vector<CloudDevice>{};
        });
    }
    EXPECT_EQ(std::vector<int>(std::begin(counts), std::end(counts)), (std::vector<int>{1, 1, 1, 2, 2}));
}

// The catalogue is looked up by the English sentence, so rewording one of these constants needs
// the same edit in cs.json. The comparison is exact and includes the no-break space after the
// one-letter word "a", written as an escape because it looks like a plain space.
TEST(CloudStoreMessages, EveryMessageHasItsCzech) {
    std::ifstream file(std::string(CALDRIX_SOURCE_DIR) + "/resources/cs.json");
    std::stringstream json;
    json << file.rdbuf();
    TranslationCatalog catalogue = TranslationCatalog::fromJson(json.str());
    struct Case {
        const char *english;
        const char *czech;
    } cases[] = {
        {caldrix::CloudStore::keychainFailureMessage,
         "Nepodařilo se načíst tvůj cloudový účet. Odemkni počítač a\u00A0zkus to znovu."},
        {caldrix::CloudStore::captureFailureMessage,
         "Historii pro cloud se nepodařilo zařadit do fronty. Zkontroluj volné místo na disku."},
        {caldrix::CloudStore::archiveDeletedMessage,
         "Tento cloudový archiv byl smazán. Znovu zapni zálohování a\u00A0začni tak nový archiv."},
    };
    for (const Case &row : cases)
        EXPECT_EQ(catalogue.translate(row.english), row.czech) << row.english;
}

} // namespace
} // namespace caldrix::cloudstoretest
