#pragma once

namespace caldrix {

// How a drawn value moves to a new target: at once, eased in and out over a
// duration, or as a damped spring of a response (the period of the undamped
// swing, in seconds) and a damping fraction (below 1: it overshoots).
struct MascotCurve {
    enum class Kind { instant, eased, spring };
    Kind kind = Kind::instant;
    double duration = 0; // eased
    double response = 0; // spring
    double damping = 1;  // spring

    static MascotCurve instant() { return {}; }
    static MascotCurve eased(double seconds) { return {Kind::eased, seconds, 0, 1}; }
    static MascotCurve spring(double response, double damping) { return {Kind::spring, 0, response, damping}; }

    // The way from the old value (0) to the new (1) after elapsed seconds; a
    // spring may pass 1. Exactly 1 once settled.
    double progress(double elapsed) const;
    // When it counts as at rest: a spring once its swing is within a
    // thousandth of the way.
    double settleTime() const;
};

// One drawn value: where it was when its target last changed, the target,
// and the curve in between. Every reading is a function of the instant.
class MascotChannel {
public:
    explicit MascotChannel(double value = 0) : m_from(value), m_to(value) {}

    // Aims at target from now, starting where the value is drawn now; the
    // same target keeps the motion under way.
    void aim(double target, MascotCurve curve, double now);
    double at(double now) const;
    double target() const { return m_to; }
    bool moving(double now) const;

private:
    double m_from;
    double m_to;
    double m_since = 0;
    MascotCurve m_curve;
};

} // namespace caldrix
