#pragma once

#include "app/scenes/SceneRegistry.h"

namespace caldrix {

// Fills the registry with every view the application has built.
void registerScenes(SceneRegistry &scenes);

// The application's registry, filled by registerScenes on first use.
SceneRegistry &applicationScenes();

} // namespace caldrix
