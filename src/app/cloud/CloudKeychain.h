#pragma once

#include "core/cloud/CloudServiceRecords.h"

#include <optional>
#include <string>

namespace caldrix {

class SecretStore;

// The secret-store item of the cloud credentials.
namespace CloudKeychain {

// The build's application id, else "com.caldrix.app": the start of every
// secret-store service name of the cloud backup.
std::string applicationID();
// The application id followed by ".cloud.v1".
std::string service();
constexpr const char *account = "account";

// The stored credentials, or absent when there are none. A store failure
// throws PlatformError fileReadNoPermission; data that does not decode,
// JsonError.
std::optional<CloudCredentials> load(SecretStore &store);
// Stores the credentials, or removes the item for none (a missing item counts
// as done). A store failure throws PlatformError fileWriteNoPermission, or
// EFBIG for credentials over the store's item cap (the item left as it was).
void save(SecretStore &store, const std::optional<CloudCredentials> &credentials);

} // namespace CloudKeychain

} // namespace caldrix
