/*
 * Runs the sign-in through the browser against a fake service, from the pair request to the stored
 * account. The store sends the digest of a fresh verifier, opens the page named in the answer, and
 * then sends the verifier itself in an exchange every five seconds until an account, an error or
 * the limit ends it. Waits are held by the fixture: a test advances the clock and releases them,
 * so ten minutes of polling pass without real waiting. The tests of failures check what was sent,
 * opened, shown and stored, since each must stop at its own point.
 */
#include "CloudAccountFixture.h"
#include "core/base/Base64.h"
#include "core/cloud/CloudExport.h"

#include <gtest/gtest.h>
#include <QtGlobal>

namespace caldrix {
namespace {

using nlohmann::json;
using testing::account;
using testing::rawReply;
using testing::refusal;
using testing::reply;

// Shown for an answer that parses but lacks what a pairing needs, and also for an exchange whose
// transfer fails. An answer that does not parse at all has a message of its own.
const char *const unreadable = "The server sent a response that could not be read.";

// The account the service hands out at the end of a pairing.
CloudCredentials paired() {
    // Starts from the usual account and changes its token, account, device and generation, so the
    // tests can tell the new account from the one it replaces.
    CloudCredentials credentials = account("off");
    credentials.token = "paired-token-91c2";
    credentials.accountID = "account-2";
    credentials.deviceID = "device-2";
    credentials.generation = "gen-9";
    return credentials;
}

// Qt's log lines while a sign-in runs, to look for its secrets in.
std::vector<std::string> signInLog;
// Qt takes a plain function pointer as its message handler, so the lines go to a variable outside
// the test instead of a captured one.
void keepSignInLog(QtMsgType, const QMessageLogContext &, const QString &text) {
    signInLog.push_back(text.toStdString());
}

// Adds the scripted answers of a pairing and the polling helpers. The helpers rely on the store
// holding a wait before each exchange and clearing busy at the end.
class CloudSignIn : public testing::CloudAccountFixture {
protected:
    json pairAnswer(const std::string &url) const { return reply(200, {{"pairingID", "pairing-5"}, {"url", url}}); }
    std::string page() const { return service.base() + "/connect/pairing-5"; }
    void script(const json &pair, const json &exchanges) {
        service.setRules({{"/api/cloud/pair", {pair}}, {"/api/cloud/exchange", testing::listOf(exchanges)}});
    }
    // Sends the next exchange after its 5 s wait, when one is held; whether one was.
    bool pollOnce(caldrix::CloudStore &store) {
        // Two things end the driving: a wait is held, or the sign-in is over. With no wait held
        // there is nothing to release, so the polling stops.
        if (!drive([&] { return !sleeps.empty() || !store.busy.get(); }) || sleeps.empty())
            return false;
        EXPECT_EQ(sleeps.front().seconds, 5);
        // The clock moves before the wait is released, so whatever runs afterwards already sees
        // the five seconds as passed.
        clock->advance(sleeps.front().seconds);
        wake();
        return true;
    }
    // Polls until the sign-in ends; the exchanges sent.
    int pollToTheEnd(caldrix::CloudStore &store) {
        int polls = 0;
        // Also ends if the driving gives up without a new wait, which is why the tests check the
        // busy state or the outcome for themselves.
        while (pollOnce(store))
            ++polls;
        return polls;
    }
};

TEST_F(CloudSignIn, PairsOpensThePageAndKeepsTheAccount) {
    script(pairAnswer(service.base() + "/connect/pairing-5"), {reply(200, paired().toJson())});
    auto store = open(std::nullopt);
    QtMessageHandler previous = qInstallMessageHandler(keepSignInLog);
    std::vector<std::optional<std::string>> messages;
    // The subscription is kept in a variable so that the messages are collected for the whole
    // sign-in.
    Subscription watch = store->message.observe([&] { messages.push_back(store->message.get()); });
    double started = clock->monotonicNow();
    store->signIn();
    // Stops at the first held wait. By then the page is open but no exchange has been sent,
    // because the wait comes before the exchange; the list of operations below confirms it.
    ASSERT_TRUE(drive([&] { return !sleeps.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{page()});
    EXPECT_EQ(store->message.get(), caldrix::CloudStore::pairingMessage);
    EXPECT_TRUE(store->busy.get());
    EXPECT_EQ(operations(), std::vector<std::string>{"pair"});
    EXPECT_EQ(pollToTheEnd(*store), 1);
    qInstallMessageHandler(previous);

    ASSERT_EQ(payloads("exchange").size(), 1u);
    json exchange = payloads("exchange")[0];
    std::string verifier = exchange["verifier"];
    // Base64 writes 3 bytes as 4 characters. 32 bytes are ten full groups and 2 bytes over, so
    // eleven groups make 44 characters, the last of them one padding sign.
    EXPECT_EQ(verifier.size(), 44u);
    EXPECT_EQ(verifier.back(), '=');
    EXPECT_EQ(base64::decode(verifier).value_or("").size(), 32u);
    // The digest is taken over the Base64 text as it is sent later, not over the 32 bytes it
    // stands for.
    EXPECT_EQ(payloads("pair")[0]["challenge"], CloudExport::hash(verifier));
    EXPECT_EQ(payloads("pair")[0].dump().find(verifier), std::string::npos) << "only its digest goes with pair";
    EXPECT_EQ(exchange["pairingID"], "pairing-5");
    // One exchange was enough, so exactly one wait of five seconds has passed on the clock.
    EXPECT_EQ(clock->monotonicNow() - started, 5);
    EXPECT_EQ(store->credentials.get(), paired());
    EXPECT_EQ(secrets.stored(), paired());
    EXPECT_EQ(store->message.get(), caldrix::CloudStore::connectedMessage);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(store->busy.get());
    EXPECT_EQ(opened.size(), 1u);
    // Neither the messages shown nor Qt's log may hold any of these. The pairing ID is part of the
    // page's address, so the address must not be logged either.
    for (const std::string &secret : {verifier, std::string("pairing-5"), paired().token}) {
        for (const std::optional<std::string> &shown : messages)
            EXPECT_EQ(shown.value_or("").find(secret), std::string::npos);
        for (const std::string &line : signInLog)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(CloudSignIn, EachSignInHasItsOwnVerifier) {
    // The refusal ends a sign-in at its first exchange, so two rounds leave exactly two exchanges
    // to compare.
    script(pairAnswer(service.base() + "/connect/pairing-5"), {refusal(410, "expired", "Pairing expired.")});
    auto store = open(std::nullopt);
    for (int round = 0; round < 2; ++round) {
        store->signIn();
        pollToTheEnd(*store);
    }
    std::vector<json> sent = payloads("exchange");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0]["verifier"], sent[1]["verifier"]);
}

TEST_F(CloudSignIn, APairAnswerThatFailsOpensNothing) {
    struct Case {
        const char *name;
        // Takes the service's address as an argument, because each row starts a service of its own
        // and the address is known only then.
        std::function<json(const std::string &base)> answer;
        std::string message;
    };
    // The message tells how far the reading got. An array is read as JSON and then fails for its
    // shape, while a bare text in quotes is already turned down as JSON. A refusal with a message
    // shows that message, and one without shows the general text.
    std::vector<Case> cases = {
        {"plain http",
         [](const std::string &) {
             return reply(200, {{"pairingID", "p"}, {"url", "http://127.0.0.1/x"}});
         },
         unreadable},
        {"scheme in capitals",
         [](const std::string &base) {
             // Replaces the first five characters, "https", by capitals and leaves host and port
             // alone. Only the spelling of the scheme is wrong, and that is enough for the answer
             // to be refused.
             return reply(200, {{"pairingID", "p"}, {"url", "HTTPS" + base.substr(5) + "/x"}});
         },
         unreadable},
        {"another host",
         [](const std::string &) {
             // The scheme is right here, so it is the host, different from the service's own, that
             // makes the answer unusable.
             return reply(200, {{"pairingID", "p"}, {"url", "https://example.com/x"}});
         },
         unreadable},
        {"url a number",
         [](const std::string &) {
             return reply(200, {{"pairingID", "p"}, {"url", 5}});
         },
         unreadable},
        {"no pairing id",
         [](const std::string &base) {
             return reply(200, {{"url", base + "/x"}});
         },
         unreadable},
        {"pairing id a number",
         [](const std::string &base) {
             return reply(200, {{"pairingID", 5}, {"url", base + "/x"}});
         },
         unreadable},
        {"an array", [](const std::string &base) { return reply(200, json::array({base + "/x"})); }, unreadable},
        {"not JSON", [](const std::string &) { return rawReply("<html>"); }, "The data is not valid JSON."},
        {"a bare text", [](const std::string &) { return rawReply("\"https://x\""); }, "The data is not valid JSON."},
        {"an empty body", [](const std::string &) { return rawReply(""); }, "The data is not valid JSON."},
        {"refused", [](const std::string &) { return refusal(429, "rate", "Too many sign-ins. Wait a minute."); },
         "Too many sign-ins. Wait a minute."},
        {"an unreadable refusal", [](const std::string &) { return reply(500); },
         "Cloud is unavailable. Local monitoring continues."},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        opened.clear();
        // A new service for each row starts with no requests, so the count at the end belongs to
        // this row alone.
        FakeService fresh;
        fresh.setRules({{"/api/cloud/pair", {row.answer(fresh.base())}}});
        // Removes any stored account, so the store made next starts signed out.
        CloudKeychain::save(secrets.files, std::nullopt);
        auto store = make(fresh.base() + "/", fresh.authorityPath());
        store->signIn();
        ASSERT_TRUE(settle(*store));
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(store->message.get(), row.message);
        EXPECT_FALSE(store->credentials.get());
        EXPECT_TRUE(sleeps.empty()) << "no exchange waits";
        // The pair request is the only one: without a usable page there is nothing to exchange.
        EXPECT_EQ(fresh.requests().size(), 1u);
    }
}

TEST_F(CloudSignIn, WithoutAServiceAddressNothingIsSent) {
    // The empty address is passed as a value, since a missing one would stand for the fake
    // service.
    auto store = open(std::nullopt, std::string());
    store->signIn();
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(store->message.get(), "Cloud is not configured in this build.");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CloudSignIn, AFailingRandomGeneratorSendsNothing) {
    random = [](std::size_t) { return std::nullopt; };
    script(pairAnswer(page()), {reply(200, paired().toJson())});
    auto store = open(std::nullopt);
    store->signIn();
    // Nothing is driven between the call and this check: the failure is already known when
    // signIn() returns, before any request.
    EXPECT_EQ(store->message.get(), "This feature is not supported.");
    EXPECT_FALSE(store->busy.get());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CloudSignIn, PollingGoesOnOnlyWhileAnswersHoldNoAccount) {
    // Everything an account has except its token. Such an answer with status 200 reads as a
    // pairing not finished yet.
    json tokenless = paired().toJson();
    tokenless.erase("token");
    struct Case {
        const char *name;
        json exchanges;
        int requests;
        std::optional<CloudCredentials> credentials;
        std::string message;
    };
    // An answer with status 200 that holds no account keeps the polling going, even if it is not
    // JSON. A refusal ends it with its own message. The last row shows that status 200 alone does
    // not decide, since a failed transfer ends the sign-in too.
    std::vector<Case> cases = {
        {"pending, then the account",
         {reply(200, tokenless), rawReply("not yet"), reply(200, paired().toJson())},
         3,
         paired(),
         caldrix::CloudStore::connectedMessage},
        {"an error status stops it",
         {reply(200, tokenless), refusal(410, "expired", "This pairing has expired.")},
         2,
         std::nullopt,
         "This pairing has expired."},
        {"a transport failure stops it",
         {reply(200, tokenless), {{"status", 200}, {"filler", 2000000}}},
         2,
         std::nullopt,
         unreadable},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        FakeService fresh;
        fresh.setRules({{"/api/cloud/pair", {pairAnswer(fresh.base() + "/connect/pairing-5")}},
                        {"/api/cloud/exchange", testing::listOf(row.exchanges)}});
        std::vector<std::optional<std::string>> messages;
        CloudKeychain::save(secrets.files, std::nullopt);
        auto store = make(fresh.base() + "/", fresh.authorityPath());
        Subscription watch = store->message.observe([&] { messages.push_back(store->message.get()); });
        store->signIn();
        EXPECT_EQ(pollToTheEnd(*store), row.requests);
        // The pair request comes on top of the exchanges: three exchanges in the first row make
        // four requests.
        EXPECT_EQ(fresh.requests().size(), std::size_t(row.requests) + 1);
        EXPECT_EQ(store->credentials.get(), row.credentials);
        EXPECT_EQ(store->message.get(), row.message);
        // The two are the pairing message and the outcome. Unfinished answers in between must not
        // change what is shown.
        EXPECT_EQ(messages.size(), 2u) << "nothing shown between the page and the outcome";
        EXPECT_FALSE(store->busy.get());
        EXPECT_TRUE(sleeps.empty());
    }
}

TEST_F(CloudSignIn, AHundredAndTwentyUnfinishedAnswersExpire) {
    json numbered = paired().toJson();
    // A number where text belongs makes the whole account unreadable, so this answer counts as
    // unfinished just like the empty object.
    numbered["generation"] = 7;
    for (const json &answer : {reply(200, json::object()), reply(200, numbered)}) {
        SCOPED_TRACE(answer.dump());
        FakeService fresh;
        fresh.setRules({{"/api/cloud/pair", {pairAnswer(fresh.base() + "/connect/pairing-5")}},
                        {"/api/cloud/exchange", {answer}}});
        CloudKeychain::save(secrets.files, std::nullopt);
        auto store = make(fresh.base() + "/", fresh.authorityPath());
        store->signIn();
        ASSERT_TRUE(drive([&] { return !sleeps.empty(); }));
        // Taken while the first wait is held, so the span measured below covers all the waits.
        double pageOpened = clock->monotonicNow();
        EXPECT_EQ(pollToTheEnd(*store), 120);
        EXPECT_EQ(fresh.requests().size(), 121u);
        // 120 waits of 5 seconds each make the 600 seconds after which the pairing expires.
        EXPECT_EQ(clock->monotonicNow() - pageOpened, 600);
        EXPECT_EQ(store->message.get(), caldrix::CloudStore::expiredMessage);
        EXPECT_FALSE(store->credentials.get());
        EXPECT_FALSE(secrets.item());
        EXPECT_FALSE(store->busy.get());
        EXPECT_EQ(activations, 0);
    }
}

TEST_F(CloudSignIn, ASignInOverAnotherAccount) {
    struct Case {
        const char *name;
        bool blockOutbox;  // the old scope's rows cannot be deleted
        bool failKeychain; // the new account cannot be stored
        bool newInMemory;
        std::string message;
    };
    // The order of the steps decides what each failure leaves. The old rows are deleted first, so
    // a failure there changes neither account nor rows. The new account is taken into memory even
    // if it cannot be stored, and then only the message and the missing activation tell of it.
    std::vector<Case> cases = {
        {"replaces it", false, false, true, caldrix::CloudStore::connectedMessage},
        {"a failing discard keeps it", true, false, false, "The file could not be written."},
        {"a failing keychain keeps the new one in memory", false, true, true,
         "There is no permission to write the file."},
    };
    script(pairAnswer(page()), {reply(200, paired().toJson())});
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Starts each row without the outbox of the one before, so the counts of 3 and 2 rows hold
        // every time.
        std::filesystem::remove_all(dataFolder + "/cloud");
        fillOutbox(account().scope());
        fillOutbox(paired().scope(), 2);
        activations = 0;
        auto store = open(account());
        std::optional<std::int64_t> oldRowsWhenReplaced;
        // Counts the old rows at the very moment the credentials change, which proves the order
        // and not just the final state. It stays empty if they do not change.
        Subscription watch = store->credentials.observe([&] { oldRowsWhenReplaced = rowsOf(account().scope()); });
        std::optional<testing::OutboxLock> lock;
        if (row.blockOutbox) {
            ASSERT_TRUE(lock.emplace(outboxPath()).held);
        }
        // Set only once the old account is stored, so that the new account's write is the one that
        // fails.
        secrets.failWrites = row.failKeychain;
        store->signIn();
        pollToTheEnd(*store);
        secrets.failWrites = false;
        // Released before the rows are counted again below.
        lock.reset();
        EXPECT_EQ(store->message.get(), row.message);
        EXPECT_EQ(store->credentials.get(), row.newInMemory ? paired() : account());
        // With a failing keychain the two places differ: memory holds the new account while the
        // store of secrets still has the old one.
        EXPECT_EQ(secrets.stored(), row.newInMemory && !row.failKeychain ? paired() : account());
        if (row.newInMemory) {
            EXPECT_EQ(oldRowsWhenReplaced, 0) << "the old rows go before the new account arrives";
        } else {
            EXPECT_EQ(rowsOf(account().scope()), 3);
        }
        EXPECT_EQ(rowsOf(paired().scope()), 2) << "only the old scope is emptied";
        EXPECT_EQ(activations, row.message == caldrix::CloudStore::connectedMessage ? 1 : 0);
    }
}

TEST_F(CloudSignIn, ACallWhileBusyChangesNothing) {
    script(pairAnswer(page()), {reply(200, paired().toJson())});
    auto store = open(account());
    // Sets the busy state by hand, so the call is tested against it without another operation
    // running.
    store->stage([&](auto &fields) {
        fields.message = std::string("working");
        fields.busy = true;
    });
    store->signIn();
    // The condition cannot become true, so this runs the event loop for the full second and gives
    // a wrongly started request time to arrive.
    drive([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(store->message.get(), "working");
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(store->credentials.get(), account());
}

} // namespace
} // namespace caldrix
