#include "RegisterScenes.h"

#include "detail/DetailInspector.h"
#include "mascot/FlameMark.h"
#include "overview/OverviewView.h"
#include "settings/OnboardingView.h"
#include "settings/SettingsView.h"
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
    scenes.welcomeSheet = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new OnboardingView(store, parent);
    };
    scenes.settings = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new SettingsView(store, {}, parent);
    };
}

} // namespace caldrix
