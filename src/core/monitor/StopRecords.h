#pragma once

#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/monitor/Attribution.h"
#include "core/monitor/ProcessIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The records that travel between stop planning, stop execution and the views.
namespace caldrix {

// One process to stop, by its full identity.
struct StopTarget {
    ProcessIdentity identity;
    std::uint32_t uid = 0; // when planned
    std::string name;

    std::string id() const { return identity.id(); }

    nlohmann::json toJson() const;
    static StopTarget fromJson(const JsonReader &json);
    friend bool operator==(const StopTarget &, const StopTarget &) = default;
};

// A reviewed set of processes to stop together.
struct StopPlan {
    Uuid id;
    std::string name;
    std::optional<std::string> project; // the root's project name
    std::vector<int> ports;             // distinct, ascending
    std::vector<StopTarget> targets;    // root first, then breadth-first
    std::string serviceID;              // the root's identity id
    ProcessIdentity root;
    std::optional<Attribution> origin; // the agent that started the root
};

// Why a plan cannot be made; the planners throw it as is and callers word it.
enum class StopPlanningError { unavailable, protectedProcess, changed };

enum class StopOutcome { stopped, alreadyStopped, stillRunning, identityChanged, denied, failed };
std::string_view rawValue(StopOutcome outcome);
std::optional<StopOutcome> parseStopOutcome(std::string_view raw);

struct StopResult {
    StopTarget target;
    StopOutcome outcome = StopOutcome::stopped;
    std::string detail; // empty unless the signal was refused

    // The target no longer runs: it stopped now or was gone already.
    bool gone() const { return outcome == StopOutcome::stopped || outcome == StopOutcome::alreadyStopped; }

    nlohmann::json toJson() const;
    static StopResult fromJson(const JsonReader &json);
    friend bool operator==(const StopResult &, const StopResult &) = default;
};

} // namespace caldrix

template <> struct std::hash<caldrix::StopTarget> {
    std::size_t operator()(const caldrix::StopTarget &target) const noexcept;
};
