/*
 * Converts attributions and their confidence to text and JSON and back, and hashes them. Writing
 * and parsing share the spellings in rawValue, so a confidence saved by toJson is read back by
 * fromJson through parseConfidence.
 */
#include "core/monitor/Attribution.h"

#include "core/base/Hash.h"

namespace caldrix {

std::string_view rawValue(Confidence confidence) {
    switch (confidence) {
    case Confidence::observed:
        return "Observed";
    case Confidence::likely:
        return "Likely";
    // Leaves the switch to share the final return, which also gives a value outside the
    // enumerators a text.
    case Confidence::unknown:
        break;
    }
    return "Unknown";
}

std::optional<Confidence> parseConfidence(std::string_view raw) {
    // Compares the exact text, so "observed" in lower case gives no value.
    for (Confidence confidence : {Confidence::observed, Confidence::likely, Confidence::unknown})
        if (rawValue(confidence) == raw)
            return confidence;
    return std::nullopt;
}

nlohmann::json Attribution::toJson(const JsonWriter &writer) const {
    nlohmann::json json = {
        {"agent", agent}, {"origin", origin.toJson()}, {"confidence", rawValue(confidence)}, {"reason", reason}};
    writer.optionalDate(json, "exitedAt", exitedAt);
    return json;
}

Attribution Attribution::fromJson(const JsonReader &json) {
    return {json["agent"].text(), ProcessIdentity::fromJson(json["origin"]), json["confidence"].raw(&parseConfidence),
            json["reason"].text(), json.optional("exitedAt", &JsonReader::date)};
}

} // namespace caldrix

std::size_t std::hash<caldrix::Attribution>::operator()(const caldrix::Attribution &attribution) const noexcept {
    std::size_t seed = 0;
    caldrix::hashCombine(seed, attribution.agent);
    caldrix::hashCombine(seed, attribution.origin);
    caldrix::hashCombine(seed, attribution.confidence);
    caldrix::hashCombine(seed, attribution.reason);
    // Presence goes in before the date. The hash covers the same fields as operator==, so equal
    // attributions hash alike.
    caldrix::hashCombine(seed, attribution.exitedAt.has_value());
    if (attribution.exitedAt)
        caldrix::hashCombine(seed, *attribution.exitedAt);
    return seed;
}
