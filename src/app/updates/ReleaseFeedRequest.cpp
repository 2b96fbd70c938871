#include "ReleaseFeedRequest.h"

#include "BuildInfo.h"
#include "release/AppRelease.h"
#include "release/RunningRelease.h"

#include <QUrl>
#include <sys/utsname.h>

namespace caldrix::ReleaseFeedDiagnostic {

namespace {

std::string kernelRelease() {
    struct utsname names {};
    return uname(&names) == 0 ? std::string(names.release) : std::string();
}

} // namespace

Settings buildSettings() {
    Settings settings;
    settings.releaseHost = std::string(BuildInfo::releaseHost);
    QUrl feed(QString::fromStdString("https://" + settings.releaseHost + "/updates/latest.json"));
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
    if (request && request->reason() == HttpsRequest::Error::Reason::bodyCapExceeded)
        return failureLine(ReleaseError(ReleaseError::invalidManifest));
    return std::string("Update check failed: ") + error.what();
}

std::string verdict(const Settings &settings) {
    if (settings.releaseHost.empty())
        return "Update check failed: No release host is configured in this build.";
    HttpsRequest::Options options = requestOptions(settings);
    bool refused = false;
    options.onHead = [&](const HttpsRequest::Head &head) {
        refused = !acceptsHead(head, settings.feedURL);
        return !refused;
    };
    try {
        HttpsRequest::Result reply = HttpsRequest(settings.authorities).run(settings.feedURL, options);
        AppRelease release = AppRelease::decode(reply.body, settings.releaseHost);
        ReleaseAvailability availability =
            release.availability(settings.currentBuild, RunningRelease::systemVersion(settings.kernelRelease));
        return "Version " + release.version + ". Update status: " + std::string(rawValue(availability));
    } catch (const HttpsRequest::Error &error) {
        // The head callback ended the request: cancelled is its refusal.
        if (refused && error.code() == PlatformError::cancelled)
            return failureLine(ReleaseError(ReleaseError::invalidResponse));
        return failureLine(error);
    } catch (const std::exception &error) {
        return failureLine(error);
    }
}

} // namespace caldrix::ReleaseFeedDiagnostic
