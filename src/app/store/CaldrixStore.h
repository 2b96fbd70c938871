#pragma once

#include "app/base/Observed.h"
#include "app/base/ObservedShared.h"
#include "app/cloud/CloudStore.h"
#include "app/flame/FlameCollectionStore.h"
#include "app/storage/DiskStorageStore.h"
#include "app/store/ListFilters.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreBatchStop.h"
#include "app/store/StoreEngine.h"
#include "app/store/StoreLogin.h"
#include "app/store/StoreMessages.h"
#include "app/store/StoreMonitoring.h"
#include "app/store/StoreNavigation.h"
#include "app/store/StoreRoastSheet.h"
#include "app/store/StoreStopping.h"
#include "app/store/StoreTypes.h"
#include "app/store/StoreWindows.h"
#include "app/updates/AppUpdater.h"
#include "core/monitor/BatchStopPlanner.h"
#include "core/monitor/SessionArchive.h"
#include "core/roast/RoastEngine.h"
#include "platform/Appearance.h"
#include "platform/LoginItemStatus.h"
#include "platform/NotificationPermission.h"
#include "platform/NotificationPoster.h"
#include "platform/RunningApplication.h"
#include "platform/SleepWake.h"
#include "platform/ThermalState.h"
#include "platform/UserDefaults.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <string>
#include <variant>
#include <vector>

