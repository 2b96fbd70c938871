// What the service sends and the cloud store keeps with the account: a mode
// outside the three is refused before anything is kept, and a secret over the
// store's cap is never written, so the next start still reads the account.
#include "CloudAccountFixture.h"

#include <gtest/gtest.h>

namespace caldrix {
namespace {

using nlohmann::json;
using testing::account;
using testing::countRows;
using testing::reply;

const char *const refusedAnswer = "The server sent a response that could not be read.";

json statusOf(const json &mode) {
    return reply(200, {{"generation", "gen-1"},
                       {"mode", mode},
                       {"devices", {{{"id", "a"}, {"name", "Laptop"}, {"platform", "linux"}, {"mode", "private"}}}}});
}

class StoredValuesChecked : public testing::CloudAccountFixture {
protected:
    std::int64_t dirtyRows() const { return countRows(outboxPath(), "SELECT COUNT(*) FROM items WHERE dirty=1"); }
    bool run(caldrix::CloudStore &store) {
        store.sync();
        return settle(store);
    }
};

// A mode no part of the program knows, the one that once left a secret the
// next start refused among them; for a paired account also as its pending mode.
struct UnknownMode {
    const char *name;
    std::string mode;
    std::optional<std::string> pending;
};

std::vector<UnknownMode> unknownModes() {
    return {
        {"longText", std::string(70000, 'm'), std::nullopt},
        {"anotherWord", "shared", std::nullopt},
        {"capitalised", "Private", std::nullopt},
        {"empty", "", std::nullopt},
    };
}

void PrintTo(const UnknownMode &c, std::ostream *stream) {
    *stream << c.name;
}

std::string modeName(const ::testing::TestParamInfo<UnknownMode> &info) {
    return info.param.name;
}

class StatusMode : public StoredValuesChecked, public ::testing::WithParamInterface<UnknownMode> {};

TEST_P(StatusMode, IsRefusedNothingIsKeptAndBackupGoesOn) {
    service.setRules(
        {{"/api/cloud/status", {statusOf(GetParam().mode), statusOf("private")}}, {"/api/cloud/sync", {reply(200)}}});
    auto store = open(account());
    fillOutbox(account().scope(), 3);
    std::optional<std::string> before = secrets.item();
    ASSERT_TRUE(before);
    int writes = secrets.writes;

    ASSERT_TRUE(run(*store));
    EXPECT_EQ(store->message.get(), refusedAnswer);
    EXPECT_EQ(store->credentials.get(), account());
    EXPECT_TRUE(store->devices.get().empty()) << "nothing of the answer is taken";
    EXPECT_EQ(secrets.writes, writes);
    EXPECT_EQ(secrets.item(), before);
    EXPECT_EQ(operations(), std::vector<std::string>{"status"});
    EXPECT_EQ(dirtyRows(), 3);

    // The next start reads the account, and its first run uploads.
    auto restarted = make(service.base() + "/", service.authorityPath());
    EXPECT_EQ(restarted->credentials.get(), account());
    EXPECT_FALSE(restarted->message.get());
    ASSERT_TRUE(run(*restarted));
    EXPECT_EQ(operations(), (std::vector<std::string>{"status", "status", "sync"}));
    EXPECT_EQ(dirtyRows(), 0);
    EXPECT_FALSE(restarted->message.get());
    EXPECT_EQ(restarted->devices.get().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(StoredValuesChecked, StatusMode, ::testing::ValuesIn(unknownModes()), modeName);

TEST_F(StoredValuesChecked, AKnownStatusModeIsStillAdopted) {
    service.setRules({{"/api/cloud/status", {statusOf("community")}}});
    auto store = open(account());
    ASSERT_TRUE(run(*store));
    EXPECT_EQ(store->credentials.get(), account("community"));
    EXPECT_EQ(secrets.stored(), account("community"));
}

class PairedMode : public StoredValuesChecked, public ::testing::WithParamInterface<UnknownMode> {};

TEST_P(PairedMode, IsRefusedAndNothingIsKept) {
    CloudCredentials sent = account("off");
    json body = sent.toJson();
    body["mode"] = GetParam().mode;
    if (GetParam().pending)
        body["pendingMode"] = *GetParam().pending;
    service.setRules({{"/api/cloud/pair",
                       {reply(200, {{"pairingID", "pairing-5"}, {"url", service.base() + "/connect/pairing-5"}})}},
                      {"/api/cloud/exchange", {reply(200, body), reply(200, sent.toJson())}}});
    auto store = open(std::nullopt);
    store->signIn();
    while (drive([&] { return !sleeps.empty() || !store->busy.get(); }) && !sleeps.empty())
        wake();
    EXPECT_FALSE(store->busy.get());
    EXPECT_EQ(store->message.get(), refusedAnswer);
    EXPECT_FALSE(store->credentials.get());
    EXPECT_FALSE(secrets.item());
    EXPECT_EQ(payloads("exchange").size(), 1u) << "polling stops at the unusable answer";
    EXPECT_EQ(activations, 0);
}

std::vector<UnknownMode> pairedModes() {
    std::vector<UnknownMode> modes = unknownModes();
    modes.push_back({"pendingOutsideTheThree", "private", std::string("later")});
    return modes;
}

INSTANTIATE_TEST_SUITE_P(StoredValuesChecked, PairedMode, ::testing::ValuesIn(pairedModes()), modeName);

TEST_F(StoredValuesChecked, ASecretOverTheCapIsNeverWritten) {
    FileSecretStore &files = secrets.files;
    files.write("s", "a", "kept");
    EXPECT_NO_THROW(files.write("s", "b", std::string(SecretStore::itemCap, 'x')));
    EXPECT_EQ(files.read("s", "b").value_or("").size(), SecretStore::itemCap) << "what may be written reads back";
    try {
        files.write("s", "a", std::string(SecretStore::itemCap + 1, 'x'));
        ADD_FAILURE() << "written over the cap";
    } catch (const SecretStoreError &error) {
        EXPECT_EQ(error.kind(), SecretStoreError::Kind::tooLarge);
    }
    EXPECT_EQ(files.read("s", "a"), "kept");
}

// A generation is any text the service gives; one too long for the secret
// store fails the mode change with a message, and the stored account stays.
TEST_F(StoredValuesChecked, AnAnswerTooLargeToStoreSaysSoAndKeepsTheStoredAccount) {
    service.setRules({{"/api/cloud/consent", {reply(200, {{"generation", std::string(70000, 'g')}})}}});
    auto store = open(account("off"));
    std::optional<std::string> before = secrets.item();
    store->setMode("private");
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(store->message.get(), "File too large");
    EXPECT_EQ(secrets.item(), before);
    auto restarted = make(service.base() + "/", service.authorityPath());
    EXPECT_EQ(restarted->credentials.get(), account("off"));
}

} // namespace
} // namespace caldrix
