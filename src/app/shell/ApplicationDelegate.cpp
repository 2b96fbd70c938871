#include "app/shell/ApplicationDelegate.h"

#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/mascot/views/DockFlame.h"
#include "app/menubar/TrayHost.h"
#include "app/menubar/views/MenuBarLabel.h"
#include "app/menubar/views/TrayItem.h"
#include "app/scenes/SceneRegistry.h"
#include "app/shell/AppCommands.h"
#include "app/shell/DisplayCheck.h"
#include "app/shell/MainScene.h"
#include "app/shell/RegisterScenes.h"
#include "app/shell/SharedUpdater.h"
#include "app/shell/SingleInstance.h"
#include "app/stop/views/QuitAlertSheet.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "app/updates/UpdateInstall.h"
#include "app/updates/UpdateRelaunch.h"
#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/ProcessEnd.h"
#include "core/base/ScratchFolder.h"
#include "core/base/SharedImages.h"
#include "core/base/SystemText.h"
#include "core/battery/BatteryHistory.h"
#include "core/diskmap/DiskUsageIndex.h"
#include "platform/NetworkOwner.h"
#include "platform/SettingsText.h"
#include "platform/SignalBridge.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <QApplication>
#include <QTimer>
#include <string_view>
#include <unistd.h>

namespace caldrix {

DelegateHooks DelegateHooks::live(CaldrixStore &store) {
    DelegateHooks hooks;
    hooks.installOpenMain = [&store](std::function<void()> action) { store.setOpenMain(std::move(action)); };
    hooks.startCloud = [] { CloudStore::shared().start(); };
    hooks.startUsage = [] { ServiceClient::shared().startUsage(); };
    hooks.keepInDock = [] { return DockFlame::shared().keepInDock().get(); };
    hooks.startStore = [&store] { store.start(); };
    hooks.hasOnboarded = [&store] { return store.hasOnboarded().get(); };
    hooks.refreshLoginStatus = [&store] { store.refreshLoginStatus(); };
    hooks.saveCollection = [&store] { store.collection().save(true); };
    // The walk and a running query still use the inventory: they end before
    // it goes, within a bounded wait so that quitting never hangs on them.
    // The walk drops what it has rather than write it into an inventory
    // about to be deleted.
    hooks.cancelWholeDisk = [&store] {
        // The project scan stops meanwhile rather than start more walks
        // until the store shuts down and joins it.
        if (const std::shared_ptr<StorageCancellation> &scan = store.diskStorage().cancellation())
            scan->cancel();
        WholeDiskStore &wholeDisk = store.diskStorage().wholeDisk;
        wholeDisk.abandon();
        wholeDisk.waitUntilIdle(2.0);
    };
    hooks.discardIndex = [&store] { store.diskStorage().wholeDisk.discardIndex(); };
    return hooks;
}

ApplicationDelegate::ApplicationDelegate(std::vector<std::string> arguments, DelegateHooks hooks,
                                         LaunchPresentation &presentation)
    : m_arguments(std::move(arguments)), m_hooks(std::move(hooks)), m_presentation(presentation) {}

void ApplicationDelegate::willFinishLaunching() {
    LaunchPresentation *presentation = &m_presentation;
    if (m_hooks.installOpenMain)
        m_hooks.installOpenMain([presentation] { presentation->requestOpen(); });
}

void ApplicationDelegate::didFinishLaunching() {
    if (m_hooks.startCloud)
        m_hooks.startCloud();
    if (m_hooks.startUsage)
        m_hooks.startUsage();
    setActivationPolicy(m_hooks.keepInDock && m_hooks.keepInDock() ? ActivationPolicy::regular
                                                                   : ActivationPolicy::accessory);
    if (m_hooks.startStore)
        m_hooks.startStore();
    bool forceWindow = std::find(m_arguments.begin(), m_arguments.end(), "--show-window") != m_arguments.end();
    bool loginItem = LaunchPresentation::isLoginItemLaunch(m_arguments);
    bool onboarded = m_hooks.hasOnboarded && m_hooks.hasOnboarded();
    // Hidden with no tray, nothing would reach the program.
    if (!LaunchPresentation::showsWindowAtLaunch(loginItem, onboarded, forceWindow) && m_hooks.trayShown &&
        !m_hooks.trayShown()) {
        std::cerr << "caldrix: no tray (StatusNotifier host) on this desktop: opening the window; closing it quits\n";
        forceWindow = true;
    }
    m_presentation.finishedLaunching(loginItem, onboarded, forceWindow);
}

void ApplicationDelegate::setActivationPolicy(ActivationPolicy policy) {
    m_policy = policy;
    if (m_hooks.setActivationPolicy)
        m_hooks.setActivationPolicy(policy);
}

void ApplicationDelegate::didBecomeActive() {
    if (m_hooks.refreshLoginStatus)
        m_hooks.refreshLoginStatus();
}

bool ApplicationDelegate::shouldHandleReopen() {
    m_presentation.requestOpen();
    return false;
}

void ApplicationDelegate::willTerminate() {
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_hooks.saveCollection)
        m_hooks.saveCollection();
    if (m_hooks.cancelWholeDisk)
        m_hooks.cancelWholeDisk();
    if (m_hooks.discardIndex)
        m_hooks.discardIndex();
}

