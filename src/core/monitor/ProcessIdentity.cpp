#include "ProcessIdentity.h"

#include "base/Hash.h"

namespace caldrix {

std::string ProcessIdentity::id() const {
    return std::to_string(boot) + ":" + std::to_string(pid) + ":" + std::to_string(start);
}

Date ProcessIdentity::startedAt() const { return Date::fromUnix(static_cast<double>(start) / 1'000'000.0); }

nlohmann::json ProcessIdentity::toJson() const { return {{"boot", boot}, {"pid", pid}, {"start", start}}; }

ProcessIdentity ProcessIdentity::fromJson(const JsonReader &json) {
    return {json["boot"].uint64(), json["pid"].int32(), json["start"].uint64()};
}

} // namespace caldrix

std::size_t std::hash<caldrix::ProcessIdentity>::operator()(const caldrix::ProcessIdentity &identity) const noexcept {
    std::size_t seed = 0;
    caldrix::hashCombine(seed, identity.boot);
    caldrix::hashCombine(seed, identity.pid);
    caldrix::hashCombine(seed, identity.start);
    return seed;
}
