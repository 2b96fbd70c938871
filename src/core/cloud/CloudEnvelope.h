#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace caldrix {

struct InstallationIdentity;

// One signed service request. The payload names the installation, carries its
// public key, a fresh lower-case nonce, the wall clock's time (seconds since
// 1970), "platform" "linux" (unless omitted) and the operation, then the
// caller's values, which replace any of those keys; compact, keys sorted at
// every depth.
struct CloudEnvelope {
    enum class Platform { named, omitted };

    std::string payload; // the signed bytes
    std::string body;    // {"payload": base64, "signature": base64 of the DER signature}

    // Throws JsonError when the payload cannot be written, and the identity's
    // signing errors.
    static CloudEnvelope make(const InstallationIdentity &identity, std::string_view operation,
                              const nlohmann::json &values, Platform platform = Platform::named);
};

} // namespace caldrix
