#pragma once

#include "app/components/mascot/FlameExpression.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/mascot/MascotMotion.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <QPointer>
#include <string>

namespace caldrix {

class FlameVisibility;

// The animated flame character beside a roast: the face its mood and topic
// call for, a blink and a pose whenever that face changes or the window comes
// on screen, a blink of its own every 8 to 12 seconds, and a cycle of playful
// faces when poked (clicked). It moves only while its window is really on
// screen, reduce motion is off and it is animated; animated false is a still,
// deaf picture for renders. Main thread only.
class FlameMascot : public MascotFrame {
public:
    // What the mascot runs on; each part defaults to the program's own.
    struct Environment {
        // The boot clock, in seconds: pokes are timed on it.
        std::function<double()> now;
        // Runs step once, seconds from now; Qt timers that die with the
        // mascot by default.
        std::function<void(double seconds, std::function<void()> step)> after;
        // The pause before an idle blink: uniform in [8, 12] seconds.
        std::function<double()> idleGap;
        MotionClock *clock = nullptr;
    };

    // The view state that moves the flame.
    struct Look {
        bool reacting = false;
        bool blinking = false;
        std::optional<FlameExpression> surprise;
        double jitter = 0; // the panic shake, -1 to 1

        bool operator==(const Look &) const = default;
    };

    // The flame's transform in the frame: degrees, factors, and a vertical
    // shift in points (negative is up).
    struct Pose {
        double rotation = 0;
        double scaleX = 1;
        double scaleY = 1;
        double offsetY = 0;
    };

    FlameMascot(MascotMood mood, std::string topic, bool animated, QSize size, QWidget *parent = nullptr);
    FlameMascot(MascotMood mood, std::string topic, bool animated, QSize size, QWidget *parent,
                Environment environment);
    ~FlameMascot() override;

    // The face of mood and topic, whatever a poke shows.
    FlameExpression base() const;
    FlameExpression shown() const { return m_look.surprise ? *m_look.surprise : base(); }
    const Look &look() const { return m_look; }
    bool windowVisible() const { return m_visible; }
    int greeting() const { return m_greeting; }
    // The base face, whether it moves, and the pokes: "smug-true-0". The
    // reaction restarts whenever it changes.
    std::string reactionID() const;
    // The pose the look aims at, and the one drawn at an instant.
    Pose targetPose() const;
    Pose pose(double now) const;
    // None for a still mascot.
    FlameVisibility *visibility() const { return m_probe; }

    // A poke: accepted while it moves and more than 1.6 s after the last.
    void greet();

    // The face the n-th poke (from 1) shows.
    static FlameExpression pokeFace(int greeting);
    // The program's pause before an idle blink: uniform in [8, 12] seconds.
    static double randomIdleGap();

protected:
    QRegion movingRegion(double now) const override;
    void onScreenChanged() override;
    void moodChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool motionAllowed() const;
    void windowVisibilityChanged(bool visible);
    // Restarts the reaction when reactionID differs from the running one.
    void followReaction();
    void restartReaction();
    void takePose();
    void shake(int step);
    void settle();
    void idle();
    // Runs step after seconds unless the reaction restarted meanwhile.
    void later(double seconds, std::function<void()> step);
    // Makes look the current one; what it changes moves along curve.
    void apply(const Look &look, MascotCurve curve);
    void refreshTexts();
    void paintFace(QPainter &painter, FlameExpression face, double blink, double scale, double opacity) const;

    Environment m_environment;
    bool m_visible = false;
    int m_greeting = 0;
    std::optional<double> m_lastGreeting; // boot clock
    Look m_look;
    std::string m_reactionKey;
    std::uint64_t m_chain = 0; // the running reaction; steps of older ones do nothing
    bool m_pressed = false;
    // The drawn values.
    MascotChannel m_rotation;
    MascotChannel m_scaleX{1};
    MascotChannel m_scaleY{1};
    MascotChannel m_offset; // a share of the side
    MascotChannel m_blink;
    MascotChannel m_faceChange{1}; // 0 to 1 from the previous face to the shown one
    FlameExpression m_previousFace;
    FlameVisibility *m_probe = nullptr; // Owned, as a child; none when still.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace caldrix
