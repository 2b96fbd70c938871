/*
 * Builds one registry on the first call and returns that same object afterwards; filling it binds
 * the overview page alone to a factory.
 */
#include "SceneRegistry.h"

#include "overview/OverviewView.h"

namespace caldrix {

SceneRegistry &SceneRegistry::shared() {
    static SceneRegistry registry = [] {
        SceneRegistry filled;
        registerScenes(filled);
        return filled;
    }();
    return registry;
}

void registerScenes(SceneRegistry &scenes) {
    scenes.pages[Page::overview] = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new OverviewView(store, parent);
    };
}

} // namespace caldrix
