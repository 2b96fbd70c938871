/*
 * Builds a stop plan by finding the chosen process in a snapshot, testing it, and collecting its
 * descendants breadth-first. The same protection test applies to the root and to each child, but
 * only the root must also pass canStopProcess. A refused root throws, while a refused child is
 * just left out with whatever lies below it. No state is kept between calls.
 */
#include "core/monitor/StopPlanner.h"

#include "core/monitor/Detector.h"

#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace caldrix {

namespace {

// Children of a member at depth 40 are not queued, though the member itself is still planned.
constexpr int maximumDepth = 40;

// Offers the application's own bundle path as the only root, so a process that merely descends
// from an application but runs from elsewhere does not match.
bool insideItsApplication(const ProcessSample &process) {
    return process.application &&
           Detector::applicationPath(process.executable, {process.application->bundlePath}).has_value();
}

} // namespace

bool StopPlanner::isProtected(const ProcessSample &process, std::uint32_t uid, std::int32_t selfPID) {
    if (process.uid != uid || process.isSystem || process.id.pid < 2 || process.id.pid == selfPID)
        return true;
    if (process.application && process.application->pid == process.id.pid)
        return true;
    const std::string &executable = process.executable;
    // A framework Python runs from a path such as
    // Python.framework/Versions/3.x/Resources/Python.app/Contents/MacOS/Python, so scripts would
    // count as applications without this exception. The tests below still apply to it.
    if (executable.find(".app/") != std::string::npos && executable.find("/Python.app/Contents/") == std::string::npos)
        return true;
    if (insideItsApplication(process))
        return true;
    return Detector::agent(process.name, process.executable, process.arguments, std::nullopt).has_value();
}

// Being unprotected is not enough: there must be a development command, a project or an observed
// agent credit. A credit of another confidence does not count by itself.
bool StopPlanner::canStopProcess(const ProcessSample &process, std::uint32_t uid, std::int32_t selfPID) {
    if (isProtected(process, uid, selfPID))
        return false;
    return process.isDevelopment() || process.project ||
           (process.attribution && process.attribution->confidence == Confidence::observed);
}

StopPlan StopPlanner::make(const ProcessSample &process, const MonitorSnapshot &snapshot, std::uint32_t uid,
                           std::int32_t selfPID) {
    if (snapshot.error)
        throw StopPlanningError::unavailable;
    // The caller's sample serves only to find the identity; the tests and the plan use the
    // snapshot's own record, which may have changed since the caller's copy was made.
    const ProcessSample *root = nullptr;
    for (const ProcessSample &candidate : snapshot.processes) {
        if (candidate.id == process.id) {
            root = &candidate;
            break;
        }
    }
    if (root == nullptr)
        throw StopPlanningError::unavailable;
    // Tested before canStopProcess, which also refuses protected processes and would turn this
    // error into unavailable.
    if (isProtected(*root, uid, selfPID))
        throw StopPlanningError::protectedProcess;
    if (!canStopProcess(*root, uid, selfPID))
        throw StopPlanningError::unavailable;

    std::unordered_map<std::int32_t, std::vector<const ProcessSample *>> children;
    for (const ProcessSample &candidate : snapshot.processes)
        children[candidate.parentPID].push_back(&candidate);

    // Breadth-first; a child that fails a test is left out with its subtree.
    std::deque<std::pair<const ProcessSample *, int>> queue{{root, 0}};
    std::unordered_set<ProcessIdentity> visited;
    std::vector<const ProcessSample *> members;
    while (!queue.empty()) {
        auto [member, depth] = queue.front();
        queue.pop_front();
        // Stops parent loops and repeated records from adding a target twice.
        if (!visited.insert(member->id).second)
            continue;
        members.push_back(member);
        if (depth >= maximumDepth)
            continue;
        auto found = children.find(member->id.pid);
        if (found == children.end())
            continue;
        for (const ProcessSample *child : found->second) {
            // A pid reused by an older or other-boot process is not a child.
            if (child->id.boot != member->id.boot || child->id.start < member->id.start)
                continue;
            // The project is compared with the root's, not the direct parent's, so the plan cannot
            // drift into another project further down.
            if (!child->sameProjectRoot(*root) || isProtected(*child, uid, selfPID))
                continue;
            queue.emplace_back(child, depth + 1);
        }
    }

    StopPlan plan;
    plan.id = Uuid::random();
    // The set sorts and removes duplicates: members on 8080, 3000 and 3000 give 3000, 8080.
    std::set<int> ports;
    for (const ProcessSample *member : members) {
        plan.targets.push_back({member->id, member->uid, member->name});
        ports.insert(member->ports.begin(), member->ports.end());
    }
    plan.ports.assign(ports.begin(), ports.end());
    plan.name = root->serviceName();
    if (root->project)
        plan.project = root->project->name;
    plan.serviceID = root->id.id();
    plan.root = root->id;
    plan.origin = root->attribution;
    return plan;
}

StopPlan StopPlanner::make(const Service &service, const MonitorSnapshot &snapshot, std::uint32_t uid,
                           std::int32_t selfPID) {
    if (service.ports().empty())
        throw StopPlanningError::unavailable;
    // Only the root's identity matters here, so a service from an older snapshot is refused if its
    // root is gone from this one.
    return make(service.root, snapshot, uid, selfPID);
}

} // namespace caldrix
