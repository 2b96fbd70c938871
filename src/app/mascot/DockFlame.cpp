/*
 * Reads one setting and maps dock states to faces, holding no state itself. The setting is read
 * afresh at each call, so a change shows at the next one.
 */
#include "DockFlame.h"

#include "UserDefaults.h"

namespace caldrix {

DockFlame &DockFlame::shared() {
    static DockFlame flame;
    return flame;
}

bool DockFlame::keepInDock() const { return UserDefaults::standard().boolean("keepInDock").value_or(false); }

FlameExpression DockFlame::face(DockFlameState state) {
    switch (state) {
    case DockFlameState::calm: return FlameExpression::smug;
    case DockFlameState::focused: return FlameExpression::focused;
    case DockFlameState::sweating: return FlameExpression::sweating;
    case DockFlameState::melting: return FlameExpression::melting;
    case DockFlameState::frazzled: return FlameExpression::frazzled;
    case DockFlameState::panic: return FlameExpression::panic;
    case DockFlameState::unknown: return FlameExpression::confused;
    }
    // Reached only by a value outside the enumerators above.
    return FlameExpression::confused;
}

} // namespace caldrix
