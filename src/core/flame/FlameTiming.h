#pragma once

#include "core/base/Date.h"

#include <optional>

namespace caldrix {

// The dwells, in seconds, that keep what the flame and the roast show steady.
struct FlameTiming {
    FlameTiming() = delete;

    // Longest gap between two samples that still counts as one observation.
    static constexpr double maximumSampleGap = 15;
    static constexpr double escalation = 20;        // to a more severe value
    static constexpr double urgentEscalation = 5;   // to a more severe one of severity 4 or more
    static constexpr double recovery = 60;          // to a less severe value
    static constexpr double peerChange = 30;        // to an equally severe, different value
    static constexpr double headlineMinimum = 90;   // shortest life of a roast headline
    static constexpr double headlineRotation = 180; // age at which an unchanged headline is replaced
};

// Shows a new value only once it has persisted for a dwell that depends on
// its severity against the shown one. Negative severities ("unknown") are
// shown at once, and so is the first value after a gap of more than
// maximumSampleGap between samples, forwards or backwards: a wall clock set
// back must not freeze what is shown. Time is only the samples' dates.
template <class Value> class SustainedPresentation {
public:
    // The value to show after this sample.
    const Value &update(const Value &measured, int measuredSeverity, Date at) {
        if (measuredSeverity < 0)
            return show(measured, measuredSeverity, at);
        bool gap =
            m_last && (at - *m_last > FlameTiming::maximumSampleGap || *m_last - at > FlameTiming::maximumSampleGap);
        // A repeated or slightly older sample changes nothing.
        if (m_last && !gap && at <= *m_last && m_severity >= 0 && m_value)
            return *m_value;
        if (gap) {
            m_value.reset();
            m_candidate.reset();
            m_since.reset();
        }
        m_last = at;
        if (!m_value || m_severity < 0)
            return show(measured, measuredSeverity, at);
        if (measured == *m_value) {
            m_candidate.reset();
            m_since.reset();
            return *m_value;
        }
        if (!m_candidate || !(*m_candidate == measured)) {
            m_candidate = measured;
            m_since = at;
        }
        double dwell = measuredSeverity < m_severity    ? FlameTiming::recovery
                       : measuredSeverity == m_severity ? FlameTiming::peerChange
                       : measuredSeverity >= 4          ? FlameTiming::urgentEscalation
                                                        : FlameTiming::escalation;
        if (at - *m_since >= dwell)
            return show(measured, measuredSeverity, at);
        return *m_value;
    }

    const std::optional<Value> &value() const { return m_value; }
    int severity() const { return m_severity; }
    const std::optional<Value> &candidate() const { return m_candidate; }
    const std::optional<Date> &since() const { return m_since; }
    const std::optional<Date> &last() const { return m_last; }

private:
    const Value &show(const Value &shown, int severity, Date at) {
        m_value = shown;
        m_severity = severity;
        m_candidate.reset();
        m_since.reset();
        m_last = at;
        return *m_value;
    }

    std::optional<Value> m_value;
    int m_severity = -1;
    std::optional<Value> m_candidate;
    std::optional<Date> m_since;
    std::optional<Date> m_last;
};

} // namespace caldrix
