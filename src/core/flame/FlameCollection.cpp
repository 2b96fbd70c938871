/*
 * Turns monitor snapshots and user actions into day totals, personal records and badges, all held
 * in m_archive. The methods that take an event first reject unusable input, then update the
 * archive and end in award, which compares the metrics with the badge targets; a metric written
 * after that call would wait for the next event. Observed time comes from the distance between
 * accepted snapshots, so those must arrive in rising date order. Day totals go through dayIndex,
 * which may add, sort and drop days.
 */
#include "core/flame/FlameCollection.h"

#include "core/base/Saturating.h"
#include "core/base/UnicodeText.h"
#include "core/flame/FanReading.h"
#include "core/flame/FlameBadge.h"
#include "core/flame/FlameTiming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_set>

namespace caldrix {

namespace {

constexpr double qualifyingSeconds = 600; // observed in a day that counts for "days"
constexpr double quietCPU = 15;           // whole machine, percent
constexpr double ancientSeconds = 86400;
constexpr double fanRecordLimit = 20000; // rpm
constexpr std::size_t labelCharacters = 80;
constexpr std::size_t keptDays = 90;
constexpr std::size_t creditedStopLimit = 2048;

// Agent names as the detector gives them.
constexpr std::array<std::string_view, 8> supportedTools = {"Codex",    "Claude Code", "Cursor",         "Gemini CLI",
                                                            "OpenCode", "ChatGPT",     "Claude Desktop", "Conductor"};

bool finite(Date date) {
    return std::isfinite(date.secondsSince2001);
}

// A NaN figure never beats a number.
bool higher(double value, double than) {
    // The second half lets a number replace a NaN that came first, since 5 > NaN is false.
    return value > than || (std::isnan(than) && !std::isnan(value));
}

} // namespace

bool FlameCollection::takes(Date date) const {
    // An equal or earlier date is refused while a previous one is known, so a repeated snapshot
    // adds nothing; after a reset of m_previous each finite date passes.
    return finite(date) && !(m_previous && !(date > *m_previous));
}

std::vector<std::string> FlameCollection::observe(const MonitorSnapshot &snapshot) {
    Date date = snapshot.date;
    if (!takes(date))
        return {};
    const std::optional<double> &cpu = snapshot.systemCPU;
    if (snapshot.error || !cpu || !std::isfinite(*cpu) || *cpu < 0 || *cpu > 100) {
        // Forgetting the last date keeps the time around a failed sample from being credited: the
        // next valid one earns 0.
        m_previous.reset();
        m_quietSeconds = 0;
        m_previouslyQuiet = false;
        return {};
    }
    std::optional<std::size_t> index = dayIndex(date);
    if (!index)
        return {};
    double credit = 0;
    if (m_previous) {
        double gap = date - *m_previous;
        // Samples 5 s apart credit 5 s; one after a gap over the limit credits 0, not the limit,
        // as nothing was seen in between. The credit goes whole to the later sample's day, even
        // across midnight.
        if (gap > 0 && gap <= FlameTiming::maximumSampleGap)
            credit = gap;
    }
    m_previous = date;

    // Stays valid only while no day is added or removed, so dayIndex must not run again below.
    FlameDay &day = m_archive.days[*index];
    day.seconds += credit;
    day.peakCPU = std::max(*cpu, day.peakCPU.value_or(0));
    m_archive.metrics["seconds"] += credit;
    // A set counts the day once however often it passes here, and it keeps days that have left the
    // 90-day list.
    if (day.seconds >= qualifyingSeconds)
        m_archive.qualifiedDays.insert(day.date);
    m_archive.metrics["days"] = static_cast<double>(m_archive.qualifiedDays.size());

    // A gap or a busy snapshot ends the streak; the next quiet one starts at 0.
    bool quiet = *cpu < quietCPU && snapshot.thermal == Thermal::nominal;
    // Quiet samples at 0, 5 and 10 s give 0, 5 and 10; the first has no quiet predecessor, so the
    // time before it is not counted.
    m_quietSeconds = quiet && m_previouslyQuiet && credit > 0 ? m_quietSeconds + credit : 0;
    m_previouslyQuiet = quiet;
    double &quietBest = m_archive.metrics["quietBest"];
    quietBest = std::max(quietBest, m_quietSeconds);

    collectTools(snapshot);
    recordApplication(snapshot, day);
    recordFans(snapshot);
    recordFindings(snapshot);
    return award(date);
}

void FlameCollection::collectTools(const MonitorSnapshot &snapshot) {
    std::vector<const Attribution *> candidates;
    for (const ProcessSample &process : snapshot.processes) {
        const std::optional<Attribution> &attribution = process.attribution;
        if (attribution && attribution->confidence == Confidence::observed &&
            !m_archive.tools.contains(attribution->agent) &&
            std::find(supportedTools.begin(), supportedTools.end(), attribution->agent) != supportedTools.end())
            candidates.push_back(&*attribution);
    }
    if (!candidates.empty()) { // the identity set only when a new tool may count
        std::unordered_set<ProcessIdentity> present;
        for (const ProcessSample &process : snapshot.processes)
            present.insert(process.id);
        // The origin process must itself be in this snapshot; an attribution alone does not count.
        for (const Attribution *attribution : candidates)
            if (present.contains(attribution->origin))
                m_archive.tools.insert(attribution->agent);
    }
    m_archive.metrics["tools"] = static_cast<double>(m_archive.tools.size());
}

void FlameCollection::recordApplication(const MonitorSnapshot &snapshot, FlameDay &day) {
    const ApplicationGroup *best = nullptr;
    double bestCPU = 0;
    for (const ApplicationGroup &group : snapshot.groups) {
        if (group.kind != GroupKind::application || !group.application || group.incomplete())
            continue;
        std::optional<double> cpu = group.cpu();
        // Groups are compared by their raw figure, and the winner alone is converted to a share of
        // the whole machine below.
        if (cpu && (!best || higher(*cpu, bestCPU))) {
            best = &group;
            bestCPU = *cpu;
        }
    }
    if (!best)
        return;
    double value = *snapshot.normalized(bestCPU);
    FlameRecord record{"app", unicode::graphemePrefix(best->application->name, labelCharacters), value, snapshot.date};
    if (!day.topApp || day.topApp->value < value)
        day.topApp = record;
    raiseRecord(record);
}

void FlameCollection::recordFans(const MonitorSnapshot &snapshot) {
    if (!freshFanReading(snapshot))
        return;
    std::optional<double> fastest = snapshot.fans.fastest();
    // The bounds keep an absurd sensor value from becoming a record that no real fan could
    // replace.
    if (fastest && std::isfinite(*fastest) && *fastest >= 0 && *fastest <= fanRecordLimit)
        raiseRecord({"fan", FlameRecord::fanLabel, *fastest, snapshot.date});
    // Stricter than the record above: the badge needs a plausible fan too. The metric is a flag
    // that is set and not cleared here.
    if (snapshot.fans.level == FanLevel::takeoff && plausibleFanReading(snapshot))
        m_archive.metrics["takeoff"] = 1;
}

void FlameCollection::recordFindings(const MonitorSnapshot &snapshot) {
    for (const Finding &finding : snapshot.findings) {
        if (finding.kind == FindingKind::duplicate) {
            m_archive.metrics["duplicate"] = 1;
        } else if (finding.kind == FindingKind::forgotten) {
            const std::vector<ProcessIdentity> &targets = finding.targets;
            auto service = std::find_if(snapshot.services.begin(), snapshot.services.end(), [&](const Service &s) {
                return std::find(targets.begin(), targets.end(), s.root.id) != targets.end();
            });
            if (service == snapshot.services.end())
                continue;
            double age = snapshot.date - service->root.id.startedAt();
            if (std::isfinite(age) && age >= 0)
                raiseRecord({"leftover", FlameRecord::leftoverLabel, age, snapshot.date});
        }
    }
}

std::vector<std::string> FlameCollection::inspect(GroupKind kind, Date at) {
    if (kind == GroupKind::unassigned || !finite(at))
        return {};
    // Kinds are counted, not inspections: two apps and one project make 2 of the detective badge's
    // 3.
    m_archive.inspectedKinds.insert(std::string(rawValue(kind)));
    m_archive.metrics["inspections"] = static_cast<double>(m_archive.inspectedKinds.size());
    return award(at);
}

std::vector<std::string> FlameCollection::stoppedService(const ProcessIdentity &identity,
                                                         const std::vector<StopResult> &results, bool forgotten,
                                                         Date at) {
    std::string key = identity.id();
    std::vector<std::string> &credited = m_archive.creditedStops;
    // A process identity in the credited list is not counted again, so reporting the same stop
    // twice changes nothing.
    if (!finite(at) || std::find(credited.begin(), credited.end(), key) != credited.end())
        return {};
    bool rootStopped = std::any_of(results.begin(), results.end(), [&](const StopResult &result) {
        return result.target.identity == identity && result.outcome == StopOutcome::stopped;
    });
    // The root must have been stopped, and each result, the root's included, must be gone. An
    // empty list fails on the first half, although all_of is true for it.
    if (!rootStopped || !std::all_of(results.begin(), results.end(), [](const StopResult &r) { return r.gone(); }))
        return {};
    // Asked for only after the checks, because it may create a day, and a rejected stop should
    // leave no empty one.
    std::optional<std::size_t> index = dayIndex(at);
    if (!index)
        return {};
    credited.push_back(std::move(key));
    if (credited.size() > creditedStopLimit)
        credited.erase(credited.begin(), credited.end() - creditedStopLimit);

    FlameDay &day = m_archive.days[*index];
    day.stops = saturatingAdd<std::int64_t>(day.stops, 1);
    if (forgotten) {
        day.ghosts = saturatingAdd<std::int64_t>(day.ghosts, 1);
        m_archive.metrics["ghosts"] += 1;
        if (at - identity.startedAt() >= ancientSeconds)
            m_archive.metrics["ancient"] = 1;
    }
    return award(at);
}

std::vector<std::string> FlameCollection::cleaned(std::int64_t folders, std::uint64_t bytes, Date at) {
    if (folders < 1 || !finite(at))
        return {};
    std::optional<std::size_t> index = dayIndex(at);
    if (!index)
        return {};
    FlameDay &day = m_archive.days[*index];
    day.folders = saturatingAdd(day.folders, folders);
    day.trashBytes = saturatingAdd(day.trashBytes, bytes);
    m_archive.cleanupDays.insert(day.date);
    // Two cleanups on one day raise cleanups by 2 and cleanupDays by 1.
    m_archive.metrics["cleanupDays"] = static_cast<double>(m_archive.cleanupDays.size());
    m_archive.metrics["cleanups"] += 1;
    m_archive.metrics["trashBytes"] += static_cast<double>(bytes);
    raiseRecord({"cleanup", FlameRecord::cleanupLabel, static_cast<double>(bytes), at});
    return award(at);
}

std::optional<std::size_t> FlameCollection::dayIndex(Date date) {
    FlameCalendar calendar = m_archive.calendar();
    std::optional<Date> start = calendar.startOfDay(date);
    if (!start)
        return std::nullopt;
    std::vector<FlameDay> &days = m_archive.days;
    // Start dates can be compared exactly, since the same zone gives the same start for each
    // moment of a day.
    auto same = [&](const FlameDay &day) { return day.date == *start; };
    if (auto found = std::find_if(days.begin(), days.end(), same); found != days.end())
        return static_cast<std::size_t>(found - days.begin());
    // Calendar days, not 89 × 86400 s; days after the new one are kept.
    if (std::optional<Date> cutoff = calendar.addingDays(*start, -static_cast<int>(keptDays - 1)))
        std::erase_if(days, [&](const FlameDay &day) { return day.date < *cutoff; });
    days.emplace_back().date = *start;
    std::stable_sort(days.begin(), days.end(), [](const FlameDay &a, const FlameDay &b) { return a.date < b.date; });
    if (days.size() > keptDays)
        days.erase(days.begin(), days.end() - keptDays);
    // After a large rewind the new day is the oldest and gone again: credit the newest.
    auto found = std::find_if(days.begin(), days.end(), same);
    // The list cannot be empty here. With 90 later days plus one older there are 91, the older is
    // erased, and the last index, 89, is returned.
    return found != days.end() ? static_cast<std::size_t>(found - days.begin()) : days.size() - 1;
}

std::vector<std::string> FlameCollection::award(Date at) {
    std::vector<std::string> earned;
    for (const FlameBadge &badge : FlameBadge::all()) {
        // An earned badge is skipped, so it keeps its first date even if its metric falls later.
        if (m_archive.unlocked.contains(badge.id) || m_archive.progress(badge) < 1)
            continue;
        m_archive.unlocked[badge.id] = at;
        earned.push_back(badge.id);
    }
    return earned;
}

void FlameCollection::raiseRecord(const FlameRecord &record) {
    auto found = m_archive.records.find(record.id);
    if (found == m_archive.records.end())
        m_archive.records.emplace(record.id, record);
    else if (found->second.value < record.value) // a tie keeps the older record
        found->second = record;
}

} // namespace caldrix
