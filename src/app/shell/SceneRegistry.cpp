#include "SceneRegistry.h"

namespace caldrix {

SceneRegistry &SceneRegistry::shared() {
    static SceneRegistry registry = [] {
        SceneRegistry filled;
        registerScenes(filled);
        return filled;
    }();
    return registry;
}

void registerScenes(SceneRegistry & /*scenes*/) {}

} // namespace caldrix
