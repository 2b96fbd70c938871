/*
 * Maps finding kinds to fixed texts and back. Parsing compares with the output of rawValue, so
 * both directions share one set of spellings.
 */
#include "core/monitor/Finding.h"

namespace caldrix {

std::string_view rawValue(FindingKind kind) {
    switch (kind) {
    case FindingKind::highCPU:
        return "highCPU";
    case FindingKind::forgotten:
        return "forgotten";
    case FindingKind::duplicate:
        return "duplicate";
    case FindingKind::restarted:
        break;
    }
    return "restarted";
}

// A new kind must join this list too, or its text will not parse.
std::optional<FindingKind> parseFindingKind(std::string_view raw) {
    for (FindingKind kind :
         {FindingKind::highCPU, FindingKind::forgotten, FindingKind::duplicate, FindingKind::restarted})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

} // namespace caldrix
