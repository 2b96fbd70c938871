// The later steps of an assemble call: which project each process belongs to,
// the list rows and their order, and the development servers.
#include "core/base/UnicodeText.h"
#include "core/monitor/AssemblyPass.h"
#include "core/monitor/Detector.h"
#include "core/monitor/StopPlanner.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cmath>

namespace caldrix {

namespace {

bool inPluginCache(const ProcessSample &sample) {
    return Detector::isInstalledPluginDirectory(sample.cwd);
}

std::string groupKey(const ProcessSample &sample) {
    if (sample.project)
        return "project:" + sample.project->root;
    if (sample.application)
        return "app:" + sample.application->bundlePath;
    return sample.id.id("process:");
}

ApplicationGroup makeRow(std::string key, std::vector<ProcessSample> members, std::uint32_t currentUID) {
    const ProcessSample &first = members.front();
    ApplicationGroup group;
    group.id = std::move(key);
    if (first.project) {
        group.name = first.project->name;
        group.subtitle = first.project->worktree;
        group.kind = GroupKind::project;
        group.project = first.project;
    } else if (first.application) {
        const ApplicationDescriptor &application = *first.application;
        // A system application is one whose main process is a system process.
        auto main = std::find_if(members.begin(), members.end(),
                                 [&](const ProcessSample &member) { return member.id.pid == application.pid; });
        bool system = main != members.end() && main->isSystem;
        group.name = application.name;
        group.subtitle = countedText(members.size(), "process", "processes") + (system ? " · read only" : "");
        group.kind = system ? GroupKind::system : GroupKind::application;
        group.application = application;
    } else {
        bool unassigned = first.uid == currentUID && !first.isSystem;
        group.name = first.name;
        group.subtitle = unassigned ? "Unassigned process" : "System process · read only";
        group.kind = unassigned ? GroupKind::unassigned : GroupKind::system;
    }
    group.processes = std::move(members);
    return group;
}

// No CPU reading, or a NaN sum, sorts as -1 so the order stays strict.
double sortKey(const ApplicationGroup &group) {
    std::optional<double> cpu = group.cpu();
    return cpu && !std::isnan(*cpu) ? *cpu : -1;
}

} // namespace

void AssemblyPass::keepProject(std::size_t position) {
    ProcessSample &sample = samples[position];
    if (!development[position] || sample.uid != currentUID || inPluginCache(sample))
        sample.project.reset();
}

void AssemblyPass::inheritProjects() {
    for (std::size_t position = 0; position < samples.size(); ++position) {
        ProcessSample &sample = samples[position];
        if (sample.project || sample.uid != currentUID || sample.isSystem || inPluginCache(sample))
            continue;
        // A non-development process inside an application's root never inherits.
        if (!development[position] && applicationPath[position])
            continue;
        for (std::size_t ancestor : ancestors(position)) {
            const ProcessSample &parent = samples[ancestor];
            if (inPluginCache(parent))
                break;
            if (parent.project) {
                sample.project = parent.project;
                break;
            }
        }
    }
}

std::vector<ApplicationGroup> AssemblyPass::groups() const {
    std::vector<std::string> keys;
    std::vector<std::vector<ProcessSample>> members;
    std::unordered_map<std::string, std::size_t> index;
    keys.reserve(samples.size());
    members.reserve(samples.size());
    for (const ProcessSample &sample : samples) {
        // A process of its own is a row of its own: only keys that can be
        // shared are looked up (a pid listed twice is such a key).
        if (!sample.project && !sample.application && byPid.of(sample.id.pid).size() == 1) {
            keys.push_back(groupKey(sample));
            members.emplace_back().push_back(sample);
            continue;
        }
        std::string key = groupKey(sample);
        auto [found, added] = index.try_emplace(key, keys.size());
        if (added) {
            keys.push_back(std::move(key));
            members.emplace_back();
        }
        members[found->second].push_back(sample);
    }
    std::vector<ApplicationGroup> rows;
    rows.reserve(keys.size());
    for (std::size_t group = 0; group < keys.size(); ++group)
        rows.push_back(makeRow(std::move(keys[group]), std::move(members[group]), currentUID));

    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        order.emplace_back(sortKey(rows[row]), row);
    std::sort(order.begin(), order.end(), [&](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first > b.first;
        // Equal figures keep one order from pass to pass: by name, then id.
        const ApplicationGroup &left = rows[a.second], &right = rows[b.second];
        if (left.name != right.name)
            return unicode::scalarLess(left.name, right.name);
        return unicode::scalarLess(left.id, right.id);
    });
    std::vector<ApplicationGroup> sorted;
    sorted.reserve(rows.size());
    for (const auto &[key, row] : order)
        sorted.push_back(std::move(rows[row]));
    return sorted;
}

std::vector<Service> AssemblyPass::services() {
    std::vector<char> candidate(samples.size(), 0);
    for (std::size_t position = 0; position < samples.size(); ++position) {
        const ProcessSample &sample = samples[position];
        candidate[position] = !sample.ports.empty() && (development[position] || sample.project) &&
                              StopPlanner::canStopProcess(sample, currentUID, -1);
    }
    // A candidate below a candidate of the same project root is part of that
    // server, not a server of its own.
    std::unordered_map<ProcessIdentity, std::size_t> rootService;
    std::vector<Service> services;
    for (std::size_t position = 0; position < samples.size(); ++position) {
        if (!candidate[position])
            continue;
        std::span<const std::size_t> chain = ancestors(position);
        bool covered = std::any_of(chain.begin(), chain.end(), [&](std::size_t ancestor) {
            return candidate[ancestor] && samples[ancestor].sameProjectRoot(samples[position]);
        });
        if (!covered) {
            rootService.emplace(samples[position].id, services.size());
            services.push_back({samples[position], {}});
        }
    }
    if (services.empty())
        return services;
    // Members in list order: the root itself, and the same user's processes of
    // the same project root that descend from it.
    for (std::size_t position = 0; position < samples.size(); ++position) {
        const ProcessSample &member = samples[position];
        if (auto own = rootService.find(member.id); own != rootService.end())
            services[own->second].members.push_back(member);
        if (member.isSystem)
            continue;
        for (std::size_t ancestor : ancestors(position)) {
            auto found = rootService.find(samples[ancestor].id);
            if (found == rootService.end())
                continue;
            Service &service = services[found->second];
            if (member.uid == service.root.uid && member.sameProjectRoot(service.root))
                service.members.push_back(member);
        }
    }
    std::sort(services.begin(), services.end(),
              [](const Service &a, const Service &b) { return unicode::scalarLess(a.id(), b.id()); });
    return services;
}

} // namespace caldrix
