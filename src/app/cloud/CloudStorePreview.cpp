#include "cloud/ServiceClient.h"
#include "store/Neighbours.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace caldrix {

CloudStore::CloudStore() : CloudStore(ServiceClient::configuredEndpoint(), {}) {}

CloudStore::CloudStore(std::string endpoint, UrlOpener opener)
    : m_endpoint(std::move(endpoint)), m_opener(std::move(opener)) {}

std::unique_ptr<CloudStore> CloudStore::preview(bool connected, const std::vector<std::string> &arguments) {
    auto store = std::make_unique<CloudStore>();
    if (!connected || std::find(arguments.begin(), arguments.end(), "--render-cloud") == arguments.end())
        return store;
    store->credentials = cloudPreview::credentials();
    store->devices = cloudPreview::devices();
    return store;
}

std::unique_ptr<CloudStore> CloudStore::preview(bool connected) {
    std::vector<std::string> arguments;
    for (const QString &argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    return preview(connected, arguments);
}

void CloudStore::openAccount() const {
    std::optional<std::string> page = ServiceClient::pageURL(m_endpoint, "account");
    if (!page)
        return;
    if (m_opener)
        m_opener(*page);
    else
        openUrl(*page);
}

} // namespace caldrix
