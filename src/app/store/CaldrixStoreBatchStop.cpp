/*
 * Works out what a batch stop can act on, plans it and carries it out. batchRequests turns a group
 * into requests, prepareBatchStop publishes the plan made from them, and executeBatchStop works on
 * a copy of that plan. Applications are asked to quit through handles and then polled, while other
 * processes go to the engine as one merged plan. Both halves report into a shared BatchRun, and
 * whichever half ends last calls finishBatchRun. The isBatchStopping flag stays set from the first
 * request until the history record is in, and blocks new plans and runs meanwhile.
 */
#include "app/store/CaldrixStore.h"
#include "core/monitor/Detector.h"
#include "core/monitor/StopPlanner.h"
#include "core/text/PluralForms.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <set>
#include <unistd.h>

namespace caldrix {

namespace {

// Limits for applications that accepted the request; an unforced quit gets longer because a save
// dialog may hold it up. At one check every 0.25 s that is about 40 checks unforced and 12 forced.
constexpr double waitSeconds = 10;
constexpr double forcedWaitSeconds = 3;
constexpr double checkSeconds = 0.25;

const char *const ownApplication = "This is Caldrix. To quit it, use Quit in the app menu.";
const char *const cannotStopSeparately =
    "This process can\u2019t be stopped separately here. Quit the app or terminal that started it.";
const char *const systemProcess = "System process. The system needs it, so it can\u2019t be stopped here.";
const char *const planFailed = "Some selected items changed or can\u2019t be stopped. Clear the selection and review "
                               "them again. Nothing was stopped.";
const char *const refusedRequest = "The app did not accept the request. Check its windows.";
const char *const stillOpen = "Check the app for a save or confirmation dialog.";

// Read at every call: a test or a fork may change them.
std::uint32_t ownUid() {
    return static_cast<std::uint32_t>(getuid());
}
std::int32_t ownPid() {
    return static_cast<std::int32_t>(getpid());
}

// stopUnavailableReason for a group recognises this reason by comparing the whole text, so both
// places must build it here.
std::string partOfApplication(const ApplicationDescriptor &application) {
    return "Part of " + application.name +
           ". Quit the app from the Apps list instead of stopping this process separately.";
}

// The first process of the group with the application's pid.
const ProcessSample *mainProcess(const ApplicationGroup &group) {
    // The caller must have checked that group.application is set. The result points into the group
    // and lives no longer than it.
    auto found = std::find_if(group.processes.begin(), group.processes.end(),
                              [&](const ProcessSample &process) { return process.id.pid == group.application->pid; });
    return found == group.processes.end() ? nullptr : &*found;
}

// A service without a project matches no root.
bool inProject(const Service &service, const std::string &root) {
    return service.root.project && service.root.project->root == root;
}

bool contains(const std::vector<StopTarget> &targets, const std::string &id) {
    return std::any_of(targets.begin(), targets.end(), [&](const StopTarget &target) { return target.id() == id; });
}

} // namespace

// One batch run: what it took at its start and what it has found so far.
struct CaldrixStore::BatchRun {
    // A forced retry keeps the whole plan too, though it asks only some of the targets again.
    BatchStopPlan plan; // whole, for the order of the results
    bool force = false;
    Date started;
    std::map<std::string, StopResult> results; // by target id
    struct Pending {
        StopTarget target;
        std::shared_ptr<RunningApplication> application;
    };
    std::vector<Pending> pending; // applications that accepted the request
    double deadline = 0;          // monotonic
    bool applicationsDone = false;
    // Together with applicationsDone this decides the end of the run: finishBatchRun may run only
    // when both are set.
    std::optional<std::vector<StopResult>> processResults; // once the engine answered

