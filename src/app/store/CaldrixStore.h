#pragma once

#include "platform/Appearance.h"
#include "app/cloud/CloudStore.h"
#include "app/flame/FlameCollectionStore.h"
#include "platform/LoginItemStatus.h"
#include "platform/NotificationPermission.h"
#include "platform/NotificationPoster.h"
#include "app/store/Neighbours.h"
#include "platform/RunningApplication.h"
#include "app/base/Observed.h"
#include "app/base/ObservedShared.h"
#include "platform/SleepWake.h"
#include "platform/ThermalState.h"
#include "app/store/StoreEngine.h"
#include "app/store/StoreTypes.h"
#include "app/storage/DiskStorageStore.h"
#include "platform/UserDefaults.h"
#include "core/monitor/BatchStopPlanner.h"
#include "core/monitor/SessionArchive.h"
#include "core/roast/RoastEngine.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace caldrix {

class AppLocalization;
class NaturalOrder;

// What the store needs from the system; each empty member takes the real one.
struct StoreServices {
    UserDefaults *defaults = nullptr;
    std::function<std::unique_ptr<StoreEngine>(std::optional<std::string> folder)> makeEngine;
    std::shared_ptr<LoginItemStatus> login;
    std::shared_ptr<SleepWakeSource> sleepWake; // none until the monitoring loop's issue
    AppUpdater *updater = nullptr;
    std::function<bool()> visibleUI;
    std::shared_ptr<NotificationPoster> poster;  // the desktop's, made at the first post
    AppLocalization *localization = nullptr;       // the shared one when empty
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
    // The taskbar flame's step of each pass: the shared DockFlame's update.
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

using GroupRef = std::reference_wrapper<const ApplicationGroup>;
using ServiceRef = std::reference_wrapper<const Service>;

// The one central observable state of the application, on the main thread.
// Views read its observed properties and subscribe to their change signals;
// plain members never signal. A preview store shows a fixture snapshot and
// is never started.
class CaldrixStore {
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
    void start();
    // Ends the loop and joins the engine while the application object still
    // exists, so no engine job reports back into its destruction. Only
    // destruction may follow.
    void shutDown();
    void refreshLoginStatus();
    void updateRoast();
    void applyAppearance();
    std::optional<std::string> loginMessage() const;

    // Navigation: what the views call to show something.
    void publishLatest();
    void presentRoast();
    // Brings a page forward in a neutral state: page (Observed notifies only
    // on a change), no selected group or server, empty search, "All agents".
    // The sort order stays.
    void showPage(Page shown);
    void inspect(const ApplicationGroup &group);
    void inspect(const Finding &finding);
    // The number beside a page in the sidebar; none shows no number.
    std::optional<int> itemCount(Page page) const;
    // The rows of the list pages, from the snapshot, page, search, agent
    // filter and sort, on every read: references into snapshot, valid until
    // it changes (a page redraws on that change anyway).
    std::vector<GroupRef> filteredGroups() const;

    // Quitting applications and stopping servers. The quit alert is a view:
    // the shell sets it once the application object exists.
    void setConfirmQuit(std::function<std::optional<int>(const QuitAlert &)> confirm);
    void quit(const ApplicationDescriptor &application, bool force);
    // Brings the application's window forward while it still runs; nothing
    // otherwise and nothing in a preview, without a message.
    void showApp(const ApplicationDescriptor &application);
    void prepareStop(const Service &service);
    void executeStop(bool force);
    // started: when the batch stop began, the date its servers are
    // remembered with; now when not given.
    void creditBatchServices(const std::vector<StopResult> &results, std::optional<Date> started = std::nullopt);

    // Batch stop. Which rows can be stopped, as which requests, and why not
    // (an English sentence, for rows without requests), against the shown
    // snapshot and this process's own uid and pid.
    using BatchCandidates = std::map<std::string, std::vector<BatchStopRequest>>;
    std::vector<BatchStopRequest> batchRequests(const ApplicationGroup &group) const;
    // Row id to its requests, for the rows that have any.
    BatchCandidates batchCandidates(const std::vector<ApplicationGroup> &groups) const;
    BatchCandidates batchCandidates(const std::vector<GroupRef> &groups) const;
    std::string stopUnavailableReason(const ApplicationGroup &group) const;
    std::string stopUnavailableReason(const ProcessSample &process) const;
    // Plans the requests for review (batchStopPlan, batchServices), or says
    // why not; ignored while a stop runs.
    void prepareBatchStop(const std::vector<BatchStopRequest> &requests);
    // Quits the plan's applications, stops its processes through the engine
    // and waits; force after a finished run retries what is still running.
    void executeBatchStop(bool force);

    // Findings, history and settings.
    void ignore(const Finding &finding);
    void unignore(const std::string &id);
    void clearHistory();
    void grantProjectAccess(const std::string &folder);
    // Whether the wanted state was reached.
    bool setLogin(bool wanted);
    // Off at once; on once the desktop allows alerts.
    void setNotifications(bool wanted);

    // The placeholder snapshot and roast every view sees before the first pass.
    static MonitorSnapshot placeholderSnapshot();
    static Roast initialRoast();

    // Monitoring group. The snapshots are the engine's shared records: the
    // store and its views read them, never copy them.
    ObservedShared<SharedSnapshot> snapshot;
    SharedSnapshot latestSnapshot;
    Observed<Roast, true> roast;
    Observed<std::optional<std::string>> historyWarning;
    Observed<std::optional<double>> menuCPU;
    Observed<int> menuFindingCount{0};
    const Observed<bool> &isPreview() const { return m_isPreview; }

