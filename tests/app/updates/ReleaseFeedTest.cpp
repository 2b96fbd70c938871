/*
 * Runs the whole feed check over TLS against a local fake service and compares the one line it
 * returns. Each table row gives the service a reply, takes fresh settings, optionally adjusts
 * them, and then checks the verdict and that exactly one request arrived. The helpers at the top
 * build the replies from one good manifest, so a row states just what it changes. A second test
 * covers failures below HTTP, where no reply is judged.
 */
#include "app/updates/ReleaseFeedRequest.h"
#include "core/release/AppRelease.h"
#include "FakeService.h"
#include "OffscreenApplication.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace caldrix {
namespace {

using Json = nlohmann::json;
using ReleaseFeedDiagnostic::Settings;

const std::string invalidResponse =
    "Update check failed: ReleaseError 1 (invalidResponse): the release feed's reply was refused.";
const std::string invalidManifest =
    "Update check failed: ReleaseError 0 (invalidManifest): the release manifest was refused.";
const std::string available = "Version 1.4.2. Update status: available";

// The build goes into both the build field and the download URL, so the two agree for every value;
// manifest(0) then breaks just the rule on the build.
std::string manifest(std::int64_t build = 57) {
    return Json{
        {"schemaVersion", 1},
        {"version", "1.4.2"},
        {"build", build},
        {"minimumSystemVersion", "6.1"},
        {"architecture", std::string(AppRelease::acceptedArchitecture)},
        {"downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-" + std::to_string(build) + ".zip"},
        {"sha256", std::string(64, 'c')},
        {"notes", {"Quieter fans."}},
    }
        .dump();
}

// Spaces after a JSON document don't change its meaning, so the size alone decides the outcome.
// The size must be at least the manifest's own length, since the subtraction is unsigned and would
// wrap.
std::string padded(std::size_t size) {
    std::string text = manifest();
    return text + std::string(size - text.size(), ' ');
}

// Still valid JSON, but with the build as a string: it passes the syntax check and fails at the
// typed read, which names the field.
std::string withTextBuild() {
    Json document = Json::parse(manifest());
    document["build"] = "57";
    return document.dump();
}

// Members of extra are merged into the top level of the answer and win over status and headers if
// they repeat them.
Json reply(int status, Json headers, Json extra = Json::object()) {
    Json answer = {{"status", status}, {"headers", std::move(headers)}};
    answer.update(extra);
    return answer;
}

Json json(const std::string &body) {
    return reply(200, {{"Content-Type", "application/json"}}, {{"body", body}});
}

struct Row {
    const char *name;
    Json reply;
    std::string line;
    std::function<void(Settings &)> adjust = {};
};

class ReleaseFeed : public testing::Test {
protected:
    // The check uses Qt's networking, which needs an application object, so it is made before each
    // test.
    void SetUp() override { offscreenApplication(); }

    // The service's own authority is passed in, as its certificate would otherwise be refused; the
    // last test shows that by clearing it. The kernel release carries a distribution suffix on
    // purpose: it must still satisfy a minimum of 6.1.
    Settings settings() const {
        Settings settings;
        settings.releaseHost = "releases.example";
        settings.feedURL = service.base() + "/updates/latest.json";
        settings.kernelRelease = "6.1.0-28-amd64";
        settings.authorities = QSslCertificate::fromPath(QString::fromStdString(service.authorityPath()));
        return settings;
    }

