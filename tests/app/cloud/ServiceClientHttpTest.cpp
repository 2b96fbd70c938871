/*
 * Drives ServiceClient over real requests to a fake service and checks what the caller gets back:
 * the body, a CloudServiceError, or an HttpsRequest::Error. The first test walks a table of
 * replies, with a new service and client per row but one secret store for them all, so it also
 * shows that no reply disturbs the stored identity. The second test shares one store between
 * clients and changes the identity in it midway, so the order of its steps matters.
 */
#include "app/cloud/ServiceClient.h"
#include "core/cloud/CloudServiceRecords.h"
#include "FakeService.h"
#include "OffscreenApplication.h"
#include "platform/HttpsRequest.h"
#include "platform/SecretStore.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

// One case of the table: reply is the single answer scripted for the status path, and check makes
// the request and judges the outcome. A check must call cloudRequest exactly once, because the
// loop afterwards asserts one logged request.
struct Row {
    const char *name;
    nlohmann::json reply;
    std::function<void(ServiceClient &)> check;
};

// ADD_FAILURE records a failure without throwing, so a request that wrongly succeeds is reported
// here and the caller carries on. A transport error is not caught here and escapes to the test.
void expectServiceError(ServiceClient &client, const std::string &code, const std::string &message) {
    try {
        client.cloudRequest("status", {{"token", "t"}});
        ADD_FAILURE() << "no error";
    } catch (const CloudServiceError &error) {
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.message(), message);
    }
}

// The counterpart for failures below the service's own answers, where no usable reply arrived. It
// compares only the code and prints the error text on a mismatch.
void expectTransport(ServiceClient &client, PlatformError::Code code) {
    try {
        client.cloudRequest("status", {{"token", "t"}});
        ADD_FAILURE() << "no error";
    } catch (const HttpsRequest::Error &error) {
        EXPECT_EQ(error.code(), code) << error.what();
    }
}

TEST(ServiceClientHttp, RepliesAreJudged) {
    offscreenApplication();
    // The size rows sit on both sides of the limit: 1,999,999 bytes come back whole, one byte more
    // is badServerResponse. The two cut rows expect networkConnectionLost for announced and
    // chunked lengths alike, so a shortened body is not taken for a complete one.
    std::vector<Row> rows = {
        {"200 empty",
         {{"status", 200}, {"body", ""}},
         [](ServiceClient &client) {
             EXPECT_EQ(client.cloudRequest("status", {{"token", "t"}}), "");
         }},
        {"1,999,999 bytes",
         {{"status", 200}, {"filler", 1999999}},
         [](ServiceClient &client) { EXPECT_EQ(client.cloudRequest("status", {}).size(), 1999999u); }},
        {"2,000,000 bytes",
         {{"status", 200}, {"filler", 2000000}},
         [](ServiceClient &client) { expectTransport(client, PlatformError::badServerResponse); }},
        {"endless body announcing 10 MB",
         {{"status", 200}, {"headers", {{"Content-Length", "10000000"}}}, {"filler", 10000000}, {"trickle", 0.5}},
         [](ServiceClient &client) { expectTransport(client, PlatformError::badServerResponse); }},
        {"401 service error",
         {{"status", 401}, {"body", R"({"error":"session","message":"m"})"}},
         [](ServiceClient &client) { expectServiceError(client, "session", "m"); }},
        {"500 html",
         {{"status", 500}, {"body", "<html>oops</html>"}},
         [](ServiceClient &client) {
             expectServiceError(client, "unavailable", "Cloud is unavailable. Local monitoring continues.");
         }},
        {"500 error alone",
         {{"status", 500}, {"body", R"({"error":"x"})"}},
         [](ServiceClient &client) {
             // Valid JSON is not enough: with error but no message, the code "x" is dropped for
             // the general one, while the 401 row, which has both fields, keeps its own.
             expectServiceError(client, "unavailable", "Cloud is unavailable. Local monitoring continues.");
         }},
        {"content cut",
         {{"status", 200}, {"headers", {{"Content-Length", "1000"}}}, {"filler", 1000}, {"cut", 500}},
         [](ServiceClient &client) { expectTransport(client, PlatformError::networkConnectionLost); }},
        {"chunks cut",
         {{"status", 200}, {"filler", 1000}, {"chunked", true}, {"cut", 500}},
         [](ServiceClient &client) { expectTransport(client, PlatformError::networkConnectionLost); }},
        {"302",
         {{"status", 302}, {"headers", {{"Location", "/elsewhere"}}}, {"body", ""}},
         [](ServiceClient &client) {
             expectServiceError(client, "unavailable", "Cloud is unavailable. Local monitoring continues.");
         }},
        {"silent",
         {{"status", 200}, {"delay", 5}, {"body", "{}"}},
         [](ServiceClient &client) {
             // Must be set before the request, and well below the reply's delay of 5, so that the
             // client gives up first.
             client.idleTimeout = std::chrono::seconds(1);
             expectTransport(client, PlatformError::timedOut);
         }},
    };
    FixtureTree tree;
    FileSecretStore store((tree.root() / "data").string());
    std::string identity;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new service starts with an empty log, which makes the count of one below hold for this
        // row alone.
        FakeService service;
        service.setRules({{"/api/cloud/status", {row.reply}}});
        ServiceClient client(service.base() + "/", store, false, service.authorityPath());
        row.check(client);
        std::string stored = *store.read(ServiceClient::identityService(), ServiceClient::identityAccount);
        // The first row only records the identity; the comparison gains its force from the second
        // row on.
        if (identity.empty())
            identity = stored;
        EXPECT_EQ(stored, identity) << "the identity item stays as it was";
        std::vector<nlohmann::json> requests = service.requests();
        // Being an ASSERT, this ends the whole test on a mismatch, which keeps requests[0] below
        // from reading an empty list.
        ASSERT_EQ(requests.size(), 1u) << "one request, no redirect followed";
        EXPECT_EQ(requests[0]["path"], "/api/cloud/status");
        // No row passes a platform, so the client itself must have added it.
        EXPECT_EQ(requests[0]["payload"]["platform"], "linux");
    }
}

