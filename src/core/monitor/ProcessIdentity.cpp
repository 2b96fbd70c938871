#include "ProcessIdentity.h"

#include "base/Hash.h"

#include <cinttypes>
#include <cstdio>

namespace caldrix {

std::string ProcessIdentity::id(std::string_view prefix) const {
    // Built for every process at every pass: one allocation, not one per part.
    char text[64];
    int length = std::snprintf(text, sizeof text, "%" PRIu64 ":%" PRId32 ":%" PRIu64, boot, pid, start);
    std::string joined;
    joined.reserve(prefix.size() + static_cast<std::size_t>(length));
    joined.append(prefix);
    joined.append(text, static_cast<std::size_t>(length));
    return joined;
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
