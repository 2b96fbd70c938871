#pragma once

namespace caldrix {

// A rotor's angle over time: from start its speed moves from from to to
// along a smooth step over seconds, then stays at to. Instants are monotonic
// seconds, angles degrees, speeds degrees per second.
struct FanSpinRamp {
    static constexpr double seconds = 1.1;

    double start = 0;
    double phase = 0; // angle at start
    double from = 0;
    double to = 0;

    // The angle at an instant, not reduced; an instant before start counts as start.
    double angle(double at) const;
    double speed(double at) const;
};

// One turning fan symbol. Each new speed is reached from the speed on screen
// over the ramp's 1.1 s, continuing from the angle on screen; without motion
// it stops at once where it stands.
class FanRotor {
public:
    // At rest at angle 0, created at now.
    explicit FanRotor(double now) : m_ramp{now, 0, 0, 0} {}

    // Degrees per second for a fan's rpm: one hundredth of its real pace
    // (6,000 RPM is a turn a second); 0 for 0, negative or not finite.
    static double speed(double rpm);

    // Applies a speed and motion flag at now; the same pair again does nothing.
    void update(double speed, bool animated, double now);

    const FanSpinRamp &ramp() const { return m_ramp; }
    // The angle drawn at now, 0 to 360.
    double angle(double now) const;
    // Whether it still turns after now.
    bool moving(double now) const;
    // Frames a second that keep the blades smooth at now on a symbol radius
    // points across from its centre: a blade's tip moves at most tipStep
    // between two frames, with at least fewestFrames and at most the motion
    // clock's highest rate.
    int framesPerSecond(double now, double radius) const;

    static constexpr double tipStep = 2; // points
    static constexpr int fewestFrames = 10;

private:
    FanSpinRamp m_ramp;
    double m_requestedSpeed = -1; // so that the first update applies
    bool m_animated = false;
};

} // namespace caldrix
