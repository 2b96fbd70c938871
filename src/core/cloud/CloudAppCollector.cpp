/*
 * Adds up CPU and memory, weighted by time, under a hashed key per application or process name,
 * and turns the totals into items when snapshots move to another minute. Each snapshot first
 * flushes a finished minute, then decides whether the gap since the previous one counts, then adds
 * that gap to its own minute. Dividing a total by its seconds gives the mean over the time
 * observed.
 */
#include "core/cloud/CloudAppCollector.h"

#include "core/base/Json.h"
#include "core/base/UnicodeText.h"
#include "core/base/Uuid.h"
#include "core/cloud/CloudExport.h"
#include "core/monitor/MonitorSnapshot.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace caldrix {

namespace {

constexpr double longestGap = 15; // seconds; a longer one is not counted
constexpr double gibibyte = 1073741824.0;

struct Share {
    std::string name;
    const char *category = "";
    double cpu = 0;    // percent of the whole machine
    double memory = 0; // bytes
};

} // namespace

CloudAppCollector::CloudAppCollector() : m_aggregationKey(unicode::lowercased(Uuid::random().text())) {}

std::vector<CloudItem> CloudAppCollector::observe(const MonitorSnapshot &snapshot) {
    Date now = snapshot.date;
    // Second 125 falls in minute 2, whose items are later stamped with its start, 120.
    auto minute = static_cast<std::int64_t>(std::floor(now.unixSeconds() / 60));
    std::vector<CloudItem> items;
    // Any other minute ends the current one, so a clock set back flushes as well.
    if (m_minute && *m_minute != minute) {
        // Built before anything changes, so a writer failure leaves the collector whole.
        items = flush(static_cast<double>(*m_minute * 60), snapshot.logicalCores, snapshot.physicalMemory);
        m_measures.clear();
    }
    m_minute = minute;
    // A failed snapshot can still end a minute above, but it clears the previous date, so neither
    // the gap before it nor the one after it is counted.
    if (snapshot.error) {
        m_previous.reset();
        return items;
    }
    // The date moves on even when the gap is then refused, so one long pause costs only that gap.
    std::optional<Date> previous = std::exchange(m_previous, now);
    if (!previous)
        return items;
    double gap = now - *previous;
    if (gap > 0 && gap <= longestGap)
        count(snapshot, gap); // the whole gap goes to this snapshot's minute
    return items;
}

void CloudAppCollector::count(const MonitorSnapshot &snapshot, double seconds) {
    // Shares are gathered for the whole snapshot first, so ten processes of one name add their CPU
    // together but count the gap's seconds once.
    std::map<std::string, Share> shares;
    std::unordered_set<ProcessIdentity> claimed;
    for (const ApplicationGroup &group : snapshot.groups) {
        if (group.kind != GroupKind::application)
            continue;
        // Claimed before the checks below, so the processes of an application that is skipped as
        // incomplete do not turn up as loose processes instead.
        for (const ProcessSample &process : group.processes)
            claimed.insert(process.id);
        std::optional<double> cpu = group.instantaneousCPU();
        std::optional<std::uint64_t> memory = group.memory();
        if (group.incomplete() || !group.application || group.processes.empty() || !cpu || !memory)
            continue;
        // Two copies of one app replace each other rather than add up.
        shares[CloudExport::hash("app:" + unicode::lowercased(group.application->bundleID))] =
            Share{CloudExport::name(group.application->name), "application", *snapshot.normalized(cpu),
                  static_cast<double>(*memory)};
    }
    for (const ProcessSample &process : snapshot.processes) {
        if (claimed.contains(process.id) || !process.cpu || !process.memory)
            continue;
        std::string name = CloudExport::name(process.executable.empty() ? process.name : process.executable);
        // The prefix keeps an application and a process with the same text apart, and lower-casing
        // lets "Tool" and "tool" share one entry.
        Share &share = shares[CloudExport::hash("process:" + unicode::lowercased(name))];
        share.name = name;
        share.category = "process";
        share.cpu += *snapshot.normalized(process.cpu);
        share.memory += static_cast<double>(*process.memory);
    }
    for (const auto &[key, share] : shares) {
        Measure &measure = m_measures.try_emplace(key, Measure{share.name, share.category}).first->second;
        measure.seconds += seconds;
        // Summed processes can exceed 100 percent, so the share is capped before weighting: 10
        // seconds at 25 percent add 250.
        measure.cpu += seconds * std::min(share.cpu, 100.0);
        measure.memory += seconds * share.memory;
    }
}

std::vector<CloudItem> CloudAppCollector::flush(double at, int cores, std::uint64_t ram) const {
    JsonWriter writer;
    // Rounded to the nearest whole number: 17000000000 bytes are 15.83 GiB and give 16.
    long long ramGB = std::llround(static_cast<double>(ram) / gibibyte);
    // The minute's start is part of the id, so one key gets a different id in each minute, such as
    // "120:" followed by the key.
    std::string prefix = std::to_string(static_cast<std::int64_t>(at)) + ":";
    std::vector<CloudItem> items;
    for (const auto &[key, measure] : m_measures) {
        nlohmann::json payload = {
            {"appID", key},
            {"name", measure.name},
            {"category", measure.category},
            {"version", ""},
            {"seconds", writer.number(measure.seconds)},
            {"cpuSeconds", writer.number(measure.cpu)},
            {"memorySeconds", writer.number(measure.memory)},
            {"memoryMetric", "physicalFootprint"},
            {"cores", cores},
            {"ramGB", ramGB},
        };
        items.emplace_back("app", prefix + key, at, payload, m_aggregationKey);
    }
    return items;
}

} // namespace caldrix
