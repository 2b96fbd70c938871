#pragma once

#include "app/base/Observed.h"
#include "app/store/ListFilters.h"
#include "app/store/StoreTypes.h"
#include "core/monitor/ApplicationDescriptor.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/BatchStopPlanner.h"
#include "core/monitor/Finding.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// What views may ask of the central store, by name, in three sets. The store
// implements them; a view holds the sets it uses beside the parts it reads,
// and nothing else of the store. Main thread only.

// Pages, the items they open, findings and the roast.
class PageActions {
public:
    // Once per live store: the monitoring loop and what it needs.
    virtual void start() = 0;
    virtual void publishLatest() = 0;
    virtual void presentRoast() = 0;
    // Brings a page forward in a neutral state: page (Observed notifies only
    // on a change), no selected group or server, empty search, "All agents".
    // The sort order stays.
    virtual void showPage(Page shown) = 0;
    virtual void inspect(const ApplicationGroup &group) = 0;
    virtual void inspect(const Finding &finding) = 0;
    // Selects the server with this id and brings the main window forward.
    virtual void openServer(const std::string &id) = 0;
    virtual void ignore(const Finding &finding) = 0;
    virtual void unignore(const std::string &id) = 0;
    // The rows of the list pages, from the snapshot, page, search, agent
    // filter and sort, on every read: references into the snapshot, valid
    // until it changes.
    virtual std::vector<GroupRef> filteredGroups() const = 0;

protected:
    ~PageActions() = default;
};

// Quitting applications and stopping processes.
class StopActions {
public:
    using BatchCandidates = std::map<std::string, std::vector<BatchStopRequest>>;

    // Which rows can be stopped, as which requests, and why not (an English
    // sentence, for rows without requests), against the shown snapshot and
    // this process's own uid and pid.
    virtual std::vector<BatchStopRequest> batchRequests(const ApplicationGroup &group) const = 0;
    // Row id to its requests, for the rows that have any.
    virtual BatchCandidates batchCandidates(const std::vector<ApplicationGroup> &groups) const = 0;
    virtual BatchCandidates batchCandidates(const std::vector<GroupRef> &groups) const = 0;
    virtual std::string stopUnavailableReason(const ApplicationGroup &group) const = 0;
    virtual std::string stopUnavailableReason(const ProcessSample &process) const = 0;

    virtual void quit(const ApplicationDescriptor &application, bool force) = 0;
    // Brings the application's window forward while it still runs; nothing
    // otherwise and nothing in a preview, without a message.
    virtual void showApp(const ApplicationDescriptor &application) = 0;
    virtual void prepareStop(const Service &service) = 0;
    virtual void executeStop(bool force) = 0;
    // Closes the stop sheet's plan and results.
    virtual void dismissStop() = 0;
    // Plans the requests for review, or says why not; ignored while a stop
    // runs.
    virtual void prepareBatchStop(const std::vector<BatchStopRequest> &requests) = 0;
    // Quits the plan's applications, stops its processes through the engine
    // and waits; force after a finished run retries what is still running.
    virtual void executeBatchStop(bool force) = 0;
    // Closes the batch stop sheet's plan.
    virtual void dismissBatchStop() = 0;

protected:
    ~StopActions() = default;
};

// The settings the person chooses, saved on every change, and what they do.
class SettingsActions {
public:
    virtual const Observed<bool> &hasOnboarded() const = 0;
    virtual void setHasOnboarded(bool value) = 0;
    virtual const Observed<std::string> &appearance() const = 0;
    virtual void setAppearance(std::string value) = 0;
    virtual const Observed<bool> &showMenuCPU() const = 0;
    virtual void setShowMenuCPU(bool value) = 0;
    virtual const Observed<bool> &notifications() const = 0;
    // Off at once; on once the desktop allows alerts.
    virtual void setNotifications(bool wanted) = 0;
    // Whether the wanted state was reached.
    virtual bool setLogin(bool wanted) = 0;
    virtual void refreshLoginStatus() = 0;
    virtual std::optional<std::string> loginMessage() const = 0;
    virtual void clearHistory() = 0;
    virtual void grantProjectAccess(const std::string &folder) = 0;

protected:
    ~SettingsActions() = default;
};

} // namespace caldrix
