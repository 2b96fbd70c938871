/*
 * Ends applications and services at the user's request and reports what became of them. For an
 * application, quit checks the process, asks, attaches to it and sends the request, after which
 * waitForExit polls until it exits or time runs out. For a service, prepareStop must store a plan
 * before executeStop can run it through the engine; the stored results let a forced second round
 * go after the survivors only. Services stopped as a batch are credited one by one, once all their
 * targets are gone.
 */
#include "app/components/OutsideText.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/StopPlanner.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr double quitWaitSeconds = 10;
// Time between two checks; the last check falls at or just after the deadline.
constexpr double quitCheckSeconds = 0.3;

bool hasTarget(const StopPlan &plan, const std::string &id) {
    return std::any_of(plan.targets.begin(), plan.targets.end(),
                       [&](const StopTarget &target) { return target.id() == id; });
}

} // namespace

void CaldrixStore::quit(const ApplicationDescriptor &application, bool force) {
    const MonitorSnapshot &shown = snapshot.get();
    auto process = std::find_if(shown.processes.begin(), shown.processes.end(),
                                [&](const ProcessSample &sample) { return sample.id.pid == application.pid; });
    // A process missing from the shown snapshot gets the same answer as one owned by another user
    // or by the system.
    if (process == shown.processes.end() || process->uid != getuid() || process->isSystem) {
        setActionMessage(std::string("This application is read only for the current user."));
        return;
    }
    const ProcessSample checked = *process; // the snapshot may change while the alert is open
    std::string name = application.name;

    std::optional<std::string> bundle;
    // In preview, and for this program's own pid, the bundle stays empty, so the check below turns
    // the request away.
    if (!isPreview().get() && application.pid != getpid())
        bundle = m_services.runningApplications->bundlePath(application.pid);
    // A pid can be reused, so the path must still match the one the application was listed with.
    if (!bundle || *bundle != application.bundlePath) {
        setActionMessage(std::string("This application is no longer running."));
        return;
    }

    AppLocalization &text = localization();
    QuitAlert alert;
    alert.message = text.text((force ? "Force quit " : "Quit ") + outsideText(name) + "?");
    alert.informative = text.text(force ? "Unsaved changes may be lost. This closes the application and may interrupt "
                                          "its active work."
                                        : "Quit lets the app finish work or ask you to save. Force Quit closes it "
                                          "immediately; unsaved changes may be lost.");
    alert.critical = force;
    // The answer is an index into this list: 0 cancels, 1 is the action asked for, and 2, Force
    // Quit, exists only when force was not already chosen.
    alert.buttons = {text.text("Cancel"), text.text(force ? "Force Quit" : "Quit")};
    if (!force)
        alert.buttons.push_back(text.text("Force Quit"));
    alert.cancelIsDefault = true;
    std::optional<int> answer = m_services.confirmQuit(alert);
    // No answer, Cancel and an index outside the list all end here. With force there are two
    // buttons, so only 1 passes.
    if (!answer || *answer < 1 || *answer > static_cast<int>(alert.buttons.size()) - 1)
        return;
    bool forced = force || *answer == 2;

    // Start time and user go along with the pid, all from the copy taken before the alert, because
    // the pid may have passed to another process while it was open.
    std::shared_ptr<RunningApplication> running =
        m_services.runningApplications->attach(checked.id.pid, checked.id.start, checked.uid);
    if (!running) {
        setActionMessage(std::string("The application changed while this dialog was open. Please inspect it again."));
        return;
    }
    std::string verb = forced ? "Force quit" : "Quit";
    bool accepted = forced ? running->forceTerminate() : running->terminate();
    setActionMessage(accepted ? verb + " requested for " + outsideText(name) + ". Waiting for confirmed exit\u2026"
                              : outsideText(name) + " did not accept the request. Open the app to check its status.");
    // The wait starts even when the request was refused, so the history gets an entry either way.
    waitForExit(std::move(running), verb, name, m_services.monotonic() + quitWaitSeconds);
}

// Looks once and, while the application runs and time is left, schedules itself again with the
// same deadline. The scheduled call shares ownership of the application handle, which keeps it
// valid between checks.
void CaldrixStore::waitForExit(std::shared_ptr<RunningApplication> application, std::string verb, std::string name,
                               double deadline) {
    // Read once, before the clock: an exit seen in the last check counts even if the deadline has
    // passed.
    bool terminated = application->isTerminated();
    if (!terminated && m_services.monotonic() < deadline) {
        std::weak_ptr<bool> alive = m_alive;
        m_services.after(quitCheckSeconds, [this, alive, application, verb, name, deadline] {
            if (stillAlive(alive))
                waitForExit(application, verb, name, deadline);
        });
        return;
    }
    std::string shown = outsideText(name);
    setActionMessage(terminated ? shown + " has left the building."
                                : shown + " is still running. Check its windows for a save or confirmation dialog.");
    m_engine->recordAction(HistoryRecord::make(Date::now(), verb + " " + name,
                                               terminated
                                                   ? "Confirmed exited."
                                                   : "Still running; request was not reported as a successful exit."),
                           {});
}

