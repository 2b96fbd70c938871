/*
 * Checks the text that is signed for an update and the verification of its signature. Keys are
 * generated by OpenSSL while the tests run, so none is stored here. The main test signs one
 * message and then changes the key, the message or the signature one at a time, expecting only the
 * untouched combination to verify.
 */
#include "core/release/UpdateSignature.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <string>

namespace caldrix {
namespace {

// A key pair made for the test: the public half in PEM, and a signer.
struct TestKey {
    // The pointer owns the OpenSSL key and frees it with EVP_PKEY_free, so a TestKey can be moved
    // but not copied.
    explicit TestKey(const char *type = "ED25519") : key(EVP_PKEY_Q_keygen(nullptr, nullptr, type), EVP_PKEY_free) {}

    std::string publicPEM() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key.get());
        char *data = nullptr;
        // This hands out a pointer into the BIO's own buffer. The bytes are copied into a string
        // on return, before the BIO is freed.
        long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(size));
    }

    std::string sign(const std::string &message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // No digest is named because Ed25519 does its own hashing; OpenSSL requires a null digest
        // here and signing in a single call.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
        std::string signature(64, '\0');
        // Goes in as the room available and comes back as the number of bytes written, to which
        // the string is then cut.
        std::size_t size = signature.size();
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.data()), message.size());
        signature.resize(size);
        return signature;
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
};

const std::string signedDigest(64, 'a');

TEST(UpdateSignature, TheMessageNamesVersionBuildAndDigestLineByLine) {
    // Every field ends with a newline, the last one too, so a text without the final newline is a
    // different message.
    EXPECT_EQ(UpdateSignature::message("2.3", "230", signedDigest),
              "caldrix-update-v1\n2.3\n230\n" + signedDigest + "\n");
}

TEST(UpdateSignature, OnlyTheBuildsKeyOverTheSameReleaseVerifies) {
    TestKey key;
    TestKey other;
    const std::string message = UpdateSignature::message("2.3", "230", signedDigest);
    const std::string signature = key.sign(message);
    // Stops the test if the length is wrong, since the rows below index and cut the signature.
    ASSERT_EQ(signature.size(), UpdateSignature::signatureSize);
    std::string flipped = signature;
    // Flips the lowest bit of one byte. The length stays right, so the refusal has to come from
    // the cryptographic check.
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    struct Row {
        const char *name;
        std::string publicKey;
        std::string message;
        std::string signature;
        bool verifies;
    };
    // The signature covers version 2.3, build 230 and one digest. Offering it with build 229 must
    // fail, so a signature cannot be carried over to another build. An empty or unreadable key
    // gives false and must not throw.
    const Row rows[] = {
        {"valid", key.publicPEM(), message, signature, true},
        {"another key", other.publicPEM(), message, signature, false},
        {"an older build", key.publicPEM(), UpdateSignature::message("2.3", "229", signedDigest), signature, false},
        {"another digest", key.publicPEM(), UpdateSignature::message("2.3", "230", std::string(64, 'b')), signature,
         false},
        {"a flipped bit", key.publicPEM(), message, flipped, false},
        {"63 bytes", key.publicPEM(), message, signature.substr(0, 63), false},
        {"65 bytes", key.publicPEM(), message, signature + "x", false},
        {"no key", "", message, signature, false},
        {"not PEM", "ed25519", message, signature, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UpdateSignature::verifies(row.publicKey, row.message, row.signature), row.verifies);
    }
}

TEST(UpdateSignature, AKeyOfAnotherTypeIsRefused) {
    // The bit count is read as a size_t from a variable argument list, where no conversion takes
    // place, so the cast is needed.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048)), EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), rsa.get());
    char *data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    std::string pem(data, static_cast<std::size_t>(size));
    // The key is well-formed PEM and the signature has the 64 bytes of an Ed25519 one, so neither
    // the format nor the length explains the refusal.
    EXPECT_FALSE(UpdateSignature::verifies(pem, "message", std::string(64, 'x')));
}

} // namespace
} // namespace caldrix
