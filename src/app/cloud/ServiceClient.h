#pragma once

#include "cloud/CloudEnvelope.h"
#include "cloud/InstallationIdentity.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

class SecretStore;

// The one door to the web service: its base URL and the installation's
// identity, which signs every cloud request. Main thread only.
class ServiceClient {
public:
    // endpoint: the configured base URL text, empty for none. Unless
    // renderRun, the stored identity is loaded now (never created); a failed
    // read leaves it for the next identity() call.
    ServiceClient(std::string endpoint, SecretStore &store, bool renderRun);

    // The application's client: the build's service URL, the process's
    // secret store, a render run when an argument begins with "--render-".
    static ServiceClient &shared();

    // The base URL as configured; pages and feedback use it unchecked.
    const std::string &endpoint() const { return m_endpoint; }

    // The identity in memory, else the stored one, else a new one that is
    // stored first. Throws SecretStoreError of the store, JsonError for a
    // stored record that does not decode, std::runtime_error when no key can
    // be made. A new identity that could not be saved is forgotten.
    const InstallationIdentity &identity();

    // The base URL + "api/cloud/" + operation, one "/" between. Throws
    // CloudServiceError "configuration" unless the configured text starts with
    // "https://" exactly and names a host.
    std::string requestURL(std::string_view operation) const;

    // The signed body of a request; checks the base URL first, so an
    // unconfigured build never touches the secret store.
    CloudEnvelope envelope(std::string_view operation, const nlohmann::json &values);

    static std::string identityService();
    static constexpr const char *identityAccount = "installation";

private:
    std::string m_endpoint;
    SecretStore &m_store; // Not owned.
    std::optional<InstallationIdentity> m_record;
};

} // namespace caldrix