void ApplicationDelegate::attach(QGuiApplication &application) {
    QGuiApplication::setQuitOnLastWindowClosed(shouldTerminateAfterLastWindowClosed());
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &m_context,
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             didBecomeActive();
                     });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &m_context, [this] { willTerminate(); });
}

namespace {

std::optional<std::string> runtimeFolder() {
    const char *folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || folder[0] != '/')
        return std::nullopt;
    return std::string(folder);
}

bool hasArgument(const std::vector<std::string> &arguments, std::string_view word) {
    return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
}

// With the instance lock held no other copy writes in these folders: what an
// interrupted save left there before this start is nobody's.
void removeStaleTemporaries(const std::string &dataFolder, timespec started) {
    uid_t user = getuid();
    atomicFile::removeStaleTemporaries(dataFolder, user, started);
    atomicFile::removeStaleTemporaries(parentFolder(UserDefaults::standardPath().toStdString()), user, started);
}

// Each of these folders names the run that made it, so what a killed run left
// goes even while another copy of the program (a preview build, another data
// folder) shares the cache folder or the install. Shared images outlive their
// run on purpose and go by age.
void removeAbandonedScratch() {
    uid_t user = getuid();
    if (std::optional<std::string> cache = cacheFolder()) {
        removeAbandonedFolders(*cache, DiskUsageIndex::folderPrefix, user);
        removeAbandonedFolders(*cache, SettingsText::folderPrefix, user);
        SharedImages::removeOld(*cache, user, std::chrono::system_clock::now());
    }
    if (std::optional<std::string> root = UpdateInstall::installRoot(ownExecutable()))
        UpdateInstall::removeAbandonedStaging(*root, user);
}

// Takes the data folder's instance, or hands this launch to the one running:
// none when this process is to go on, else its exit status.
std::optional<int> claimInstance(std::optional<SingleInstance> &instance, const std::vector<std::string> &arguments,
                                 timespec started) {
    std::optional<std::string> folder = defaultDataFolder();
    if (!folder)
        return std::nullopt;
    instance.emplace(*folder, runtimeFolder());
    switch (instance->claim()) {
    case SingleInstance::Claim::first:
        removeStaleTemporaries(*folder, started);
        removeAbandonedScratch();
        return std::nullopt;
    case SingleInstance::Claim::failed:
        std::cerr << "caldrix: cannot take the instance lock: " << instance->error() << "\n";
        return std::nullopt;
    case SingleInstance::Claim::another:
        break;
    }
    // A login launch finds Caldrix running already: nothing to show.
    if (LaunchPresentation::isLoginItemLaunch(arguments) && !hasArgument(arguments, "--show-window"))
        return 0;
    if (instance->askToReopen())
        return 0;
    std::cerr << "caldrix: another instance is running but does not answer\n";
    return 1;
}

constexpr const char *noSharedMemory = "QT_XCB_NO_MITSHM";

// A moving tile repaints one small area ten times a second. Flushed to an X
// server through shared memory, each repaint of an area the server may still
// be reading first waits for a round trip to it (two thread wake-ups a
// frame); copied through the socket, none waits. On the idle overview that
// is a quarter of the program's CPU, and a resize costs no more. Qt reads the
// variable while the application connects; it goes again right after, so
// programs started from here keep their own default. A value the user set
// stays. Returns whether it was set here.
bool flushWithoutSharedMemory() {
    if (qEnvironmentVariableIsSet(noSharedMemory))
        return false;
    return qputenv(noSharedMemory, "1");
}

} // namespace

