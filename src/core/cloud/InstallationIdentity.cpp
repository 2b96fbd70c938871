/*
 * Creates the installation's P-256 key with OpenSSL, signs with it, and converts the identity to
 * and from JSON. Only the raw private scalar is kept: create() stores it with the encoded public
 * key, and sign() rebuilds a full OpenSSL key from it on each call. OpenSSL objects sit in the
 * unique_ptr aliases below, and require() turns failed calls into exceptions, so a throw halfway
 * releases what was already built.
 */
#include "core/cloud/InstallationIdentity.h"

#include "core/base/Base64.h"
#include "core/base/UnicodeText.h"
#include "core/base/Uuid.h"

#include <memory>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>
#include <vector>

namespace caldrix {

namespace {

// The free function is a template argument, so the deleter holds no state and each alias is tied
// to the one function that matches its type.
template <class T, void (*Free)(T *)> struct Deleter {
    void operator()(T *value) const { Free(value); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using NumberContext = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

constexpr std::size_t scalarBytes = 32;

// Passes a pointer, count or bool through and throws when it is null, zero or false. A negative
// int counts as true here, so calls that may report failure with a negative number must be
// compared with > 0 before they are handed in.
template <class T> T require(T value, const char *what) {
    if (!value)
        throw std::runtime_error(std::string("P-256 key: ") + what);
    return value;
}

Group curve() {
    return Group(require(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), "no curve"));
}

// The key pair of a private scalar, its public point computed here.
Key keyFromScalar(const BIGNUM &scalar) {
    Group group = curve();
    NumberContext context(require(BN_CTX_new(), "no memory"));
    Point point(require(EC_POINT_new(group.get()), "no memory"));
    // Multiplies the curve's generator by the scalar; the two null arguments leave out the
    // optional second point and its factor.
    require(EC_POINT_mul(group.get(), point.get(), &scalar, nullptr, nullptr, context.get()), "bad scalar");
    // An uncompressed P-256 point takes 65 bytes: one format byte, then 32 for x and 32 for y.
    std::vector<unsigned char> octets(65);
    // The call returns the number of bytes written, or 0 on failure. Demanding all 65 also refuses
    // the point at infinity, which encodes as a single byte.
    require(EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, octets.data(), octets.size(),
                               context.get()) == octets.size(),
            "bad point");
    ParamBuilder builder(require(OSSL_PARAM_BLD_new(), "no memory"));
    // The builder keeps references to these values until OSSL_PARAM_BLD_to_param copies them, so
    // scalar and octets must outlive that call. The length 0 lets OpenSSL measure the group name
    // itself.
    require(OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) &&
                OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, &scalar) &&
                OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, octets.data(), octets.size()),
            "no memory");
    Params params(require(OSSL_PARAM_BLD_to_param(builder.get()), "no memory"));
    KeyContext keyContext(require(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), "no EC"));
    // Starting from null makes EVP_PKEY_fromdata allocate the key, which the returned Key then
    // owns.
    EVP_PKEY *key = nullptr;
    require(EVP_PKEY_fromdata_init(keyContext.get()) > 0 &&
                EVP_PKEY_fromdata(keyContext.get(), &key, EVP_PKEY_KEYPAIR, params.get()) > 0,
            "rejected scalar");
    return Key(key);
}

Key keyFromBytes(const std::string &bytes) {
    // BN_bin2bn takes a number of whatever length it is given, so a truncated key would silently
    // become a different scalar without this check.
    if (bytes.size() != scalarBytes)
        throw std::runtime_error("P-256 key: the software key is not 32 bytes");
    Number scalar(require(
        BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()), nullptr),
        "no memory"));
    return keyFromScalar(*scalar);
}

Number bigParam(const EVP_PKEY *key, const char *name) {
    // With a null start OpenSSL allocates the number, and the returned Number takes ownership of
    // it.
    BIGNUM *value = nullptr;
    require(EVP_PKEY_get_bn_param(key, name, &value) > 0, "missing parameter");
    return Number(value);
}

