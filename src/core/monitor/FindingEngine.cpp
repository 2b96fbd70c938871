/*
 * Evaluates one pass in three independent steps, for hot groups, forgotten servers and duplicate
 * servers, then sorts the findings together. Only the hot step depends on earlier passes:
 * m_highSince holds when each group instance became hot, and an entry lasts only while every pass
 * finds the group present and hot. The other two are worked out afresh from the services and
 * processes passed in.
 */
#include "core/monitor/FindingEngine.h"

#include "core/monitor/Display.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

namespace caldrix {

namespace {

constexpr double cpuThreshold = 80; // percent of one core, summed
constexpr double hotDuration = 60;  // seconds
constexpr double agentExitAge = 1800;
constexpr double serverAge = 7200;

// The group's id and its oldest process start: a restarted application gets
// a new key and its hot time starts over.
std::string instanceKey(const ApplicationGroup &group) {
    // Stays 0 for a group without processes. A group "a" with starts 500 and 300 gets the key
    // "a:300".
    std::uint64_t oldest = 0;
    for (std::size_t index = 0; index < group.processes.size(); ++index)
        oldest = index == 0 ? group.processes[index].id.start : std::min(oldest, group.processes[index].id.start);
    // A 64-bit number has at most 20 digits, so it always fits and the result needs no error
    // check. to_chars writes no terminator, hence the append by range below.
    char start[24];
    auto written = std::to_chars(start, start + sizeof start, oldest).ptr;
    std::string key;
    key.reserve(group.id.size() + 1 + static_cast<std::size_t>(written - start));
    key += group.id;
    key += ':';
    key.append(start, written);
    return key;
}

// The sort order of the kinds, which differs from their order in the enum.
int kindRank(FindingKind kind) {
    switch (kind) {
    case FindingKind::highCPU:
        return 0;
    case FindingKind::restarted:
        return 1;
    case FindingKind::duplicate:
        return 2;
    case FindingKind::forgotten:
        break;
    }
    return 3;
}

std::vector<ProcessIdentity> identities(const std::vector<ProcessSample> &processes) {
    std::vector<ProcessIdentity> ids;
    ids.reserve(processes.size());
    for (const ProcessSample &process : processes)
        ids.push_back(process.id);
    return ids;
}

// Holds only for an observed attribution whose agent exited at least 30 minutes ago, and a root
// that has a project and started at least 2 hours ago. A true result guarantees the attribution,
// exit date and project that evaluate then reads without checking.
bool isForgotten(const Service &service, const std::vector<ProcessSample> &processes,
                 const std::unordered_set<ProcessIdentity> &live, Date now) {
    const ProcessSample &root = service.root;
    const std::optional<Attribution> &attribution = root.attribution;
    if (!attribution || attribution->confidence != Confidence::observed || !attribution->exitedAt ||
        !(now - *attribution->exitedAt >= agentExitAge))
        return false;
    if (!(now - root.id.startedAt() >= serverAge) || !root.project)
        return false;
    // An agent still running in the project keeps its servers from being reported.
    return std::none_of(processes.begin(), processes.end(), [&](const ProcessSample &process) {
        // The live agent need not be the one that started this server: any process of the same
        // project credited to a process in this pass is enough.
        return process.project && process.project->root == root.project->root && process.attribution &&
               live.contains(process.attribution->origin);
    });
}

} // namespace

// Makes commands that differ only in their port compare equal: "serve", "--port", "3000" and the
// same with "3001" both give "serve", "--port", "<port>", joined by tabs. The separate and the
// "--port=" spellings stay distinct from each other.
std::string FindingEngine::normalizedCommand(const std::vector<std::string> &arguments) {
    std::string joined;
    bool portValue = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string &argument = arguments[index];
        if (index > 0)
            joined += '\t';
        // Tested first, so whatever follows the flag is replaced, even if it looks like another
        // flag.
        if (portValue) {
            joined += "<port>";
            portValue = false;
        } else if (argument == "--port" || argument == "-p") {
            joined += argument;
            portValue = true;
        } else if (argument.starts_with("--port=")) {
            joined += "--port=<port>";
        } else {
            joined += argument;
        }
    }
    return joined;
}

