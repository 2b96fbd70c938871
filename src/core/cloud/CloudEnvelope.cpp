/*
 * Builds a request by filling in the standard fields, laying the caller's values over them,
 * writing the result to text once and signing exactly those bytes. The body carries the same bytes
 * in Base64 beside the signature, so a receiver can check them without writing the JSON again.
 */
#include "core/cloud/CloudEnvelope.h"

#include "core/base/Base64.h"
#include "core/base/Json.h"
#include "core/base/UnicodeText.h"
#include "core/base/Uuid.h"
#include "core/base/WallClock.h"
#include "core/cloud/CloudItem.h"
#include "core/cloud/InstallationIdentity.h"

namespace caldrix {

CloudEnvelope CloudEnvelope::make(const InstallationIdentity &identity, std::string_view operation,
                                  const nlohmann::json &values, Platform platform) {
    nlohmann::json payload = {
        {"installationID", identity.installationID},
        {"publicKey", base64::encode(identity.publicKey)},
        {"nonce", unicode::lowercased(Uuid::random().text())},
        {"timestamp", JsonWriter().number(WallClock::now().unixSeconds())},
        {"operation", operation},
    };
    if (platform == Platform::named)
        payload["platform"] = "linux";
    // Must follow the fields above, since the last assignment to a key wins. Null or an array adds
    // nothing.
    if (values.is_object())
        for (auto it = values.begin(); it != values.end(); ++it)
            payload[it.key()] = it.value();

    CloudEnvelope envelope;
    envelope.payload = cloudPayloadText(payload);
    std::string signature = identity.sign(envelope.payload);
    envelope.body = jsonText({{"payload", base64::encode(envelope.payload)}, {"signature", base64::encode(signature)}});
    return envelope;
}

} // namespace caldrix
