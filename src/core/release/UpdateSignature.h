#pragma once

#include <string>
#include <string_view>

// The signature that vouches for an update archive: Ed25519 over a message
// naming the version and build it was made for, so an older signed archive
// cannot pass for a newer release.
namespace caldrix::UpdateSignature {

inline constexpr std::size_t signatureSize = 64;

// "caldrix-update-v1\n" + version + "\n" + build + "\n" + sha256 + "\n".
std::string message(std::string_view version, std::string_view build, std::string_view sha256);

// Whether signature (raw, 64 bytes) is publicKeyPEM's Ed25519 signature of
// message. False for a key that is not an Ed25519 public key in PEM.
bool verifies(std::string_view publicKeyPEM, std::string_view message, std::string_view signature);

} // namespace caldrix::UpdateSignature
