/*
 * Computes animated values as functions of the instant: a channel blends its start and target by
 * the progress its curve gives for the time since the last aim, so nothing has to be stepped per
 * frame.
 */
#include "app/components/mascot/MascotMotion.h"

#include "app/components/MotionClock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace caldrix {

namespace {

// The natural frequency of a spring whose undamped swing lasts response.
double angularFrequency(double response) {
    return 2 * std::numbers::pi / std::max(response, 1e-3);
}

} // namespace

double MascotCurve::settleTime() const {
    switch (kind) {
    case Kind::instant:
        return 0;
    case Kind::eased:
        return duration;
    case Kind::spring:
        // The swing's envelope exp(-damping * omega * t) falls to 1/1000 here: response 0.5 and
        // damping 0.5 give about 1.1 s.
        return std::log(1000.0) / (std::max(damping, 0.05) * angularFrequency(response));
    }
    return 0;
}

double MascotCurve::progress(double elapsed) const {
    // Tested first, so an instant curve is done at elapsed 0 and an eased one of no duration never
    // divides by it.
    if (elapsed >= settleTime())
        return 1;
    if (elapsed <= 0)
        return 0;
    if (kind == Kind::eased)
        return easeInOut(elapsed / duration);
    // The step response of a damped oscillator starting at rest.
    double omega = angularFrequency(response);
    double zeta = std::clamp(damping, 0.05, 1.0);
    if (zeta >= 1)
        return 1 - std::exp(-omega * elapsed) * (1 + omega * elapsed);
    double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * elapsed) *
                   (std::cos(damped * elapsed) + zeta * omega / damped * std::sin(damped * elapsed));
}

void MascotChannel::aim(double target, MascotCurve curve, double now) {
    if (target == m_to)
        return;
    // at(now) still needs the old start, target and curve, so it is read before the fields below
    // change.
    m_from = curve.kind == MascotCurve::Kind::instant ? target : at(now);
    m_to = target;
    m_since = now;
    m_curve = curve;
}

double MascotChannel::at(double now) const {
    return m_from + (m_to - m_from) * m_curve.progress(now - m_since);
}

bool MascotChannel::moving(double now) const {
    return m_from != m_to && now - m_since < m_curve.settleTime();
}

} // namespace caldrix