std::vector<Finding> FindingEngine::evaluate(const std::vector<ApplicationGroup> &groups,
                                             const std::vector<Service> &services,
                                             const std::vector<ProcessSample> &processes, Date now) {
    std::vector<Finding> findings;
    // Keys are made only where they are looked up: for every group while
    // some group was hot, else for the hot ones.
    std::vector<std::string> keys(groups.size());
    auto keyOf = [&](std::size_t index) -> const std::string & {
        // An empty string marks a key not made yet; a finished key contains at least the colon.
        if (keys[index].empty())
            keys[index] = instanceKey(groups[index]);
        return keys[index];
    };
    if (!m_highSince.empty()) { // only groups that were hot have entries
        // The views point into keys, which is never resized and whose strings are each written
        // once, so they stay valid.
        std::unordered_set<std::string_view> current;
        current.reserve(groups.size());
        for (std::size_t index = 0; index < groups.size(); ++index)
            current.insert(keyOf(index));
        // Drops groups that are gone and those whose oldest process has changed, since their key
        // is then a different one.
        std::erase_if(m_highSince, [&](const auto &entry) { return !current.contains(entry.first); });
    }

    for (std::size_t index = 0; index < groups.size(); ++index) {
        const ApplicationGroup &group = groups[index];
        std::optional<double> cpu = group.instantaneousCPU();
        // An incomplete group or a missing CPU figure counts as not hot, so a single such pass
        // ends the hot stretch.
        bool hot = !group.processes.empty() && !group.incomplete() && cpu && *cpu >= cpuThreshold;
        if (!hot) {
            if (!m_highSince.empty())
                m_highSince.erase(keyOf(index));
            continue;
        }
        // try_emplace leaves an existing entry alone, so the time stays that of the first hot
        // pass. A group hot from second 100 is reported from second 160 on, with 100 as firstSeen.
        auto [entry, added] = m_highSince.try_emplace(keyOf(index), now);
        // A start ahead of now would give a negative duration and delay the finding until the
        // clock caught up.
        if (entry->second > now) // the clock was set back
            entry->second = now;
        // keys[index] can be read directly because keyOf filled it a few lines above.
        if (now - entry->second >= hotDuration)
            findings.push_back({"cpu:" + keys[index], FindingKind::highCPU, group.name + " is working overtime",
                                "80%+ of one CPU core for over a minute. May be intentional.", group.id,
                                identities(group.processes), entry->second});
    }

    // Only isForgotten reads this set, so it stays empty when there are no services.
    std::unordered_set<ProcessIdentity> live;
    if (!services.empty())
        for (const ProcessSample &process : processes)
            live.insert(process.id);
    for (const Service &service : services) {
        if (!isForgotten(service, processes, live, now))
            continue;
        const Attribution &attribution = *service.root.attribution;
        findings.push_back(
            {"forgotten:" + service.root.id.id(), FindingKind::forgotten, service.name() + " may be forgotten",
             attribution.agent + " exited " + Display::duration(*attribution.exitedAt, now) +
                 " ago. The server is still running; it may still be in use.",
             "project:" + service.root.project->root, identities(service.members), *attribution.exitedAt});
    }

    // Grouped by the parts themselves, so a "|" inside a path cannot merge two.
    std::map<std::tuple<std::string, std::string, std::string, std::string>, std::vector<const Service *>> copies;
    for (const Service &service : services) {
        const ProcessSample &root = service.root;
        // Without known ports, a directory or a command, a server cannot be shown to be a copy of
        // another.
        if (!root.project || !root.cwd || !root.portsAvailable || root.arguments.empty())
            continue;
        // The normalised command lets servers started on ports 3000 and 3001 fall under one key.
        // The stored pointers refer to elements of services, which outlives the map.
        copies[{root.project->root, *root.cwd, root.serviceName(), normalizedCommand(root.arguments)}].push_back(
            &service);
    }
    for (const auto &[key, group] : copies) {
        if (group.size() < 2)
            continue;
        std::set<int> ports;
        std::vector<std::string> rootIDs;
        std::vector<ProcessIdentity> targets;
        for (const Service *service : group) {
            std::vector<int> own = service->ports();
            ports.insert(own.begin(), own.end());
            rootIDs.push_back(service->id());
            for (const ProcessSample &member : service->members)
                targets.push_back(member.id);
        }
        // Ports are pooled over the whole group; copies that all report just 3000 give no finding.
        if (ports.size() < 2)
            continue;
        // Sorting makes the id independent of the order of services, so the same set of copies
        // keeps its id from pass to pass. A copy that joins or leaves changes it.
        std::sort(rootIDs.begin(), rootIDs.end());
        std::string id = "duplicate:";
        for (std::size_t index = 0; index < rootIDs.size(); ++index)
            id += (index > 0 ? ";" : "") + rootIDs[index];
        // Nothing about copies is remembered between passes, so firstSeen is the time of this
        // pass.
        findings.push_back({std::move(id), FindingKind::duplicate,
                            countedText(group.size(), "similar server", "similar servers"),
                            "Same worktree, directory and command; different ports. Check whether both instances "
                            "are intentional.",
                            "project:" + group.front()->root.project->root, std::move(targets), now});
    }

    // Ordering by id within a kind keeps the list from following the input order of groups and
    // services.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
        if (kindRank(a.kind) != kindRank(b.kind))
            return kindRank(a.kind) < kindRank(b.kind);
        return a.id < b.id;
    });
    return findings;
}

} // namespace caldrix
