#pragma once

#include "core/base/Json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace caldrix {

// Signing was asked of an identity without a usable key.
class NoSigningKeyError : public std::runtime_error {
public:
    NoSigningKeyError() : std::runtime_error("This installation has no signing key.") {}
};

// The installation's lasting identity: an ID and a P-256 signing key, kept as
// JSON in the secret store. Bytes travel as padded base64 in JSON.
struct InstallationIdentity {
    std::string installationID; // lower-case UUID text
    std::string publicKey;      // DER SubjectPublicKeyInfo
    // An opaque hardware key from another platform; read and kept, never used.
    std::optional<std::string> enclaveKey;
    std::optional<std::string> softwareKey; // the private scalar, 32 bytes big-endian
    bool telemetry = false;
    bool consentPending = false;
    double lastTelemetry = 0; // seconds since 1970
    std::string reportedBuild;

    // A new identity with a new ID and a software key whose public point has
    // the smaller y of the pair (compact-representable). Throws
    // std::runtime_error when the key cannot be made.
    static InstallationIdentity create();

    // ECDSA P-256 over SHA-256 of bytes, DER-encoded. Throws NoSigningKeyError
    // without a software key, std::runtime_error when the key is unusable.
    std::string sign(std::string_view bytes) const;

    // Only "enclaveKey" and "softwareKey" may be missing; throws JsonError.
    static InstallationIdentity decode(std::string_view bytes);
    std::string encode() const;

    friend bool operator==(const InstallationIdentity &, const InstallationIdentity &) = default;
};

} // namespace caldrix