void CaldrixStore::showApp(const ApplicationDescriptor &application) {
    if (!isPreview().get())
        m_services.runningApplications->activate(application);
}

void CaldrixStore::dismissStop() {
    setStopPlan(std::nullopt);
    setStopResults(std::nullopt);
}

void CaldrixStore::prepareStop(const Service &service) {
    if (isPreview().get()) {
        setActionMessage(std::string("Preview data \u2014 no processes can be stopped."));
        return;
    }
    // Results of an earlier plan must go first, since executeStop takes stored results for the
    // previous round of the current plan.
    setStopResults(std::nullopt);
    StopPlan plan;
    try {
        plan = StopPlanner::make(service, snapshot.get(), getuid(), getpid());
    } catch (const StopPlanningError &) {
        setActionMessage(
            std::string("This service changed or cannot be stopped by this user. Refresh and inspect it again."));
        return;
    }
    setStopPlan(plan);
    setStopIsService(true);
    // Settled now, because a later snapshot may no longer contain the service.
    setStopWasForgotten(namedAsForgotten(snapshot.get(), service.root.id));
}

void CaldrixStore::executeStop(bool force) {
    // One run at a time: a second call while the engine is still stopping does nothing.
    if (!stopPlan.get() || isStopping.get())
        return;
    std::vector<StopResult> previous = stopResults.get().value_or(std::vector<StopResult>{});
    StopPlan prepared = *stopPlan.get();
    StopPlan narrowed = prepared;
    // A forced round after an earlier one keeps only targets last seen running: if A exited and B
    // is still running, just B is sent. Forcing with no earlier results keeps the whole plan.
    if (force && stopResults.get()) {
        std::erase_if(narrowed.targets, [&](const StopTarget &target) {
            return std::none_of(previous.begin(), previous.end(), [&](const StopResult &result) {
                return result.target.id() == target.id() && result.outcome == StopOutcome::stillRunning;
            });
        });
    }
    if (narrowed.targets.empty())
        return;
    setIsStopping(true);

    // Copied before the stop, as the service may be gone from the snapshot when the results
    // arrive. If it is already missing, the stop is not remembered as a stopped service.
    std::optional<Service> source;
    for (const Service &service : snapshot.get().services)
        if (service.id() == prepared.serviceID) {
            source = service;
            break;
        }
    bool wasService = stopIsService;
    bool wasForgotten = stopWasForgotten;
    Date started = Date::now();

    std::weak_ptr<bool> alive = m_alive;
    m_engine->execute(
        narrowed, force,
        [this, alive, previous, prepared, source, wasService, wasForgotten, started](std::vector<StopResult> results) {
            if (!stillAlive(alive))
                return;
            // Newer results replace older ones of the same target.
            std::map<std::string, StopResult> merged;
            for (const StopResult &result : previous)
                merged.insert_or_assign(result.target.id(), result);
            for (const StopResult &result : results)
                merged.insert_or_assign(result.target.id(), result);
            // The map is sorted by id, so this puts the results back in the plan's order.
            std::vector<StopResult> ordered;
            for (const StopTarget &target : prepared.targets)
                if (auto found = merged.find(target.id()); found != merged.end())
                    ordered.push_back(found->second);
            bool allGone = std::all_of(ordered.begin(), ordered.end(), std::mem_fn(&StopResult::gone));
            setStopResults(ordered);
            setIsStopping(false);
            // The results stay stored, ready for a forced round to narrow down to what is left.
            if (!allGone)
                return;
            setActionMessage(outsideText(prepared.name) + " has left the building.");
            if (wasService)
                m_collection->stopped(prepared, ordered, wasForgotten);
            if (source)
                rememberStoppedService(StoppedService::of(*source, started));
        });
}

// Splits the batch's results by service and credits those that are completely gone.
void CaldrixStore::creditBatchServices(const std::vector<StopResult> &results, std::optional<Date> started) {
    for (const BatchService &entry : batchServices.get()) {
        std::vector<StopResult> own;
        for (const StopResult &result : results)
            if (hasTarget(entry.plan, result.target.id()))
                own.push_back(result);
        // Every target needs a result: a plan of three with two results is passed over, even if
        // both are gone.
        if (own.size() != entry.plan.targets.size() ||
            !std::all_of(own.begin(), own.end(), std::mem_fn(&StopResult::gone)))
            continue;
        m_collection->stopped(entry.plan, own, entry.forgotten);
        // A service already remembered under the same root process is not added twice, though the
        // stop is still credited above.
        bool known = std::any_of(stoppedServices.begin(), stoppedServices.end(), [&](const StoppedService &stopped) {
            return stopped.identity == entry.source.root.id;
        });
        if (!known)
            rememberStoppedService(StoppedService::of(entry.source, started.value_or(Date::now())));
    }
}

} // namespace caldrix
