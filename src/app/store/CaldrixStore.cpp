/*
 * Brings the app's central store to life and shuts it down again. The constructor fills in the
 * services nobody supplied, loads the saved settings, and builds the disk store, the collection
 * and the engine; start then connects the updater and sleep notices and begins the loop. A preview
 * store is built the same way but shows a given snapshot, and start does nothing for it. Callbacks
 * that may outlive the store test the shared m_alive flag, which shutDown and the destructor set
 * to false.
 */
#include "app/store/CaldrixStore.h"

#include "app/store/VisibleUI.h"
#include "app/text/AppLocalization.h"
#include "core/base/DataFolder.h"
#include "core/base/SystemText.h"
#include "platform/Appearance.h"
#include "platform/ApplicationCatalog.h"
#include "platform/FolderGrant.h"
#include "platform/MainThread.h"

#include <filesystem>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace caldrix {

namespace {

// Replaces only what the caller left empty, so a caller can supply some services and take the rest
// from here. Afterwards the services handled here can be used without a test, except sleepWake,
// which stays null when there is no application object.
StoreServices caldrixStoreWithDefaults(StoreServices services) {
    if (services.defaults == nullptr)
        services.defaults = &UserDefaults::standard();
    if (!services.makeEngine)
        services.makeEngine = [](std::optional<std::string> folder) -> std::unique_ptr<StoreEngine> {
            return std::make_unique<MonitorStoreEngine>(std::move(folder));
        };
    if (!services.login)
        services.login = std::make_shared<AutostartLoginItem>();
    if (services.updater == nullptr)
        services.updater = &AppUpdater::shared();
    if (!services.visibleUI)
        services.visibleUI = anyWindowVisible;
    if (!services.applicationMatching)
        services.applicationMatching = [] { return ApplicationCatalog::shared().matching(); };
    if (!services.applicationsMatched)
        services.applicationsMatched = [](const std::vector<ApplicationDescriptor> &applications) {
            ApplicationCatalog::shared().update(applications);
        };
    if (!services.stopApplicationCatalog)
        services.stopApplicationCatalog = [] { ApplicationCatalog::shared().shutDown(); };
    if (!services.thermal)
        services.thermal = std::make_shared<SysfsThermalSource>();
    if (!services.monotonic)
        services.monotonic = bootClockSeconds;
    // The notices need the application's event loop.
    if (!services.sleepWake && QCoreApplication::instance() != nullptr)
        services.sleepWake = std::make_shared<SystemSleepWake>();
    // Whole milliseconds only: 0.25 seconds becomes 250, and any smaller fraction is cut off. The
    // application object is the timer's context, so a pending call is dropped once that object is
    // gone. Without one, next does not run at all.
    if (!services.after)
        services.after = [](double seconds, std::function<void()> next) {
            // Qt's timers run on the monotonic clock; without an application
            // object there is no event loop to come back to.
            if (QCoreApplication::instance() != nullptr)
                QTimer::singleShot(static_cast<int>(seconds * 1000), QCoreApplication::instance(), std::move(next));
        };
    // Copies the finished after, so this has to follow the step above. A caller's own after then
    // drives the one-second delay too.
    if (!services.afterSecond)
        services.afterSecond = [after = services.after](std::function<void()> next) { after(1, std::move(next)); };
    if (!services.cloudCapture)
        services.cloudCapture = [](const SharedSnapshot &snapshot, const FlameArchive &collection) {
            CloudStore::shared().observe(snapshot, collection);
        };
    if (!services.dockFlame)
        services.dockFlame = [](const MonitorSnapshot &) {};
    if (!services.runningApplications)
        services.runningApplications = std::make_shared<SystemRunningApplications>(ApplicationCatalog::shared());
    // Gives no answer to the quit question until setConfirmQuit supplies a real one.
    if (!services.confirmQuit)
        services.confirmQuit = [](const QuitAlert &) -> std::optional<int> { return std::nullopt; };
    if (!services.bookmark)
        services.bookmark = folderBookmark;
    return services;
}

} // namespace

// Evaluated for the base class's arguments, before this class's members exist, so neither this nor
// initialRoast may read one. It gives the observed snapshot a value from the start.
MonitorSnapshot CaldrixStore::placeholderSnapshot() {
    MonitorSnapshot::Fields fields;
    fields.date = Date::now();
    fields.fans = FanSnapshot{FanAvailability::unavailable, {}, FanLevel::stopped, false, std::nullopt};
    fields.thermal = Thermal::nominal;
    fields.logicalCores = 8;
    return MonitorSnapshot(std::move(fields));
}

