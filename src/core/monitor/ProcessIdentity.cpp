/*
 * Orders, hashes, prints and stores process identities by all three of their fields. The set sorts
 * its list once when it is made and then answers lookups by binary search, so both steps must use
 * the same ordering function.
 */
#include "core/monitor/ProcessIdentity.h"

#include "core/base/Hash.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <tuple>

namespace caldrix {

namespace {

// The pid leads, so a list of distinct pids in pid order already passes the sorted check. Two
// identities tie only when they are equal.
bool before(const ProcessIdentity &a, const ProcessIdentity &b) {
    return std::tie(a.pid, a.start, a.boot) < std::tie(b.pid, b.start, b.boot);
}

} // namespace

IdentitySet::IdentitySet(std::vector<ProcessIdentity> identities) : m_sorted(std::move(identities)) {
    // A process list comes in pid order, so this is mostly a check.
    if (!std::is_sorted(m_sorted.begin(), m_sorted.end(), before))
        std::sort(m_sorted.begin(), m_sorted.end(), before);
}

bool IdentitySet::contains(const ProcessIdentity &identity) const {
    // This is the first element not ordered before identity, which may be a different one or the
    // end, hence both tests below.
    auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(), identity, before);
    return found != m_sorted.end() && *found == identity;
}

std::string ProcessIdentity::id(std::string_view prefix) const {
    // Built for every process at every pass: one allocation, not one per part.
    char text[64];
    // At most 20 + 1 + 11 + 1 + 20 = 53 characters and the terminator: text is large enough, and
    // length is the count really written.
    int length = std::snprintf(text, sizeof text, "%" PRIu64 ":%" PRId32 ":%" PRIu64, boot, pid, start);
    std::string joined;
    joined.reserve(prefix.size() + static_cast<std::size_t>(length));
    joined.append(prefix);
    joined.append(text, static_cast<std::size_t>(length));
    return joined;
}

Date ProcessIdentity::startedAt() const {
    // Microseconds to seconds: a start of 1500000 gives 1.5.
    return Date::fromUnix(static_cast<double>(start) / 1'000'000.0);
}

nlohmann::json ProcessIdentity::toJson() const {
    return {{"boot", boot}, {"pid", pid}, {"start", start}};
}

ProcessIdentity ProcessIdentity::fromJson(const JsonReader &json) {
    return {json["boot"].uint64(), json["pid"].int32(), json["start"].uint64()};
}

} // namespace caldrix

// Mixes the same fields that equality compares, so equal identities get equal hashes.
std::size_t std::hash<caldrix::ProcessIdentity>::operator()(const caldrix::ProcessIdentity &identity) const noexcept {
    std::size_t seed = 0;
    caldrix::hashCombine(seed, identity.boot);
    caldrix::hashCombine(seed, identity.pid);
    caldrix::hashCombine(seed, identity.start);
    return seed;
}
