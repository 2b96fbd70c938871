/*
 * Fetches the release manifest, judges it and turns the result into a FeedOutcome or one line of
 * text. fetchRelease does the work through callbacks: the head is checked first, then the body is
 * decoded and compared with the running build and kernel. verdict wraps it in a local event loop
 * for callers that need to wait. Failures are worded by failureLine, except for a missing host,
 * which has its own fixed text.
 */
#include "app/updates/ReleaseFeedRequest.h"

#include "BuildInfo.h"
#include "core/release/AppRelease.h"
#include "core/release/RunningRelease.h"

#include <QEventLoop>
#include <QUrl>
#include <sys/utsname.h>

namespace caldrix::ReleaseFeedDiagnostic {

namespace {

std::string kernelRelease() {
    struct utsname names {};
    // An empty text stands for a failed uname call.
    return uname(&names) == 0 ? std::string(names.release) : std::string();
}

} // namespace

Settings buildSettings() {
    Settings settings;
    settings.releaseHost = std::string(BuildInfo::releaseHost);
    QUrl feed(QString::fromStdString("https://" + settings.releaseHost + "/updates/latest.json"));
    // Stored fully encoded because acceptsHead compares it with the final URL character by
    // character.
    settings.feedURL = feed.toString(QUrl::FullyEncoded).toStdString();
    settings.currentBuild = RunningRelease::buildNumber(BuildInfo::build);
    settings.kernelRelease = kernelRelease();
    return settings;
}

HttpsRequest::Options requestOptions(const Settings &settings) {
    HttpsRequest::Options options;
    options.method = "GET";
    options.idleTimeout = settings.idleTimeout;
    options.totalTimeout = settings.totalTimeout;
    options.bodyCap = AppRelease::largestManifest;
    return options;
}

bool acceptsHead(const HttpsRequest::Head &head, const std::string &feedURL) {
    return head.status == 200 && head.finalURL == feedURL && head.mediaType == "application/json";
}

std::string failureLine(const std::exception &error) {
    auto *request = dynamic_cast<const HttpsRequest::Error *>(&error);
    // An oversized body is worded like any invalid manifest. The inner call gets a ReleaseError,
    // so it goes no deeper.
    if (request && request->reason() == HttpsRequest::Error::Reason::bodyCapExceeded)
        return failureLine(ReleaseError(ReleaseError::invalidManifest));
    return std::string("Update check failed: ") + error.what();
}

void fetchRelease(const Settings &settings, std::weak_ptr<bool> alive, std::function<void(FeedOutcome)> done) {
    if (settings.releaseHost.empty()) {
        FeedOutcome outcome;
        outcome.failure = "Update check failed: No release host is configured in this build.";
        // Here done runs before fetchRelease returns, so callers must be ready for an immediate
        // answer.
        done(std::move(outcome));
        return;
    }
    HttpsRequest::Options options = requestOptions(settings);
    // Shared by the head check and finish, as a refused head comes back only as a cancelled
    // request.
    auto refused = std::make_shared<bool>(false);
    options.onHead = [refused, feedURL = settings.feedURL](const HttpsRequest::Head &head) {
        *refused = !acceptsHead(head, feedURL);
        return !*refused;
    };
    auto finish = [settings, refused, done = std::move(done)](HttpsRequest::Outcome reply) {
        auto fail = [&done](const std::exception &error) {
            FeedOutcome outcome;
            outcome.failure = failureLine(error);
            done(std::move(outcome));
        };
        if (auto *error = std::get_if<HttpsRequest::Error>(&reply)) {
            // The head callback ended the request: cancelled is its refusal.
            if (*refused && error->code() == PlatformError::cancelled)
                fail(ReleaseError(ReleaseError::invalidResponse));
            else
                fail(*error);
            return;
        }
        try {
            // Filled locally, so a manifest that decode rejects by throwing leaves no half-made
            // outcome for done.
            FeedOutcome outcome;
            outcome.release = AppRelease::decode(std::get<HttpsRequest::Result>(reply).body, settings.releaseHost);
            outcome.availability = outcome.release->availability(settings.currentBuild,
                                                                 RunningRelease::systemVersion(settings.kernelRelease));
            done(std::move(outcome));
        } catch (const std::exception &error) {
            fail(error);
        }
    };
    HttpsRequest(settings.authorities).start(settings.feedURL, options, std::move(alive), std::move(finish));
}

std::string verdict(const Settings &settings) {
    std::optional<FeedOutcome> outcome;
    auto alive = std::make_shared<bool>(true);
    QEventLoop loop;
    fetchRelease(settings, alive, [&](FeedOutcome reached) {
        outcome = std::move(reached);
        loop.quit();
    });
    // With an immediate answer, quit was called before the loop ran and would not stop it, so exec
    // would wait on. Entering only without an outcome avoids that.
    if (!outcome)
        loop.exec();
    *alive = false;
    // The loop can also end without an answer, for instance when the application exits; that reads
    // as cancelled.
    if (!outcome)
        return failureLine(PlatformError(PlatformError::cancelled));
    if (!outcome->release)
        return outcome->failure;
    return "Version " + outcome->release->version + ". Update status: " + std::string(rawValue(outcome->availability));
}

} // namespace caldrix::ReleaseFeedDiagnostic
