/*
 * Keeps the cloud credentials as a JSON text in one secret-store item, whose service name is built
 * from the application id. Both directions turn the store's own errors into PlatformError, so
 * callers never handle SecretStoreError.
 */
#include "app/cloud/CloudKeychain.h"

#include "BuildInfo.h"
#include "core/base/Json.h"
#include "core/base/PlatformError.h"
#include "platform/SecretStore.h"

#include <cerrno>

namespace caldrix::CloudKeychain {

std::string applicationID() {
    return BuildInfo::applicationID.empty() ? std::string("com.caldrix.app") : std::string(BuildInfo::applicationID);
}

std::string service() {
    return applicationID() + ".cloud.v1";
}

std::optional<CloudCredentials> load(SecretStore &store) {
    std::optional<std::string> bytes;
    try {
        bytes = store.read(service(), account);
    } catch (const SecretStoreError &) {
        throw PlatformError(PlatformError::fileReadNoPermission);
    }
    if (!bytes)
        return std::nullopt;
    // Parsed outside the try, so a stored text that does not decode keeps its own error and is not
    // reported as a permission failure.
    nlohmann::json value = parseOutsideJson(*bytes);
    return CloudCredentials::fromJson(JsonReader(value));
}

void save(SecretStore &store, const std::optional<CloudCredentials> &credentials) {
    // Encoded before the store is touched: an encoding that throws leaves the stored item alone.
    std::string bytes = credentials ? jsonText(credentials->toJson()) : std::string();
    try {
        if (credentials)
            store.write(service(), account, bytes);
        else
            store.remove(service(), account);
    } catch (const SecretStoreError &error) {
        if (error.kind() == SecretStoreError::Kind::tooLarge)
            throw PlatformError::fromErrno(EFBIG);
        throw PlatformError(PlatformError::fileWriteNoPermission);
    }
}

} // namespace caldrix::CloudKeychain
