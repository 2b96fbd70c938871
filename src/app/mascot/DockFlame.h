#pragma once

#include "FlameExpression.h"
#include "flame/DockFlameState.h"

namespace caldrix {

// The flame in the Dock. keepInDock is the user's setting, false when never
// set.
class DockFlame {
public:
    static DockFlame &shared();
    bool keepInDock() const;

    // The face the window icon shows for a state; unknown looks confused.
    static FlameExpression face(DockFlameState state);
};

} // namespace caldrix
