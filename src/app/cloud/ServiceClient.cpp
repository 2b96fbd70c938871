#include "ServiceClient.h"

#include "BuildInfo.h"
#include "CloudKeychain.h"
#include "cloud/CloudServiceRecords.h"
#include "HttpsRequest.h"
#include "SecretStore.h"
#include "base/Json.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

namespace caldrix {

namespace {

// base with path appended to its path, exactly one "/" between.
std::string appended(QUrl base, const QString &path) {
    QString joined = base.path();
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    base.setPath(joined + path);
    return base.toString(QUrl::FullyEncoded).toStdString();
}

bool isRenderRun() {
    for (const QString &argument : QCoreApplication::arguments())
        if (argument.startsWith(QLatin1String("--render-")))
            return true;
    return false;
}

} // namespace

ServiceClient::ServiceClient(std::string endpoint, SecretStore &store, bool renderRun, std::string authorityPath)
    : m_endpoint(std::move(endpoint)), m_store(store), m_authorityPath(std::move(authorityPath)) {
    if (renderRun)
        return;
    try {
        if (std::optional<std::string> bytes = m_store.read(identityService(), identityAccount))
            m_record = InstallationIdentity::decode(*bytes);
    } catch (const std::exception &) {
        // Read again by the first request; a stored identity is never replaced over a failed read.
    }
}

ServiceClient &ServiceClient::shared() {
    static ServiceClient client(configuredEndpoint(), SecretStore::shared(), isRenderRun());
    return client;
}

std::string ServiceClient::identityService() { return CloudKeychain::applicationID() + ".installation.v1"; }

const InstallationIdentity &ServiceClient::identity() {
    if (m_record)
        return *m_record;
    if (std::optional<std::string> bytes = m_store.read(identityService(), identityAccount)) {
        m_record = InstallationIdentity::decode(*bytes);
        return *m_record;
    }
    InstallationIdentity created = InstallationIdentity::create();
    m_store.write(identityService(), identityAccount, created.encode());
    m_record = std::move(created);
    return *m_record;
}

std::string ServiceClient::requestURL(std::string_view operation) const {
    // QUrl lower-cases the scheme, so the check reads the configured text.
    QUrl base(QString::fromStdString(m_endpoint), QUrl::StrictMode);
    if (!m_endpoint.starts_with("https://") || !base.isValid() || base.host().isEmpty())
        throw CloudServiceError::configuration();
    return appended(base, QStringLiteral("api/cloud/") + QString::fromUtf8(operation.data(), operation.size()));
}

std::string ServiceClient::configuredEndpoint() { return std::string(BuildInfo::serviceURL); }

std::optional<std::string> ServiceClient::pageURL(const std::string &endpoint, std::string_view path) {
    QUrl base(QString::fromStdString(endpoint), QUrl::StrictMode);
    if (endpoint.empty() || !base.isValid() || base.host().isEmpty())
        return std::nullopt;
    return appended(base, QString::fromUtf8(path.data(), path.size()));
}

CloudEnvelope ServiceClient::envelope(std::string_view operation, const nlohmann::json &values) {
    requestURL(operation);
    return CloudEnvelope::make(identity(), operation, values);
}

} // namespace caldrix

namespace caldrix {

std::string ServiceClient::cloudRequest(std::string_view operation, const nlohmann::json &values) {
    std::string url = requestURL(operation);
    CloudEnvelope request = envelope(operation, values);
    HttpsRequest::Options options;
    options.method = "POST";
    options.headers = {{"Content-Type", "application/json"}};
    options.body = request.body;
    options.idleTimeout = idleTimeout;
    options.bodyCap = 1999999;
    QList<QSslCertificate> authorities;
    if (!m_authorityPath.empty())
        authorities = QSslCertificate::fromPath(QString::fromStdString(m_authorityPath));
    HttpsRequest::Result reply = HttpsRequest(authorities).run(url, options);
    if (reply.status == 200)
        return reply.body;
    try {
        nlohmann::json body = parseOutsideJson(reply.body);
        throw CloudServiceError::fromJson(JsonReader(body));
    } catch (const JsonError &) {
        throw CloudServiceError::unavailable();
    }
}

} // namespace caldrix
