#pragma once

#include "core/flame/FlameTiming.h"
#include "core/monitor/MonitorSnapshot.h"

#include <array>
#include <optional>
#include <string_view>

namespace caldrix {

// The face of the Dock flame, with the severity the state machine gives it.
class DockFlameState {
public:
    enum Value { calm, focused, sweating, melting, frazzled, panic, unknown };

    constexpr DockFlameState(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // In declaration order.
    static const std::array<DockFlameState, 7> &allCases();
    std::string_view rawValue() const;
    // Only the exact raw text: "Calm" and "" give none.
    static std::optional<DockFlameState> fromRawValue(std::string_view raw);
    // Not monotonic in case order: melting 5 outranks panic 4 and frazzled 3.
    int severity() const;

    // One snapshot's state: unknown without a valid whole-machine CPU,
    // melting when the thermal state is serious or worse, then fresh fan
    // trouble, a fair thermal state and CPU load, in that order.
    static DockFlameState measured(const MonitorSnapshot &snapshot);

private:
    Value m_value;
};

// The steady state of a stream of snapshots: the hysteresis of
// SustainedPresentation plus a focused hold (entered at 35 %, kept while the
// machine stays at 25 % or more).
class DockFlameStateMachine {
public:
    DockFlameState update(const MonitorSnapshot &snapshot);
    DockFlameState state() const { return m_state; }

private:
    DockFlameState m_state = DockFlameState::unknown;
    SustainedPresentation<DockFlameState> m_presentation;
    std::optional<Date> m_last;
};

} // namespace caldrix