namespace caldrix {

class AppLocalization;

// What the store needs from the system; each empty member takes the real one.
struct StoreServices {
    UserDefaults *defaults = nullptr;
    std::function<std::unique_ptr<StoreEngine>(std::optional<std::string> folder)> makeEngine;
    std::shared_ptr<LoginItemStatus> login;
    std::shared_ptr<SleepWakeSource> sleepWake; // the system's once an application object exists
    AppUpdater *updater = nullptr;
    std::function<bool()> visibleUI;
    std::shared_ptr<NotificationPoster> poster; // the desktop's, made at the first post
    AppLocalization *localization = nullptr;    // the shared one when empty
    // The monitoring loop's inputs: the running-application catalogue (the
    // matcher each pass takes, where the applications a pass matched go, and
    // the stop of its worker), thermal level, the boot clock, and the 1 s
    // pause between passes.
    std::function<ApplicationMatching()> applicationMatching;
    std::function<void(const std::vector<ApplicationDescriptor> &)> applicationsMatched;
    std::function<void()> stopApplicationCatalog;
    std::shared_ptr<ThermalSource> thermal;
    std::function<double()> monotonic;
    std::function<void(std::function<void()>)> afterSecond;
    // The cloud capture's step of each pass, with the collection's current
    // archive: the shared CloudStore's observe.
    std::function<void(const SharedSnapshot &, const FlameArchive &)> cloudCapture;
    // The taskbar flame's step of each pass; a view, so the shell sets it
    // (setDockFlame); none draws nothing.
    std::function<void(const MonitorSnapshot &)> dockFlame;
    // The quit and settings actions' system: running applications, the quit
    // alert (the index of the chosen button, none when dismissed; a view the
    // shell hands over, none: every alert counts as dismissed), a pause on
    // the monotonic clock, the notification permission and folder grants.
    std::shared_ptr<RunningApplications> runningApplications;
    std::function<std::optional<int>(const QuitAlert &)> confirmQuit;
    std::function<void(double seconds, std::function<void()>)> after;
    std::shared_ptr<NotificationPermission> permission; // the desktop's, made at the first request
    std::function<std::variant<QByteArray, std::string>(const std::string &folder)> bookmark;
    // The storage store's system: scans, chooser, reveal, launch, moves.
    DiskStorageStore::Services storage;
};

// How the application's appearance was last set.
using AppearanceChoice = Appearance::Choice;

// The monitoring loop's handle: present once the store has started.
struct LoopHandle {
    bool cancelled = false;
    void cancel() { cancelled = true; }
};

// The one central observable state of the application, on the main thread.
// Its properties live in its parts, one per group (StoreMonitoring,
// StoreNavigation, …): views read them and subscribe to their change
// signals, and write through the parts' setters or, better, the actions
// below; plain members never signal. A preview store shows a fixture
// snapshot and is never started.
class CaldrixStore final : public StoreMonitoring,
                           public StoreNavigation,
                           public StoreRoastSheet,
                           public StoreStopping,
                           public StoreBatchStop,
                           public StoreMessages,
                           public StoreWindows,
                           public StoreLogin,
                           public PageActions,
                           public StopActions,
                           public SettingsActions {
public:
    // preview: the fixture a preview store shows. storageURL: the engine's
    // folder (wins for both flavours).
    explicit CaldrixStore(std::optional<MonitorSnapshot> preview = std::nullopt,
                          std::optional<std::string> storageURL = std::nullopt, StoreServices services = {});
    ~CaldrixStore();
    CaldrixStore(const CaldrixStore &) = delete;
    CaldrixStore &operator=(const CaldrixStore &) = delete;

    // The single live store over the default data folder.
    static CaldrixStore &shared();

    // Once per live store: appearance, updater, folder access, login status,
    // sleep and wake observers, the monitoring loop.
    void start() override;
    // Ends the loop and joins the engine while the application object still
    // exists, so no engine job reports back into its destruction. Only
    // destruction may follow.
    void shutDown();
    void refreshLoginStatus() override;
    void updateRoast();
    void applyAppearance();
    std::optional<std::string> loginMessage() const override;

    // Navigation: what the views call to show something.
    void publishLatest() override;
    void presentRoast() override;
    void showPage(Page shown) override;
    void inspect(const ApplicationGroup &group) override;
    void inspect(const Finding &finding) override;
    void openServer(const std::string &id) override;
    // The number beside a page in the sidebar; none shows no number.
    std::optional<int> itemCount(Page page) const;
    std::vector<GroupRef> filteredGroups() const override;

    // Quitting applications and stopping servers. The quit alert is a view:
    // the shell sets it once the application object exists.
    void setConfirmQuit(std::function<std::optional<int>(const QuitAlert &)> confirm);
    // The taskbar flame, for the same reason.
    void setDockFlame(std::function<void(const MonitorSnapshot &)> update);
    void quit(const ApplicationDescriptor &application, bool force) override;
    void showApp(const ApplicationDescriptor &application) override;
    void prepareStop(const Service &service) override;
    void executeStop(bool force) override;
    void dismissStop() override;
    // started: when the batch stop began, the date its servers are
    // remembered with; now when not given.
    void creditBatchServices(const std::vector<StopResult> &results, std::optional<Date> started = std::nullopt);

    // Batch stop.
    std::vector<BatchStopRequest> batchRequests(const ApplicationGroup &group) const override;
    BatchCandidates batchCandidates(const std::vector<ApplicationGroup> &groups) const override;
    BatchCandidates batchCandidates(const std::vector<GroupRef> &groups) const override;
    std::string stopUnavailableReason(const ApplicationGroup &group) const override;
    std::string stopUnavailableReason(const ProcessSample &process) const override;
    void prepareBatchStop(const std::vector<BatchStopRequest> &requests) override;
    void executeBatchStop(bool force) override;
    void dismissBatchStop() override;

    // Findings, history and settings.
    void ignore(const Finding &finding) override;
    void unignore(const std::string &id) override;
    void clearHistory() override;
    void grantProjectAccess(const std::string &folder) override;
    bool setLogin(bool wanted) override;
    void setNotifications(bool wanted) override;

    // The placeholder snapshot and roast every view sees before the first pass.
    static MonitorSnapshot placeholderSnapshot();
    static Roast initialRoast();

    // Settings the setters write to user defaults on every assignment.
    const Observed<bool> &hasOnboarded() const override { return m_hasOnboarded; }
    void setHasOnboarded(bool value) override;
    const Observed<std::string> &appearance() const override { return m_appearance; }
    void setAppearance(std::string value) override;
    const Observed<bool> &showMenuCPU() const override { return m_showMenuCPU; }
    void setShowMenuCPU(bool value) override;
    const Observed<bool> &notifications() const override { return m_notifications; }
    void assignNotifications(bool value);

    // Owned objects and loop state.
    StoreEngine &engine() { return *m_engine; }
    DiskStorageStore &diskStorage() { return *m_diskStorage; }
    FlameCollectionStore &collection() { return *m_collection; }
    const FlameCollectionStore &collection() const { return *m_collection; }
    const RoastEngine &roastEngine() const { return m_roastEngine; }
    // Whether the monitoring loop was started, and runs still.
    bool started() const { return m_loop.has_value(); }
    bool loopRunning() const { return m_loop && !m_loop->cancelled; }
    // Ends the monitoring loop at its next step; a later start() does not
    // begin it again.
    void stopLoop() {
        if (m_loop)
            m_loop->cancel();
    }
    // When each notification key last posted.
    const std::map<QString, QDateTime> &notificationDates() const { return m_notificationDates; }
    AppearanceChoice appliedAppearance() const { return m_appliedAppearance; }
    const std::string &dataFolder() const { return m_dataFolder; }

    // Whether a window of the application is visible, or the tray panel is
    // open (a popup the window test skips): the loop's test.
    bool visibleUI() const;

    // Posts a notification for each high-CPU finding, serious or critical
    // thermal pressure and fans at takeoff of a fresh, complete snapshot, at
    // most once per key every 30 minutes. Called by the monitoring loop
    // while notifications are on.
    void notifyIfNeeded(const MonitorSnapshot &snapshot);

private:
    AppLocalization &localization() const;
    // Copies the engine's ignored map into the store, while it lives.
    std::function<void(StoreEngine::IgnoredMap)> mirrorIgnored();
    void waitForExit(std::shared_ptr<RunningApplication> application, std::string verb, std::string name,
                     double deadline);
    struct BatchRun;
    void waitForBatchApplications(std::shared_ptr<BatchRun> run);
    void finishBatchRun(std::shared_ptr<BatchRun> run);
    void restoreFolderAccess();
    // The settings warning from the settings' last save.
    void showSettingsFailure();
    // The monitoring loop: a chain of main-thread continuations.
    void beginLoop();
    void runPass();
    void finishPass(SharedSnapshot fresh);
    void watchRestarts();
    void scheduleNextPass();

    StoreServices m_services;
    RoastEngine m_roastEngine;
    std::optional<LoopHandle> m_loop;
    std::map<QString, QDateTime> m_notificationDates;
    UserDefaults &m_defaults;
    ObservedValue<bool> m_hasOnboarded{false};
    ObservedValue<std::string> m_appearance{"System"};
    ObservedValue<bool> m_showMenuCPU{true};
    ObservedValue<bool> m_notifications{false};
    AppearanceChoice m_appliedAppearance = AppearanceChoice::system;
    unsigned m_permissionRequests = 0;
    std::string m_dataFolder;
    std::shared_ptr<DiskStorageStore> m_diskStorage;
    std::shared_ptr<FlameCollectionStore> m_collection;
    std::unique_ptr<StoreEngine> m_engine;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // weak handle for hooks
};

} // namespace caldrix
