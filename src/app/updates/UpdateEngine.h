#pragma once

#include "app/base/Observed.h"
#include "core/base/Date.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// One release the engine offers: its version as people read it and its
// build.
struct UpdateItem {
    std::string displayVersion;
    std::string build;

    friend bool operator==(const UpdateItem &, const UpdateItem &) = default;
};

// What the engine asks and reports while it checks, downloads and installs.
// Every call comes on the main thread.
class UpdateEngineDelegate {
public:
    virtual ~UpdateEngineDelegate() = default;

    virtual void didFindValidUpdate(const UpdateItem &item) = 0;
    // reason: the engine's own words, for the log.
    virtual void didNotFindUpdate(const std::string &reason) = 0;
    virtual void didAbort(const std::string &error) = 0;
    virtual void willDownloadUpdate(const UpdateItem &item) = 0;
    virtual void didExtractUpdate(const UpdateItem &item) = 0;
    // After every check, whatever its kind and outcome.
    virtual void didFinishUpdateCycle() = 0;
    // System details a check may send: the engine sends only these.
    virtual std::vector<std::string> allowedSystemProfileKeys() const = 0;
    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    // Whether the engine's own dialog shows a release that a scheduled check
    // found; when false only the notices above learn of it.
    virtual bool shouldShowScheduledUpdate(const UpdateItem &item) const = 0;
    // The dialog is about to show a release, in whatever state.
    virtual void willHandleShowingUpdate(const UpdateItem &item) = 0;
    virtual void willFinishUpdateSession() = 0;
    // True: the restart waits until proceed is called (once). False: the
    // engine restarts at once and never calls proceed.
    virtual bool shouldPostponeRelaunch(const UpdateItem &item, std::function<void()> proceed) = 0;
};

// The engine behind AppUpdater: checks the release feed, downloads, verifies
// and installs a release, and restarts into it, with its own dialog for
// user-initiated checks. Created unstarted. Main thread only.
class UpdateEngine {
public:
    // The four states the wrapper mirrors; each can be observed.
    enum class Property { canCheckForUpdates, sessionInProgress, automaticallyChecks, lastUpdateCheckDate };
    // The engine's own automatic-check setting in the user's settings.
    static constexpr const char *automaticChecksKey = "updates.automaticChecks";

    virtual ~UpdateEngine() = default;

    // Starts scheduled checks. None on success, else the failure's
    // description; a failed start may be tried again.
    virtual std::optional<std::string> start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool sessionInProgress() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    // Stored by the engine itself.
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual std::optional<Date> lastUpdateCheckDate() const = 0;
    // A check the person asked for: its progress shows in the engine's dialog.
    virtual void checkForUpdates() = 0;
    // changed runs after the property changed; ending the subscription ends
    // the observation.
    virtual Subscription observe(Property property, std::function<void()> changed) = 0;
};

// Makes the engine, with delegate (which outlives it).
using UpdateEngineFactory = std::function<std::unique_ptr<UpdateEngine>(UpdateEngineDelegate &delegate)>;

} // namespace caldrix