    void store(StopTarget target, StopOutcome outcome, std::string detail = {}) {
        // The id is taken first because the target is moved into the result on the next line.
        std::string id = target.id();
        results.insert_or_assign(id, StopResult{std::move(target), outcome, std::move(detail)});
    }
};

std::vector<BatchStopRequest> CaldrixStore::batchRequests(const ApplicationGroup &group) const {
    if (group.kind == GroupKind::system)
        return {};
    std::uint32_t uid = ownUid();
    std::int32_t pid = ownPid();
    if (group.application && !group.processes.empty()) {
        // The application is requested as one item only if its main process is in the group, runs
        // under this user, is no system process and is not this application. Otherwise the checks
        // below still get their turn.
        const ProcessSample *main = mainProcess(group);
        if (main && main->uid == uid && !main->isSystem && group.application->pid != pid)
            return {BatchStopRequest::application(*group.application, main->id)};
    }
    if (group.kind == GroupKind::unassigned) {
        // With two or more unassigned processes there is no single one the row stands for, so the
        // group offers nothing.
        if (group.processes.size() == 1 && StopPlanner::canStopProcess(group.processes.front(), uid, pid))
            return {BatchStopRequest::process(group.processes.front().id)};
        return {};
    }
    std::vector<BatchStopRequest> requests;
    // A project is stopped through its servers alone, and its other processes are never requested.
    // With three servers of which canStopProcess rejects one, two requests result.
    if (group.kind == GroupKind::project && group.project)
        for (const Service &service : snapshot.get().services)
            if (inProject(service, group.project->root) && StopPlanner::canStopProcess(service.root, uid, pid))
                requests.push_back(BatchStopRequest::process(service.root.id));
    return requests;
}

CaldrixStore::BatchCandidates CaldrixStore::batchCandidates(const std::vector<ApplicationGroup> &groups) const {
    BatchCandidates candidates;
    // A group with nothing to stop gets no entry, so a present key means there is something to
    // request. A repeated id without requests leaves the earlier entry in place.
    for (const ApplicationGroup &group : groups)
        if (std::vector<BatchStopRequest> requests = batchRequests(group); !requests.empty())
            candidates.insert_or_assign(group.id, std::move(requests)); // a repeated id keeps the last
    return candidates;
}

CaldrixStore::BatchCandidates CaldrixStore::batchCandidates(const std::vector<GroupRef> &groups) const {
    BatchCandidates candidates;
    for (const ApplicationGroup &group : groups)
        if (std::vector<BatchStopRequest> requests = batchRequests(group); !requests.empty())
            candidates.insert_or_assign(group.id, std::move(requests));
    return candidates;
}

// Returns a text for every group, stoppable or not, so it is meaningful only where batchRequests
// returned nothing.
std::string CaldrixStore::stopUnavailableReason(const ApplicationGroup &group) const {
    if (group.kind == GroupKind::system)
        return systemProcess;
    if (group.kind == GroupKind::project) {
        const std::vector<Service> &services = snapshot.get().services;
        // Separates a project whose servers cannot be stopped from one that has no servers at all.
        bool hasServer = group.project && std::any_of(services.begin(), services.end(), [&](const Service &service) {
                             return inProject(service, group.project->root);
                         });
        return hasServer ? "This project\u2019s servers belong to protected processes. Stop them from the app that "
                           "started them."
                         : "No running servers to stop in this project. Editors and AI agents stay open.";
    }
    if (group.application && group.application->pid == ownPid())
        return ownApplication;
    if (group.processes.empty())
        return "This item is no longer running. Wait for the list to refresh.";
    // The first process speaks for the whole group.
    const ProcessSample &first = group.processes.front();
    std::string reason = stopUnavailableReason(first);
    // On the application's own row, "quit the app from the Apps list" would
    // point at the row itself.
    bool ownRow = group.application && first.application && first.application->bundleID == group.application->bundleID;
    return ownRow && reason == partOfApplication(*first.application) ? std::string(cannotStopSeparately) : reason;
}

// The first matching reason wins, so the order matters: an agent that belongs to an application
// gets the application's text, not the agent's. A pid below 2 counts as a system process even when
// isSystem is false.
std::string CaldrixStore::stopUnavailableReason(const ProcessSample &process) const {
    if (process.id.pid == ownPid())
        return ownApplication;
    if (process.isSystem || process.id.pid < 2)
        return systemProcess;
    if (process.uid != ownUid())
        return "This process belongs to another user. It can\u2019t be stopped from your account.";
    if (process.application)
        return partOfApplication(*process.application);
    if (Detector::agent(process.name, process.executable, process.arguments, std::nullopt))
        return "This is an AI agent coordinating your work. Stop it from its own app or terminal.";
    return std::string(cannotStopSeparately);
}

// A run already under way is not affected, since it holds its own copy of the plan.
void CaldrixStore::dismissBatchStop() {
    setBatchStopPlan(std::nullopt);
}

void CaldrixStore::prepareBatchStop(const std::vector<BatchStopRequest> &requests) {
    if (isBatchStopping.get() || isStopping.get())
        return;
    const MonitorSnapshot &shown = snapshot.get();
    std::uint32_t uid = ownUid();
    std::int32_t pid = ownPid();
    BatchStopPlan plan;
    try {
        // One failing request rejects the whole batch. The return comes before any setter for the
        // plan, its services or the results, so the previous ones stay.
        plan = BatchStopPlanner::make(requests, shown, uid, pid);
    } catch (const StopPlanningError &) {
        setActionMessage(std::string(planFailed));
        return;
    }
    // executeBatchStop takes present results as a sign that this plan has already run and then
    // accepts only a forced retry, so a new plan must start without them.
    setBatchStopResults(std::nullopt);

    // The servers this plan stops completely, each with a plan of its own for
    // the credit.
    std::vector<BatchService> services;
    if (std::optional<StopPlan> merged = plan.processPlan()) {
        for (const Service &service : shown.services) {
            StopPlan own;
            try {
                own = StopPlanner::make(service, shown, uid, pid);
            } catch (const StopPlanningError &) {
                continue;
            }
            // A server whose own plan needs processes A and B gets no credit when the merged plan
            // holds only A.
            bool whole = std::all_of(own.targets.begin(), own.targets.end(),
                                     [&](const StopTarget &target) { return contains(merged->targets, target.id()); });
            if (whole)
                services.push_back({std::move(own), service, namedAsForgotten(shown, service.root.id)});
        }
    }
    // The plan is set last, so a view reacting to it already finds the matching services.
    setBatchServices(std::move(services));
    setBatchStopPlan(std::move(plan));
}

void CaldrixStore::executeBatchStop(bool force) {
    if (isPreview().get() || isBatchStopping.get() || !batchStopPlan.get())
        return;
    std::vector<StopResult> previous = batchStopResults.get().value_or(std::vector<StopResult>{});
    // After a finished run only a forced retry of what still runs is left.
    std::optional<std::set<std::string>> retry;
    if (batchStopResults.get()) {
        if (!force)
            return;
        retry.emplace();
        // Only targets that were still running are tried again; denied or changed ones keep their
        // first result.
        for (const StopResult &result : previous)
            if (result.outcome == StopOutcome::stillRunning)
                retry->insert(result.target.id());
    }
    auto run = std::make_shared<BatchRun>();
    run->plan = *batchStopPlan.get();
    run->force = force;
    std::vector<BatchApplicationStop> applications = run->plan.applications;
    std::optional<StopPlan> processPlan = run->plan.processPlan();
    if (retry) {
        // Targets outside the retry set are dropped from the work lists only; run->plan keeps them
        // for the final count and order.
        std::erase_if(applications,
                      [&](const BatchApplicationStop &stop) { return !retry->contains(stop.target.id()); });
        if (processPlan)
            std::erase_if(processPlan->targets,
                          [&](const StopTarget &target) { return !retry->contains(target.id()); });
    }
    setIsBatchStopping(true);
    // Starting from the earlier results lets a retry report on the whole plan. If two of three
    // items stopped before, only the third is asked again, yet all three appear in the new
    // results.
    for (const StopResult &result : previous)
        run->results.insert_or_assign(result.target.id(), result); // a later one wins
    run->started = Date::now();

    // Every application is asked before the engine signals any process.
    RunningApplications &running = *m_services.runningApplications;
    std::uint32_t uid = ownUid();
    std::int32_t pid = ownPid();
    for (const BatchApplicationStop &stop : applications) {
        const ApplicationDescriptor &application = stop.application;
        const StopTarget &target = stop.target;
        ProcessPresence now = running.presence(application.pid);
        if (now.state != ProcessPresence::State::running) {
            run->store(target,
                       now.state == ProcessPresence::State::gone ? StopOutcome::alreadyStopped : StopOutcome::denied);
            continue;
        }
        // A pid can be reused by another process, so the start time and uid must still match the
        // planned target before anything is sent to it.
        bool unchanged =
            now.start == target.identity.start && now.uid == target.uid && target.uid == uid && application.pid != pid;
        if (unchanged) {
            // A bundle path that cannot be read counts as changed.
            std::optional<std::string> bundle = running.bundlePath(application.pid);
            unchanged = bundle && *bundle == application.bundlePath;
        }
        if (!unchanged) {
            run->store(target, StopOutcome::identityChanged);
            continue;
        }
        // The handle pins the checked process; every request re-checks it.
        std::shared_ptr<RunningApplication> handle = running.attach(application.pid, target.identity.start, target.uid);
        if (!handle) {
            // The process may have ended or been replaced since the check above; a second look
            // tells the two apart.
            bool gone = running.presence(application.pid).state == ProcessPresence::State::gone;
            run->store(target, gone ? StopOutcome::alreadyStopped : StopOutcome::identityChanged);
            continue;
        }
        // Acceptance is not yet an exit: the result of a pending application is settled in
        // waitForBatchApplications.
        if (force ? handle->forceTerminate() : handle->terminate()) {
            run->pending.push_back({target, std::move(handle)});
            continue;
        }
        run->store(target, handle->isTerminated() ? StopOutcome::alreadyStopped : StopOutcome::stillRunning,
                   refusedRequest);
    }

    if (processPlan && !processPlan->targets.empty()) {
        // The callback may arrive after the store is gone, so it tests this handle before it
        // touches any member.
        std::weak_ptr<bool> alive = m_alive;
        m_engine->execute(*processPlan, force, [this, alive, run](std::vector<StopResult> results) {
            if (!stillAlive(alive))
                return;
            run->processResults = std::move(results);
            if (run->applicationsDone)
                finishBatchRun(run);
        });
    } else {
        // An empty list counts as the engine's answer. Without it the run would never finish and
        // isBatchStopping would stay set.
        run->processResults.emplace();
    }
    // Counted from after the last request on the monotonic clock, so changes to the wall clock do
    // not matter. An unforced run reaching this line at 100 s waits until 110 s.
    run->deadline = m_services.monotonic() + (force ? forcedWaitSeconds : waitSeconds);
    waitForBatchApplications(run);
}

void CaldrixStore::waitForBatchApplications(std::shared_ptr<BatchRun> run) {
    // True for an empty list as well, so a batch without pending applications goes on without a
    // wait.
    bool allEnded = std::all_of(run->pending.begin(), run->pending.end(),
                                [](const BatchRun::Pending &pending) { return pending.application->isTerminated(); });
    if (!allEnded && m_services.monotonic() < run->deadline) {
        std::weak_ptr<bool> alive = m_alive;
        m_services.after(checkSeconds, [this, alive, run] {
            if (stillAlive(alive))
                waitForBatchApplications(run);
        });
        return;
    }
    // Each application is looked at once more, so one that ended just before the deadline still
    // counts as stopped.
    for (BatchRun::Pending &pending : run->pending) {
        if (pending.application->isTerminated())
            run->store(pending.target, StopOutcome::stopped);
        else
            run->store(pending.target, StopOutcome::stillRunning, stillOpen);
    }
    run->pending.clear();
    // Set only after every application has its result. If the engine has not answered yet, its
    // callback sees this flag and finishes the run.
    run->applicationsDone = true;
    if (run->processResults)
        finishBatchRun(run);
}

void CaldrixStore::finishBatchRun(std::shared_ptr<BatchRun> run) {
    // Both callers make sure that processResults is set.
    for (const StopResult &result : *run->processResults)
        run->store(result.target, result.outcome, result.detail);
    std::vector<StopTarget> targets = run->plan.targets();
    std::vector<StopResult> ordered;
    // Results follow the plan's order, not the map's. A target without a result is left out here
    // but still counts in the total of the message.
    for (const StopTarget &target : targets)
        if (auto found = run->results.find(target.id()); found != run->results.end())
            ordered.push_back(found->second);
    std::size_t stopped =
        static_cast<std::size_t>(std::count_if(ordered.begin(), ordered.end(), std::mem_fn(&StopResult::gone)));
    std::string message = std::to_string(stopped) + " of " +
                          countedText(targets.size(), "reviewed app or process", "reviewed apps and processes") +
                          " stopped.";
    setBatchStopResults(ordered);
    setActionMessage(message);
    creditBatchServices(ordered, run->started);
    std::weak_ptr<bool> alive = m_alive;
    // The engine's own record of the merged plan is in by now: this one lands above it.
    m_engine->recordAction(
        HistoryRecord::make(Date::now(), run->force ? "Force quit selected items" : "Quit selected items", message),
        [this, alive] {
            // Only now can another batch be prepared or a forced retry begin; the results set
            // above are what makes the next execution a retry.
            if (stillAlive(alive))
                setIsBatchStopping(false);
        });
}

} // namespace caldrix
