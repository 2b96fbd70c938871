/*
 * Checks the parts of the feed check that need no server: which response head is accepted, which
 * line a failure prints, and what the real settings ask for. The heads are built by hand and
 * passed straight to acceptsHead, and the errors to failureLine. The last test goes through
 * verdict, but with settings that end it before a request.
 */
#include "app/updates/ReleaseFeedRequest.h"
#include "core/base/Json.h"
#include "core/release/AppRelease.h"

#include <gtest/gtest.h>
#include <string>

namespace caldrix::feedheadtests {
namespace {

using namespace ReleaseFeedDiagnostic;

const std::string feed = "https://releases.example/updates/latest.json";

// The last field stays empty, so the rows differ in status, final URL and media type alone.
HttpsRequest::Head head(std::optional<int> status, std::string finalURL, std::string mediaType = "application/json") {
    return {status, std::move(mediaType), std::move(finalURL), std::nullopt};
}

TEST(ReleaseFeedHead, OnlyA200FromTheFeedItselfWithJsonPasses) {
    struct Case {
        const char *name;
        HttpsRequest::Head head;
        bool accepted;
    };
    // Each refused row departs from the accepted first one in a single respect, so the name
    // printed on failure points at the condition that broke. The final URL has to match the feed
    // exactly: even a bare "?" or "#" at its end is refused.
    const Case cases[] = {
        {"200 from the feed", head(200, feed), true},
        {"no status", head(std::nullopt, feed), false},
        {"204", head(204, feed), false},
        {"302", head(302, feed), false},
        {"404", head(404, feed), false},
        {"no final URL", head(200, ""), false},
        {"empty query", head(200, feed + "?"), false},
        {"empty fragment", head(200, feed + "#"), false},
        {"another host", head(200, "https://mirror.example/updates/latest.json"), false},
        {"another port", head(200, "https://releases.example:8443/updates/latest.json"), false},
        {"another path", head(200, "https://releases.example/updates/latest.json/"), false},
        {"http", head(200, "http://releases.example/updates/latest.json"), false},
        {"no media type", head(200, feed, ""), false},
        {"text/plain", head(200, feed, "text/plain"), false},
        {"json with a suffix", head(200, feed, "application/json-seq"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(acceptsHead(c.head, feed), c.accepted) << c.name;
}

TEST(ReleaseFeedHead, FailuresBecomeTheirLine) {
    using Error = HttpsRequest::Error;
    // The same platform error gives two different lines: with the reason bodyCapExceeded it reads
    // as a refused manifest, without a reason as an unreadable response.
    EXPECT_EQ(failureLine(Error(PlatformError::badServerResponse, Error::Reason::bodyCapExceeded)),
              "Update check failed: ReleaseError 0 (invalidManifest): the release manifest was refused.");
    EXPECT_EQ(failureLine(Error(PlatformError::badServerResponse)),
              "Update check failed: The server sent a response that could not be read.");
    EXPECT_EQ(failureLine(Error(PlatformError::timedOut)), "Update check failed: The request timed out.");
    EXPECT_EQ(failureLine(ReleaseError(ReleaseError::invalidResponse)),
              "Update check failed: ReleaseError 1 (invalidResponse): the release feed's reply was refused.");
    EXPECT_EQ(failureLine(JsonSyntaxError()), "Update check failed: The data is not valid JSON.");
    EXPECT_EQ(failureLine(JsonError("build", "expected an integer")),
              "Update check failed: build: expected an integer");
}

TEST(ReleaseFeedHead, TheProductionRequest) {
    Settings settings = buildSettings();
    HttpsRequest::Options options = requestOptions(settings);
    EXPECT_EQ(options.method, "GET");
    EXPECT_TRUE(options.headers.empty()) << "no header of ours";
    EXPECT_TRUE(options.body.empty());
    EXPECT_EQ(options.idleTimeout, std::chrono::seconds(10));
    EXPECT_EQ(options.totalTimeout, std::chrono::seconds(15));
    // The largest body still accepted: ReleaseFeedTest.cpp passes one of 65,536 bytes and refuses
    // one of 65,537.
    EXPECT_EQ(options.bodyCap, 65536u);
    EXPECT_FALSE(options.sinkDescriptor);
    EXPECT_TRUE(settings.authorities.isEmpty()) << "only the system's authorities";
    EXPECT_EQ(settings.feedURL, "https://" + settings.releaseHost + "/updates/latest.json");
}

TEST(ReleaseFeedHead, NoReleaseHostMeansNoRequest) {
    Settings settings;
    // The feed URL is filled in while releaseHost stays empty. The expected line speaks of the
    // missing host and not of a failed connection, so the host is checked before anything is sent.
    settings.feedURL = "https://127.0.0.1:1/updates/latest.json";
    EXPECT_EQ(verdict(settings), "Update check failed: No release host is configured in this build.");
}

} // namespace
} // namespace caldrix::feedheadtests
