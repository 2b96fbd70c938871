#pragma once

#include "app/base/Observed.h"
#include "core/cloud/CloudEnvelope.h"
#include "core/cloud/InstallationIdentity.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

class JoinedThreads;
class SecretStore;

// A 200 reply's body read as JSON. A body that is no JSON keeps the reader's
// error for the step that reads it: some steps never look at the body.
class CloudReply {
public:
    CloudReply() = default;
    explicit CloudReply(std::string_view body);
    // The answer; throws the reader's error when the body was none.
    nlohmann::json &json();
    // The body's length in bytes.
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size = 0;
    nlohmann::json m_json;
    std::exception_ptr m_unreadable;
};

// The one door to the web service: its base URL and the installation's
// identity, which signs every cloud request. Main thread only.
class ServiceClient {
public:
    // endpoint: the configured base URL text, empty for none. Unless
    // renderRun, the stored identity is loaded now (never created); a failed
    // read leaves it for the next identity() call.
    // authorityPath: a PEM file of certificates trusted besides the system's
    // (tests), empty for none.
    ServiceClient(std::string endpoint, SecretStore &store, bool renderRun, std::string authorityPath = {});

    // The application's client: the build's service URL, the process's
    // secret store, a render run when an argument begins with "--render-".
    static ServiceClient &shared();

    // The base URL as configured; pages and feedback use it unchecked.
    const std::string &endpoint() const { return m_endpoint; }
    // Whether endpoint is a service requests can go to: "https://" exactly,
    // with a host. A build without one offers nothing that needs it.
    static bool serviceAvailable(const std::string &endpoint);
    bool serviceAvailable() const { return serviceAvailable(m_endpoint); }
    // The build's base URL, empty for none, without making the client.
    static std::string configuredEndpoint();
    // The browser page at path below endpoint ("account", "account/privacy"),
    // one "/" between. Any scheme passes, as pages only open in the browser;
    // absent for an empty endpoint or one that is not a URL with a host.
    static std::optional<std::string> pageURL(const std::string &endpoint, std::string_view path);

    // The identity in memory, else the stored one, else a new one that is
    // stored first. Throws SecretStoreError of the store, JsonError for a
    // stored record that does not decode, std::runtime_error when no key can
    // be made. A new identity that could not be saved is forgotten.
    const InstallationIdentity &identity();

    // The base URL + path, one "/" between. Throws CloudServiceError
    // "configuration" unless the configured text starts with "https://"
    // exactly and names a host.
    std::string serviceURL(std::string_view path) const;
    // serviceURL("api/cloud/" + operation).
    std::string requestURL(std::string_view operation) const;

    // The signed body of a request; checks the base URL first, so an
    // unconfigured build never touches the secret store.
    CloudEnvelope envelope(std::string_view operation, const nlohmann::json &values);

    // Posts the signed request and returns the body of a 200 reply. Throws
    // CloudServiceError (the reply's own for another status, else
    // "unavailable"; "configuration" without an https base URL), the
    // identity's errors, and HttpsRequest::Error for transport failures and a
    // body of 2,000,000 bytes or more (badServerResponse). Redirects are
    // never followed. Blocks while the network answers.
    std::string cloudRequest(std::string_view operation, const nlohmann::json &values);
    // The same request without waiting: done gets the reply of a 200, or the
    // error the blocking form would throw, later on the main thread, unless
    // alive is gone or false by then. Never called inside this call. The
    // reply is judged and read on a thread of readers (one that cannot start
    // leaves it to the main thread), so no answer holds the main thread up.
    using CloudAnswer = std::function<void(std::exception_ptr failure, CloudReply reply)>;
    void cloudRequest(std::string_view operation, const nlohmann::json &values, JoinedThreads &readers,
                      std::weak_ptr<bool> alive, CloudAnswer done);
    // The time-out without network activity; tests shorten it.
    std::chrono::milliseconds idleTimeout{30000};

    static std::string identityService();
    static constexpr const char *identityAccount = "installation";

    // Usage statistics ------------------------------------------------------
    // The sharing switch: false until an identity is in memory, then its
    // stored choice.
    const Observed<bool> &telemetry = m_telemetry;
    // The identity's consentPending: a choice the service has not accepted
    // yet. False while no identity is in memory.
    const Observed<bool> &consentPending = m_consentPending;
    // The identity in memory differs from the stored one: its last save
    // failed. Every pass of the usage schedule saves again.
    const Observed<bool> &unsaved = m_unsaved;

