/*
 * Chooses the verdict shown about the machine and words it. For each snapshot, make() has
 * context() measure a topic, passes it through m_presentation together with its severity, and then
 * decides whether the displayed headline may change. The displayed context supplies the headline,
 * explanation and observations, while the sustained one supplies the mood and the character topic,
 * so the two can differ for a while. The dates, headline and previous roast kept between calls
 * make the result depend on the order of snapshots.
 */
#include "core/roast/RoastEngine.h"

#include "core/flame/FanReading.h"
#include "core/monitor/Display.h"
#include "core/roast/RoastLibrary.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace caldrix {

namespace {

constexpr std::string_view appToken = "{app}";

const ApplicationGroup *groupWithID(const MonitorSnapshot &snapshot, const std::string &id) {
    for (const ApplicationGroup &group : snapshot.groups) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

const Finding *findingWithID(const MonitorSnapshot &snapshot, const std::string &id) {
    for (const Finding &finding : snapshot.findings) {
        if (finding.id == id)
            return &finding;
    }
    return nullptr;
}

// A group's CPU in percent of one core; a non-finite sum counts as absent.
std::optional<double> groupCPU(const ApplicationGroup &group) {
    std::optional<double> cpu = group.cpu();
    if (cpu && !std::isfinite(*cpu))
        return std::nullopt;
    return cpu;
}

// The group's share of the whole machine, "—" without a figure.
std::string machineShare(const ApplicationGroup *group, const MonitorSnapshot &snapshot) {
    if (group == nullptr)
        return Display::cpu(std::nullopt);
    std::optional<double> cpu = groupCPU(*group);
    return Display::cpu(cpu ? snapshot.normalized(cpu) : std::nullopt);
}

// Whole seconds toward zero; absent outside the signed 64-bit range.
std::optional<std::int64_t> truncated(double value) {
    // The upper bound is 2^63, which a double holds exactly but a signed 64-bit integer does not,
    // hence >=. The lower bound, -2^63, does fit. Casting a value outside this range would be
    // undefined behavior.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Every "{app}" in one left-to-right pass: an inserted name is never rescanned.
std::string replacingApp(std::string_view line, std::string_view subject) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t found = line.find(appToken); found != std::string_view::npos; found = line.find(appToken, start)) {
        out.append(line.substr(start, found - start));
        out.append(subject);
        start = found + appToken.size();
    }
    out.append(line.substr(start));
    return out;
}

// Names the group for headlines and explanations. A project is described in general words instead
// of by its name, and a missing id or a group no longer in the snapshot becomes "A process".
std::string subject(const std::optional<std::string> &groupID, const MonitorSnapshot &snapshot) {
    const ApplicationGroup *group = groupID ? groupWithID(snapshot, *groupID) : nullptr;
    if (group == nullptr)
        return "A process";
    if (group->kind == GroupKind::project)
        return "A development project";
    return group->name;
}

} // namespace

// Ranks topics for m_presentation and for the urgency test in make(), where 4 and 5 alone can
// interrupt a headline. Topics not listed, such as "workload", "app" or "forgotten", rank 1, and
// "unknown" ranks below even the calm ones.
int RoastContext::severity() const {
    if (topic == "unknown")
        return -1;
    if (topic == "thermal")
        return 5;
    if (topic == "takeoff")
        return 4;
    if (topic == "vacuum")
        return 3;
    if (topic == "warm")
        return 2;
    if (topic == "quiet" || topic == "fanless")
        return 0;
    return 1;
}

// Topics not listed count as busy, "vacuum" and the two finding topics among them.
MascotMood RoastEngine::mood(std::string_view topic) {
    if (topic == "unknown")
        return MascotMood::unknown;
    if (topic == "thermal" || topic == "warm")
        return MascotMood::warm;
    if (topic == "takeoff")
        return MascotMood::takeoff;
    if (topic == "quiet" || topic == "fanless")
        return MascotMood::calm;
    return MascotMood::busy;
}

