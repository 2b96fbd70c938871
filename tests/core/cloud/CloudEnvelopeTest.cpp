/*
 * Checks the signed request envelope and the key pair behind it. CloudEnvelope::make merges its
 * own fields with the caller's values into compact JSON, and the body carries that payload and its
 * signature, both as Base64. The tests go the other way: they decode the body, compare the payload
 * with what was put in, and let the openssl command judge the signature. Each test creates its own
 * identities, and the clock is fixed where the timestamp is compared.
 */
#include "core/cloud/CloudEnvelope.h"

#include "ChildProcess.h"
#include "core/base/Base64.h"
#include "core/base/WallClock.h"
#include "core/cloud/InstallationIdentity.h"
#include "FixtureTree.h"

#include <cmath>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <set>
#include <string>

namespace caldrix {
namespace {

// What `openssl dgst` says of the signature over payload.
std::string verify(const FixtureTree &tree, const InstallationIdentity &identity, const std::string &payload,
                   const std::string &signature) {
    // The public key is already DER and is written unchanged, which is why openssl is told
    // -keyform DER. Checking with a separate program means that signing is not measured against
    // its own code.
    tree.write("key.der", identity.publicKey);
    tree.write("payload", payload);
    tree.write("signature.der", signature);
    return runCommand({"openssl", "dgst", "-sha256", "-keyform", "DER", "-verify", tree.path("key.der").string(),
                       "-signature", tree.path("signature.der").string(), tree.path("payload").string()})
        .output;
}

TEST(CloudEnvelope, PayloadKeysNonceAndSignature) {
    WallClock::Override clock([] { return Date::fromUnix(1767700000.5); });
    InstallationIdentity identity = InstallationIdentity::create();
    CloudEnvelope first = CloudEnvelope::make(identity, "pair", nlohmann::json::object());
    // Same identity, operation and fixed time as the first, which leaves the nonce as the
    // difference between the two payloads.
    CloudEnvelope second = CloudEnvelope::make(identity, "pair", nlohmann::json::object());

    nlohmann::json payload = nlohmann::json::parse(first.payload);
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted, so this loop yields them in order however the text
    // was written. The comparison with dump() below is what proves the order in the payload
    // itself.
    for (auto it = payload.begin(); it != payload.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"installationID", "nonce", "operation", "platform", "publicKey", "timestamp"}));
    EXPECT_EQ(first.payload, payload.dump()) << "compact, keys sorted";
    EXPECT_EQ(payload["operation"], "pair");
    EXPECT_EQ(payload["platform"], "linux");
    EXPECT_EQ(payload["timestamp"], 1767700000.5);
    EXPECT_EQ(payload["publicKey"], base64::encode(identity.publicKey));
    std::string nonce = payload["nonce"];
    EXPECT_EQ(nonce.size(), 36u);
    EXPECT_EQ(nonce.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_NE(nlohmann::json::parse(second.payload)["nonce"], nonce);

    nlohmann::json body = nlohmann::json::parse(first.body);
    // The body carries the payload as encoded text, so a receiver can check the very bytes that
    // were signed without rebuilding the JSON.
    EXPECT_EQ(base64::decode(body["payload"].get<std::string>()), first.payload);
    std::string signature = *base64::decode(body["signature"].get<std::string>());
    FixtureTree tree;
    EXPECT_NE(verify(tree, identity, first.payload, signature).find("Verified OK"), std::string::npos);
    std::string flipped = first.payload;
    // Turns the t at index 10, inside the key installationID, into a u. One changed bit at equal
    // length must be enough to break the signature.
    flipped[10] ^= 1;
    // OpenSSL 3.0 prints "Verification failure", later ones "Verification Failure".
    std::string refused = verify(tree, identity, flipped, signature);
    EXPECT_NE(refused.find("Verification "), std::string::npos) << refused;
    EXPECT_EQ(refused.find("Verified OK"), std::string::npos) << refused;
}

TEST(CloudEnvelope, CallerValuesWinAndNestedKeysAreSorted) {
    InstallationIdentity identity = InstallationIdentity::create();
    // The caller's platform replaces the built-in linux. The braces make records an array with one
    // object, given as z, a and expected as a, z.
    CloudEnvelope envelope = CloudEnvelope::make(
        identity, "sync", {{"platform", "other"}, {"records", {{{"z", 1}, {"a", 2}}}}, {"token", "t"}});
    EXPECT_NE(envelope.payload.find(R"("platform":"other")"), std::string::npos);
    EXPECT_NE(envelope.payload.find(R"("records":[{"a":2,"z":1}])"), std::string::npos);
    // On its own nlohmann::json writes NaN as null, which would lose the value silently, so make
    // has to throw.
    EXPECT_THROW(CloudEnvelope::make(identity, "sync", {{"value", std::nan("")}}), JsonError);
}

TEST(CloudEnvelope, PlatformLeftOutOnlyWhenAsked) {
    InstallationIdentity identity = InstallationIdentity::create();
    nlohmann::json omitted = nlohmann::json::parse(
        CloudEnvelope::make(identity, "consent", {{"consent", true}}, CloudEnvelope::Platform::omitted).payload);
    EXPECT_FALSE(omitted.contains("platform"));
    EXPECT_EQ(omitted["consent"], true);
    EXPECT_EQ(omitted["operation"], "consent");
    EXPECT_TRUE(omitted.contains("nonce") && omitted.contains("timestamp") && omitted.contains("publicKey"));
    // The default still names the platform; leaving it out takes the explicit fourth argument.
    nlohmann::json named = nlohmann::json::parse(CloudEnvelope::make(identity, "consent", {{"consent", true}}).payload);
    EXPECT_EQ(named["platform"], "linux");
}

TEST(CloudEnvelope, KeysAreCompactRepresentableAndRebuiltFromTheirScalar) {
    std::set<std::string> ids;
    BIGNUM *prime = nullptr;
    // The prime of the P-256 field. BN_hex2bn allocates the number because the pointer is null, so
    // it is freed after the loop.
    BN_hex2bn(&prime, "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
    // A point's x allows two values, y and prime - y, and the key must hold the smaller. A random
    // key does so half the time, so without that rule all eight runs would pass only about once in
    // 256.
    for (int run = 0; run < 8; ++run) {
        InstallationIdentity identity = InstallationIdentity::create();
        ids.insert(identity.installationID);
        ASSERT_TRUE(identity.softwareKey);
        EXPECT_EQ(identity.softwareKey->size(), 32u);
        EXPECT_FALSE(identity.enclaveKey);
        ASSERT_EQ(identity.publicKey.size(), 91u); // SubjectPublicKeyInfo of an uncompressed P-256 point
        // 26 bytes of header, 1 format byte and 32 bytes each for x and y make 91, so y is the
        // last 32. The size assertion above keeps this pointer in range.
        const auto *y = reinterpret_cast<const unsigned char *>(identity.publicKey.data()) + 91 - 32;
        BIGNUM *value = BN_bin2bn(y, 32, nullptr);
        BIGNUM *other = BN_new();
        BN_sub(other, prime, value);
        EXPECT_LE(BN_cmp(value, other), 0);
        BN_free(value);
        BN_free(other);
    }
    BN_free(prime);
    EXPECT_EQ(ids.size(), 8u);

    InstallationIdentity keyless = InstallationIdentity::create();
    keyless.softwareKey.reset();
    // The field is filled, but it does not enable signing here: sign has to throw and not return a
    // made-up signature.
    keyless.enclaveKey = std::string(64, 'x');
    // Caught by hand because the message is compared too; an exception of another type leaves the
    // block and fails the test.
    try {
        keyless.sign("payload");
        ADD_FAILURE() << "signed without a key";
    } catch (const NoSigningKeyError &error) {
        EXPECT_STREQ(error.what(), "This installation has no signing key.");
    }
}

} // namespace
} // namespace caldrix
