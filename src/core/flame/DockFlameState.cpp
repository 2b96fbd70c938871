/*
 * Maps one snapshot to a flame face and smooths a run of them into a steady one. The measuring
 * step keeps no state; the machine around it forgets its face after a long gap, holds focus
 * through small dips and passes the result with its severity to SustainedPresentation, whose
 * answer becomes the new state.
 */
#include "core/flame/DockFlameState.h"

#include "core/flame/FanReading.h"

#include <cmath>

namespace caldrix {

namespace {

// Entry and hold differ so that load near one limit does not flicker: at 30 % a focused flame
// stays focused, while a calm one stays calm.
constexpr double focusedEntry = 35; // whole-machine CPU, percent
constexpr double focusedHold = 25;

struct Case {
    DockFlameState::Value value;
    std::string_view raw;
    int severity;
};

// Rows must follow the enum's order, because caseOf uses the enum value as an index without a
// search.
constexpr std::array<Case, 7> cases = {{
    {DockFlameState::calm, "calm", 0},
    {DockFlameState::focused, "focused", 1},
    {DockFlameState::sweating, "sweating", 2},
    {DockFlameState::melting, "melting", 5},
    {DockFlameState::frazzled, "frazzled", 3},
    {DockFlameState::panic, "panic", 4},
    {DockFlameState::unknown, "unknown", -1},
}};

const Case &caseOf(DockFlameState::Value value) {
    return cases[static_cast<std::size_t>(value)];
}

} // namespace

const std::array<DockFlameState, 7> &DockFlameState::allCases() {
    static const std::array<DockFlameState, 7> all = {calm, focused, sweating, melting, frazzled, panic, unknown};
    return all;
}

std::string_view DockFlameState::rawValue() const {
    return caseOf(m_value).raw;
}

int DockFlameState::severity() const {
    return caseOf(m_value).severity;
}

std::optional<DockFlameState> DockFlameState::fromRawValue(std::string_view raw) {
    for (const Case &entry : cases)
        if (entry.raw == raw)
            return DockFlameState(entry.value);
    return std::nullopt;
}

DockFlameState DockFlameState::measured(const MonitorSnapshot &snapshot) {
    if (snapshot.error || !snapshot.systemCPU)
        return unknown;
    double cpu = *snapshot.systemCPU;
    if (!std::isfinite(cpu) || cpu < 0 || cpu > 100)
        return unknown;
    if (snapshot.thermal == Thermal::serious || snapshot.thermal == Thermal::critical)
        return melting;
    // A fair thermal state wins over load; fan trouble below may still replace this base.
    DockFlameState base = snapshot.thermal == Thermal::fair ? sweating : cpu >= focusedEntry ? focused : calm;
    if (!plausibleFanReading(snapshot))
        return base;
    switch (snapshot.fans.level) {
    case FanLevel::vacuum:
        return frazzled;
    case FanLevel::takeoff:
        return panic;
    default:
        return base;
    }
}

DockFlameState DockFlameStateMachine::update(const MonitorSnapshot &snapshot) {
    DockFlameState measured = DockFlameState::measured(snapshot);
    Date date = snapshot.date;
    // Only a step back beyond the gap limit counts; a smaller one keeps the later date in m_last.
    bool backwards = m_last && *m_last - date > FlameTiming::maximumSampleGap;
    if (m_last && (date - *m_last > FlameTiming::maximumSampleGap || backwards))
        m_state = DockFlameState::unknown;
    // A clock set back far counts as a gap from the sample's own date.
    m_last = !m_last || backwards ? date : std::max(*m_last, date);
    DockFlameState given = measured;
    // Runs after the gap reset, so a stale focused face is not held. The hold replaces only a calm
    // measurement; the others pass straight on.
    if (m_state == DockFlameState::focused && measured == DockFlameState::calm)
        given =
            snapshot.systemCPU && *snapshot.systemCPU >= focusedHold ? DockFlameState::focused : DockFlameState::calm;
    m_state = m_presentation.update(given, given.severity(), date);
    return m_state;
}

} // namespace caldrix
