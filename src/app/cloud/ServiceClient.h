#pragma once

#include "cloud/CloudEnvelope.h"
#include "cloud/InstallationIdentity.h"

#include <nlohmann/json.hpp>

#include <chrono>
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
    // authorityPath: a PEM file of certificates trusted besides the system's
    // (tests), empty for none.
    ServiceClient(std::string endpoint, SecretStore &store, bool renderRun, std::string authorityPath = {});

    // The application's client: the build's service URL, the process's
    // secret store, a render run when an argument begins with "--render-".
    static ServiceClient &shared();

    // The base URL as configured; pages and feedback use it unchecked.
    const std::string &endpoint() const { return m_endpoint; }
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

    // The base URL + "api/cloud/" + operation, one "/" between. Throws
    // CloudServiceError "configuration" unless the configured text starts with
    // "https://" exactly and names a host.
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
    // The time-out without network activity; tests shorten it.
    std::chrono::milliseconds idleTimeout{30000};

    static std::string identityService();
    static constexpr const char *identityAccount = "installation";

private:
    std::string m_endpoint;
    SecretStore &m_store; // Not owned.
    std::string m_authorityPath;
    std::optional<InstallationIdentity> m_record;
};

} // namespace caldrix