    // Navigation group.
    Observed<Page> page{Page::overview};
    Observed<std::optional<std::string>> selectedGroup;
    Observed<std::optional<std::string>> selectedService;
    Observed<std::string> search;
    Observed<int> searchFocusRequest{0};
    Observed<SortOrder> sort{SortOrder::cpu};
    Observed<std::string> agentFilter{"All agents"};

    // Roast sheet group.
    Observed<bool> showRoast{false};
    Observed<std::optional<MonitorSnapshot>, true> roastSnapshot;
    Observed<std::optional<Roast>, true> frozenRoast;

    // Stopping group.
    Observed<std::optional<StopPlan>, true> stopPlan;
    Observed<std::optional<std::vector<StopResult>>, true> stopResults;
    Observed<bool> isStopping{false};
    bool stopIsService = false;
    bool stopWasForgotten = false;
    Observed<std::optional<BatchStopPlan>, true> batchStopPlan;
    Observed<std::optional<std::vector<StopResult>>, true> batchStopResults;
    Observed<bool> isBatchStopping{false};
    struct BatchService {
        StopPlan plan;
        Service source;
        bool forgotten = false;
    };
    Observed<std::vector<BatchService>, true> batchServices;
    std::vector<StoppedService> stoppedServices;

    // Messages group.
    Observed<std::optional<std::string>> actionMessage;
    Observed<std::optional<std::string>> settingsMessage;
    Observed<std::map<std::string, Date>> ignored;
    Observed<std::vector<HistoryRecord>, true> actions;

    // Windows group.
    Observed<std::function<void()>, true> openMain;
    Observed<bool> mainVisible{false};
    Observed<bool> panelVisible{false};
    Observed<bool> settingsVisible{false};

    // Settings group: the setters write user defaults on every assignment.
    const Observed<bool> &hasOnboarded() const { return m_hasOnboarded; }
    void setHasOnboarded(bool value);
    const Observed<std::string> &appearance() const { return m_appearance; }
    void setAppearance(std::string value);
    const Observed<bool> &showMenuCPU() const { return m_showMenuCPU; }
    void setShowMenuCPU(bool value);
    const Observed<bool> &notifications() const { return m_notifications; }
    void assignNotifications(bool value);
    Observed<bool> launchAtLogin{false};
    Observed<bool> loginNeedsApproval{false};
    Observed<std::optional<std::string>> loginError;
    std::vector<std::string> folderAccess;

    // Owned objects and loop state.
    StoreEngine &engine() { return *m_engine; }
    DiskStorageStore &diskStorage() { return *m_diskStorage; }
    FlameCollectionStore &collection() { return *m_collection; }
    const FlameCollectionStore &collection() const { return *m_collection; }
    RoastEngine roastEngine;
    std::optional<LoopHandle> loop;
    std::map<QString, QDateTime> notificationDates;
    AppearanceChoice appliedAppearance() const { return m_appliedAppearance; }
    const std::string &dataFolder() const { return m_dataFolder; }

    // Whether a window of the application is visible (the loop's test).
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
    // The monitoring loop: a chain of main-thread continuations.
    void beginLoop();
    void runPass();
    void finishPass(SharedSnapshot fresh);
    void watchRestarts();
    void scheduleNextPass();
    bool loopRunning() const { return loop && !loop->cancelled; }

    StoreServices m_services;
    UserDefaults &m_defaults;
    Observed<bool> m_isPreview{false};
    Observed<bool> m_hasOnboarded{false};
    Observed<std::string> m_appearance{"System"};
    Observed<bool> m_showMenuCPU{true};
    Observed<bool> m_notifications{false};
    AppearanceChoice m_appliedAppearance = AppearanceChoice::system;
    unsigned m_permissionRequests = 0;
    std::string m_dataFolder;
    std::shared_ptr<DiskStorageStore> m_diskStorage;
    std::shared_ptr<FlameCollectionStore> m_collection;
    std::unique_ptr<StoreEngine> m_engine;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // weak handle for hooks
};

// The list pages' rows: groups kept by page, search (case-folded
// containment in "name subtitle", untrimmed) and agent (exact), ordered by
// sort in locale's natural order. Stable: equal groups keep their order.
std::vector<GroupRef> filterGroups(const std::vector<ApplicationGroup> &groups, Page page, const std::string &search,
                                   const std::string &agentFilter, SortOrder sort, std::string_view locale);

// The servers page's rows: servers whose searched text (serviceSearchText)
// holds the search as the list pages match it, ordered by sort: CPU or
// memory largest first, a figure (even 0) before none; names in locale's
// natural order; whatever compares equal by id as Unicode scalar values.
std::vector<ServiceRef> filterServices(const std::vector<Service> &services, const std::string &search,
                                       SortOrder sort, std::string_view locale);
// "name project ports": the project's name or nothing, the ports in
// ascending order, each part after a single blank.
std::string serviceSearchText(const Service &service);

// The list searches' one match: whether text holds needle, both fully
// case-folded (unicode::caseFolded), where a match ending right before a
// combining mark does not count.
bool containsFolded(const std::string &text, const std::string &needle);
// The natural order of locale, made once per locale. Main thread only.
const NaturalOrder &naturalOrder(std::string_view locale);

// A top-level window that is visible, not minimised, exposed and can take
// focus; false without an application object.
bool anyWindowVisible();

} // namespace caldrix
