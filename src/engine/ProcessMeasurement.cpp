/*
 * Turns one probe record into a process sample. measure() settles the executable, then the usage
 * figures, then the slower details, and each step leans on tables keyed by process identity that
 * live across passes. Full passes write fresh CPU, memory and energy figures, light passes read
 * them back, and arguments, folder and ports age on their own timers. CPU use is the difference
 * between two full passes, so a process seen for the first time has none. Unless prune() follows
 * with the live identities, entries of ended processes stay in the tables.
 */
#include "engine/ProcessMeasurement.h"

#include "core/base/UnicodeText.h"
#include "core/monitor/Detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace caldrix {

namespace {

// Each NUL ends one argument, so an empty argument stays one; each becomes
// UTF-8 text on its own, so the conversion never merges or splits them.
std::vector<std::string> splitArguments(const std::string &block) {
    std::vector<std::string> arguments;
    // For the five bytes a, NUL, NUL, b, NUL the starts are 0, 2 and 3, giving "a", "" and "b".
    // The next start is 5, the block's size, so the closing NUL adds no extra argument.
    for (std::size_t start = 0; start < block.size();) {
        std::size_t end = block.find('\0', start);
        // A last argument without a closing NUL still counts.
        if (end == std::string::npos)
            end = block.size();
        arguments.push_back(unicode::fieldText(block.data() + start, end - start));
        start = end + 1;
    }
    return arguments;
}

// A detail that was never read is due at once; one read at 100 s with an interval of 10 is due
// again from 110 s on.
bool due(const std::optional<double> &last, double now, double interval) {
    return !last || now - *last >= interval;
}

// The closing slash in each prefix limits the match to that very folder, so a sibling whose name
// merely begins the same way does not count.
bool systemPath(const std::string &executable) {
    return executable.starts_with("/System/Library/") || executable.starts_with("/usr/libexec/") ||
           executable.starts_with("/usr/sbin/");
}

} // namespace

ProcessMeasurement::ProcessMeasurement(const EngineSeams &seams, ProjectResolver &resolver)
    : m_seams(seams), m_resolver(resolver) {}

// refreshMetadata() compares this answer with the stored executable, so returning the stored one
// on a light pass keeps the details from being thrown away.
std::string ProcessMeasurement::executableOf(const CXProcessRecord &record, const ProcessIdentity &id,
                                             bool full) const {
    // strlen needs the record's path to be NUL-terminated.
    std::string path = unicode::fieldText(record.path, std::strlen(record.path));
    if (full)
        return path;
    // A light list has no paths: the known one, else one probe.
    if (auto known = m_metadata.find(id); known != m_metadata.end())
        return known->second.executable;
    return m_seams.path(record.pid).value_or(path);
}

ProcessMeasurement::Metrics ProcessMeasurement::measureUsage(const CXProcessRecord &record, const ProcessIdentity &id,
                                                             const Pass &pass) {
    Metrics metrics;
    if (!pass.full) {
        // An identity that no earlier pass has measured keeps empty metrics until a full pass
        // reads its usage.
        if (auto cached = m_cachedMetrics.find(id); cached != m_cachedMetrics.end())
            metrics = cached->second;
    } else if (!record.has_usage) {
        // Unreadable usage also empties the metrics, but m_counters keeps its old baseline, so the
        // next readable full pass averages over the whole gap.
        m_cachedEnergy.erase(id);
    } else {
        m_cachedEnergy[id] = m_energySampler.sample(id, record.cpu_ns, record.idle_wakeups, Date{pass.now});
        auto existing = m_counters.find(id);
        CPUWindow window = existing != m_counters.end() ? existing->second.history : CPUWindow();
        // cpu_ns is unsigned, so a smaller new value would wrap to a huge difference, and an
        // unchanged clock would divide by zero. Both cases leave the CPU figure absent and fall
        // back on the history.
        if (existing != m_counters.end() && existing->second.cpu <= record.cpu_ns && existing->second.date < pass.now) {
            double elapsed = pass.now - existing->second.date;
            // Percent of one core: 3e9 ns more CPU time over 2 s gives 3 / 2 * 100 = 150, which
            // four cores (cap 400) allow and one core cuts to 100.
            double cpu = static_cast<double>(record.cpu_ns - existing->second.cpu) / 1e9 / elapsed * 100;
            double cap = static_cast<double>(pass.cores) * 100;
            // std::min would hand a NaN in its first argument straight through, hence the separate
            // test.
            metrics.cpu = std::isnan(cpu) ? cap : std::min(cpu, cap);
            metrics.average = window.record(*metrics.cpu, elapsed, Date{pass.now});
            if (!metrics.average)
                metrics.average = window.average(Date{pass.now});
        } else {
            metrics.average = window.average(Date{pass.now});
        }
        // Always the new baseline, also after a CPU time that went down.
        m_counters[id] = Counters{record.cpu_ns, pass.now, std::move(window)};
        // A kernel thread has no memory of its own to read: absent, not zero.
        if ((record.flags & CX_FLAG_SYSTEM) == 0)
            metrics.memory = record.footprint;
    }
    // Later light passes read this copy, absent values included.
    m_cachedMetrics[id] = metrics;
    return metrics;
}

