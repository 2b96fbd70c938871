/*
 * Turns an operation name and its values into an HTTPS POST to the service, and the reply into
 * text, parsed JSON or an exception. Both cloudRequest forms go through prepare, which settles the
 * URL first and then makes the envelope from the installation identity, taken from memory, from
 * the secret store or newly created. One form runs the request in place and returns the body; the
 * other starts it, has the reply judged and parsed through the given readers, and delivers the
 * outcome on the main thread.
 */
#include "app/cloud/ServiceClient.h"

#include "app/cloud/CloudKeychain.h"
#include "app/cloud/ServicePost.h"
#include "BuildInfo.h"
#include "core/base/JoinedThreads.h"
#include "core/base/Json.h"
#include "core/cloud/CloudServiceRecords.h"
#include "platform/HttpsRequest.h"
#include "platform/MainThread.h"
#include "platform/RunArguments.h"
#include "platform/SecretStore.h"

#include <QUrl>

namespace caldrix {

namespace {

// base with path appended to its path, exactly one "/" between.
std::string appended(QUrl base, const QString &path) {
    // A base path of "/v" or "/v/" gives "/v/account" for "account"; an empty base path gives
    // "/account".
    QString joined = base.path();
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    base.setPath(joined + path);
    return base.toString(QUrl::FullyEncoded).toStdString();
}

QList<QSslCertificate> authoritiesAt(const std::string &path) {
    return path.empty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(QString::fromStdString(path));
}

} // namespace

ServiceClient::ServiceClient(std::string endpoint, SecretStore &store, bool renderRun, std::string authorityPath)
    : m_endpoint(std::move(endpoint)), m_store(store), m_authorityPath(std::move(authorityPath)) {
    setUsageServices({});
    // A render run skips only this early read; identity() still goes to the store once an envelope
    // is needed.
    if (renderRun)
        return;
    try {
        if (std::optional<std::string> bytes = m_store.read(identityService(), identityAccount))
            adopt(InstallationIdentity::decode(*bytes));
    } catch (const std::exception &) {
        // Read again by the first request; a stored identity is never replaced over a failed read.
    }
}

ServiceClient &ServiceClient::shared() {
    static ServiceClient client(configuredEndpoint(), SecretStore::shared(), isRenderRun());
    return client;
}

std::string ServiceClient::identityService() {
    return CloudKeychain::applicationID() + ".installation.v1";
}

// Memory first, then the store, and a new identity only when the read succeeds and finds none. A
// read or decode that throws leaves before the creation, so what is stored is not overwritten.
const InstallationIdentity &ServiceClient::identity() {
    if (m_record)
        return *m_record;
    if (std::optional<std::string> bytes = m_store.read(identityService(), identityAccount)) {
        adopt(InstallationIdentity::decode(*bytes));
        return *m_record;
    }
    InstallationIdentity created = InstallationIdentity::create();
    // Written before it is adopted: if the write throws, memory stays empty and the next call
    // starts over, so no request carries an identity that was not stored.
    m_store.write(identityService(), identityAccount, created.encode());
    adopt(std::move(created));
    return *m_record;
}

// The observed values follow the identity that comes into memory.
void ServiceClient::adopt(InstallationIdentity identity) {
    m_record = std::move(identity);
    m_telemetry = m_record->telemetry;
    m_consentPending = m_record->consentPending;
}

bool ServiceClient::serviceAvailable(const std::string &endpoint) {
    // QUrl lower-cases the scheme, so the check reads the configured text.
    QUrl base(QString::fromStdString(endpoint), QUrl::StrictMode);
    return endpoint.starts_with("https://") && base.isValid() && !base.host().isEmpty();
}

std::string ServiceClient::serviceURL(std::string_view path) const {
    if (!serviceAvailable())
        throw CloudServiceError::configuration();
    QUrl base(QString::fromStdString(m_endpoint), QUrl::StrictMode);
    return appended(base, QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

std::string ServiceClient::requestURL(std::string_view operation) const {
    return serviceURL("api/cloud/" + std::string(operation));
}

std::string ServiceClient::configuredEndpoint() {
    return std::string(BuildInfo::serviceURL);
}

// Answers none where serviceURL throws, so a caller can simply leave the page unopened.
std::optional<std::string> ServiceClient::pageURL(const std::string &endpoint, std::string_view path) {
    QUrl base(QString::fromStdString(endpoint), QUrl::StrictMode);
    if (endpoint.empty() || !base.isValid() || base.host().isEmpty())
        return std::nullopt;
    return appended(base, QString::fromUtf8(path.data(), path.size()));
}

CloudEnvelope ServiceClient::envelope(std::string_view operation, const nlohmann::json &values) {
    // Called only for its exception: with an unusable endpoint it throws before identity() can
    // create and store an identity for a request that cannot be sent.
    requestURL(operation);
    return CloudEnvelope::make(identity(), operation, values);
}

} // namespace caldrix

namespace caldrix {

namespace {

// The body of a 200 reply; any other status throws the service's error, or
// "unavailable" when its body does not read as one.
std::string judged(HttpsRequest::Result reply) {
    if (reply.status == 200)
        return std::move(reply.body);
    try {
        nlohmann::json body = parseOutsideJson(reply.body);
        throw CloudServiceError::fromJson(JsonReader(body));
    } catch (const JsonError &) {
        throw CloudServiceError::unavailable();
    }
}

} // namespace

ServiceClient::Prepared ServiceClient::prepare(std::string_view operation, const nlohmann::json &values) {
    std::string url = requestURL(operation);
    CloudEnvelope request = envelope(operation, values);
    return post(std::move(url), std::move(request.body));
}

ServiceClient::Prepared ServiceClient::post(std::string url, std::string body) const {
    HttpsRequest::Options options;
    options.method = "POST";
    options.headers = {{"Content-Type", "application/json"}};
    options.body = std::move(body);
    options.idleTimeout = idleTimeout;
    options.bodyCap = 1999999;
    return {std::move(url), std::move(options), HttpsRequest(authoritiesAt(m_authorityPath))};
}

// Throws on any failure, be it preparation, transport or a status other than 200; the body comes
// back unparsed.
std::string ServiceClient::cloudRequest(std::string_view operation, const nlohmann::json &values) {
    Prepared prepared = prepare(operation, values);
    return judged(prepared.request.run(prepared.url, prepared.options));
}

// The envelope, and with it the identity, is made on the calling thread; only the reply's work
// goes to the readers. They are captured by reference, so they must outlive the request.
void ServiceClient::cloudRequest(std::string_view operation, const nlohmann::json &values, JoinedThreads &readers,
                                 std::weak_ptr<bool> alive, CloudAnswer done) {
    std::optional<Prepared> prepared;
    try {
        prepared.emplace(prepare(operation, values));
    } catch (...) {
        // An early failure takes the same way to done as a late one, with an empty reply beside
        // it.
        toMainThread(alive, [done, failure = std::current_exception()] { done(failure, {}); });
        return;
    }
    prepared->request.start(prepared->url, std::move(prepared->options), alive,
                            [&readers, alive, done = std::move(done)](HttpsRequest::Outcome outcome) {
                                // Shared because std::function needs a copyable callable, and
                                // because the const lambda can still move the result out through
                                // the pointer.
                                auto ended = std::make_shared<HttpsRequest::Outcome>(std::move(outcome));
                                std::function<void()> read = [ended, alive, done] {
                                    std::exception_ptr failure;
                                    CloudReply reply;
                                    try {
                                        if (auto *error = std::get_if<HttpsRequest::Error>(ended.get()))
                                            throw *error;
                                        // A 200 whose body is not JSON is no failure here:
                                        // CloudReply keeps the parse error, and done gets a null
                                        // failure. An operation whose answer is not looked at,
                                        // such as "disconnect", therefore succeeds on the status
                                        // alone.
                                        reply = CloudReply(judged(std::get<HttpsRequest::Result>(std::move(*ended))));
                                    } catch (...) {
                                        failure = std::current_exception();
                                    }
                                    toMainThread(
                                        alive, [done, failure, reply = std::make_shared<CloudReply>(std::move(reply))] {
                                            done(failure, std::move(*reply));
                                        });
                                };
                                readers.startOrRun(std::move(read));
                            });
}

// The size is taken from the text, which is not kept; the restore adds these sizes up against its
// byte limit.
CloudReply::CloudReply(std::string_view body) : m_size(body.size()) {
    try {
        m_json = parseOutsideJson(body);
    } catch (...) {
        m_unreadable = std::current_exception();
    }
}

// Throws the kept parse error on each call, so it surfaces in whichever continuation first reads
// the answer. The reference is mutable: readStatus replaces an answer that is not an object in
// place.
nlohmann::json &CloudReply::json() {
    if (m_unreadable)
        std::rethrow_exception(m_unreadable);
    return m_json;
}

} // namespace caldrix
