/*
 * Gives a fan symbol its angle, speed and frame rate at a given instant from one ramp held in
 * FanRotor. With motion, update swaps that ramp for one starting at the old ramp's angle and
 * speed, so the drawing doesn't jump. The queries compute from the ramp and store nothing.
 */
#include "app/overview/views/FanRotor.h"

#include "app/components/MotionClock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace caldrix {

namespace {

// Share of the ramp done at an instant, 0 to 1.
double progress(const FanSpinRamp &ramp, double at) {
    return std::clamp((at - ramp.start) / FanSpinRamp::seconds, 0.0, 1.0);
}

} // namespace

// The integral of the speed below.
double FanSpinRamp::angle(double at) const {
    double elapsed = std::max(at - start, 0.0);
    double p = progress(*this, at);
    // At p = 1 the polynomial is 1/2: from 0 to 360 the ramp turns 360 * 1.1 / 2 = 198 degrees.
    return phase + from * std::min(elapsed, seconds) + (to - from) * seconds * (p * p * p - p * p * p * p / 2) +
           to * std::max(elapsed - seconds, 0.0);
}

double FanSpinRamp::speed(double at) const {
    double p = progress(*this, at);
    return from + (to - from) * (3 * p * p - 2 * p * p * p);
}

double FanRotor::speed(double rpm) {
    return std::isfinite(rpm) && rpm > 0 ? rpm * 360 / 60 / 100 : 0;
}

void FanRotor::update(double speed, bool animated, double now) {
    if (speed == m_requestedSpeed && animated == m_animated)
        return;
    m_requestedSpeed = speed;
    m_animated = animated;
    // Read before the ramp is replaced; fmod keeps phase under one turn.
    double phase = std::fmod(m_ramp.angle(now), 360);
    m_ramp = animated ? FanSpinRamp{now, phase, m_ramp.speed(now), speed} : FanSpinRamp{now, phase, 0, 0};
}

double FanRotor::angle(double now) const {
    double angle = std::fmod(m_ramp.angle(now), 360);
    return angle < 0 ? angle + 360 : angle;
}

bool FanRotor::moving(double now) const {
    return m_ramp.to != 0 || (m_ramp.from != 0 && now < m_ramp.start + FanSpinRamp::seconds);
}

int FanRotor::framesPerSecond(double now, double radius) const {
    // At 360 degrees a second and radius 10 the tip covers 62.8 points a second, which asks for 32
    // frames.
    double tipSpeed = std::abs(m_ramp.speed(now)) * std::numbers::pi / 180 * std::max(radius, 0.0);
    double frames = std::ceil(tipSpeed / tipStep);
    return int(std::clamp(frames, double(fewestFrames), double(MotionClock::maxFramesPerSecond)));
}

} // namespace caldrix
