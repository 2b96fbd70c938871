#pragma once

#include "core/roast/Roast.h"

#include <array>
#include <optional>
#include <string_view>

namespace caldrix {

// One of the flame's twelve faces. Its raw value is its name.
class FlameExpression {
public:
    enum Value {
        smug,
        focused,
        sleepy,
        suspicious,
        sweating,
        melting,
        frazzled,
        panic,
        confused,
        delighted,
        wink,
        love
    };

    constexpr FlameExpression(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // In declaration order.
    static const std::array<FlameExpression, 12> &allCases();
    std::string_view rawValue() const;
    // Only the exact raw text: "Smug" and "" give none.
    static std::optional<FlameExpression> fromRawValue(std::string_view raw);
    // The English caption of the face; callers look it up.
    std::string_view label() const;

    // The face a roast calls for: the topics "forgotten", "duplicate",
    // "thermal" and "vacuum" (exact text) win over the mood; any other topic,
    // or none, leaves it to the mood. Never wink or love: those are answers
    // to a poke.
    static FlameExpression state(MascotMood mood, std::optional<std::string_view> topic);
    // The face of a mood alone.
    static FlameExpression ofMood(MascotMood mood);

private:
    Value m_value;
};

} // namespace caldrix
