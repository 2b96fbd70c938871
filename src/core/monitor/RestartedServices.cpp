/*
 * Compares remembered stops with the services of a new snapshot and reports those that are running
 * again as another process. It only reads its inputs: new findings are returned, and adding them
 * to a snapshot is left to the caller.
 */
#include "core/monitor/RestartedServices.h"

#include <algorithm>

namespace caldrix {

namespace {

const char *const restartedExplanation =
    "A new instance appeared after the reviewed service stopped. A parent tool may have restarted it.";

} // namespace

StoppedService StoppedService::of(const Service &source, Date date) {
    return StoppedService{source.name(), projectRoot(source.root), source.root.cwd, source.root.id, date};
}

std::optional<std::string> projectRoot(const ProcessSample &process) {
    return process.project ? std::optional<std::string>(process.project->root) : std::nullopt;
}

std::vector<Finding> restartedServiceFindings(const MonitorSnapshot &shown, const std::vector<StoppedService> &stopped,
                                              const std::map<std::string, Date> &ignored) {
    std::vector<Finding> added;
    for (const StoppedService &record : stopped) {
        // Name, project root and working folder must all agree, where two absent values agree as
        // well. The start must be strictly later: for a stop at 100 s, a root started at 100.5 s
        // matches and one started at 100 s does not.
        auto found = std::find_if(shown.services.begin(), shown.services.end(), [&](const Service &service) {
            const ProcessSample &root = service.root;
            return service.name() == record.name && projectRoot(root) == record.project && root.cwd == record.cwd &&
                   root.id != record.identity && root.id.startedAt() > record.date;
        });
        if (found == shown.services.end())
            continue;
        // The key holds the identity of the new root, so ignoring it silences this one instance; a
        // further restart gets a new key.
        std::string key = "restarted:" + found->id();
        // The findings added in this call are searched too, because two records can match the same
        // service and would give the same key.
        bool present =
            std::any_of(shown.findings.begin(), shown.findings.end(),
                        [&](const Finding &finding) { return finding.id == key; }) ||
            std::any_of(added.begin(), added.end(), [&](const Finding &finding) { return finding.id == key; });
        if (ignored.contains(key) || present)
            continue;
        Finding finding;
        finding.id = key;
        finding.kind = FindingKind::restarted;
        finding.title = found->name() + " started again";
        finding.explanation = restartedExplanation;
        // Without a project the finding keeps its default groupID.
        if (std::optional<std::string> root = projectRoot(found->root))
            finding.groupID = "project:" + *root;
        for (const ProcessSample &member : found->members)
            finding.targets.push_back(member.id);
        // The start of the process, not the time of this pass, so repeated passes give the same
        // value.
        finding.firstSeen = found->root.id.startedAt();
        added.push_back(std::move(finding));
    }
    return added;
}

} // namespace caldrix
