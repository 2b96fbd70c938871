// The feedback form's one request: unsigned, judged at the reply's head, so
// an accepted message never waits for a body and a refusal reads at most
// feedbackReplyCap bytes.

#include "app/cloud/ServiceClient.h"
#include "app/cloud/ServicePost.h"
#include "BuildInfo.h"
#include "core/base/Json.h"
#include "core/cloud/CloudServiceRecords.h"
#include "platform/HttpsRequest.h"
#include "platform/MainThread.h"

namespace caldrix {

namespace {

// The text of a reply other than 200: the service's error, else the fixed one.
std::string refusal(const std::string &body) {
    try {
        return CloudServiceError::fromJson(JsonReader(parseOutsideJson(body))).message();
    } catch (const std::exception &) {
        return ServiceClient::feedbackFailedMessage;
    }
}

} // namespace

std::string ServiceClient::buildVersion() {
    return std::string(BuildInfo::version);
}
std::string ServiceClient::buildNumber() {
    return std::string(BuildInfo::build);
}

bool ServiceClient::feedbackAvailable() const {
    try {
        serviceURL("api/feedback");
        return true;
    } catch (const CloudServiceError &) {
        return false;
    }
}

void ServiceClient::sendFeedback(std::string body, std::chrono::milliseconds timeout, std::weak_ptr<bool> alive,
                                 FeedbackAnswer done) const {
    std::optional<Prepared> prepared;
    try {
        prepared.emplace(post(serviceURL("api/feedback"), std::move(body)));
    } catch (const CloudServiceError &) {
        toMainThread(alive, [done] { done(std::string(feedbackUnavailableMessage)); });
        return;
    }
    HttpsRequest::Options &options = prepared->options;
    options.idleTimeout = timeout;
    options.totalTimeout = timeout;
    options.bodyCap = feedbackReplyCap;
    // A 200 ends the transfer at its head: its body means nothing.
    auto status = std::make_shared<std::optional<int>>();
    options.onHead = [status](const HttpsRequest::Head &head) {
        *status = head.status;
        return head.status != 200;
    };
    prepared->request.start(prepared->url, std::move(options), alive,
                            [status, done = std::move(done)](HttpsRequest::Outcome outcome) {
                                if (auto *result = std::get_if<HttpsRequest::Result>(&outcome)) {
                                    if (result->status == 200)
                                        return done(std::nullopt);
                                    return done(refusal(result->body));
                                }
                                const auto &error = std::get<HttpsRequest::Error>(outcome);
                                if (*status == 200 && error.code() == PlatformError::cancelled)
                                    return done(std::nullopt);
                                // A head came but its body did not, whole and in time.
                                if (status->has_value() || error.code() == PlatformError::timedOut)
                                    return done(std::string(feedbackFailedMessage));
                                done(error.description());
                            });
}

} // namespace caldrix
