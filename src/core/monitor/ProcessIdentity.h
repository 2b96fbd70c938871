#pragma once

#include "core/base/Date.h"
#include "core/base/Json.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// One process across pid reuse and across boots: equal only when all three
// fields are.
struct ProcessIdentity {
    std::uint64_t boot = 0; // boot time, whole seconds since 1970
    std::int32_t pid = 0;
    std::uint64_t start = 0; // start time, microseconds since 1970

    // "boot:pid:start", as in 700:42:900; names services, stop targets, group and
    // finding ids; prefix comes before it in the same string.
    std::string id(std::string_view prefix = {}) const;
    Date startedAt() const;

    nlohmann::json toJson() const;
    static ProcessIdentity fromJson(const JsonReader &json);

    friend bool operator==(const ProcessIdentity &, const ProcessIdentity &) = default;
};

// The identities of one process list, looked up by value: one sorted array
// made once per pass, not a node per process.
class IdentitySet {
public:
    IdentitySet() = default;
    IdentitySet(std::initializer_list<ProcessIdentity> identities)
        : IdentitySet(std::vector<ProcessIdentity>(identities)) {}
    explicit IdentitySet(std::vector<ProcessIdentity> identities);

    bool contains(const ProcessIdentity &identity) const;

private:
    std::vector<ProcessIdentity> m_sorted;
};

} // namespace caldrix

template <> struct std::hash<caldrix::ProcessIdentity> {
    std::size_t operator()(const caldrix::ProcessIdentity &identity) const noexcept;
};
