/*
 * Turns one pass's process samples into credited processes, groups and services. An AssemblyPass
 * first lays out ancestor chains and application tables over the samples; recognise then fills its
 * per-position results, and a loop sets application, agent credit and project before groups and
 * services are built. Results are joined by position, so the sample vector must keep its order and
 * size during a pass. Only lineage and m_detectionCache outlive a pass, both keyed by full process
 * identity rather than by pid.
 */
#include "core/monitor/SnapshotAssembler.h"

#include "core/monitor/AssemblyPass.h"
#include "core/monitor/Detector.h"

#include <algorithm>
#include <unordered_set>

namespace caldrix {

namespace {

// Bounds each stored chain, so a very deep process tree cannot make the walk or the later ancestor
// searches long.
constexpr std::size_t maximumAncestors = 40;

const char *const directReason = "Recognized the running agent executable or application identity.";
const char *const chainReason = "Observed a live parent-child chain to ";

} // namespace

// The per-position vectors get their full size here because recognise writes to them by index. The
// chains need only the samples and the pid index, while the application tables are built in two
// steps, since an owner can be chosen only when the list of roots is complete.
AssemblyPass::AssemblyPass(std::vector<ProcessSample> &samples, const std::vector<ApplicationDescriptor> &applications,
                           std::uint32_t currentUID)
    : samples(samples), currentUID(currentUID), development(samples.size(), 0), agent(samples.size()),
      applicationPath(samples.size()), byPid(samples) {
    walkChains();
    // Live applications: the pid runs, and it is the same process when the
    // start is known.
    std::vector<const ApplicationDescriptor *> liveApplications;
    for (const ApplicationDescriptor &application : applications) {
        std::optional<std::size_t> found = byPid.first(application.pid);
        // A known start that differs means the pid now belongs to another process, so the
        // descriptor is stale. Without a known start, the pid alone decides.
        if (!found || (application.processStart && *application.processStart != samples[*found].id.start))
            continue;
        liveApplications.push_back(&application);
        // The emplace succeeds only for the first application listed with a path, so roots has no
        // duplicates and each root has an entry in bundleTable.
        if (bundleTable.emplace(application.bundlePath, &application).second)
            roots.push_back(application.bundlePath);
    }
    // An application under another running application's root belongs to the
    // outermost one; two instances of one root to the first listed.
    for (const ApplicationDescriptor *application : liveApplications) {
        // With A.app and A.app/Contents/B.app both running, B's pid is mapped to A's descriptor,
        // even if B was listed first.
        std::optional<std::string> outer = Detector::applicationPath(application->bundlePath, roots);
        auto owner = outer ? bundleTable.find(*outer) : bundleTable.end();
        ownerTable.emplace(application->pid, owner == bundleTable.end() ? application : owner->second);
    }
}

// Compares the whole identity against each sample that has this pid, so a new process on a reused
// pid does not keep an old identity alive.
bool AssemblyPass::isLive(const ProcessIdentity &identity) const {
    std::span<const PidIndex::Entry> entries = byPid.of(identity.pid);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const PidIndex::Entry &entry) { return samples[entry.second].id == identity; });
}

// Stores the chains back to back, nearest ancestor first. The chain of position p runs from
// m_chainStarts[p] up to m_chainStarts[p + 1]: chains of lengths 2, 0 and 1 give the starts 0, 2,
// 2, 3.
void AssemblyPass::walkChains() {
    m_chainStarts.reserve(samples.size() + 1);
    m_chains.reserve(samples.size() * 4);
    for (std::size_t position = 0; position < samples.size(); ++position) {
        std::size_t begin = m_chains.size();
        m_chainStarts.push_back(begin);
        // A loop revisits the process or one of the chain's: a short walk, no set.
        auto visited = [&](std::int32_t pid) {
            return pid == samples[position].id.pid ||
                   std::any_of(m_chains.begin() + static_cast<std::ptrdiff_t>(begin), m_chains.end(),
                               [&](std::size_t at) { return samples[at].id.pid == pid; });
        };
        std::int32_t current = samples[position].parentPID;
        std::uint64_t childStart = samples[position].id.start;
        while (m_chains.size() - begin < maximumAncestors) {
            std::optional<std::size_t> found = byPid.first(current);
            if (!found || visited(current))
                break;
            const ProcessSample &parent = samples[*found];
            // A parent cannot begin after its child. With a child started at 100 and a pid holder
            // started at 150, the walk ends before the holder is added; equal starts are accepted.
            if (childStart < parent.id.start) // the pid was reused after the child began
                break;
            m_chains.push_back(*found);
            current = parent.parentPID;
            childStart = parent.id.start;
        }
    }
    // The extra entry closes the last chain, so its end is found in the same way as the others.
    m_chainStarts.push_back(m_chains.size());
}

