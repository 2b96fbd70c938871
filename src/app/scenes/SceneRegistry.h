#pragma once

#include "app/store/StoreTypes.h"

#include <functional>
#include <map>

class QWidget;

namespace caldrix {

class AppCommands;
class CaldrixStore;
struct BatchStopPlan;
struct StopPlan;

// The views other parts of the application contribute to its windows, by
// role. A role without a factory shows nothing (a page: "This page is not
// built yet.", a command: disabled). Every factory returns a new widget
// owned by the given parent. The shell fills the application's own
// (applicationScenes); tests fill theirs. Main thread only.
struct SceneRegistry {
    using View = std::function<QWidget *(CaldrixStore &, QWidget *parent)>;
    using StopView = std::function<QWidget *(CaldrixStore &, const StopPlan &, QWidget *parent)>;
    using BatchStopView = std::function<QWidget *(CaldrixStore &, const BatchStopPlan &, QWidget *parent)>;
    // The tray panel's menu shows the application's own commands.
    using TrayView = std::function<QWidget *(CaldrixStore &, AppCommands &, QWidget *parent)>;
    using Action = std::function<void()>;

    // Pages the main window does not build itself (the overview and the
    // list pages are its own): storage, battery, hall, and the overview
    // once it is registered.
    std::map<Page, View> pages;
    // The column beside the page while a group or a server is selected.
    View detail;
    // Sheets, window-modal, one at a time in this order.
    View reportSheet;
    StopView stopSheet;
    BatchStopView batchStopSheet;
    View welcomeSheet;
    // The tray item's panel; without it activating the item opens the main
    // window.
    TrayView trayPanel;
    // The settings window's content.
    View settings;
    // Above the page: the cloud backup prompt and the update banner.
    View cloudBanner;
    View updateBanner;
    // Floats over the window's bottom-right corner.
    View toast;
    // Invisible, behind the main window's content: follows the window's life.
    View windowLifecycle;
    // The sidebar's flame tile content.
    View flameMark;
    // Commands that open what other parts own.
    Action sendFeedback;
    Action checkForUpdates;
};

} // namespace caldrix
