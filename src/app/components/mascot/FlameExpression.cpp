/*
 * Ties faces to their names and captions through one constant table, and moods and topics to faces
 * through a switch and exact string matches. Lookups by face index the table directly, while the
 * lookup by name scans it.
 */
#include "app/components/mascot/FlameExpression.h"

namespace caldrix {

namespace {

struct Case {
    FlameExpression::Value value;
    std::string_view raw;
    std::string_view label;
};

// Row n must hold the enumerator whose value is n, because caseOf indexes by value and does not
// compare the value field. A row out of place would give a face another one's name and caption.
constexpr std::array<Case, 12> cases = {{
    {FlameExpression::smug, "smug", "Suspiciously calm"},
    {FlameExpression::focused, "focused", "Working hard"},
    {FlameExpression::sleepy, "sleepy", "Still here?"},
    {FlameExpression::suspicious, "suspicious", "Seriously?"},
    {FlameExpression::sweating, "sweating", "Getting warm"},
    {FlameExpression::melting, "melting", "Too hot for this"},
    {FlameExpression::frazzled, "frazzled", "Fan club"},
    {FlameExpression::panic, "panic", "Ready for takeoff"},
    {FlameExpression::confused, "confused", "Investigating"},
    {FlameExpression::delighted, "delighted", "A little victory"},
    {FlameExpression::wink, "wink", "Caught you looking"},
    {FlameExpression::love, "love", "Right back at you"},
}};

const Case &caseOf(FlameExpression::Value value) {
    return cases[static_cast<std::size_t>(value)];
}

} // namespace

const std::array<FlameExpression, 12> &FlameExpression::allCases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<FlameExpression, 12> all = {smug,     focused, sleepy,   suspicious, sweating, melting,
                                                        frazzled, panic,   confused, delighted,  wink,     love};
    return all;
}

std::string_view FlameExpression::rawValue() const {
    return caseOf(m_value).raw;
}

std::string_view FlameExpression::label() const {
    return caseOf(m_value).label;
}

std::optional<FlameExpression> FlameExpression::fromRawValue(std::string_view raw) {
    for (const Case &c : cases)
        if (c.raw == raw)
            return FlameExpression(c.value);
    return std::nullopt;
}

FlameExpression FlameExpression::ofMood(MascotMood mood) {
    switch (mood) {
    case MascotMood::calm:
        return smug;
    case MascotMood::busy:
        return focused;
    case MascotMood::warm:
        return sweating;
    case MascotMood::takeoff:
        return panic;
    case MascotMood::unknown:
        return confused;
    case MascotMood::relieved:
        return delighted;
    }
    // Catches a value that no case names. As the switch has no default label, the compiler can
    // still warn when a new mood lacks a case.
    return confused;
}

// A topic without a match ends like a missing one: takeoff with "thermal" gives melting, but
// takeoff with "disk" gives panic.
FlameExpression FlameExpression::state(MascotMood mood, std::optional<std::string_view> topic) {
    if (topic) {
        if (*topic == "forgotten")
            return sleepy;
        if (*topic == "duplicate")
            return suspicious;
        if (*topic == "thermal")
            return melting;
        if (*topic == "vacuum")
            return frazzled;
    }
    return ofMood(mood);
}

} // namespace caldrix