// Fills the pass's development, agent and applicationPath slots for each sample. It has to finish
// before attribute runs, because attribute reads the agent slots of ancestors, which may stand
// later in the list.
void SnapshotAssembler::recognise(AssemblyPass &pass) {
    for (std::size_t position = 0; position < pass.samples.size(); ++position) {
        const ProcessSample &sample = pass.samples[position];
        // Only an application's own process is recognised by its identifier.
        std::optional<std::string> bundle;
        // ownerTable may map a nested application's pid to the outer application. If pid 20 is
        // owned by the application with pid 10, the pids differ and bundle stays empty.
        auto owner = pass.ownerTable.find(sample.id.pid);
        if (owner != pass.ownerTable.end() && owner->second->pid == sample.id.pid)
            bundle = owner->second->bundleID;

        auto cached = m_detectionCache.find(sample.id);
        // The identity alone is not enough for a hit: a process can exec another program and keep
        // its pid and start. So every input of the Detector calls is compared, and a change in one
        // of them recomputes the entry.
        if (cached == m_detectionCache.end() || cached->second.executable != sample.executable ||
            cached->second.name != sample.name || cached->second.arguments != sample.arguments ||
            cached->second.bundle != bundle) {
            Detection detection{sample.executable,
                                sample.name,
                                sample.arguments,
                                bundle,
                                Detector::isDevelopment(sample.executable, sample.name, sample.arguments),
                                Detector::agent(sample.name, sample.executable, sample.arguments, bundle)};
            cached = m_detectionCache.insert_or_assign(sample.id, std::move(detection)).first;
        }
        pass.development[position] = cached->second.development;
        pass.agent[position] = cached->second.agent;
        // Roots change between passes: never cached.
        pass.applicationPath[position] = Detector::applicationPath(sample.executable, pass.roots);
    }
    // Entries of processes absent from this pass go, so the cache does not grow with each process
    // that ever ran.
    std::erase_if(m_detectionCache, [&](const auto &entry) { return !pass.isLive(entry.first); });
}

namespace {

// The owner of its pid, else the root its executable lies in, else the owner
// of its nearest ancestor that has one.
std::optional<ApplicationDescriptor> applicationOf(AssemblyPass &pass, std::size_t position) {
    const ProcessSample &sample = pass.samples[position];
    if (auto owner = pass.ownerTable.find(sample.id.pid); owner != pass.ownerTable.end())
        return *owner->second;
    // roots and bundleTable are filled together, so a path taken from roots has its key here; at
    // would throw for one that has not.
    if (const std::optional<std::string> &root = pass.applicationPath[position])
        return *pass.bundleTable.at(*root);
    // Ancestors count only through the owner of their pid; the root an ancestor's executable lies
    // in is not consulted.
    for (std::size_t ancestor : pass.ancestors(position))
        if (auto owner = pass.ownerTable.find(pass.samples[ancestor].id.pid); owner != pass.ownerTable.end())
            return *owner->second;
    return std::nullopt;
}

} // namespace

// A recognised agent is credited to itself and replaces any older credit. Another process keeps
// the entry it has, and searches its ancestors only when it has none.
void SnapshotAssembler::attribute(AssemblyPass &pass, std::size_t position) {
    ProcessSample &sample = pass.samples[position];
    if (const std::optional<std::string> &own = pass.agent[position]) {
        lineage.insert_or_assign(sample.id, Attribution{*own, sample.id, Confidence::observed, directReason, {}});
    } else if (!lineage.contains(sample.id)) {
        // Kept once found: the credit outlives the agent and re-parenting.
        for (std::size_t ancestor : pass.ancestors(position)) {
            const ProcessSample &parent = pass.samples[ancestor];
            // The nearest ancestor with either an agent or a credit wins, and at one ancestor the
            // live recognition comes before its stored credit.
            if (const std::optional<std::string> &agent = pass.agent[ancestor]) {
                lineage.emplace(sample.id,
                                Attribution{*agent, parent.id, Confidence::observed, chainReason + *agent + ".", {}});
                break;
            }
            // Covers an agent that has exited: if a shell it started still has its credit, a new
            // child of the shell copies that credit with the original agent as origin.
            if (auto inherited = lineage.find(parent.id); inherited != lineage.end()) {
                Attribution copy = inherited->second;
                lineage.emplace(sample.id, std::move(copy));
                break;
            }
        }
    }
    auto entry = lineage.find(sample.id);
    if (entry == lineage.end())
        return;
    // A running origin clears the exit date, including one copied from an ancestor, before the
    // sample receives the attribution.
    if (pass.isLive(entry->second.origin))
        entry->second.exitedAt.reset();
    sample.attribution = entry->second;
}

SnapshotAssembler::Result SnapshotAssembler::assemble(std::vector<ProcessSample> samples,
                                                      const std::vector<ApplicationDescriptor> &applications,
                                                      Date /*now*/, std::uint32_t currentUID) {
    AssemblyPass pass(samples, applications, currentUID);
    recognise(pass);
    // Each step works on the samples in place through the pass. inheritProjects waits until the
    // loop is done, so it finds every position already handled by keepProject.
    for (std::size_t position = 0; position < samples.size(); ++position) {
        samples[position].application = applicationOf(pass, position);
        attribute(pass, position);
        pass.keepProject(position);
    }
    pass.inheritProjects();
    std::vector<ApplicationGroup> groups = pass.groups();
    std::vector<Service> services = pass.services();
    // The samples are moved out last, because groups and services are computed from the pass,
    // which still refers to them.
    return {std::move(samples), std::move(groups), std::move(services)};
}

} // namespace caldrix