// Names a group worth blaming, or none. The first group is the candidate, but the one already
// shown is favored twice, by a lead the challenger needs and by a lower threshold, so that two
// close groups do not alternate.
std::optional<RoastContext> RoastEngine::groupContext(const MonitorSnapshot &snapshot) const {
    if (snapshot.groups.empty())
        return std::nullopt;
    const std::optional<RoastContext> &shown = m_presentation.value();
    const ApplicationGroup *candidate = &snapshot.groups.front();
    if (shown && shown->groupID) {
        const ApplicationGroup *held = groupWithID(snapshot, *shown->groupID);
        std::optional<double> heldCPU = held != nullptr ? groupCPU(*held) : std::nullopt;
        if (heldCPU && *heldCPU >= 65) {
            std::optional<double> topCPU = groupCPU(*candidate);
            // With the held group at 100, a first group at 115 does not displace it, but one at
            // 120 does.
            bool overtaken = !topCPU || *topCPU >= std::max(*heldCPU * 1.2, *heldCPU + 8);
            if (!overtaken)
                candidate = held;
        }
    }
    // Figures are percent of one core. At 72 a group already shown stays, while a new one is not
    // named until it reaches 80.
    bool isShown = shown && shown->groupID == candidate->id;
    if (groupCPU(*candidate).value_or(0) < (isShown ? 65 : 80))
        return std::nullopt;
    std::string topic;
    switch (candidate->kind) {
    case GroupKind::project:
        topic = "development";
        break;
    case GroupKind::system:
    case GroupKind::unassigned:
        topic = "system";
        break;
    case GroupKind::application:
        topic = candidate->name == "Figma" ? "figma" : "app";
        break;
    }
    return RoastContext{topic, candidate->id, std::nullopt};
}

// The checks run in order of priority and the first match wins, so moving one changes which
// verdict hides another. The context held in m_presentation, not the displayed one, decides which
// thresholds are relaxed; nothing is modified here.
RoastContext RoastEngine::context(const MonitorSnapshot &snapshot) const {
    const std::optional<RoastContext> &shown = m_presentation.value();
    bool anyCPU = std::any_of(snapshot.processes.begin(), snapshot.processes.end(),
                              [](const ProcessSample &process) { return process.cpu.has_value(); });
    // One process with a CPU figure is enough when the whole-machine figure is absent. An error or
    // an empty process list gives "unknown" even if the thermal state is serious.
    if (snapshot.error || snapshot.processes.empty() || (!snapshot.systemCPU && !anyCPU))
        return {"unknown", std::nullopt, std::nullopt};
    if (snapshot.thermal == Thermal::serious || snapshot.thermal == Thermal::critical)
        return {"thermal", std::nullopt, std::nullopt};
    // A fan reading that is not plausible is passed over, and the checks below still get their
    // turn.
    if (plausibleFanReading(snapshot)) {
        if (snapshot.fans.level == FanLevel::takeoff)
            return {"takeoff", std::nullopt, std::nullopt};
        if (snapshot.fans.level == FanLevel::vacuum)
            return {"vacuum", std::nullopt, std::nullopt};
    }
    if (snapshot.thermal == Thermal::fair)
        return {"warm", std::nullopt, std::nullopt};
    // Any forgotten finding comes before every duplicate one.
    for (auto [kind, topic] :
         {std::pair{FindingKind::forgotten, "forgotten"}, std::pair{FindingKind::duplicate, "duplicate"}}) {
        std::vector<const Finding *> matching;
        for (const Finding &finding : snapshot.findings) {
            if (finding.kind == kind)
                matching.push_back(&finding);
        }
        if (matching.empty())
            continue;
        // The finding already held is kept while it is still reported.
        auto held = std::find_if(matching.begin(), matching.end(),
                                 [&](const Finding *finding) { return shown && shown->findingID == finding->id; });
        // Otherwise the smallest id is taken, so the order of the findings in the snapshot does
        // not affect the choice.
        const Finding *chosen =
            held != matching.end()
                ? *held
                : *std::min_element(matching.begin(), matching.end(),
                                    [](const Finding *a, const Finding *b) { return a->id < b->id; });
        return {topic, std::nullopt, chosen->id};
    }
    if (std::optional<RoastContext> group = groupContext(snapshot))
        return *group;
    double machine = snapshot.systemCPU.value_or(0);
    // The topic starts at 35 and holds down to 25: a machine at 30 keeps "workload" but does not
    // enter it.
    if (machine >= 35 || (shown && shown->topic == "workload" && machine >= 25))
        return {"workload", std::nullopt, std::nullopt};
    if (snapshot.fans.availability == FanAvailability::fanless)
        return {"fanless", std::nullopt, std::nullopt};
    return {"quiet", std::nullopt, std::nullopt};
}

