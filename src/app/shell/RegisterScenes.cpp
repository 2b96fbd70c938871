#include "RegisterScenes.h"

#include "AppCommands.h"
#include "detail/DetailInspector.h"
#include "hall/BadgeEarnedToast.h"
#include "hall/HallOfFlameView.h"
#include "mascot/FlameMark.h"
#include "menubar/MenuPanel.h"
#include "overview/OverviewView.h"
#include "settings/OnboardingView.h"
#include "settings/SettingsView.h"
#include "stop/BatchStopSheet.h"
#include "stop/StopSheet.h"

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
    scenes.pages[Page::hall] = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new HallOfFlameView(store, HallTab::collection, std::nullopt, parent);
    };
    scenes.toast = [](CaldrixStore &store, QWidget *parent) -> QWidget * { return new BadgeEarnedToast(store, parent); };
    scenes.detail = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new DetailInspector(store, parent);
    };
    scenes.stopSheet = [](CaldrixStore &store, const StopPlan &plan, QWidget *parent) -> QWidget * {
        return new StopSheet(store, plan, parent);
    };
    scenes.batchStopSheet = [](CaldrixStore &store, const BatchStopPlan &plan, QWidget *parent) -> QWidget * {
        return new BatchStopSheet(store, plan, parent);
    };
    scenes.trayPanel = [](CaldrixStore &store, AppCommands &commands, QWidget *parent) -> QWidget * {
        MenuPanel::Commands shown{commands.checkForUpdates(), commands.settings(), commands.openOverview(),
                                  commands.quit(), commands.shareReport()};
        return new MenuPanel(store, shown, false, parent);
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
