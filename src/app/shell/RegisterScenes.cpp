/*
 * Binds the application's pages, sheets, banners and menu actions to the code that makes or runs
 * them. Registering builds no widget: each entry is a function without captures that receives the
 * store and parent when it is called, so the registry can be filled before either exists. The
 * storage project sheets are the exception in where they go, since they are set on
 * ProjectStorageView and not in the registry.
 */
#include "app/shell/RegisterScenes.h"

#include "app/battery/views/BatteryPageCards.h"
#include "app/battery/views/BatteryView.h"
#include "app/cloud/CloudStore.h"
#include "app/cloud/views/CloudBackupBanner.h"
#include "app/cloud/views/CloudWindows.h"
#include "app/detail/views/DetailInspector.h"
#include "app/flame/views/BadgeEarnedToast.h"
#include "app/flame/views/HallOfFlameView.h"
#include "app/mascot/views/FlameMark.h"
#include "app/mascot/views/RoastSheet.h"
#include "app/menubar/views/MenuPanel.h"
#include "app/overview/views/OverviewView.h"
#include "app/settings/views/OnboardingView.h"
#include "app/settings/views/SettingsView.h"
#include "app/shell/AppCommands.h"
#include "app/shell/SharedUpdater.h"
#include "app/shell/WindowLifecycle.h"
#include "app/stop/views/BatchStopSheet.h"
#include "app/stop/views/StopSheet.h"
#include "app/storage/views/ProjectStorageView.h"
#include "app/storage/views/StorageDetailSheet.h"
#include "app/storage/views/StorageReviewSheet.h"
#include "app/storage/views/StorageView.h"
#include "app/store/CaldrixStore.h"
#include "app/updates/AppUpdater.h"
#include "app/updates/views/UpdateBanner.h"

namespace caldrix {

namespace {

// The storage page's sheets stand over the page's window as soon as made.
QWidget *showSheet(QDialog *sheet) {
    // show() returns at once, unlike exec(), so the caller gets the sheet's pointer while the
    // sheet is still open.
    sheet->show();
    return sheet;
}

} // namespace

SceneRegistry &applicationScenes() {
    // A local static is initialised once, even when threads race for the first call. Later calls
    // return the same object by reference, so a change made through it is seen by everyone who
    // uses it.
    static SceneRegistry registry = [] {
        SceneRegistry filled;
        registerScenes(filled);
        return filled;
    }();
    return registry;
}

void registerScenes(SceneRegistry &scenes) {
    // Each call of a factory makes a new widget, and the registry keeps no pointer to it.
    // Assigning replaces an earlier entry, so filling the same registry again leaves one factory
    // per page.
    scenes.pages[Page::overview] = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new OverviewView(store, parent);
    };
    scenes.pages[Page::hall] = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new HallOfFlameView(store.collection(), HallTab::collection, std::nullopt, parent);
    };
    scenes.toast = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new BadgeEarnedToast(store, store.collection(), parent);
    };
    scenes.pages[Page::battery] = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        // The one store fills both leading parameters here, as it does for the stop and welcome
        // sheets, so what they act on and what they read belong to the same store.
        return new BatteryView(store, store, BatteryView::Options{false, 850, false, batteryCards}, parent);
    };
    scenes.pages[Page::storage] = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new StorageView(store, store.diskStorage(), store.searchFocusRequest, "Whole disk", parent);
    };
    // A static call, so it takes effect beyond the registry passed in: filling a second registry
    // sets these two callbacks again. They are given by position, the detail sheet first and the
    // review sheet second.
    ProjectStorageView::setSheets(
        {[](const StoreMonitoring &, DiskStorageStore &disk, const StorageProject &project,
            std::function<void()> closed, QWidget *page) {
             // The sheet is given the page's top-level window, not the page, so page must not be
             // null. The monitoring argument is left unnamed because only the review sheet uses
             // it; both callbacks take the same parameters.
             return showSheet(new StorageDetailSheet(disk, project, std::move(closed), page->window()));
         },
         [](const StoreMonitoring &monitoring, DiskStorageStore &disk, const StorageProject &project,
            std::function<void()> closed, QWidget *page) {
             return showSheet(new StorageReviewSheet(monitoring, disk, project, std::move(closed), page->window()));
         }});
    scenes.detail = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new DetailInspector(store, parent);
    };
    scenes.reportSheet = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new RoastSheet(store, parent);
    };
    scenes.stopSheet = [](CaldrixStore &store, const StopPlan &plan, QWidget *parent) -> QWidget * {
        return new StopSheet(store, store, plan, parent);
    };
    scenes.batchStopSheet = [](CaldrixStore &store, const BatchStopPlan &plan, QWidget *parent) -> QWidget * {
        return new BatchStopSheet(store, store, store, plan, parent);
    };
    scenes.trayPanel = [](CaldrixStore &store, AppCommands &commands, QWidget *parent) -> QWidget * {
        // Filled by position, so the order must follow the fields of MenuPanel::Commands. The
        // commands are fetched each time a panel is made, not when the scene is registered.
        MenuPanel::Commands shown{commands.checkForUpdates(), commands.settings(), commands.openOverview(),
                                  commands.quit(), commands.shareReport()};
        auto *panel = new MenuPanel(store, shown, false, parent);
        // This banner is made without a parent and handed to the panel, whereas the updateBanner
        // scene below passes one. Both are given the same shared updater.
        panel->setBanner(new UpdateBanner(AppUpdater::shared(), true));
        return panel;
    };
    scenes.flameMark = [](CaldrixStore &, QWidget *parent) -> QWidget * { return new FlameMark(parent); };
    scenes.welcomeSheet = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new OnboardingView(store, store, parent);
    };
    scenes.settings = [](CaldrixStore &store, QWidget *parent) -> QWidget * {
        return new SettingsView(store, {}, parent);
    };
    scenes.updateBanner = [](CaldrixStore &, QWidget *parent) -> QWidget * {
        return new UpdateBanner(AppUpdater::shared(), false, parent);
    };
    // These two entries are actions, not factories: they take no store or parent and return no
    // widget.
    scenes.checkForUpdates = [] { checkForUpdatesFromMenu(); };
    scenes.sendFeedback = [] { CloudWindows::feedback(); };
    scenes.cloudBanner = [](CaldrixStore &, QWidget *parent) -> QWidget * {
        // The banner works from the shared cloud store; the CaldrixStore argument is there only to
        // fit the factory's signature.
        return new CloudBackupBanner(CloudStore::shared(), false, {}, parent);
    };
    scenes.windowLifecycle = [](CaldrixStore &, QWidget *parent) -> QWidget * { return new WindowLifecycle(parent); };
}

} // namespace caldrix
