/*
 * Turns a pass's process list into the applications running in it. The first loop matches each
 * process or reuses the kept answer, the second walks up the parents and drops processes that
 * belong to an application already above them. Kept matches carry over between passes until the
 * process goes, its executable changes or the generation changes.
 */
#include "core/monitor/ApplicationMatching.h"

#include "core/monitor/PidIndex.h"

#include <unordered_set>

namespace caldrix {

ApplicationDescriptor describe(const ApplicationMatch &match, const ProcessFacts &process) {
    ApplicationDescriptor descriptor;
    descriptor.bundlePath = match.root;
    descriptor.bundleID = match.id;
    descriptor.name = match.name;
    descriptor.pid = process.pid;
    descriptor.processStart = process.start;
    return descriptor;
}

std::vector<ApplicationDescriptor> ApplicationMatches::applications(const std::vector<ProcessSample> &processes,
                                                                    const ApplicationMatching &matching) {
    if (!matching.match) {
        m_matches.clear();
        return {};
    }
    if (matching.generation != m_generation) {
        m_matches.clear(); // new entries: every process is matched afresh
        m_generation = matching.generation;
    }
    // Entries this pass did not list are gone: marked by pass, not by a set.
    std::uint64_t pass = ++m_pass;
    // Points into the map's entries, which stay in place when it grows; the erase below removes
    // only entries this pass did not mark.
    std::vector<const std::optional<ApplicationMatch> *> matched;
    matched.reserve(processes.size());
    for (std::size_t index = 0; index < processes.size(); ++index) {
        const ProcessSample &process = processes[index];
        auto [found, added] = m_matches.try_emplace(process.id);
        // A new entry's executable is empty and would equal an unknown one, so added is tested as
        // well.
        if (added || found->second.executable != process.executable) {
            found->second.match = matching.match(
                ProcessFacts{process.id.pid, process.parentPID, process.uid, process.id.start, process.executable});
            found->second.executable = process.executable;
        }
        found->second.pass = pass;
        matched.push_back(&found->second.match);
    }
    std::erase_if(m_matches, [&](const auto &entry) { return entry.second.pass != pass; });
    PidIndex byPid(processes);

    std::vector<ApplicationDescriptor> applications;
    for (std::size_t index = 0; index < processes.size(); ++index) {
        const std::optional<ApplicationMatch> &match = *matched[index];
        if (!match)
            continue;
        const ProcessSample &process = processes[index];
        bool partOfAnother = false;
        // Parent links can form a loop, for instance a process listed as its own parent; a pid
        // seen twice ends the walk.
        std::unordered_set<std::int32_t> visited{process.id.pid};
        for (auto parent = byPid.first(process.parentPID);
             parent && !partOfAnother && visited.insert(processes[*parent].id.pid).second;
             parent = byPid.first(processes[*parent].parentPID)) {
            // Ancestors without a match are passed over: with editor 10, shell 20 and editor 30 in
            // a chain, 30 is still part of 10.
            const std::optional<ApplicationMatch> &ancestor = *matched[*parent];
            partOfAnother = ancestor && ancestor->id == match->id;
        }
        if (!partOfAnother)
            applications.push_back(
                describe(*match, ProcessFacts{process.id.pid, process.parentPID, process.uid, process.id.start, {}}));
    }
    return applications;
}

} // namespace caldrix