TEST(ServiceClientHttp, SignatureAddressAndTrust) {
    offscreenApplication();
    FixtureTree tree;
    FileSecretStore store((tree.root() / "data").string());
    FakeService service;
    service.setRules({{"/v2/api/cloud/pair", {{{"status", 200}, {"body", "ok"}}}}});
    ServiceClient client(service.base() + "/v2", store, false, service.authorityPath());
    EXPECT_EQ(client.cloudRequest("pair", {{"challenge", "c"}}), "ok") << "the fake verified the signature";
    EXPECT_EQ(service.requests().at(0)["payload"]["challenge"], "c");

    // An identity whose public key is not its key's: the service refuses the signature.
    InstallationIdentity forged = client.identity();
    forged.publicKey = InstallationIdentity::create().publicKey;
    // Written before the next client is made, so that client works with the mismatched pair.
    store.write(ServiceClient::identityService(), ServiceClient::identityAccount, forged.encode());
    ServiceClient lying(service.base() + "/v2", store, false, service.authorityPath());
    try {
        lying.cloudRequest("pair", {});
        ADD_FAILURE() << "no error";
    } catch (const CloudServiceError &error) {
        EXPECT_EQ(error.code(), "signature");
    }

    FixtureTree other;
    FakeService::makeAuthority(other, "other");
    // The service's certificate does not come from this authority, so the connection fails before
    // the forged identity could matter.
    ServiceClient untrusting(service.base() + "/v2", store, false, other.path("other.pem").string());
    try {
        untrusting.cloudRequest("pair", {});
        ADD_FAILURE() << "no error";
    } catch (const HttpsRequest::Error &error) {
        EXPECT_EQ(error.code(), PlatformError::secureConnectionFailed);
        EXPECT_STREQ(error.what(), "A secure connection to the server could not be made.");
    }

    FakeService plain(FakeService::Transport::plain);
    int before = static_cast<int>(plain.requests().size());
    ServiceClient cleartext(plain.base(), store, false);
    EXPECT_THROW(cleartext.cloudRequest("pair", {}), CloudServiceError);
    // An unchanged count shows the client refused the plain address itself, before any request
    // reached the service.
    EXPECT_EQ(static_cast<int>(plain.requests().size()), before);
}

} // namespace
} // namespace caldrix