    // The usage fields checks set to draw a given state without an identity;
    // each write notifies as the client's own do. Views never stage.
    struct Staged {
        ObservedValue<bool> &telemetry;
    };
    void stage(const std::function<void(Staged &)> &edit) {
        Staged fields{m_telemetry};
        edit(fields);
    }

    // The user's choice: kept with the identity (made first when none is in
    // memory), marked pending, saved, and sent at once as a consent message.
    // False, with nothing changed or sent, when no identity can be had or the
    // build has no service (then the secret store is not touched).
    bool setTelemetry(bool enabled);

    struct UsageServices {
        std::function<double()> monotonic; // seconds of CLOCK_BOOTTIME when empty
        std::function<double()> wall;      // seconds since 1970, WallClock's when empty
        // Calls back on the main thread after seconds of the monotonic
        // clock; a single-shot Qt timer when empty.
        std::function<void(double seconds, std::function<void()>)> after;
        std::optional<std::string> version; // the build's when absent
        std::optional<std::string> build;   // the build's when absent
        // Idle and total time-out of each usage message.
        std::chrono::milliseconds timeout = usageTimeout;
    };
    static constexpr std::chrono::milliseconds usageTimeout{15000};
    static constexpr double usagePassInterval = 30;
    static constexpr double usageAttemptSpacing = 3600;
    static constexpr double usageReportInterval = 86400;
    static constexpr std::uint64_t usageReplyCap = 65536;
    // Replaces the defaults before startUsage and any setTelemetry (tests).
    void setUsageServices(UsageServices services);
    // Starts the usage schedule: a pass now and every 30 s after the last
    // pass's messages are answered, for the life of the client. Later calls
    // do nothing.
    void startUsage();

    // Feedback --------------------------------------------------------------
    static constexpr const char *feedbackUnavailableMessage = "Feedback is unavailable in this build.";
    static constexpr const char *feedbackFailedMessage =
        "Couldn\u2019t send feedback. Your text is still here. Try again.";
    static constexpr std::chrono::milliseconds feedbackTimeout{20000};
    static constexpr std::uint64_t feedbackReplyCap = 65536;
    // The build's version and build number, as the feedback form shows them.
    static std::string buildVersion();
    static std::string buildNumber();
    // Feedback travels only to an https base URL, as the cloud requests do.
    bool feedbackAvailable() const;
    // Posts body (unsigned JSON) to "api/feedback". done gets none when the
    // service answered 200, else the English text to show: the service's
    // own error message, the transport's description, or
    // feedbackFailedMessage for a reply it cannot read (another status
    // without a service error, a body over the cap or cut short, a time-out).
    // Later on the main thread, unless alive is gone by then; never inside
    // this call. Nothing is sent while feedbackAvailable() is false.
    using FeedbackAnswer = std::function<void(std::optional<std::string> failure)>;
    void sendFeedback(std::string body, std::chrono::milliseconds timeout, std::weak_ptr<bool> alive,
                      FeedbackAnswer done) const;

private:
    ObservedValue<bool> m_telemetry;
    ObservedValue<bool> m_consentPending;
    ObservedValue<bool> m_unsaved;
    struct Prepared;
    Prepared prepare(std::string_view operation, const nlohmann::json &values);
    // A JSON POST of body to url, as every service message goes.
    Prepared post(std::string url, std::string body) const;
    void adopt(InstallationIdentity identity);
    void setPending(bool pending);
    void saveRecord();
    void usagePass();
    void usageAttempt(std::function<void()> done);
    bool reportDue() const;
    void sendConsent(std::function<void(bool accepted)> done);
    void sendReport(std::function<void(bool accepted)> done);
    void postUsage(std::string_view operation, const nlohmann::json &values, std::function<void(bool accepted)> done);

    std::string m_endpoint;
    SecretStore &m_store; // Not owned.
    std::string m_authorityPath;
    std::optional<InstallationIdentity> m_record;
    UsageServices m_usage;
    bool m_usageStarted = false;
    std::optional<double> m_lastAttempt; // monotonic seconds
    // Replies and timers of usage messages reach the client only while this lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace caldrix
