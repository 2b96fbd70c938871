/*
 * Checks how the records of the cloud service are read from JSON and written back, and how Base64
 * text is encoded and decoded. Sample texts pass through one helper that parses them and hands
 * them to the record's own reader, and a table of small changes to a valid record shows which of
 * them are refused. Required keys must be there with the right type, while optional ones may be
 * absent or null and are left out again on writing.
 */
#include "core/base/Base64.h"
#include "core/base/Json.h"
#include "core/cloud/CloudServiceRecords.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace {

// Text that is not JSON at all fails in nlohmann's parse, before the record's own checks begin.
template <class Record> Record read(const std::string &text) {
    nlohmann::json value = nlohmann::json::parse(text);
    return Record::fromJson(JsonReader(value));
}

constexpr const char *fullCredentials =
    R"({"token":"t","deviceID":"d","accountID":"a","email":"e@x","generation":"g","mode":"private"})";

TEST(CloudRecords, CredentialsRoundTripAndOptionals) {
    CloudCredentials credentials = read<CloudCredentials>(fullCredentials);
    // The scope joins account, device and generation with colons, in an order that differs from
    // the keys in the text above.
    EXPECT_EQ(credentials.scope(), "a:d:g");
    EXPECT_FALSE(credentials.pendingMode);
    EXPECT_FALSE(credentials.pendingDisconnect);
    EXPECT_EQ(credentials.toJson(), nlohmann::json::parse(fullCredentials)) << "no optional key written";

    // A null reads the same as an absent key, so the result equals the credentials read without
    // them.
    nlohmann::json withNulls = nlohmann::json::parse(fullCredentials);
    withNulls["pendingMode"] = nullptr;
    withNulls["pendingDisconnect"] = nullptr;
    EXPECT_EQ(read<CloudCredentials>(withNulls.dump()), credentials);

    credentials.pendingDisconnect = false;
    credentials.pendingMode = "off";
    CloudCredentials again = read<CloudCredentials>(credentials.toJson().dump());
    EXPECT_EQ(again, credentials);
    // Compared with false on purpose: EXPECT_FALSE on an optional asks whether it is empty, and
    // here a stored false has to survive the round trip as a value.
    EXPECT_EQ(again.pendingDisconnect, false);
}

// Each case differs from a valid record in one point, so a failure can be traced to that point.
// Unknown keys are accepted and wrong types are not converted.
TEST(CloudRecords, StrictReading) {
    struct Case {
        const char *name;
        std::function<void()> read;
        bool fails;
    };
    // A discarded value stands for removing the key. Null cannot play that part, because a key
    // holding null is a case of its own.
    auto credentialsWith = [](const char *key, nlohmann::json value) {
        nlohmann::json json = nlohmann::json::parse(fullCredentials);
        if (value.is_discarded())
            json.erase(key);
        else
            json[key] = std::move(value);
        return json.dump();
    };
    nlohmann::json missing(nlohmann::json::value_t::discarded);
    // The readings are stored as functions and run in the loop below, where the trace names the
    // case. They refer to locals of this test and may not outlive it.
    std::vector<Case> cases = {
        {"no email", [&] { read<CloudCredentials>(credentialsWith("email", missing)); }, true},
        {"generation 7", [&] { read<CloudCredentials>(credentialsWith("generation", 7)); }, true},
        {"token null", [&] { read<CloudCredentials>(credentialsWith("token", nullptr)); }, true},
        {"pendingDisconnect text", [&] { read<CloudCredentials>(credentialsWith("pendingDisconnect", "yes")); }, true},
        {"unknown key", [&] { read<CloudCredentials>(credentialsWith("other", 1)); }, false},
        {"device", [] { read<CloudDevice>(R"({"id":"i","name":"n","platform":"linux","mode":"off"})"); }, false},
        {"device without platform", [] { read<CloudDevice>(R"({"id":"i","name":"n","mode":"off"})"); }, true},
        {"device archivedAt 1",
         [] { read<CloudDevice>(R"({"id":"i","name":"n","platform":"p","mode":"off","archivedAt":1})"); }, true},
        {"error with empty message", [] { read<CloudServiceError>(R"({"error":"x","message":""})"); }, false},
        {"error alone", [] { read<CloudServiceError>(R"({"error":"x"})"); }, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        if (test.fails)
            EXPECT_THROW(test.read(), JsonError);
        else
            EXPECT_NO_THROW(test.read());
    }
}

TEST(CloudRecords, DevicesAndErrors) {
    CloudDevice device = read<CloudDevice>(
        R"({"id":"pc","name":"Previous PC","platform":"windows","mode":"off","archivedAt":"2026-09-01",
                              "lastBackupAt":null})");
    EXPECT_EQ(device.archivedAt, "2026-09-01");
    EXPECT_FALSE(device.lastBackupAt);
    // The null date is dropped on writing. The keys come out in alphabetical order, because
    // nlohmann's json keeps its objects sorted.
    EXPECT_EQ(device.toJson().dump(),
              R"({"archivedAt":"2026-09-01","id":"pc","mode":"off","name":"Previous PC","platform":"windows"})");

    CloudServiceError error = read<CloudServiceError>(R"({"error":"session","message":"m"})");
    EXPECT_EQ(error.code(), "session");
    EXPECT_STREQ(error.what(), "m");
    EXPECT_EQ(error.toJson().dump(), R"({"error":"session","message":"m"})");
    EXPECT_STREQ(CloudServiceError::unavailable().what(), "Cloud is unavailable. Local monitoring continues.");
    EXPECT_EQ(CloudServiceError::configuration().code(), "configuration");
}

// The valid texts cover both lengths of padding and none. The three-byte case gives its length
// explicitly, since its last byte is zero, and its slashes show the standard alphabet.
TEST(CloudRecords, PaddedBase64) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    for (const Case &test : std::vector<Case>{
             {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xff\xfe\x00", 3), "//4A"}}) {
        EXPECT_EQ(base64::encode(test.bytes), test.text);
        EXPECT_EQ(base64::decode(test.text), test.bytes);
    }
    // Decoding accepts one spelling per value. "Zh==" would give the same byte as "Zg==", but the
    // four bits left over from h are 0001 instead of zero. The others have missing, misplaced or
    // surplus padding, a second text after the padding, or white space.
    for (const char *bad : {"Zg", "Zg=", "Zh==", "Z===", "Zg==Zg==", "Zm9v\n", "Zm 9", "Z=g="})
        EXPECT_FALSE(base64::decode(bad)) << bad;
}

} // namespace
} // namespace caldrix
