#pragma once

#include "core/base/PlatformError.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QSslCertificate>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace caldrix {

// One web request through its own QNetworkAccessManager: redirects are not
// followed (a 3xx is the reply), no cookies, no cache, TLS always verified.
// start() returns at once and completes later on the application's thread;
// run() waits for the same request in a local event loop, for the modes.
// Both need the application object and the thread that owns it.
class HttpsRequest {
public:
    // The reply's head, handed over before any body.
    struct Head {
        std::optional<int> status;
        std::string mediaType; // Content-Type before ";", trimmed, lower case
        std::string finalURL;  // fully encoded
        std::optional<std::uint64_t> contentLength;
    };

    struct Result {
        int status = 0;
        std::string mediaType;
        std::string finalURL;
        std::string body;               // empty with a file sink
        std::uint64_t bytesWritten = 0; // with a file sink
        std::string sha256;             // of the bytes written, with a file sink
    };

    // A failed request: one of PlatformError's network codes. A body over the
    // cap is badServerResponse with its own reason.
    class Error : public PlatformError {
    public:
        enum class Reason { other, bodyCapExceeded };
        explicit Error(Code code, Reason reason = Reason::other) : PlatformError(code), m_reason(reason) {}
        Reason reason() const { return m_reason; }

    private:
        Reason m_reason;
    };

    struct Options {
        std::string method = "GET";
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::chrono::milliseconds idleTimeout{30000};
        std::optional<std::chrono::milliseconds> totalTimeout;
        std::uint64_t bodyCap = 1999999; // the most body bytes accepted
        // A file sink: each chunk is written to this open descriptor as it
        // comes, and hashed; the body is never held.
        std::optional<int> sinkDescriptor;
        // Called with the head before any body; false ends the request at
        // once (cancelled).
        std::function<bool(const Head &)> onHead;
    };

    using Outcome = std::variant<Result, Error>;
    using Completion = std::function<void(Outcome)>;

    // extraAuthorities: certificates trusted besides the system's (tests).
    explicit HttpsRequest(QList<QSslCertificate> extraAuthorities = {});

    // Starts the request and returns before anything is sent. done runs once,
    // from the event loop of the application's thread, unless alive is gone
    // or false by then; a transfer whose owner is gone stops reading. A
    // request still waiting when its NetworkOwner ends is dropped and done
    // never runs. Without an application object nothing starts.
    void start(const std::string &url, Options options, std::weak_ptr<bool> alive, Completion done) const;

    // start() waited for in a local event loop. Throws Error. Fewer body
    // bytes than Content-Length announced, or a connection closed mid-body,
    // is networkConnectionLost whatever Qt says.
    Result run(const std::string &url, const Options &options) const;

private:
    QList<QSslCertificate> m_extraAuthorities;
};

} // namespace caldrix
