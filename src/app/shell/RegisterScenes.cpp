#include "RegisterScenes.h"

#include "detail/DetailInspector.h"
#include "mascot/FlameMark.h"
#include "overview/OverviewView.h"
#include "stop/BatchStopSheet.h"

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
    scenes.detail = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new DetailInspector(store, parent);
    };
    scenes.batchStopSheet = [](CaldrixStore &store, const BatchStopPlan &plan, QWidget *parent) -> QWidget * {
        return new BatchStopSheet(store, plan, parent);
    };
    scenes.flameMark = [](CaldrixStore &, QWidget *parent) -> QWidget * { return new FlameMark(parent); };
}

} // namespace caldrix
