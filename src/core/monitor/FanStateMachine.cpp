/*
 * Each update checks the readings, derives a target level from the highest speed ratio among the
 * fans, and moves the held level there only once that target has lasted a dwell time. Level,
 * candidate, spin-up progress and last date carry over between calls. Updates must therefore come
 * in time order and at most 15 s apart, or the state starts again from stopped.
 */
#include "core/monitor/FanStateMachine.h"

#include <algorithm>
#include <cmath>

namespace caldrix {

namespace {

constexpr double speedCap = 20000; // rpm
constexpr double staleGap = 15;    // seconds
constexpr double spinUpTime = 10;
constexpr double dwellUp = 10;
constexpr double dwellDown = 20;
constexpr double takeoffEnter = 0.85, takeoffHold = 0.80;
constexpr double vacuumEnter = 0.65, vacuumHold = 0.60;

bool plausible(const Fan &fan) {
    return std::isfinite(fan.rpm) && fan.rpm >= 0 && fan.rpm <= speedCap;
}

} // namespace

// ratio must hold a value; update calls this only when it does. Each high level is entered at one
// threshold and held down to a lower one, so a ratio wavering near the limit does not flip it:
// 0.82 stays takeoff when that is the held level, but gives vacuum from any other.
FanLevel FanStateMachine::targetLevel(std::optional<double> ratio, FanLevel base) {
    double r = *ratio;
    if (m_level == FanLevel::takeoff && r >= takeoffHold)
        return FanLevel::takeoff;
    FanLevel target = r >= takeoffEnter ? FanLevel::takeoff : r >= vacuumEnter ? FanLevel::vacuum : base;
    if (m_level == FanLevel::vacuum && r >= vacuumHold && target != FanLevel::takeoff)
        target = FanLevel::vacuum;
    return target;
}

FanSnapshot FanStateMachine::update(const std::vector<Fan> &fans, FanAvailability availability, Date now) {
    if (availability == FanAvailability::available &&
        (fans.empty() || !std::all_of(fans.begin(), fans.end(), plausible)))
        availability = FanAvailability::unavailable;
    if (availability != FanAvailability::available) {
        reset();
        return {availability, {}, FanLevel::stopped, false, std::nullopt};
    }
    // A long gap, or a clock set back, forgets everything.
    if (m_lastDate && (now - *m_lastDate > staleGap || now < *m_lastDate))
        reset();
    m_lastDate = now;

    bool turning = std::any_of(fans.begin(), fans.end(), [](const Fan &fan) { return fan.rpm > 0; });
    FanLevel base = turning ? FanLevel::running : FanLevel::stopped;
    bool spunUp = false;
    if (!turning) {
        m_hadZero = true;
        m_positiveSince.reset();
    } else if (m_hadZero) {
        // Fans already turning at the first update never count as a spin-up; a reading with all of
        // them still must come first. A stop within the 10 s starts the count again.
        if (!m_positiveSince)
            m_positiveSince = now;
        if (now - *m_positiveSince >= spinUpTime) {
            spunUp = true;
            m_hadZero = false;
            m_positiveSince.reset();
        }
    }

    std::optional<double> ratio;
    // Fans without a usable ratio are skipped, and the highest of the others decides.
    for (const Fan &fan : fans)
        if (std::optional<double> value = fan.ratio())
            ratio = ratio ? std::max(*ratio, *value) : *value;

    FanLevel target = base;
    if (ratio) {
        target = targetLevel(ratio, base);
    } else if (m_level == FanLevel::vacuum || m_level == FanLevel::takeoff) {
        // No usable maximum any more: the high levels cannot be judged.
        m_level = base;
        // This drop takes effect at once, without a dwell, so a pending change is discarded as
        // well.
        m_candidate.reset();
        m_candidateSince.reset();
        return {FanAvailability::available, fans, m_level, spunUp, now};
    }

    if (target == m_level) {
        m_candidate.reset();
        m_candidateSince.reset();
    } else {
        // An empty candidate differs from every level, so this also starts the first wait. A
        // target that changes midway restarts the clock.
        if (target != m_candidate) {
            m_candidate = target;
            m_candidateSince = now;
        }
        double elapsed = now - m_candidateSince.value_or(now);
        // After a reset the held level is stopped, so fans that are already turning still read as
        // stopped for the first 10 s.
        double dwell = static_cast<int>(target) > static_cast<int>(m_level) ? dwellUp : dwellDown;
        if (elapsed >= dwell) {
            m_level = target;
            m_candidate.reset();
            m_candidateSince.reset();
        }
    }
    return {FanAvailability::available, fans, m_level, spunUp, now};
}

} // namespace caldrix