// Produces the roast for one snapshot and updates the state for the next. allowRotation matters
// only for replacing a line whose context is unchanged; it does not hold back a change of context.
Roast RoastEngine::make(const MonitorSnapshot &snapshot, bool allowRotation) {
    const Date date = snapshot.date;
    bool gap = false;
    if (m_lastDate) {
        double step = date - *m_lastDate;
        // A jump in either direction counts as a gap. If the clock goes back 3600 seconds under a
        // headline 100 seconds old, the shift below keeps its age near 100 instead of about -3500.
        gap = step > FlameTiming::maximumSampleGap || -step > FlameTiming::maximumSampleGap;
        // A clock set back moves the headline's age back with it, so rotation
        // is not frozen for the lost time.
        if (-step > FlameTiming::maximumSampleGap)
            m_headlineDate = m_headlineDate + step;
    }
    // context() reads the held value to relax its thresholds, so the reset has to come before that
    // call.
    if (gap)
        m_presentation = SustainedPresentation<RoastContext>();

    RoastContext measured = context(snapshot);
    // A repeated or slightly older sample returns the previous roast and leaves the state as it
    // was. An "unknown" on either side skips this shortcut, so losing or regaining readings shows
    // at once.
    if (!gap && m_lastDate && date <= *m_lastDate && measured.topic != "unknown" && m_previousRoast &&
        m_previousRoast->topic != "unknown")
        return *m_previousRoast;
    m_lastDate = date;

    // Placed after the early return so that a repeated sample is not fed in a second time.
    RoastContext sustained = m_presentation.update(measured, measured.severity(), date);

    // A headline may name a group or describe a finding, so it cannot stand once its subject has
    // left the snapshot.
    bool groupGone = m_displayed && m_displayed->groupID && !groupWithID(snapshot, *m_displayed->groupID);
    bool findingGone = m_displayed && m_displayed->findingID && !findingWithID(snapshot, *m_displayed->findingID);
    bool measuredUnknown = measured.topic == "unknown";
    bool recovering = m_displayed && m_displayed->topic == "unknown" && !measuredUnknown;
    // Any of these lets a different context replace the displayed one without waiting for the
    // headline's minimum age.
    bool invalid = !m_displayed || measuredUnknown || recovering || gap || groupGone || findingGone;
    // Going from "takeoff" to "thermal" is urgent, 5 against 4; the way back is not and waits its
    // time.
    bool urgent = sustained.severity() >= 4 && sustained.severity() > (m_displayed ? m_displayed->severity() : -1);

    bool sustainedStale = (sustained.groupID && !groupWithID(snapshot, *sustained.groupID)) ||
                          (sustained.findingID && !findingWithID(snapshot, *sustained.findingID));
    // The measured context takes its ids from this very snapshot, so it is the fallback when the
    // sustained one points at something gone.
    RoastContext chosen = invalid || sustainedStale ? measured : sustained;

    double age = date - m_headlineDate;
    // An unchanged context is redrawn only by rotation, and only while the measurement agrees with
    // it. Even an invalid state keeps its line if the context is the same, so a lasting "unknown"
    // does not get a new headline with each sample.
    bool drawNew = false;
    if (!m_displayed)
        drawNew = true;
    else if (!(chosen == *m_displayed))
        drawNew = invalid || urgent || age >= FlameTiming::headlineMinimum;
    else if (allowRotation)
        drawNew = measured == chosen && age >= FlameTiming::headlineRotation;

    if (drawNew) {
        m_displayed = chosen;
        // The id below uses the line as drawn, with "{app}" still in it, while the headline gets
        // the subject's name. A date outside the integer range puts 0 in the id.
        std::string line = draw(chosen.topic);
        m_headline = replacingApp(line, subject(chosen.groupID, snapshot));
        m_headlineDate = date;
        std::optional<std::int64_t> seconds = truncated(date.unixSeconds());
        m_headlineID = chosen.topic + ":" + std::to_string(seconds.value_or(0)) + ":" + line;
    }

    // The first call always draws, so m_displayed is set by now. The explanation and observations
    // are rebuilt for each processed sample, which keeps their figures fresh under a standing
    // headline.
    const RoastContext &shown = *m_displayed;
    Roast roast(m_headlineID, m_headline, explanation(shown, measured, snapshot), observations(shown, snapshot),
                mood(sustained.topic), shown.topic);
    // The constructor copied the displayed topic here; the sustained one replaces it so that the
    // mascot can change before the headline does.
    roast.characterTopic = sustained.topic;
    m_previousRoast = roast;
    return roast;
}