std::string publicKeyDer(EVP_PKEY *key) {
    // i2d_PUBKEY allocates the buffer when given a null pointer. It belongs to OpenSSL's
    // allocator, so it is copied into the string and released with OPENSSL_free.
    unsigned char *der = nullptr;
    int length = i2d_PUBKEY(key, &der);
    require(length > 0, "cannot encode the public key");
    std::string bytes(reinterpret_cast<char *>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

std::string bytesField(const JsonReader &json) {
    std::optional<std::string> bytes = base64::decode(json.text());
    if (!bytes)
        json.fail("expected base64 text");
    return *bytes;
}

} // namespace

InstallationIdentity InstallationIdentity::create() {
    Key generated(require(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), "generation failed"));
    Number scalar = bigParam(generated.get(), OSSL_PKEY_PARAM_PRIV_KEY);
    Number y = bigParam(generated.get(), OSSL_PKEY_PARAM_EC_PUB_Y);
    Group group = curve();
    Number prime(require(BN_new(), "no memory"));
    NumberContext context(require(BN_CTX_new(), "no memory"));
    // Only the field prime p is wanted; the nulls skip the curve coefficients a and b.
    require(EC_GROUP_get_curve(group.get(), prime.get(), nullptr, nullptr, context.get()), "no curve");
    // Compact form: of the two points with this x, keep the one with y <= p - y
    // by negating the scalar (n - d gives the point (x, p - y)).
    Number other(require(BN_new(), "no memory"));
    require(BN_sub(other.get(), prime.get(), y.get()), "no memory");
    // With small numbers, p = 23 and y = 15 give other = 8; 15 > 8, so the scalar is replaced and
    // the point's y becomes 8. With y = 8 other is 15 and the scalar stays. The two are never
    // equal, because p is odd.
    if (BN_cmp(y.get(), other.get()) > 0)
        require(BN_sub(scalar.get(), EC_GROUP_get0_order(group.get()), scalar.get()), "no memory");

    std::string raw(scalarBytes, '\0');
    // Pads with leading zeros, so a scalar that fits in 31 bytes is still stored as 32 with a zero
    // in front. keyFromBytes depends on this fixed length.
    require(BN_bn2binpad(scalar.get(), reinterpret_cast<unsigned char *>(raw.data()), scalarBytes) ==
                static_cast<int>(scalarBytes),
            "scalar too long");
    InstallationIdentity identity;
    identity.installationID = unicode::lowercased(Uuid::random().text());
    identity.softwareKey = raw;
    // Derived from the final scalar and not from the generated key, whose point has the other y
    // whenever the scalar was negated; signatures would then not match the public key.
    identity.publicKey = publicKeyDer(keyFromScalar(*scalar).get());
    return identity;
}

std::string InstallationIdentity::sign(std::string_view bytes) const {
    if (!softwareKey)
        throw NoSigningKeyError();
    Key key = keyFromBytes(*softwareKey);
    DigestContext context(require(EVP_MD_CTX_new(), "no memory"));
    require(EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) > 0, "cannot sign");
    std::size_t length = 0;
    auto data = reinterpret_cast<const unsigned char *>(bytes.data());
    // The first call has no output buffer and only reports the largest possible length; the second
    // one signs.
    require(EVP_DigestSign(context.get(), nullptr, &length, data, bytes.size()) > 0, "cannot sign");
    std::string signature(length, '\0');
    require(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, data,
                           bytes.size()) > 0,
            "cannot sign");
    // A DER signature varies in length because its two integers do. If 72 bytes were reported and
    // 70 written, length is now 70, and the unused tail must go.
    signature.resize(length);
    return signature;
}

// The key's length is not examined here: a softwareKey that is valid base64 but not 32 bytes
// decodes, and fails only when sign() rebuilds the key.
InstallationIdentity InstallationIdentity::decode(std::string_view bytes) {
    nlohmann::json value = parseOutsideJson(bytes);
    JsonReader json(value);
    InstallationIdentity identity;
    identity.installationID = json["installationID"].text();
    identity.publicKey = bytesField(json["publicKey"]);
    if (std::optional<JsonReader> key = json.optional("enclaveKey"))
        identity.enclaveKey = bytesField(*key);
    if (std::optional<JsonReader> key = json.optional("softwareKey"))
        identity.softwareKey = bytesField(*key);
    identity.telemetry = json["telemetry"].boolean();
    identity.consentPending = json["consentPending"].boolean();
    identity.lastTelemetry = json["lastTelemetry"].number();
    identity.reportedBuild = json["reportedBuild"].text();
    return identity;
}

std::string InstallationIdentity::encode() const {
    nlohmann::json json = {{"installationID", installationID},
                           {"publicKey", base64::encode(publicKey)},
                           {"telemetry", telemetry},
                           {"consentPending", consentPending},
                           {"lastTelemetry", JsonWriter().number(lastTelemetry)},
                           {"reportedBuild", reportedBuild}};
    // Written back even though signing ignores it, so decoding and encoding an identity does not
    // lose it.
    if (enclaveKey)
        json["enclaveKey"] = base64::encode(*enclaveKey);
    if (softwareKey)
        json["softwareKey"] = base64::encode(*softwareKey);
    return jsonText(json);
}

} // namespace caldrix
