/*
 * Turns each tick's battery reading and application groups into history: a discharge session is
 * opened or extended, the elapsed time is charged to groups seen on two ticks in a row, and chart
 * and health points are added. Each tick is judged against the one before it, whose date, reading
 * and group ids are overwritten only after sessions and points are updated. A break in continuity
 * draws a new segment id and an empty discharge window, so nothing is joined or averaged across
 * it. Pruning comes last, just before the dashboard is built from the archive.
 */
#include "core/battery/BatteryTracker.h"

#include <cmath>
#include <ctime>

namespace caldrix {

namespace {

constexpr double maximumGap = 15;     // seconds between ticks that still join
constexpr double pointSpacing = 60;   // seconds between chart points
constexpr std::size_t appLimit = 512; // impact entries per session

// An absent, non-finite or out-of-range percentage is refused and gives no point; 0 and 100
// themselves pass.
bool inPercentRange(const std::optional<double> &value) {
    return value && std::isfinite(*value) && *value >= 0 && *value <= 100;
}

} // namespace

bool sameLocalDay(Date a, Date b) {
    auto local = [](Date date, std::tm &out) {
        double unix = std::floor(date.unixSeconds());
        // Casting NaN or infinity to time_t is undefined, so such a date belongs to no day, not
        // even its own.
        if (!std::isfinite(unix))
            return false;
        std::time_t seconds = static_cast<std::time_t>(unix);
        return localtime_r(&seconds, &out) != nullptr;
    };
    std::tm first{}, second{};
    // The day of the year alone would match 1 March of two different years, so the year is
    // compared too.
    return local(a, first) && local(b, second) && first.tm_year == second.tm_year && first.tm_yday == second.tm_yday;
}

BatteryTracker::BatteryTracker(BatteryArchive archive) : m_archive(std::move(archive)), m_segment(Uuid::random()) {}

// Forgets what the next tick would be compared with, so that tick has no elapsed time, credits no
// group and opens a new session if it is on battery. Sessions and points already in the archive
// stay.
void BatteryTracker::interrupt() {
    m_currentSessionID.reset();
    m_previousDate.reset();
    m_previousReading.reset();
    m_previousGroupIDs.clear();
    m_segment = Uuid::random();
    m_dischargeWindow = CPUWindow();
}

// A tick that is not steady opens a new session even when one is open. The pointer returned looks
// into the archive's vector, so it holds only until sessions are next added or pruned.
BatterySession *BatteryTracker::openSession(const BatteryReading &reading, bool steady, Date at) {
    if (!steady || !m_currentSessionID) {
        BatterySession session(at, at, reading.charge, reading.charge);
        m_currentSessionID = session.id;
        m_archive.sessions.push_back(std::move(session));
    }
    for (BatterySession &session : m_archive.sessions)
        if (session.id == *m_currentSessionID)
            return &session;
    return nullptr; // pruned away meanwhile: nothing to update, the id stays
}

// The present impact stands for the whole interval: 10 seconds at impact 3 add 30 to a group's
// score.
void BatteryTracker::credit(BatterySession &session, const std::vector<ApplicationGroup> &groups,
                            double elapsed) const {
    session.observedSeconds += elapsed;
    std::unordered_set<std::string> measured;
    for (const ApplicationGroup &group : groups)
        if (group.instantaneousEnergyImpact())
            measured.insert(group.id);
    // Measured last tick, gone or unmeasured now.
    for (auto &[id, impact] : session.apps)
        if (!measured.contains(id) && m_previousGroupIDs.contains(id))
            impact.partial = true;
    for (const ApplicationGroup &group : groups) {
        std::optional<double> impact = group.instantaneousEnergyImpact();
        // A group missing from the previous tick may have started anywhere in the interval, so it
        // earns nothing until its second tick in a row.
        if (!m_previousGroupIDs.contains(group.id) || !impact || !std::isfinite(*impact) || *impact < 0)
            continue;
        bool incomplete = group.energyIncomplete();
        if (auto entry = session.apps.find(group.id); entry != session.apps.end()) {
            entry->second.scoreSeconds += elapsed * *impact;
            // Once partial, an entry stays partial, since later complete ticks cannot fill the
            // earlier hole.
            entry->second.partial = entry->second.partial || incomplete;
        } else if (*impact > 0 && session.apps.size() < appLimit) {
            session.apps.emplace(group.id, BatteryAppImpact{group.id, group.name, elapsed * *impact, incomplete});
        }
    }
}

void BatteryTracker::addPoints(const BatteryReading &reading, Date at) {
    if (inPercentRange(reading.charge)) {
        const std::vector<BatteryPoint> &points = m_archive.points;
        // A new segment gets its point at once. Within a segment, after a point at second 0, ticks
        // at 10 to 50 add nothing and the one at 60 does.
        if (points.empty() || at - points.back().date >= pointSpacing || points.back().segment != m_segment)
            m_archive.points.push_back({at, *reading.charge, reading.state, reading.watts, m_segment});
    }
    if (inPercentRange(reading.health)) {
        BatteryHealthPoint point{at, *reading.health, reading.cycles};
        // A later reading on the same day replaces the earlier one, so the day ends with its last
        // value.
        if (!m_archive.health.empty() && sameLocalDay(m_archive.health.back().date, at))
            m_archive.health.back() = point;
        else
            m_archive.health.push_back(point);
    }
}

BatteryDashboard BatteryTracker::observe(const BatteryReading &reading, const std::vector<ApplicationGroup> &groups,
                                         Date at) {
    // The distance counts in both directions, and the negated test below also sends a NaN skew to
    // the interrupt branch.
    double skew = std::fabs(at - reading.date);
    if (reading.availability != BatteryAvailability::available || !(skew <= maximumGap)) {
        interrupt();
        return BatteryDashboard(reading, m_archive);
    }
    double elapsed = m_previousDate ? at - *m_previousDate : 0;
    // A repeated date or a clock set back breaks continuity just as a long pause does; exactly 15
    // seconds still joins.
    bool continuous = m_previousDate && elapsed > 0 && elapsed <= maximumGap;
    bool steady = continuous && m_previousReading &&
                  m_previousReading->availability == BatteryAvailability::available &&
                  m_previousReading->state == reading.state;
    if (!steady) {
        m_segment = Uuid::random();
        m_dischargeWindow = CPUWindow();
    }

    std::optional<double> dischargeWatts;
    if (reading.state != BatteryState::onBattery) {
        // Forgetting the id is what closes the session; its record keeps the end and charge of its
        // last tick on battery.
        m_currentSessionID.reset();
    } else {
        if (BatterySession *session = openSession(reading, steady, at)) {
            session->end = at;
            session->endCharge = reading.charge;
            if (steady)
                credit(*session, groups, elapsed);
        }
        // Discharge is read as negative watts, so -8 is recorded as 8. A positive value while on
        // battery is left out of the window.
        if (steady && reading.watts && *reading.watts <= 0)
            dischargeWatts = m_dischargeWindow.record(0.0 - *reading.watts, elapsed, at); // never -0
    }

    addPoints(reading, at);
    m_previousDate = at;
    m_previousReading = reading;
    m_previousGroupIDs.clear();
    for (const ApplicationGroup &group : groups)
        m_previousGroupIDs.insert(group.id);
    m_archive.prune(at);
    return BatteryDashboard(reading, m_archive, m_currentSessionID, dischargeWatts);
}

} // namespace caldrix
