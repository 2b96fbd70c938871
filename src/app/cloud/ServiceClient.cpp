#include "ServiceClient.h"

#include "BuildInfo.h"
#include "CloudKeychain.h"
#include "cloud/CloudServiceRecords.h"
#include "SecretStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

namespace caldrix {

namespace {

bool isRenderRun() {
    for (const QString &argument : QCoreApplication::arguments())
        if (argument.startsWith(QLatin1String("--render-")))
            return true;
    return false;
}

} // namespace

ServiceClient::ServiceClient(std::string endpoint, SecretStore &store, bool renderRun)
    : m_endpoint(std::move(endpoint)), m_store(store) {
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
    static ServiceClient client(std::string(BuildInfo::serviceURL), SecretStore::shared(), isRenderRun());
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
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    base.setPath(path + QStringLiteral("api/cloud/") + QString::fromUtf8(operation.data(), operation.size()));
    return base.toString(QUrl::FullyEncoded).toStdString();
}

CloudEnvelope ServiceClient::envelope(std::string_view operation, const nlohmann::json &values) {
    requestURL(operation);
    return CloudEnvelope::make(identity(), operation, values);
}

} // namespace caldrix