// Collects up to one line each about the first group, the fans and the shown finding, leaving out
// those without usable data.
std::vector<std::string> RoastEngine::observations(const RoastContext &shown, const MonitorSnapshot &snapshot) const {
    std::vector<std::string> list;
    if (!snapshot.groups.empty()) {
        const ApplicationGroup &top = snapshot.groups.front();
        if (groupCPU(top)) {
            std::string name = top.kind == GroupKind::project ? "A development project" : top.name;
            list.push_back(name + " takes " + machineShare(&top, snapshot) +
                           " of your computer’s CPU. Top of the bill.");
        }
    }
    if (std::optional<double> fastest = snapshot.fans.fastest()) {
        if (std::optional<std::int64_t> speed = truncated(*fastest))
            list.push_back("Fastest fan: " + std::to_string(*speed) + "\u00A0RPM. The cooling department’s timesheet.");
    }
    if (shown.findingID) {
        if (const Finding *finding = findingWithID(snapshot, *shown.findingID)) {
            list.push_back(finding->kind == FindingKind::duplicate
                               ? "Same worktree, similar servers, different ports. A family reunion."
                               : "An observed agent exited. Its server is still on the clock.");
        }
    }
    // Fills in only when one of the lines above is absent. The agent count is raised to at least 0
    // before the cast, since a negative number would become a huge unsigned one.
    if (list.size() < 3) {
        list.push_back(countedText(snapshot.services.size(), "local server", "local servers") + " · " +
                       countedText(static_cast<std::size_t>(std::max(snapshot.agentCount(), 0)), "recognized tool",
                                   "recognized tools") +
                       ". Quite the entourage.");
    }
    if (list.size() > 3)
        list.resize(3);
    return list;
}

// Words the displayed context against the current measurement. It speaks in the present tense of a
// cause only while the two agree.
std::string RoastEngine::explanation(const RoastContext &shown, const RoastContext &measured,
                                     const MonitorSnapshot &snapshot) const {
    const std::string machine = Display::cpu(snapshot.systemCPU);
    const std::string &topic = shown.topic;
    // The headline can outlast its cause by its minimum age, so here the text speaks of the recent
    // past and gives current figures where it can.
    if (!(shown == measured)) {
        if (topic == "thermal" || topic == "warm")
            return "Your computer recently needed extra cooling. We’re checking that things have settled.";
        if (topic == "takeoff" || topic == "vacuum") {
            std::optional<double> fastest = snapshot.fans.fastest();
            if (!fastest)
                return "The fans were recently running fast. We’re waiting for a fresh reading.";
            return "The fans were recently running fast. Fastest now: " + Display::rpm(fastest) + ".";
        }
        return "Your computer’s workload is changing. CPU now: " + machine + ".";
    }
    // The snapshot's own error text comes first; without one, the readings are described as still
    // being gathered.
    if (topic == "unknown")
        return snapshot.error.value_or("Finding your apps, agents and development servers.");
    if (topic == "thermal")
        return "The system says your computer needs to cool down. These readings cannot identify the cause.";
    if (topic == "warm")
        return "The system says your computer needs a little extra cooling.";
    if (topic == "takeoff")
        return "A fan has been running close to its top speed.";
    if (topic == "vacuum")
        return "A fan has been running at a high speed.";
    if (topic == "forgotten")
        return "Its observed agent exited over 30 minutes ago. The server is still running.";
    if (topic == "duplicate")
        return "Similar servers share a worktree and command. They may be intentional.";
    // These four topics share one sentence. If the group cannot be found, it still reads as a
    // sentence, with "A process" and a dash for the share.
    if (topic == "app" || topic == "figma" || topic == "development" || topic == "system") {
        const ApplicationGroup *group = shown.groupID ? groupWithID(snapshot, *shown.groupID) : nullptr;
        return subject(shown.groupID, snapshot) + " uses " + machineShare(group, snapshot) +
               " of your computer’s CPU. One of the busiest right now.";
    }
    if (topic == "workload")
        return "Whole machine CPU: " + machine + ", spread across multiple processes.";
    if (topic == "fanless")
        return "Confirmed fanless model · Whole machine CPU: " + machine + ".";
    // Of the topics context() returns, "quiet" is the one left for this line.
    return "Whole machine CPU: " + machine + ". No major CPU hog right now.";
}

} // namespace caldrix