Roast CaldrixStore::initialRoast() {
    return Roast("initial", "Let me investigate this shit.", "Finding your apps, agents and development servers.", {},
                 MascotMood::unknown, "unknown");
}

// m_defaults is set from the filled-in services, so m_services has to be declared before it.
CaldrixStore::CaldrixStore(std::optional<MonitorSnapshot> preview, std::optional<std::string> storageURL,
                           StoreServices services)
    : StoreMonitoring(SharedSnapshot(placeholderSnapshot()), initialRoast(), preview.has_value()),
      m_services(caldrixStoreWithDefaults(std::move(services))), m_defaults(*m_services.defaults) {
    bool isPreviewStore = preview.has_value();
    if (auto dates = m_defaults.dateMap("notificationDates"))
        m_notificationDates = std::move(*dates);
    // Works on a copy of the storage services, which takes over the store's localization unless it
    // brings its own.
    DiskStorageStore::Services storage = m_services.storage;
    if (storage.localization == nullptr)
        storage.localization = m_services.localization;
    m_diskStorage = std::make_shared<DiskStorageStore>(isPreviewStore, m_defaults, std::move(storage));
    m_hasOnboarded.set(m_defaults.boolean("onboarded").value_or(false));
    if (!isPreviewStore) {
        m_defaults.remove("personality"); // obsolete
        // The watch reports on later saves; the direct call after it covers the state as it is
        // now.
        m_defaults.watchSaves(m_alive, [this] { showSettingsFailure(); });
        showSettingsFailure();
    }
    // Missing settings fall back to "System", the menu CPU figure shown and notifications off. The
    // values go straight into the observed fields, because the setters would write them back to
    // the defaults.
    m_appearance.set(m_defaults.text("appearance").value_or("System").toStdString());
    m_showMenuCPU.set(m_defaults.boolean("menuCPU").value_or(true));
    m_notifications.set(m_defaults.boolean("notifications").value_or(false));

    // A folder given by the caller wins, for a preview too. If no folder is found, m_dataFolder is
    // empty.
    std::optional<std::string> folder = storageURL;
    if (!folder)
        folder = isPreviewStore ? previewDataFolder() : AppData::root();
    m_dataFolder = folder.value_or("");
    m_collection = std::make_shared<FlameCollectionStore>(
        isPreviewStore, m_dataFolder, FlameCollectionStore::Services{m_services.monotonic, m_services.after, {}});
    // Without a folder the engine's saves fail with their own warning; a
    // preview never falls back to the live data folder.
    m_engine = m_services.makeEngine(folder ? folder : std::optional<std::string>(std::string()));

    // The collection is held weakly: a cleanup after it is gone credits nothing.
    std::weak_ptr<FlameCollectionStore> collection = m_collection;
    m_diskStorage->setDidClean([collection](int folders, std::uint64_t bytes) {
        if (auto living = collection.lock())
            living->cleaned(static_cast<std::int64_t>(folders), bytes);
    });

    if (isPreviewStore) {
        setSnapshot(std::move(*preview));
        setHasOnboarded(true);
        // A preview never loads saved decks: fixed seeds give every run the same lines.
        m_roastEngine.choices = RoastEngine::fixedSeeds();
        // Comes after the snapshot and the seeds are set, since the roast is made from both.
        updateRoast();
    }
}

// A callback that tests the flag after this point leaves the store alone.
CaldrixStore::~CaldrixStore() {
    *m_alive = false;
}

CaldrixStore &CaldrixStore::shared() {
    // Never destroyed: the program shuts it down before it ends, and what is
    // left of it is memory, which the process's end takes back at once.
    static CaldrixStore *store = new CaldrixStore;
    return *store;
}

// An empty function is ignored, so the service stays callable.
void CaldrixStore::setConfirmQuit(std::function<std::optional<int>(const QuitAlert &)> confirm) {
    if (confirm)
        m_services.confirmQuit = std::move(confirm);
}

void CaldrixStore::setDockFlame(std::function<void(const MonitorSnapshot &)> update) {
    if (update)
        m_services.dockFlame = std::move(update);
}

// A preview changes only the value in memory. The constructor relies on this: it marks a preview
// as onboarded, which must not overwrite the user's saved state.
void CaldrixStore::setHasOnboarded(bool value) {
    if (!isPreview().get())
        m_defaults.setBoolean("onboarded", value);
    m_hasOnboarded.set(value);
}

