#pragma once

#include "app/updates/ReleaseFeedRequest.h"
#include "app/updates/UpdateEngine.h"
#include "app/updates/UpdateUserDriver.h"
#include "engine/SerialExecutor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <QTimer>
#include <string>
#include <sys/types.h>
#include <vector>

namespace caldrix {

class UserDefaults;

// The update engine on Linux: checks the release feed when a check is due
// (at start, then hourly), offers a release in its dialog when the person
// asked, and installs only a signed archive into an install the user owns.
// Nothing downloaded runs or lands in the install unless the archive's
// SHA-256 equals the manifest's and the signature verifies against the
// build's key; any failure removes the staging folder and leaves the install
// as it was. Main thread only; the install's file steps (the staging folder,
// the extraction, the swap, the removals) run on a worker, so the window
// keeps answering while a large archive unpacks.
class LinuxUpdateEngine : public UpdateEngine {
public:
    struct Environment {
        ReleaseFeedDiagnostic::Settings feed;
        UserDefaults *defaults = nullptr; // Not owned; required.
        std::string version;
        std::string build;
        // Ed25519 public key in PEM; empty: releases are announced only.
        std::string publicKey;
        // The folder above bin/ of the running program; none: announce only.
        std::optional<std::string> installRoot;
        uid_t euid = 0;
        // This run's arguments, without the program.
        std::vector<std::string> arguments;
        std::function<Date()> now;
        UpdateUserDriver *driver = nullptr; // Not owned; none: no window.
        // Ends the event loop so the program ends through its usual steps.
        std::function<void()> quit;
        std::chrono::milliseconds downloadIdle{30000};
        // Where a URL of the release host is fetched from: the URL itself
        // unless a test serves the host elsewhere.
        std::function<std::string(const std::string &)> address;
        // Where the install's file steps run: a worker of the engine's own,
        // made at the first install, when none.
        std::shared_ptr<Executor> files;
    };

    static constexpr const char *lastCheckedKey = "updates.lastChecked";
    static constexpr const char *lastAttemptKey = "updates.lastAttempt";
    static constexpr std::chrono::hours checkTimer{1};
    static constexpr std::uint64_t largestArchive = 1024ull * 1024 * 1024;
    static constexpr std::chrono::milliseconds progressInterval{250};

    // This process's: the build's release host and key, the standard
    // settings, the running program's install.
    static Environment buildEnvironment(UpdateUserDriver *driver);

    LinuxUpdateEngine(Environment environment, UpdateEngineDelegate &delegate);
    ~LinuxUpdateEngine() override;

    std::optional<std::string> start() override;
    bool canCheckForUpdates() const override { return m_canCheck.get(); }
    bool sessionInProgress() const override { return m_session.get(); }
    bool automaticallyChecksForUpdates() const override { return m_automatic.get(); }
    void setAutomaticallyChecksForUpdates(bool on) override;
    std::optional<Date> lastUpdateCheckDate() const override { return m_lastCheck.get(); }
    void checkForUpdates() override;
    Subscription observe(Property property, std::function<void()> changed) override;

    // The hourly step: a check when one is due.
    void scheduledCheck();
    // Whether a found release may be installed here rather than announced.
    bool installable() const;

private:
    struct Install;

    void check(bool userInitiated);
    void checked(bool userInitiated, ReleaseFeedDiagnostic::FeedOutcome outcome);
    void offer(const AppRelease &release);
    void endSession();
    void install(const AppRelease &release);
    void download(const std::shared_ptr<Install> &install);
    void extracted(const std::shared_ptr<Install> &install, const std::optional<std::string> &refused);
    void downloaded(const std::shared_ptr<Install> &install, HttpsRequest::Outcome outcome);
    void signatureFetched(const std::shared_ptr<Install> &install, HttpsRequest::Outcome outcome);
    void relaunch(const std::shared_ptr<Install> &install);
    void fail(const std::shared_ptr<Install> &install, const std::string &reason);
    // Runs step on the file worker, then done back here unless the engine
    // is gone by then.
    void onFiles(std::function<void()> step, std::function<void()> done);
    void updateCanCheck();
    void showProgress();
    HttpsRequest::Options downloadOptions(const std::string &url, std::uint64_t cap) const;

    Environment m_environment;
    UpdateEngineDelegate &m_delegate; // Not owned.
    bool m_started = false;
    bool m_checking = false;
    bool m_userWaiting = false; // the person asked while a scheduled check ran
    ObservedValue<bool> m_canCheck{false};
    ObservedValue<bool> m_session{false};
    ObservedValue<bool> m_automatic{true};
    ObservedValue<std::optional<Date>> m_lastCheck;
    QTimer m_timer;
    // While an archive downloads: its size so far goes to the window.
    QTimer m_progress;
    std::weak_ptr<Install> m_downloading;
    // Replaced at each session's end, so a download of a closed session
    // reports nothing.
    std::shared_ptr<bool> m_sessionAlive = std::make_shared<bool>(true);
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace caldrix
