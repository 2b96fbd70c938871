/*
 * Turns a list of chosen applications and processes into one stop plan, or throws at the first
 * item that fails its checks against the snapshot. make looks requests up by identity, checks
 * applications here and leaves the planning of processes to StopPlanner. Two process plans may
 * name the same target, so processPlan merges them on demand, and targets puts the application
 * targets before the merged ones.
 */
#include "core/monitor/BatchStopPlanner.h"

#include "core/base/Hash.h"
#include "core/monitor/StopPlanner.h"

#include <unordered_set>

namespace caldrix {

std::optional<StopPlan> BatchStopPlan::processPlan() const {
    if (processes.empty())
        return std::nullopt;
    StopPlan merged = processes.front();
    merged.name = "Selected processes";
    merged.targets.clear();
    // Plans with targets A, B and then B, C merge to A, B, C.
    std::unordered_set<ProcessIdentity> seen;
    for (const StopPlan &plan : processes)
        for (const StopTarget &target : plan.targets)
            if (seen.insert(target.identity).second)
                merged.targets.push_back(target);
    return merged;
}

std::vector<StopTarget> BatchStopPlan::targets() const {
    std::vector<StopTarget> targets;
    for (const BatchApplicationStop &stop : applications)
        targets.push_back(stop.target);
    if (std::optional<StopPlan> merged = processPlan())
        targets.insert(targets.end(), merged->targets.begin(), merged->targets.end());
    return targets;
}

namespace {

// Matches the whole identity, because a pid alone may have passed to another process. The returned
// reference points into the snapshot and lasts only as long as that does.
const ProcessSample &findProcess(const MonitorSnapshot &snapshot, const ProcessIdentity &identity) {
    for (const ProcessSample &process : snapshot.processes)
        if (process.id == identity)
            return process;
    throw StopPlanningError::changed;
}

// Applications are quit, not signalled: they pass these tests only, never the
// process protection, which holds for every application's main process.
void checkApplication(const BatchStopRequest::Application &request, const MonitorSnapshot &snapshot, std::uint32_t uid,
                      std::int32_t selfPID) {
    const ApplicationDescriptor &descriptor = request.application;
    const ProcessSample &process = findProcess(snapshot, request.identity);
    // The start time is compared only when the descriptor carries one; the pid must agree in
    // either case.
    if (process.id.pid != descriptor.pid ||
        (descriptor.processStart && *descriptor.processStart != request.identity.start))
        throw StopPlanningError::changed;
    // The snapshot must still credit the process to the same bundle and main pid, otherwise the
    // choice is out of date.
    if (!process.application || process.application->bundlePath != descriptor.bundlePath ||
        process.application->pid != descriptor.pid)
        throw StopPlanningError::changed;
    // The lower bound of 2 rules out pid 1 (init), 0 and negative values.
    if (process.uid != uid || process.isSystem || descriptor.pid < 2 || descriptor.pid == selfPID)
        throw StopPlanningError::protectedProcess;
}

} // namespace

BatchStopPlan BatchStopPlanner::make(const std::vector<BatchStopRequest> &requests, const MonitorSnapshot &snapshot,
                                     std::uint32_t uid, std::int32_t selfPID) {
    if (snapshot.error || requests.empty())
        throw StopPlanningError::unavailable;
    BatchStopPlan plan;
    std::unordered_set<ProcessIdentity> accepted;
    for (const BatchStopRequest &request : requests) {
        if (const auto *application = std::get_if<BatchStopRequest::Application>(&request.item)) {
            // Runs before the duplicate test, so a repeated request must pass too. The accepted
            // set is shared by both kinds: when an identity comes first as an application and
            // again as a process, only the application stop is kept.
            checkApplication(*application, snapshot, uid, selfPID);
            if (accepted.insert(application->identity).second)
                plan.applications.push_back(
                    {application->application, {application->identity, uid, application->application.name}});
        } else {
            const ProcessIdentity &identity = std::get<BatchStopRequest::Process>(request.item).identity;
            const ProcessSample &process = findProcess(snapshot, identity);
            if (accepted.insert(identity).second)
                plan.processes.push_back(StopPlanner::make(process, snapshot, uid, selfPID));
        }
    }
    plan.id = Uuid::random();
    // Counts targets and not plans, so process plans that name nothing are refused as well.
    if (plan.targets().empty())
        throw StopPlanningError::unavailable;
    return plan;
}

} // namespace caldrix

std::size_t std::hash<caldrix::BatchStopRequest>::operator()(const caldrix::BatchStopRequest &request) const noexcept {
    std::size_t seed = 0;
    // The index separates an application request from a process request with the same identity,
    // which operator== treats as different.
    caldrix::hashCombine(seed, request.item.index());
    const caldrix::ProcessIdentity *identity;
    if (const auto *application = std::get_if<caldrix::BatchStopRequest::Application>(&request.item)) {
        caldrix::hashCombine(seed, application->application);
        identity = &application->identity;
    } else {
        identity = &std::get<caldrix::BatchStopRequest::Process>(request.item).identity;
    }
    caldrix::hashCombine(seed, *identity);
    return seed;
}
