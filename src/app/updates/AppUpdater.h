#pragma once

#include "app/base/Observed.h"
#include "app/updates/UpdateEngine.h"
#include "core/base/Date.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

class UpdateUserDriver;
class UserDefaults;

// The application's one link to the update engine: creates and starts it,
// moves the older automatic-check choice over once, mirrors the engine's
// state into observable properties, turns its notices into one status line,
// remembers the version waiting to be installed, and holds the restart into
// an update while a storage cleanup moves folders to the Trash. Setting a
// property to the value it holds notifies nobody. Main thread only.
class AppUpdater : private UpdateEngineDelegate {
public:
    // What the wrapper works with. Without makeEngine it never has an engine
    // (a store's tests, previews).
    struct Environment {
        UpdateEngineFactory makeEngine;
        // Settings for the one-time migration; none skips it.
        UserDefaults *defaults = nullptr;
        std::function<bool()> privatePreview;
        // Runs work once after the delay, on the main thread.
        std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
        // Empty: "Development" and "0".
        std::string version;
        std::string build;
    };

    // The one-time migration of the older automatic-check choice.
    static constexpr const char *migratedKey = "updates.automaticChecksMigrated";
    static constexpr const char *olderAutomaticKey = "automaticUpdateChecks";
    static constexpr std::chrono::milliseconds restartPoll{500};

    // An updater that never has an engine.
    AppUpdater();
    explicit AppUpdater(Environment environment);
    ~AppUpdater() override;
    AppUpdater(const AppUpdater &) = delete;
    AppUpdater &operator=(const AppUpdater &) = delete;

    // The process's one updater over the Linux engine; it shows itself in the
    // window the shell hands over (setSharedWindow), nowhere before that.
    static AppUpdater &shared();
    static void setSharedWindow(UpdateUserDriver *window);

    const std::string version;
    const std::string build;
    const Observed<std::optional<std::string>> &availableVersion = m_availableVersion;
    const Observed<bool> &canCheckForUpdates = m_canCheckForUpdates;
    const Observed<bool> &sessionInProgress = m_sessionInProgress;
    const Observed<std::optional<Date>> &lastChecked = m_lastChecked;
    const Observed<std::string> &message = m_message;
    const Observed<bool> &automaticEnabled = m_automaticEnabled;
    // The engine would not start (no release host, say): nothing checks, on
    // a schedule or by hand, until a later start succeeds.
    const Observed<bool> &startFailed = m_startFailed;
    // Asked before the restart into a downloaded update.
    std::function<bool()> installationIsSafe = [] { return true; };

    // The fields checks set to draw a given state without an engine's
    // notice; each write notifies as the updater's own do. Views never stage.
    struct Staged {
        ObservedValue<std::optional<std::string>> &availableVersion;
    };
    void stage(const std::function<void(Staged &)> &edit) {
        Staged fields{m_availableVersion};
        edit(fields);
    }

    bool started() const { return m_started; }
    // The engine, once configured; owned here.
    UpdateEngine *controller() const { return m_controller.get(); }

    // Configures and starts the engine, once; a failed start is retried on
    // the next call. In a private preview it only sets the message.
    void start();
    bool automatic() const { return automaticEnabled.get(); }
    // Whether automatic checks can be chosen: not while the engine would not
    // start, whose reason message gives. Every switch of them follows this
    // and automaticShown.
    bool automaticOffered() const { return !startFailed.get(); }
    // What a switch of automatic checks shows: off while none can run.
    bool automaticShown() const { return automatic() && automaticOffered(); }
    // Written to the engine and read back from it.
    void setAutomatic(bool on);

private:
    ObservedValue<std::optional<std::string>> m_availableVersion;
    ObservedValue<bool> m_canCheckForUpdates{false};
    ObservedValue<bool> m_sessionInProgress{false};
    ObservedValue<std::optional<Date>> m_lastChecked;
    ObservedValue<std::string> m_message{std::string("Updates install here. No dragging required.")};
    ObservedValue<bool> m_automaticEnabled{true};
    ObservedValue<bool> m_startFailed{false};
    void configure();
    void migrate();
    void refreshState();
    void pollRestart(std::function<void()> proceed);
    bool privatePreview() const;

    void didFindValidUpdate(const UpdateItem &item) override;
    void didNotFindUpdate(const std::string &reason) override;
    void didAbort(const std::string &error) override;
    void willDownloadUpdate(const UpdateItem &item) override;
    void didExtractUpdate(const UpdateItem &item) override;
    void didFinishUpdateCycle() override;
    std::vector<std::string> allowedSystemProfileKeys() const override;
    bool supportsGentleScheduledUpdateReminders() const override;
    bool shouldShowScheduledUpdate(const UpdateItem &item) const override;
    void willHandleShowingUpdate(const UpdateItem &item) override;
    void willFinishUpdateSession() override;
    bool shouldPostponeRelaunch(const UpdateItem &item, std::function<void()> proceed) override;

    Environment m_environment;
    bool m_started = false;
    std::unique_ptr<UpdateEngine> m_controller;
    std::vector<Subscription> m_observations;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The check action of the menu command, the panel's button, the banner and
// the settings section: start, then a user-initiated check when the engine
// started; otherwise nothing more.
void checkForUpdates(AppUpdater &updater);

} // namespace caldrix
