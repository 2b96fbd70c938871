#pragma once

#include "core/release/AppRelease.h"
#include "platform/HttpsRequest.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QSslCertificate>
#include <string>

// The request and the verdict of --check-update (ReleaseFeedDiagnostic.h):
// fetches the release manifest from the release host, applies every manifest
// rule and compares the release with the running build and kernel.
namespace caldrix::ReleaseFeedDiagnostic {

// Where the check looks and what it compares with; tests set their own.
struct Settings {
    std::string releaseHost; // empty: the check fails without a request
    std::string feedURL;     // fully encoded
    std::int64_t currentBuild = 0;
    std::string kernelRelease;          // as uname reports it
    QList<QSslCertificate> authorities; // trusted besides the system's (tests)
    std::chrono::milliseconds idleTimeout{10000};
    std::chrono::milliseconds totalTimeout{15000};
};

// This build's: BuildInfo's release host and build number, the running kernel.
Settings buildSettings();

// The feed's request: GET with no header of ours, the settings' time-outs and
// the manifest's size cap. Redirects, cookies and caching are the helper's to
// refuse.
HttpsRequest::Options requestOptions(const Settings &settings);

// Whether a reply head may carry the manifest: status 200, the feed URL
// itself as the final URL (no redirect), media type "application/json".
bool acceptsHead(const HttpsRequest::Head &head, const std::string &feedURL);

// "Update check failed: " + the failure's description. A body over the cap
// is a refused manifest.
std::string failureLine(const std::exception &error);

// What a fetch of the manifest gave: the accepted release and how it
// compares with this build and kernel, or the failure line.
struct FeedOutcome {
    std::optional<AppRelease> release;
    ReleaseAvailability availability = ReleaseAvailability::current;
    std::string failure; // empty with a release
};

// Fetches and decodes the manifest without waiting: done runs once on this
// thread unless alive is gone by then. The one fetch of --check-update and
// the update engine. Needs the application object on this thread.
void fetchRelease(const Settings &settings, std::weak_ptr<bool> alive, std::function<void(FeedOutcome)> done);

// The verdict line without its line break. Blocks while the network answers;
// needs the application object on this thread.
std::string verdict(const Settings &settings);

} // namespace caldrix::ReleaseFeedDiagnostic
