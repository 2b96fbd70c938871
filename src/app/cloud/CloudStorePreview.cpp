/*
 * Builds a store over offline services, puts a ready-made account and device list into it when
 * asked to, and opens the service's account page.
 */
#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "platform/RunArguments.h"

#include <algorithm>
#include <utility>

namespace caldrix {

std::unique_ptr<CloudStore> CloudStore::preview(bool connected, const std::vector<std::string> &arguments,
                                                SecretStore *secrets) {
    Services services = offline(ServiceClient::configuredEndpoint(), {});
    services.secrets = secrets;
    auto store = std::make_unique<CloudStore>(std::move(services));
    // Being connected is not enough: without --render-cloud among the arguments the store is
    // returned as its constructor left it.
    if (!connected || std::find(arguments.begin(), arguments.end(), "--render-cloud") == arguments.end())
        return store;
    store->m_credentials = cloudPreview::credentials();
    store->m_devices = cloudPreview::devices();
    return store;
}

std::unique_ptr<CloudStore> CloudStore::preview(bool connected) {
    return preview(connected, runArguments());
}

void CloudStore::openAccount() const {
    // A missing endpoint becomes an empty text, for which pageURL answers none, so nothing opens.
    std::optional<std::string> page = ServiceClient::pageURL(m_services.endpoint.value_or(std::string()), "account");
    if (!page)
        return;
    if (m_services.opener)
        m_services.opener(*page);
    else
        openUrl(*page);
}

} // namespace caldrix
