/*
 * Connects the update engine to observable state and to a window that may arrive later. start()
 * configures the engine on first use: settings are migrated, the engine is made, and its
 * properties are observed. Engine changes lead to refreshState(), which copies the current values,
 * while the delegate methods write the status message and the available version. A restart can be
 * held back by polling until installationIsSafe() agrees. The shared updater gives its engine a
 * forwarding window, so the real one can be set or replaced at any time.
 */
#include "app/updates/AppUpdater.h"

#include "app/updates/LinuxUpdateFactory.h"
#include "core/base/DataFolder.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

namespace caldrix {

namespace {

// The shared updater's window: whatever the shell handed over, or none.
class ForwardingWindow : public UpdateUserDriver {
public:
    // Borrowed, not owned: whoever sets it must clear it before the window is destroyed. While it
    // is null, calls are dropped and not replayed to a window set later.
    UpdateUserDriver *window = nullptr;

    void showChecking(std::function<void()> closed) override {
        if (window)
            window->showChecking(std::move(closed));
    }
    void showUpToDate(const std::string &version, const std::string &build) override {
        if (window)
            window->showUpToDate(version, build);
    }
    void showRelease(Release release) override {
        if (window)
            window->showRelease(std::move(release));
    }
    void showDownload(const UpdateItem &item, std::uint64_t received, std::optional<std::uint64_t> total) override {
        if (window)
            window->showDownload(item, received, total);
    }
    void showReady(const UpdateItem &item) override {
        if (window)
            window->showReady(item);
    }
    void showFailure(const std::string &text) override {
        if (window)
            window->showFailure(text);
    }
    void dismiss() override {
        if (window)
            window->dismiss();
    }
    void bringForward() override {
        if (window)
            window->bringForward();
    }
};

// Gives the engine factory one fixed address to hold while the window behind it changes.
ForwardingWindow &forwarding() {
    static ForwardingWindow window;
    return window;
}

std::string orDefault(std::string value, const char *fallback) {
    return value.empty() ? fallback : value;
}

const std::string privatePreviewMessage = "Private preview. Public updates are disabled in this copy.";
const std::string abortedMessage = "Couldn’t finish the update. Try again when you’re ready.";
const std::string extractedMessage = "Ready to install. The app will restart automatically.";
const std::string postponedMessage = "Finishing the current cleanup before restarting…";

} // namespace

AppUpdater::AppUpdater() : AppUpdater(Environment{}) {}

// version and build are declared before m_environment, so they are read from environment before it
// is moved away.
AppUpdater::AppUpdater(Environment environment)
    : version(orDefault(environment.version, "Development")), build(orDefault(environment.build, "0")),
      m_environment(std::move(environment)) {}

// Clearing the flag first makes queued refreshes and restart polls that still hold a weak pointer
// to it give up instead of using this object. The observations then end while the engine still
// exists.
AppUpdater::~AppUpdater() {
    *m_alive = false;
    m_observations.clear();
}

// An unset function counts as no preview; calling it empty would throw.
bool AppUpdater::privatePreview() const {
    return m_environment.privatePreview && m_environment.privatePreview();
}

void AppUpdater::start() {
    if (privatePreview()) {
        m_message.set(privatePreviewMessage);
        return;
    }
    // Only a successful start sets this, so after a failure the next call tries the same engine
    // again.
    if (m_started)
        return;
    configure();
    if (m_controller) {
        // An empty result means success. Otherwise the text is the reason, appended to the
        // message, and startFailed stays true until a later start succeeds.
        std::optional<std::string> failure = m_controller->start();
        if (failure)
            m_message.set("Couldn’t start software updates. " + *failure);
        m_started = !failure;
        m_startFailed.set(failure.has_value());
    }
    refreshState();
}

// Safe to repeat: once an engine exists, later calls return at once, so the properties are not
// observed twice. Both start() and setAutomatic() rely on this.
void AppUpdater::configure() {
    if (privatePreview() || m_controller || !m_environment.makeEngine)
        return;
    // Runs before the engine is made, so an older choice is already in the settings when the
    // engine is created.
    migrate();
    m_controller = m_environment.makeEngine(*this);
    if (!m_controller)
        return;
    // Deliveries only ask for a refresh on the main thread; the value that
    // came with them is read again there.
    std::weak_ptr<bool> alive = m_alive;
    // The weak pointer lets a delivery that arrives after destruction be recognised.
    auto refresh = [this, alive] { toMainThread(alive, [this] { refreshState(); }); };
    for (UpdateEngine::Property property :
         {UpdateEngine::Property::canCheckForUpdates, UpdateEngine::Property::sessionInProgress,
          UpdateEngine::Property::automaticallyChecks, UpdateEngine::Property::lastUpdateCheckDate})
        m_observations.push_back(m_controller->observe(property, refresh));
    refreshState();
}

// With an older value of false and no engine key, the engine key becomes false and the marker
// true. With no older value, only the marker is written, so later runs return early either way.
void AppUpdater::migrate() {
    UserDefaults *defaults = m_environment.defaults;
    if (defaults == nullptr || defaults->boolean(migratedKey).value_or(false))
        return;
    // A choice the engine already holds is never overwritten, and the older
    // key is read this once only.
    if (!defaults->contains(UpdateEngine::automaticChecksKey))
        if (std::optional<bool> older = defaults->boolean(olderAutomaticKey))
            defaults->setBoolean(UpdateEngine::automaticChecksKey, *older);
    defaults->setBoolean(migratedKey, true);
}

void AppUpdater::refreshState() {
    if (!m_controller)
        return;
    m_canCheckForUpdates = m_controller->canCheckForUpdates();
    m_sessionInProgress = m_controller->sessionInProgress();
    m_automaticEnabled = m_controller->automaticallyChecksForUpdates();
    m_lastChecked = m_controller->lastUpdateCheckDate();
}

// Configures but does not start the engine, so a choice can be stored before the first start. The
// closing refresh shows what the engine really holds, not what was asked for.
void AppUpdater::setAutomatic(bool on) {
    configure();
    if (m_controller)
        m_controller->setAutomaticallyChecksForUpdates(on);
    refreshState();
}

void AppUpdater::didFindValidUpdate(const UpdateItem &item) {
    m_availableVersion = item.displayVersion;
    m_message.set("Version " + item.displayVersion + " is ready to install.");
}

void AppUpdater::didNotFindUpdate(const std::string &) {
    m_availableVersion = std::nullopt;
    m_message.set("You’re up to date. Version " + version + " (" + build + ").");
}

// Leaves availableVersion alone: a version found earlier stays offered after a failed attempt. The
// engine's error text is not shown.
void AppUpdater::didAbort(const std::string &) {
    m_message.set(abortedMessage);
}

void AppUpdater::willDownloadUpdate(const UpdateItem &item) {
    m_message.set("Downloading version " + item.displayVersion + "…");
}

void AppUpdater::didExtractUpdate(const UpdateItem &) {
    m_message.set(extractedMessage);
}

void AppUpdater::didFinishUpdateCycle() {
    refreshState();
}

std::vector<std::string> AppUpdater::allowedSystemProfileKeys() const {
    return {};
}

bool AppUpdater::supportsGentleScheduledUpdateReminders() const {
    return true;
}

bool AppUpdater::shouldShowScheduledUpdate(const UpdateItem &) const {
    return false;
}

// Records the version but keeps the status message, unlike didFindValidUpdate().
void AppUpdater::willHandleShowingUpdate(const UpdateItem &item) {
    m_availableVersion = item.displayVersion;
}

void AppUpdater::willFinishUpdateSession() {
    m_availableVersion = std::nullopt;
}

// False leaves the restart to the engine, and proceed is not called here. True means this object
// has taken over proceed and calls it later from a poll.
bool AppUpdater::shouldPostponeRelaunch(const UpdateItem &, std::function<void()> proceed) {
    if (installationIsSafe())
        return false;
    m_message.set(postponedMessage);
    pollRestart(std::move(proceed));
    return true;
}

// Each poll schedules at most one successor. With checks every 500 ms, a cleanup that ends after
// 1.2 seconds is noticed by the third check, at about 1.5 seconds.
void AppUpdater::pollRestart(std::function<void()> proceed) {
    std::weak_ptr<bool> alive = m_alive;
    auto poll = [this, alive, proceed = std::move(proceed)]() mutable {
        // Must come before any use of this, since the updater may be gone when the timer fires.
        if (!stillAlive(alive))
            return;
        if (installationIsSafe())
            proceed();
        else
            pollRestart(std::move(proceed));
    };
    if (m_environment.after)
        m_environment.after(restartPoll, std::move(poll));
}

// Calling start() each time also retries an earlier failure. In a private preview started() stays
// false, so only the message changes.
void checkForUpdates(AppUpdater &updater) {
    updater.start();
    if (updater.started() && updater.controller() != nullptr)
        updater.controller()->checkForUpdates();
}

void AppUpdater::setSharedWindow(UpdateUserDriver *window) {
    forwarding().window = window;
}

AppUpdater &AppUpdater::shared() {
    static AppUpdater updater([] {
        Environment environment;
        // forwarding() is first built no later than here, before the updater is complete, so at
        // exit it is destroyed after the updater and its engine.
        environment.makeEngine = LinuxUpdates::factory(&forwarding());
        environment.defaults = &UserDefaults::standard();
        environment.privatePreview = [] { return AppData::privatePreview(); };
        environment.after = [](std::chrono::milliseconds delay, std::function<void()> work) {
            // The application object as context makes the work run on that object's thread.
            QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), std::move(work));
        };
        environment.version = LinuxUpdates::buildVersion();
        environment.build = LinuxUpdates::buildNumber();
        return environment;
    }());
    return updater;
}

} // namespace caldrix
