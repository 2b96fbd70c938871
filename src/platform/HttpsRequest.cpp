#include "HttpsRequest.h"

#include "base/Sha256.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <unistd.h>

namespace caldrix {

namespace {

using Code = PlatformError::Code;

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
    return error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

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
        if (ok)
            head.contentLength = length;
    }
    return head;
}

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

// The state of one transfer while the event loop runs.
struct Transfer {
    explicit Transfer(const HttpsRequest::Options &options) : options(options) {}

    const HttpsRequest::Options &options;
    QNetworkReply *reply = nullptr; // Owned by the manager.
    std::optional<HttpsRequest::Error> failure;
    bool headSeen = false;
    std::optional<HttpsRequest::Head> head;
    std::uint64_t received = 0;
    std::string body;
    Sha256 digest;

    void fail(HttpsRequest::Error error) {
        if (!failure)
            failure = std::move(error);
        reply->abort();
    }

    void judgeHead() {
        if (headSeen)
            return;
        headSeen = true;
        head = headOf(*reply);
        if (options.onHead && !options.onHead(*head))
            return fail(HttpsRequest::Error(PlatformError::cancelled));
        if (head->contentLength && *head->contentLength > options.bodyCap)
            fail(HttpsRequest::Error(PlatformError::badServerResponse,
                                     HttpsRequest::Error::Reason::bodyCapExceeded));
    }

    void read() {
        if (failure)
            return;
        judgeHead();
        while (!failure && reply->bytesAvailable() > 0) {
            QByteArray chunk = reply->read(64 * 1024);
            received += static_cast<std::uint64_t>(chunk.size());
            if (received > options.bodyCap)
                return fail(HttpsRequest::Error(PlatformError::badServerResponse,
                                                HttpsRequest::Error::Reason::bodyCapExceeded));
            if (options.sinkDescriptor) {
                if (!writeAll(*options.sinkDescriptor, chunk.constData(), static_cast<std::size_t>(chunk.size())))
                    return fail(HttpsRequest::Error(PlatformError::fileWriteUnknown));
                digest.update(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
            } else {
                body.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            }
        }
    }
};

constexpr qint64 readAhead = 1 << 20;

} // namespace

HttpsRequest::HttpsRequest(QList<QSslCertificate> extraAuthorities)
    : m_extraAuthorities(std::move(extraAuthorities)) {}

HttpsRequest::Result HttpsRequest::run(const std::string &url, const Options &options) const {
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_extraAuthorities.isEmpty())
        tls.addCaCertificates(m_extraAuthorities);
    request.setSslConfiguration(tls);

    Transfer transfer(options);
    transfer.reply = manager.sendCustomRequest(request, QByteArray::fromStdString(options.method),
                                               QByteArray::fromStdString(options.body));
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.start(options.idleTimeout);
    QTimer total;
    total.setSingleShot(true);
    if (options.totalTimeout)
        total.start(*options.totalTimeout);
    auto timedOut = [&] { transfer.fail(Error(PlatformError::timedOut)); };
    QObject::connect(&idle, &QTimer::timeout, transfer.reply, timedOut);
    QObject::connect(&total, &QTimer::timeout, transfer.reply, timedOut);
    QObject::connect(transfer.reply, &QNetworkReply::metaDataChanged, transfer.reply, [&] {
        // Qt's network thread reads ahead without bound unless the reply's
        // buffer is limited, and the limit only reaches that thread once it
        // has the reply: a large download would otherwise sit in memory.
        transfer.reply->setReadBufferSize(readAhead);
        idle.start(options.idleTimeout);
        transfer.judgeHead();
    });
    QObject::connect(transfer.reply, &QNetworkReply::readyRead, transfer.reply, [&] {
        idle.start(options.idleTimeout);
        transfer.read();
    });
    QObject::connect(transfer.reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!transfer.reply->isFinished())
        loop.exec();
    idle.stop();
    total.stop();

    QNetworkReply &reply = *transfer.reply;
    if (!transfer.failure) {
        // A connection that failed brought no head: onHead never sees one.
        QNetworkReply::NetworkError error = reply.error();
        if (isTransportError(error))
            transfer.failure = Error(transportCode(error));
        else
            transfer.read();
    }
    if (!transfer.failure) {
        if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            transfer.failure = Error(PlatformError::badServerResponse);
        else if (transfer.head && transfer.head->contentLength &&
                 transfer.received < *transfer.head->contentLength)
            transfer.failure = Error(PlatformError::networkConnectionLost); // cut short, though Qt finished
    }
    reply.deleteLater();
    if (transfer.failure)
        throw *transfer.failure;

    Head head = transfer.head.value_or(headOf(reply));
    Result result{head.status.value_or(0), head.mediaType, head.finalURL, std::move(transfer.body), 0, {}};
    if (options.sinkDescriptor) {
        result.bytesWritten = transfer.received;
        result.sha256 = transfer.digest.hexDigest();
    }
    return result;
}

} // namespace caldrix
