/*
 * Converts stop targets and results to JSON and back, and hashes targets. Results nest their
 * target's JSON and store the outcome by name, so the keys and names written here must stay the
 * ones the readers ask for.
 */
#include "core/monitor/StopRecords.h"

#include "core/base/Hash.h"

namespace caldrix {

nlohmann::json StopTarget::toJson() const {
    return {{"identity", identity.toJson()}, {"uid", uid}, {"name", name}};
}

StopTarget StopTarget::fromJson(const JsonReader &json) {
    return {ProcessIdentity::fromJson(json["identity"]), json["uid"].uint32(), json["name"].text()};
}

std::string_view rawValue(StopOutcome outcome) {
    switch (outcome) {
    case StopOutcome::stopped:
        return "stopped";
    case StopOutcome::alreadyStopped:
        return "alreadyStopped";
    case StopOutcome::stillRunning:
        return "stillRunning";
    case StopOutcome::identityChanged:
        return "identityChanged";
    case StopOutcome::denied:
        return "denied";
    // Leaves the switch so that failed and a value outside the enumerators share the last return.
    case StopOutcome::failed:
        break;
    }
    return "failed";
}

// Inverts rawValue by trying each outcome, so the names exist in one place. The match is exact,
// and a new outcome must join this list to be readable.
std::optional<StopOutcome> parseStopOutcome(std::string_view raw) {
    for (StopOutcome outcome : {StopOutcome::stopped, StopOutcome::alreadyStopped, StopOutcome::stillRunning,
                                StopOutcome::identityChanged, StopOutcome::denied, StopOutcome::failed})
        if (rawValue(outcome) == raw)
            return outcome;
    return std::nullopt;
}

nlohmann::json StopResult::toJson() const {
    return {{"target", target.toJson()}, {"outcome", rawValue(outcome)}, {"detail", detail}};
}

StopResult StopResult::fromJson(const JsonReader &json) {
    return {StopTarget::fromJson(json["target"]), json["outcome"].raw(&parseStopOutcome), json["detail"].text()};
}

} // namespace caldrix

// Combines the same three fields that equality compares, so equal targets hash equally.
std::size_t std::hash<caldrix::StopTarget>::operator()(const caldrix::StopTarget &target) const noexcept {
    std::size_t seed = 0;
    caldrix::hashCombine(seed, target.identity);
    caldrix::hashCombine(seed, target.uid);
    caldrix::hashCombine(seed, target.name);
    return seed;
}