int runApplication(const std::vector<std::string> &arguments) {
    timespec started{};
    clock_gettime(CLOCK_REALTIME, &started);
    // Without a display Qt would abort: say why and what works instead.
    if (std::optional<std::string> refusal = displayRefusal()) {
        std::cerr << *refusal << "\n";
        std::cerr << "caldrix: for a text report of this machine, run: caldrix --diagnose\n";
        return 1;
    }
    // Before any thread starts: the environment is not safe to change beside one.
    bool noSharedMemorySet = flushWithoutSharedMemory();
    // Before the application's threads start (the instance's among them),
    // so every thread leaves these signals to the bridge.
    SignalBridge::blockTerminationSignals();
    std::optional<SingleInstance> instance;
    if (std::optional<int> status = claimInstance(instance, arguments, started))
        return *status;

    std::vector<std::string> words{"caldrix"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());

    QApplication application(argc, argv.data());
    // Goes before the application object: the update and cloud requests' threads end first.
    NetworkOwner network;
    if (noSharedMemorySet)
        qunsetenv(noSharedMemory);
    // The tray item's title; settings and data name their folders themselves.
    QCoreApplication::setApplicationName("Caldrix");
    // The installed entry's name: the desktop matches windows to it.
    QGuiApplication::setDesktopFileName("caldrix");
    Fonts::load();
    QApplication::setFont(Fonts::system(13));
    Palette::followAppearance();
    AppLocalization::shared().installQtTranslation();
    // Before the store, which starts the updater: the window outlives it.
    installUpdateWindow();
    CaldrixStore &store = CaldrixStore::shared();
    store.setConfirmQuit([](const QuitAlert &alert) { return showQuitAlert(alert); });
    CloudStore::shared().setRestoreTargets(
        [&store](BatteryArchive archive, std::function<void(std::exception_ptr)> done) {
            store.engine().restoreBattery(std::move(archive), std::move(done));
        },
        store.collection());
    store.setDockFlame([](const MonitorSnapshot &snapshot) { DockFlame::shared().update(snapshot); });
    const SceneRegistry &scenes = applicationScenes();
    DelegateHooks hooks = DelegateHooks::live(store);
    TrayHost *trayHost = nullptr; // the tray item's, once made
    hooks.trayShown = [&trayHost] { return trayHost == nullptr || trayHost->shows(); };
    ApplicationDelegate delegate(arguments, std::move(hooks));
    delegate.attach(application);
    DockFlame::shared().showPlainIcon();
    // The taskbar flame reads and writes the delegate's one policy state.
    DockFlame::shared().setPolicy({[&delegate] { return delegate.activationPolicy(); },
                                   [&delegate](ActivationPolicy policy) { delegate.setActivationPolicy(policy); }});
    // exit, not quit: a window that refuses to close must not cancel a
    // termination request.
    SignalBridge bridge([] { QCoreApplication::exit(0); });
    AppCommands commands(store, scenes);
    MainScene scene(store, scenes, commands);
    MenuBarLabel label(store, AppUpdater::shared(),
                       {[&scene] { scene.open(); },
                        [&delegate](ActivationPolicy policy) { delegate.setActivationPolicy(policy); },
                        [&scene] { scene.activate(); }});
    TrayItem::PanelMaker trayPanel;
    if (scenes.trayPanel)
        trayPanel = [&scenes, &store, &commands](QWidget *parent) { return scenes.trayPanel(store, commands, parent); };
    TrayItem tray(label, store, trayPanel, [&commands](QMenu &menu) { commands.fillTrayMenu(menu); });
    trayHost = &tray.host();
    // Without a tray the window is the program: closing it quits as "Quit
    // Caldrix" does. Asked at each close, so a host that comes or goes later
    // counts.
    scene.onClosed([&tray, &commands] {
        if (!tray.hostShows())
            commands.quit()->trigger();
    });
    // Kept in the taskbar: the window manager's close minimises the window.
    scene.closeMinimises([] { return DockFlame::shared().keepInDock().get(); });
    // The tray went away while the window was closed: nothing else reaches
    // the program, so the window comes back.
    QObject::connect(&tray.host(), &TrayHost::changed, &application, [&tray, &scene, &label] {
        if (tray.hostShows() || scene.window() != nullptr)
            return;
        std::cerr << "caldrix: the tray (StatusNotifier host) went away: opening the window\n";
        label.openMainWindow();
    });
    if (instance)
        instance->onRequest([&delegate] { delegate.shouldHandleReopen(); });
    delegate.willFinishLaunching();
    QTimer::singleShot(0, &application, [&delegate] { delegate.didFinishLaunching(); });
    int status = application.exec();
    // Everything kept is saved by now (willTerminate).
    processEnd::begin();
    store.shutDown();
    DockFlame::shared().setPolicy({});
    // At once, so a new instance (an update's restart) can start while this
    // one ends.
    if (instance)
        instance->release();
    // An installed update starts only now, so it never meets this instance.
    UpdateRelaunch::runRequested();
    return status;
}

} // namespace caldrix
