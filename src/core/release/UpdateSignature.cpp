/*
 * Builds the text an update signature covers and checks a raw Ed25519 signature over such a text
 * with OpenSSL. Each OpenSSL object sits in a unique_ptr, so an early return frees it.
 */
#include "core/release/UpdateSignature.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace caldrix::UpdateSignature {

namespace {

struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::string message(std::string_view version, std::string_view build, std::string_view sha256) {
    std::string text = "caldrix-update-v1\n";
    // The newline after each field marks where it ends: version "1.2" with build "3" and version
    // "1." with build "23" give different bytes.
    text.append(version).append("\n").append(build).append("\n").append(sha256).append("\n");
    return text;
}

bool verifies(std::string_view publicKeyPEM, std::string_view message, std::string_view signature) {
    if (signature.size() != signatureSize || publicKeyPEM.empty())
        return false;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPEM.data(), static_cast<int>(publicKeyPEM.size())));
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // The PEM reader also accepts other key types, such as RSA, so the type is checked separately.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // The digest stays null because Ed25519 does its own hashing.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // A mismatch gives 0 and an error may give a negative value, so only 1 counts.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
}

} // namespace caldrix::UpdateSignature
