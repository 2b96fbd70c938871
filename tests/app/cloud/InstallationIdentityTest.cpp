/*
 * Checks how a client makes, keeps and loads the identity of an installation, which addresses it
 * accepts, and how cloud credentials are stored. A CountingStore lies under all the tests, and a
 * second client on the same store plays a later start of the application. Between clients the
 * tests edit the stored record or set the store's flags, then look at the ids, errors, items and
 * call counts that result.
 */
#include "app/cloud/CloudKeychain.h"
#include "app/cloud/ServiceClient.h"
#include "core/base/PlatformError.h"
#include "core/cloud/CloudServiceRecords.h"
#include "CountingStore.h"
#include "platform/SecretStore.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace caldrix {
namespace {

const std::string service = "com.caldrix.app.installation.v1";
const std::string https = "https://service.example";

// Gives a reference, so tests can also plant a record through it. The map's operator[] adds an
// empty item when there is none, so whether an item exists has to be checked with contains()
// first.
std::string &identityItem(CountingStore &store) {
    return store.items[std::make_pair(service, std::string("installation"))];
}

TEST(InstallationIdentity, MadeOnceThenKeptInMemory) {
    CountingStore store;
    ServiceClient client(https, store, false);
    EXPECT_EQ(ServiceClient::identityService(), service);
    const InstallationIdentity &identity = client.identity();
    ASSERT_TRUE(store.items.contains(std::make_pair(service, std::string("installation"))));
    nlohmann::json stored = nlohmann::json::parse(identityItem(store));
    EXPECT_FALSE(stored.contains("enclaveKey"));
    EXPECT_EQ(InstallationIdentity::decode(stored.dump()).softwareKey->size(), 32u);
    EXPECT_EQ(stored["reportedBuild"], "");
    EXPECT_EQ(stored["lastTelemetry"], 0);

    // Taken after the first identity() call: the second must be answered from memory and leave the
    // count as it is.
    int calls = store.calls;
    EXPECT_EQ(client.identity().installationID, identity.installationID);
    EXPECT_EQ(store.calls, calls);

    ServiceClient later(https, store, false);
    EXPECT_EQ(later.identity().installationID, identity.installationID) << "loaded at creation";
}

TEST(InstallationIdentity, ALockedStoreNeverGetsASecondIdentity) {
    CountingStore store;
    std::string id = ServiceClient(https, store, false).identity().installationID;
    std::string before = identityItem(store);

    // A locked store must not look like an empty one. If the client took the failed read for a
    // missing item, it would make a new identity, and the id would differ from the first once the
    // store is unlocked.
    store.locked = true;
    ServiceClient client(https, store, false);
    try {
        client.identity();
        ADD_FAILURE() << "no error";
    } catch (const SecretStoreError &error) {
        EXPECT_EQ(error.kind(), SecretStoreError::Kind::locked);
    }
    EXPECT_EQ(identityItem(store), before);
    store.locked = false;
    EXPECT_EQ(client.identity().installationID, id);
}

TEST(InstallationIdentity, DecodingAndSigningFailures) {
    CountingStore store;
    nlohmann::json record = nlohmann::json::parse(ServiceClient(https, store, false).identity().encode());
    // A record that lacks a field is reported as an error, not quietly replaced by a new identity.
    // It is planted before the next client is made because clients load at creation.
    record.erase("reportedBuild");
    identityItem(store) = record.dump();
    EXPECT_THROW(ServiceClient(https, store, false).identity(), JsonError);

    record["reportedBuild"] = "57";
    // A record without softwareKey can still be loaded; the lack shows when envelope() has to
    // sign.
    record.erase("softwareKey");
    identityItem(store) = record.dump();
    ServiceClient keyless(https, store, false);
    try {
        keyless.envelope("status", nlohmann::json::object());
        ADD_FAILURE() << "signed without a key";
    } catch (const NoSigningKeyError &error) {
        EXPECT_STREQ(error.what(), "This installation has no signing key.");
    }
}

TEST(InstallationIdentity, AFailedSaveForgetsTheNewIdentity) {
    CountingStore store;
    // Reads still work, so the client finds nothing, makes an identity and fails to save it. The
    // error must come out, and a later call must be able to try again.
    store.failWrites = true;
    ServiceClient client(https, store, false);
    EXPECT_THROW(client.identity(), SecretStoreError);
    store.failWrites = false;
    std::string first = client.identity().installationID;
    // With nothing left to load, the other client has to make its own identity, and the two ids
    // must differ.
    store.items.clear();
    ServiceClient other(https, store, false);
    EXPECT_NE(other.identity().installationID, first);
}

TEST(InstallationIdentity, RenderRunsAndUnconfiguredBuildsNeverTouchTheStore) {
    CountingStore store;
    // The third argument is true here, and creation leaves the store alone even with a good https
    // address; the clients made with false load at creation.
    ServiceClient render(https, store, true);
    EXPECT_EQ(store.calls, 0);
    // The scheme must be lowercase https and a host must follow. The refusal comes before the
    // store is asked for a key, so the count stays at 0.
    for (const char *endpoint : {"", "http://service.example", "HTTPS://service.example", "https://"}) {
        ServiceClient client(endpoint, store, true);
        try {
            client.envelope("pair", nlohmann::json::object());
            ADD_FAILURE() << endpoint;
        } catch (const CloudServiceError &error) {
            EXPECT_EQ(error.code(), "configuration");
            EXPECT_STREQ(error.what(), "Cloud is not configured in this build.");
        }
    }
    EXPECT_EQ(store.calls, 0);
}

TEST(InstallationIdentity, RequestUrls) {
    CountingStore store;
    // A slash at the end of the base is not doubled, and a path such as /v2 is kept. requestURL
    // puts api/cloud/ before the operation, while serviceURL takes the path as given.
    for (const char *base : {"https://h", "https://h/"})
        EXPECT_EQ(ServiceClient(base, store, true).requestURL("pair"), "https://h/api/cloud/pair");
    EXPECT_EQ(ServiceClient("https://h/v2", store, true).requestURL("pair"), "https://h/v2/api/cloud/pair");
    EXPECT_EQ(ServiceClient("https://h/v2/", store, true).serviceURL("api/usage/consent"),
              "https://h/v2/api/usage/consent");
    for (const char *refused : {"", "http://h", "HTTPS://h", "https://"})
        EXPECT_THROW(ServiceClient(refused, store, true).serviceURL("api/usage/telemetry"), CloudServiceError)
            << refused;
}

TEST(InstallationIdentity, CredentialsItem) {
    CountingStore store;
    EXPECT_EQ(CloudKeychain::service(), "com.caldrix.app.cloud.v1");
    EXPECT_FALSE(CloudKeychain::load(store));
    EXPECT_NO_THROW(CloudKeychain::save(store, std::nullopt)) << "nothing to delete counts as done";
    CloudCredentials credentials{"t", "d", "a", "e@x", "g", "off", std::nullopt, false};
    CloudKeychain::save(store, credentials);
    EXPECT_EQ(CloudKeychain::load(store), credentials);
    // The record is valid JSON but has a token alone; it is refused, not loaded with gaps.
    store.items[std::make_pair(CloudKeychain::service(), std::string("account"))] = R"({"token":"t"})";
    EXPECT_THROW(CloudKeychain::load(store), JsonError);

    // The store's own errors come out as PlatformError, with separate codes for reading and
    // writing, even though the locked store refuses the write with the kind failed.
    store.locked = true;
    try {
        CloudKeychain::load(store);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), PlatformError::fileReadNoPermission);
    }
    try {
        CloudKeychain::save(store, credentials);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), PlatformError::fileWriteNoPermission);
    }
}

} // namespace
} // namespace caldrix