// The returned reference points into m_metadata and holds until that entry is erased. The
// executable passed in must be a separate string, because a reset clears the stored one before
// copying it.
ProcessMeasurement::Metadata &ProcessMeasurement::refreshMetadata(const ProcessIdentity &id,
                                                                  const std::string &executable,
                                                                  const std::string &name,
                                                                  const CXProcessRecord &record, const Pass &pass) {
    auto [entry, added] = m_metadata.try_emplace(id);
    Metadata &metadata = entry->second;
    if (added)
        metadata.executable = executable;
    // A new entry has an empty name, so a named process passes through this reset as well, which
    // does no harm. The reset also clears both dates, which makes every detail due in this same
    // call.
    if (metadata.executable != executable || metadata.name != name) {
        // A new program image under the same identity: start over, keeping
        // the development flag until it is classified again.
        bool development = metadata.development;
        metadata = Metadata{};
        metadata.executable = executable;
        metadata.name = name;
        metadata.development = development;
    }
    // Other users' processes get no details; kernel threads have none (an
    // empty command line that would be read again and again).
    if (record.uid != pass.uid || (record.flags & CX_FLAG_SYSTEM) != 0)
        return metadata;
    if (due(metadata.updated, pass.now, refreshInterval)) {
        // Arguments are read while none are stored; once found, they stay until the entry is
        // reset. A failed read is tried again after refreshInterval, since the date below advances
        // either way.
        if (metadata.arguments.empty()) {
            if (std::optional<std::string> text = m_seams.arguments(record.pid)) {
                std::vector<std::string> arguments = splitArguments(*text);
                if (arguments != metadata.arguments) {
                    metadata.arguments = std::move(arguments);
                    // The process may have been classified without its arguments, so their arrival
                    // calls for a second look.
                    metadata.classified = false;
                }
            }
        }
        if (!metadata.classified) {
            metadata.development = Detector::isDevelopment(metadata.executable, name, metadata.arguments);
            metadata.classified = true;
        }
        if (metadata.development)
            metadata.cwd = m_seams.cwd(record.pid);
        metadata.updated = pass.now;
    }
    bool wasInProject = pass.previousProjects != nullptr && pass.previousProjects->contains(id);
    // A process that had a project in the last snapshot keeps its ports fresh even when it is not
    // classified as development.
    if ((metadata.development || wasInProject) && due(metadata.portDate, pass.now, refreshInterval)) {
        if (!pass.listening)
            pass.listening = m_seams.listeningPorts();
        std::optional<std::vector<std::uint16_t>> ports;
        // An empty reader leaves ports absent, which counts as unavailable.
        if (*pass.listening)
            ports = (*pass.listening)(record.pid, portCapacity);
        // Tells "listens on nothing" from "could not be read", since the list is empty in both
        // cases.
        metadata.portsAvailable = ports.has_value();
        metadata.ports.clear();
        if (ports)
            for (std::size_t index = 0; index < ports->size() && index < portCapacity; ++index)
                metadata.ports.push_back((*ports)[index]);
        metadata.portDate = pass.now;
    }
    return metadata;
}

ProcessSample ProcessMeasurement::measure(const CXProcessRecord &record, const Pass &pass) {
    // Start time and boot time belong to the key, so a reused pid does not inherit the figures of
    // the process before it.
    ProcessIdentity id{pass.boot, record.pid, record.start_us};
    std::string name = unicode::fieldText(record.name, sizeof record.name);
    // Must come before refreshMetadata(), which needs the answer to notice a new program image.
    std::string executable = executableOf(record, id, pass.full);
    Metrics metrics = measureUsage(record, id, pass);
    Metadata &metadata = refreshMetadata(id, executable, name, record, pass);

    bool own = record.uid == pass.uid;
    std::optional<Project> project;
    if (own && metadata.development && metadata.cwd)
        project = m_resolver.resolve(*metadata.cwd, Date{pass.now});

    ProcessSample::Fields fields;
    fields.id = id;
    fields.parentPID = record.ppid;
    fields.uid = record.uid;
    fields.name = std::move(name);
    fields.executable = executable;
    fields.arguments = metadata.arguments;
    fields.cwd = metadata.cwd;
    fields.cpu = metrics.cpu;
    fields.averageCPU = metrics.average;
    fields.memory = metrics.memory;
    fields.ports = metadata.ports;
    fields.portsAvailable = metadata.portsAvailable;
    fields.project = std::move(project);
    fields.kernelThread = (record.flags & CX_FLAG_SYSTEM) != 0;
    // Another user's process counts as a system one wherever its executable lies.
    fields.isSystem = fields.kernelThread || !own || systemPath(executable);
    ProcessSample sample(std::move(fields));
    // Light passes find the energy of the last full pass here; without an entry both figures keep
    // the sample's defaults.
    if (auto energy = m_cachedEnergy.find(id); energy != m_cachedEnergy.end()) {
        sample.energyImpact = energy->second.average;
        sample.instantaneousEnergyImpact = energy->second.current;
    }
    return sample;
}

// The sampler holds its own history per identity and has to shrink together with the tables.
void ProcessMeasurement::prune(const IdentitySet &live) {
    auto gone = [&](const auto &entry) { return !live.contains(entry.first); };
    std::erase_if(m_counters, gone);
    std::erase_if(m_metadata, gone);
    std::erase_if(m_cachedMetrics, gone);
    std::erase_if(m_cachedEnergy, gone);
    m_energySampler.retain(live);
}

void ProcessMeasurement::reset() {
    m_counters.clear();
    m_metadata.clear();
    m_cachedMetrics.clear();
    forgetEnergy();
}

// Table and sampler go together: a cached figure left behind would still reach samples on light
// passes. The CPU counters are untouched.
void ProcessMeasurement::forgetEnergy() {
    m_cachedEnergy.clear();
    m_energySampler.reset();
}

} // namespace caldrix
