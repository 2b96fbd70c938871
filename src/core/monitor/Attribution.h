#pragma once

#include "core/monitor/ProcessIdentity.h"

#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

// How sure an attribution is; the assembler only ever makes observed ones.
enum class Confidence { observed, likely, unknown };

std::string_view rawValue(Confidence confidence);
std::optional<Confidence> parseConfidence(std::string_view raw);

// The AI coding agent a process is credited to.
struct Attribution {
    std::string agent; // the Detector's display name
    ProcessIdentity origin;
    Confidence confidence = Confidence::observed;
    std::string reason;
    std::optional<Date> exitedAt; // absent while the origin runs

    nlohmann::json toJson(const JsonWriter &writer) const;
    static Attribution fromJson(const JsonReader &json);

    friend bool operator==(const Attribution &, const Attribution &) = default;
};

} // namespace caldrix

template <> struct std::hash<caldrix::Attribution> {
    std::size_t operator()(const caldrix::Attribution &attribution) const noexcept;
};
