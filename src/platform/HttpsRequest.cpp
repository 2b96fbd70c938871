/*
 * Runs web requests on Qt's network classes and turns each into one outcome, a result or an error.
 * start() builds the request and hands it to a Transfer, which then drives itself: Qt's signals
 * feed judgeHead() and read(), and the finished signal leads through finish() and outcome() to the
 * completion. m_failure is the state they share: the first failure stored there decides the
 * outcome and stops further reading. Timeouts, a refusal by onHead, and size or write errors go
 * through fail(), whose abort leads to the same finished path. run() wraps start() and throws the
 * error.
 */
#include "platform/HttpsRequest.h"

#include "core/base/Sha256.h"
#include "platform/MainThread.h"
#include "platform/NetworkOwner.h"

#include <cerrno>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <unistd.h>

namespace caldrix {

namespace {

using Code = PlatformError::Code;

// Errors without a case of their own become networkFailed. outcome() asks for this mapping only
// while m_failure is empty, so an abort made by fail() is not reported as cancelled unless that
// was the stored reason.
Code transportCode(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::TimeoutError:
        return PlatformError::timedOut;
    case QNetworkReply::HostNotFoundError:
        return PlatformError::cannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
        return PlatformError::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return PlatformError::networkConnectionLost;
    case QNetworkReply::SslHandshakeFailedError:
        return PlatformError::secureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return PlatformError::notConnectedToInternet;
    case QNetworkReply::OperationCanceledError:
        return PlatformError::cancelled;
    default:
        return PlatformError::networkFailed;
    }
}

// Connection-level failures; anything above them (HTTP statuses, content
// errors) is a reply with its status, not a failure.
bool isTransportError(QNetworkReply::NetworkError error) {
    // Relies on the order of Qt's enum, where the proxy, content and server errors come after the
    // connection errors. ContentNotFoundError, Qt's value for a 404, is therefore no transport
    // error and its body is still read.
    return error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

// Fields the reply lacks stay unset or empty. "Text/HTML; charset=utf-8" gives the media type
// "text/html".
HttpsRequest::Head headOf(QNetworkReply &reply) {
    HttpsRequest::Head head;
    QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        head.status = status.toInt();
    QByteArray type = reply.rawHeader("Content-Type");
    int semicolon = type.indexOf(';');
    head.mediaType = (semicolon < 0 ? type : type.left(semicolon)).trimmed().toLower().toStdString();
    head.finalURL = reply.url().toString(QUrl::FullyEncoded).toStdString();
    if (reply.hasRawHeader("Content-Length")) {
        bool ok = false;
        qulonglong length = reply.rawHeader("Content-Length").trimmed().toULongLong(&ok);
        // A length that does not parse as a number counts as not announced, so neither the early
        // cap check nor the check for a short body applies.
        if (ok)
            head.contentLength = length;
    }
    return head;
}

// write() may take only part of the data: if it takes 40000 of 65536 bytes, the loop goes on with
// the remaining 25536. An interrupted call is repeated; a return of zero counts as failure, so the
// loop cannot spin without progress.
bool writeAll(int descriptor, const char *data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// 1 MiB, the limit on what Qt buffers for a reply before read() takes it.
constexpr qint64 readAhead = 1 << 20;

// One transfer from start to completion. Its manager, timers and reply are
// its children, so they go after its connections are cut: a reply aborted by
// their destruction never reaches a half-destroyed transfer.
class Transfer : public QObject {
public:
    Transfer(QObject *parent, HttpsRequest::Options options, std::weak_ptr<bool> alive, HttpsRequest::Completion done)
        : QObject(parent), m_options(std::move(options)), m_alive(std::move(alive)), m_done(std::move(done)) {}

    void begin(const QNetworkRequest &request) {
        auto *manager = new QNetworkAccessManager(this);
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_reply = manager->sendCustomRequest(request, QByteArray::fromStdString(m_options.method),
                                             QByteArray::fromStdString(m_options.body));
        auto *idle = new QTimer(this);
        idle->setSingleShot(true);
        idle->start(m_options.idleTimeout);
        auto *total = new QTimer(this);
        total->setSingleShot(true);
        // Without a total timeout this timer is never started and so never fires.
        if (m_options.totalTimeout)
            total->start(*m_options.totalTimeout);
        auto timedOut = [this] { fail(HttpsRequest::Error(PlatformError::timedOut)); };
        connect(idle, &QTimer::timeout, this, timedOut);
        connect(total, &QTimer::timeout, this, timedOut);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, idle] {
            // Qt's network thread reads ahead without bound unless the reply's
            // buffer is limited, and the limit only reaches that thread once it
            // has the reply: a large download would otherwise sit in memory.
            m_reply->setReadBufferSize(readAhead);
            idle->start(m_options.idleTimeout);
            judgeHead();
        });
        connect(m_reply, &QNetworkReply::readyRead, this, [this, idle] {
            // Each arrival of data restarts the idle timer, so it measures silence and not
            // duration. A server sending a few bytes every 20 seconds never trips the default of
            // 30 seconds; only the total timeout ends such a transfer.
            idle->start(m_options.idleTimeout);
            read();
        });
        connect(m_reply, &QNetworkReply::finished, this, [this, idle, total] {
            idle->stop();
            total->stop();
            finish();
        });
        // Never complete inside start(): callers set their state after it.
        if (m_reply->isFinished())
            QMetaObject::invokeMethod(
                this, [this] { finish(); }, Qt::QueuedConnection);
    }

private:
    bool ownerGone() const { return !stillAlive(m_alive); }

    // The reason is stored before the abort because abort() can emit finished before it returns,
    // and finish() then already needs it. A later failure does not replace the first one.
    void fail(HttpsRequest::Error error) {
        if (!m_failure)
            m_failure = std::move(error);
        m_reply->abort();
    }

    void judgeHead() {
        if (m_headSeen)
            return;
        // Set before onHead runs, so the head is judged once although both metaDataChanged and
        // read() lead here.
        m_headSeen = true;
        m_head = headOf(*m_reply);
        if (m_options.onHead && !m_options.onHead(*m_head))
            return fail(HttpsRequest::Error(PlatformError::cancelled));
        // Refuses an oversized body before reading it. With the default cap a Content-Length of
        // 2000000 fails here and 1999999 passes; read() still counts, since the length may be
        // absent or wrong.
        if (m_head->contentLength && *m_head->contentLength > m_options.bodyCap)
            fail(HttpsRequest::Error(PlatformError::badServerResponse, HttpsRequest::Error::Reason::bodyCapExceeded));
    }

    void read() {
        if (m_failure)
            return;
        if (ownerGone())
            return fail(HttpsRequest::Error(PlatformError::cancelled));
        // Body bytes must not be taken before the head was accepted. The loop below tests
        // m_failure because this call may have set it.
        judgeHead();
        while (!m_failure && m_reply->bytesAvailable() > 0) {
            QByteArray chunk = m_reply->read(64 * 1024);
            m_received += static_cast<std::uint64_t>(chunk.size());
            // Checked before the chunk is stored, so neither the sink nor m_body ever holds more
            // than the cap.
            if (m_received > m_options.bodyCap)
                return fail(HttpsRequest::Error(PlatformError::badServerResponse,
                                                HttpsRequest::Error::Reason::bodyCapExceeded));
            if (m_options.sinkDescriptor) {
                if (!writeAll(*m_options.sinkDescriptor, chunk.constData(), static_cast<std::size_t>(chunk.size())))
                    return fail(HttpsRequest::Error(PlatformError::fileWriteUnknown));
                // Hashed only after the whole chunk was written, so the digest and m_received
                // describe the same bytes when the transfer succeeds.
                m_digest.update(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
            } else {
                m_body.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            }
        }
    }

    // Settles the result once Qt is done. A failure stored earlier wins; next come Qt's connection
    // errors, then what the last read() and the checks on the reply turn up.
    HttpsRequest::Outcome outcome() {
        QNetworkReply &reply = *m_reply;
        if (!m_failure) {
            // A connection that failed brought no head: onHead never sees one.
            QNetworkReply::NetworkError error = reply.error();
            // Bytes may still be buffered when finished arrives, so read() runs once more to drain
            // them. It also judges the head of a reply without a body.
            if (isTransportError(error))
                m_failure = HttpsRequest::Error(transportCode(error));
            else
                read();
        }
        if (!m_failure) {
            if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                m_failure = HttpsRequest::Error(PlatformError::badServerResponse);
            else if (m_head && m_head->contentLength && m_received < *m_head->contentLength)
                m_failure = HttpsRequest::Error(PlatformError::networkConnectionLost); // cut short, though Qt finished
        }
        if (m_failure)
            return *m_failure;
        HttpsRequest::Head head = m_head.value_or(headOf(reply));
        HttpsRequest::Result result{head.status.value_or(0), head.mediaType, head.finalURL, std::move(m_body), 0, {}};
        if (m_options.sinkDescriptor) {
            result.bytesWritten = m_received;
            result.sha256 = m_digest.hexDigest();
        }
        return result;
    }

    void finish() {
        // finished can arrive more than once, directly and through the queued call in begin(), but
        // the completion must run once.
        if (m_finished)
            return;
        m_finished = true;
        HttpsRequest::Outcome ended = outcome();
        // Deletion waits for the event loop, so the members stay valid while the completion runs.
        deleteLater();
        if (!ownerGone() && m_done)
            m_done(std::move(ended));
    }

    HttpsRequest::Options m_options;
    std::weak_ptr<bool> m_alive;
    HttpsRequest::Completion m_done;
    QNetworkReply *m_reply = nullptr; // Child.
    std::optional<HttpsRequest::Error> m_failure;
    bool m_headSeen = false;
    bool m_finished = false;
    std::optional<HttpsRequest::Head> m_head;
    std::uint64_t m_received = 0;
    std::string m_body;
    Sha256 m_digest;
};

} // namespace

HttpsRequest::HttpsRequest(QList<QSslCertificate> extraAuthorities) : m_extraAuthorities(std::move(extraAuthorities)) {}

// The Transfer belongs to the NetworkOwner's parent object and deletes itself when finished, so
// this HttpsRequest need not outlive the request.
void HttpsRequest::start(const std::string &url, Options options, std::weak_ptr<bool> alive, Completion done) const {
    if (QCoreApplication::instance() == nullptr)
        return;
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // setRawHeader() replaces an earlier value, so a name listed twice keeps only its last one.
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Added to the default authorities, not put in their place.
    if (!m_extraAuthorities.isEmpty())
        tls.addCaCertificates(m_extraAuthorities);
    request.setSslConfiguration(tls);
    auto *transfer = new Transfer(&NetworkOwner::parent(), std::move(options), std::move(alive), std::move(done));
    transfer->begin(request);
}

HttpsRequest::Result HttpsRequest::run(const std::string &url, const Options &options) const {
    if (QCoreApplication::instance() == nullptr)
        throw Error(PlatformError::networkFailed);
    // The transfer holds only a weak reference, so this local must live until the loop ends;
    // otherwise the request would count as abandoned and the completion would not run.
    auto alive = std::make_shared<bool>(true);
    std::optional<Outcome> outcome;
    QEventLoop loop;
    // Capturing by reference works because this frame stays in place while the loop waits.
    start(url, options, alive, [&](Outcome ended) {
        outcome = std::move(ended);
        loop.quit();
    });
    if (!outcome)
        loop.exec();
    if (Error *failure = std::get_if<Error>(&*outcome))
        throw *failure;
    return std::get<Result>(std::move(*outcome));
}

} // namespace caldrix
