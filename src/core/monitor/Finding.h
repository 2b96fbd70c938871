#pragma once

#include "core/monitor/ProcessIdentity.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

enum class FindingKind { highCPU, forgotten, duplicate, restarted };

std::string_view rawValue(FindingKind kind);
std::optional<FindingKind> parseFindingKind(std::string_view raw);

// A notice about a row or a server.
struct Finding {
    std::string id;
    FindingKind kind = FindingKind::highCPU;
    std::string title;
    std::string explanation;
    std::optional<std::string> groupID;   // the list row it concerns
    std::vector<ProcessIdentity> targets; // what a stop would target
    Date firstSeen;
};

} // namespace caldrix