// The text is saved before it is moved into m_appearance, and applyAppearance runs last because it
// reads the choice from there.
void CaldrixStore::setAppearance(std::string value) {
    if (!isPreview().get())
        m_defaults.setText("appearance", QString::fromStdString(value));
    m_appearance.set(std::move(value));
    if (!isPreview().get())
        applyAppearance();
}

void CaldrixStore::setShowMenuCPU(bool value) {
    m_defaults.setBoolean("menuCPU", value);
    m_showMenuCPU.set(value);
}

void CaldrixStore::assignNotifications(bool value) {
    m_defaults.setBoolean("notifications", value);
    m_notifications.set(value);
}

void CaldrixStore::applyAppearance() {
    // Exactly "Light" or "Dark"; any other text follows the system.
    const std::string &choice = m_appearance.get();
    // The comparison is case-sensitive: "dark" follows the system.
    m_appliedAppearance = choice == "Light"  ? AppearanceChoice::light
                          : choice == "Dark" ? AppearanceChoice::dark
                                             : AppearanceChoice::system;
    Appearance::shared().setChoice(m_appliedAppearance);
}

// An autostart entry never waits for approval, so only a failed registration
// has something to say.
std::optional<std::string> CaldrixStore::loginMessage() const {
    return loginError.get();
}

AppLocalization &CaldrixStore::localization() const {
    return m_services.localization != nullptr ? *m_services.localization : AppLocalization::shared();
}

bool CaldrixStore::visibleUI() const {
    // The service is asked only while the panel is closed.
    return panelVisible.get() || m_services.visibleUI();
}

void CaldrixStore::updateRoast() {
    // A preview counts as visible, even with no window open.
    setRoast(m_roastEngine.make(snapshot.get(), visibleUI() || isPreview().get()));
}

void CaldrixStore::refreshLoginStatus() {
    if (isPreview().get())
        return;
    LoginItemState state = m_services.login->read();
    setLaunchAtLogin(state == LoginItemState::enabled);
    setLoginNeedsApproval(state == LoginItemState::requiresApproval);
    // A working login item clears an old error. While it is off the error stays, so a failed
    // registration can still be read through loginMessage.
    if (launchAtLogin.get())
        setLoginError(std::nullopt);
}

void CaldrixStore::restoreFolderAccess() {
    // Canonical folder paths; one element of another kind restores nothing.
    std::optional<QList<QByteArray>> bookmarks = m_defaults.dataList("projectFolderBookmarks");
    if (!bookmarks)
        return;
    // Each entry is read as a UTF-8 path, and relative paths and plain files are passed over.
    // Links are resolved before the folder is added: if "/srv/link" points to "/srv/code", the
    // second is what gets added.
    for (const QByteArray &bookmark : *bookmarks) {
        QString path = QString::fromUtf8(bookmark);
        QFileInfo folder(path);
        if (!QDir::isAbsolutePath(path) || !folder.isDir())
            continue; // gone or never valid: skipped silently
        addFolderAccess(folder.canonicalFilePath().toStdString());
    }
}

// The loop stops first, and the flag falls before the engine goes, so a late sleep notice returns
// early and does not reach a null engine. Nothing may use m_engine after this.
void CaldrixStore::shutDown() {
    stopLoop();
    *m_alive = false;
    m_services.stopApplicationCatalog();
    m_diskStorage->shutDown();
    m_engine.reset();
}

void CaldrixStore::start() {
    // m_loop doubles as the mark that the store is running, so a second call returns here.
    if (m_loop || isPreview().get())
        return;
    Appearance::shared().followDesktop();
    applyAppearance();
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<DiskStorageStore> storage = m_diskStorage;
    // Says no only while a living disk store is cleaning; a store that is gone or shut down holds
    // nothing up. It is set before the updater starts, so the updater has it from the beginning,
    // and it holds both objects weakly so as not to keep them alive.
    m_services.updater->installationIsSafe = [alive, storage] {
        auto disk = storage.lock();
        return !stillAlive(alive) || !disk || !disk->cleaning.get();
    };
    m_services.updater->start();
    // The saved folders and the login state are read before beginLoop, so the loop begins with
    // both in place.
    restoreFolderAccess();
    refreshLoginStatus();
    if (m_services.sleepWake) {
        // Both notices get the same reset. The flag is tested before m_engine is touched, because
        // shutDown leaves that pointer null.
        auto reset = [this, alive] {
            if (stillAlive(alive))
                m_engine->resetAfterSleep({});
        };
        m_services.sleepWake->observe(reset, reset);
    }
    m_loop = LoopHandle{};
    beginLoop();
}

} // namespace caldrix