    FakeService service;
};

TEST_F(ReleaseFeed, PrintsTheVerdictOfTheFetchedManifest) {
    const std::string feedURL = service.base() + "/updates/latest.json";
    // The trickling rows can't finish in time if the body is awaited: 100 bytes at one per 0.5 s
    // take 50 s against a limit of 2 s. Those that expect a refusal therefore prove it came from
    // the head, while the last row, whose head is good, has to wait for its body and times out.
    const std::vector<Row> rows = {
        {"available", json(manifest()), available},
        {"current", json(manifest()), "Version 1.4.2. Update status: current",
         [](Settings &s) { s.currentBuild = 57; }},
        {"requiresNewerSystem", json(manifest()), "Version 1.4.2. Update status: requiresNewerSystem",
         [](Settings &s) { s.kernelRelease = "6.0.19-1-amd64"; }},
        {"204", reply(204, Json::object()), invalidResponse},
        {"301 to the feed itself", reply(301, {{"Location", feedURL}}), invalidResponse},
        {"302 to the same host", reply(302, {{"Location", service.base() + "/updates/other.json"}}), invalidResponse},
        {"304", reply(304, {{"Content-Type", "application/json"}}), invalidResponse},
        {"404", reply(404, {{"Content-Type", "application/json"}}, {{"body", manifest()}}), invalidResponse},
        {"500", reply(500, Json::object(), {{"body", "oops"}}), invalidResponse},
        {"text/plain", reply(200, {{"Content-Type", "text/plain"}}, {{"body", manifest()}}), invalidResponse},
        {"no Content-Type", reply(200, Json::object(), {{"body", manifest()}}), invalidResponse},
        {"media type in capitals",
         reply(200, {{"Content-Type", "APPLICATION/JSON; charset=utf-8"}}, {{"body", manifest()}}), available},
        {"65,536 bytes", json(padded(65536)), available},
        {"65,537 bytes", json(padded(65537)), invalidManifest},
        {"65,537 bytes in chunks",
         reply(200, {{"Content-Type", "application/json"}}, {{"body", padded(65537)}, {"chunked", true}}),
         invalidManifest},
        // Announced, then one byte every 0.5 s: only a judgement at the head ends it in time.
        {"200 announcing 65,537 bytes",
         reply(200, {{"Content-Type", "application/json"}, {"Content-Length", "65537"}},
               {{"filler", 65537}, {"trickle", 0.5}}),
         invalidManifest, [](Settings &s) { s.totalTimeout = std::chrono::seconds(5); }},
        {"404 announcing 100,000 bytes",
         reply(404, {{"Content-Length", "100000"}}, {{"filler", 100000}, {"trickle", 0.5}}), invalidResponse,
         [](Settings &s) { s.totalTimeout = std::chrono::seconds(5); }},
        {"404 trickling", reply(404, Json::object(), {{"filler", 100}, {"trickle", 0.5}, {"chunked", true}}),
         invalidResponse, [](Settings &s) { s.totalTimeout = std::chrono::seconds(2); }},
        {"not JSON", json("<html>maintenance</html>"), "Update check failed: The data is not valid JSON."},
        {"build as text", json(withTextBuild()), "Update check failed: build: expected an integer"},
        {"broken rule", json(manifest(0)), invalidManifest},
        {"trickling past the total time-out",
         reply(200, {{"Content-Type", "application/json"}}, {{"body", manifest()}, {"trickle", 0.5}}),
         "Update check failed: The request timed out.", [](Settings &s) { s.totalTimeout = std::chrono::seconds(2); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        service.setRules({{"/updates/latest.json", {row.reply}}});
        // The service lives through the whole table and keeps its request list, so each row counts
        // from where the previous one stopped.
        std::size_t before = service.requests().size();
        Settings settings = this->settings();
        if (row.adjust)
            row.adjust(settings);
        EXPECT_EQ(ReleaseFeedDiagnostic::verdict(settings), row.line);
        std::vector<Json> requests = service.requests();
        // Fatal, so that back() below is not called on an empty list.
        ASSERT_EQ(requests.size(), before + 1) << "one request, no redirect followed";
        EXPECT_EQ(requests.back()["method"], "GET");
        EXPECT_EQ(requests.back()["path"], "/updates/latest.json");
    }
}

TEST_F(ReleaseFeed, TransportFailuresKeepTheirOwnText) {
    // A service that was started and then destroyed leaves an address where nothing listens any
    // more, which gives a refused connection without guessing a free port.
    auto gone = std::make_unique<FakeService>();
    std::string closed = gone->base() + "/updates/latest.json";
    gone.reset();
    Settings settings = this->settings();
    settings.feedURL = closed;
    EXPECT_EQ(ReleaseFeedDiagnostic::verdict(settings), "Update check failed: Could not connect to the server.");

    service.setRules({{"/updates/latest.json", {json(manifest())}}});
    settings = this->settings();
    // With no extra authority only the system's remain, and they don't vouch for the service's
    // certificate. The rule for a good manifest is in place, so the TLS failure alone explains the
    // line.
    settings.authorities.clear();
    EXPECT_EQ(ReleaseFeedDiagnostic::verdict(settings),
              "Update check failed: A secure connection to the server could not be made.")
        << "an unknown authority is refused";
}

} // namespace
} // namespace caldrix
