/*
 * Plays the flame's reactions as a chain of timed steps: blink, pose or shake, settle, then idle
 * blinks at random gaps. A key made of the base face, the permission to move and the poke count
 * decides when to start over; mood, visibility, appearance and pokes all lead to that comparison.
 * Starting over raises the chain number, and steps scheduled under an older number do nothing. The
 * steps change the picture through apply, which aims the motion channels at the new pose, and
 * painting reads them at the current time.
 */
#include "app/components/mascot/FlameMascot.h"

#include "app/components/ClickablePointer.h"
#include "app/components/mascot/FlameArtwork.h"
#include "app/components/mascot/FlameVisibility.h"
#include "app/text/AppLocalization.h"
#include "core/base/SystemText.h"
#include "platform/Appearance.h"
#include "platform/MainThread.h"

#include <array>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <random>

namespace caldrix {

namespace {

constexpr double pokeGap = 1.6;        // seconds a poke must follow the last by more than
constexpr double pokeReaction = 0.5;   // a reaction this soon after a poke answers it
constexpr double blinkLead = 0.1;      // closed eyes before the pose
constexpr double poseHold = 0.9;       // the pose of a face that does not shake
constexpr double shakeStep = 0.115;    // each of the five shake steps
constexpr double idleBlink = 0.12;     // an idle blink's closed eyes
constexpr double enteringScale = 0.93; // a new face grows from this
// In panic, targetPose multiplies these by 8 degrees: -8, 8, -8, 8 and back to 0.
constexpr std::array<double, 5> shakes = {-1, 1, -1, 1, 0};

const MascotCurve blinkCurve = MascotCurve::eased(0.09);
const MascotCurve poseCurve = MascotCurve::spring(0.28, 0.62);
const MascotCurve shakeCurve = MascotCurve::eased(0.1);
const MascotCurve settleCurve = MascotCurve::spring(0.35, 0.8);

bool shakesOnReaction(FlameExpression face) {
    return face == FlameExpression::panic || face == FlameExpression::frazzled;
}

} // namespace

FlameMascot::FlameMascot(MascotMood mood, std::string topic, bool animated, QSize size, QWidget *parent)
    : FlameMascot(mood, std::move(topic), animated, size, parent, Environment{}) {}

// The base class is built before the members, so the clock is read from the parameter while it is
// still intact; only then is it moved into m_environment. Functions left unset get real ones
// below.
FlameMascot::FlameMascot(MascotMood mood, std::string topic, bool animated, QSize size, QWidget *parent,
                         Environment environment)
    : MascotFrame(mood, std::move(topic), animated, size, parent,
                  environment.clock != nullptr ? *environment.clock : MotionClock::shared()),
      m_environment(std::move(environment)), m_previousFace(FlameExpression::smug) {
    if (!m_environment.now)
        m_environment.now = bootClockSeconds;
    if (!m_environment.after)
        m_environment.after = [this](double seconds, std::function<void()> step) {
            // Rounding matters because a product such as 0.115 * 1000 may fall just short of 115
            // and would be cut to 114. With this as context, the timer does not fire into a
            // destroyed mascot.
            QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000)), Qt::PreciseTimer, this, std::move(step));
        };
    if (!m_environment.idleGap)
        m_environment.idleGap = randomIdleGap;
    m_previousFace = shown();
    // Records the present state as handled, so followReaction stays quiet until a part of the key
    // changes.
    m_reactionKey = reactionID();
    apply(m_look, MascotCurve::instant());
    if (animated) {
        clickablePointer(this);
        m_probe = new FlameVisibility([this](bool visible) { windowVisibilityChanged(visible); }, this);
        // Only a change of the reduced-motion setting can alter the key here; other appearance
        // changes restart nothing.
        connect(&Appearance::shared(), &Appearance::changed, this, [this] { followReaction(); });
    }
    onLanguageChange(this, [this] { refreshTexts(); });
    refreshTexts();
}

// The probe's last word comes while the mascot is whole.
FlameMascot::~FlameMascot() {
    // Left to QObject's cleanup of children, the probe could call back when the mascot's members
    // are already gone.
    delete m_probe;
    m_probe = nullptr;
    *m_alive = false;
}

FlameExpression FlameMascot::base() const {
    std::optional<std::string_view> topicShown;
    if (!topic().empty())
        topicShown = topic();
    return FlameExpression::state(mood(), topicShown);
}

double FlameMascot::randomIdleGap() {
    static std::mt19937 engine{std::random_device{}()};
    // The distribution leaves out its upper bound, so the bound is the next double after 12 and 12
    // itself can come up.
    return std::uniform_real_distribution<double>(8.0, std::nextafter(12.0, 13.0))(engine);
}

FlameExpression FlameMascot::pokeFace(int greeting) {
    static constexpr std::array<FlameExpression::Value, 4> cycle = {
        FlameExpression::wink, FlameExpression::love, FlameExpression::delighted, FlameExpression::suspicious};
    // The double modulo keeps the index within 0 to 3 even for counts below 1: greetings 1 and 5
    // both give wink, and 0 gives index 3, suspicious.
    return cycle.at(static_cast<std::size_t>(((greeting - 1) % 4 + 4) % 4));
}

bool FlameMascot::motionAllowed() const {
    return animated() && m_visible && !Appearance::shared().reduceMotion();
}

std::string FlameMascot::reactionID() const {
    // A calm, moving flame without a topic has "smug-true-0"; a poke makes it "smug-true-1", and
    // hiding the window turns true into false.
    return std::string(base().rawValue()) + (motionAllowed() ? "-true-" : "-false-") + std::to_string(m_greeting);
}

// Pokes ------------------------------------------------------------------------------

void FlameMascot::greet() {
    if (!animated() || !m_visible)
        return;
    double now = m_environment.now();
    // The small margin absorbs rounding, so a gap of 1.6 seconds still counts as too short. A
    // refused poke leaves m_lastGreeting alone and does not prolong the wait.
    if (m_lastGreeting && now - *m_lastGreeting <= pokeGap + 1e-9)
        return;
    m_lastGreeting = now;
    ++m_greeting;
    // Without motion the face changes at once and stays; with motion the
    // reaction the new count starts shows it.
    if (Appearance::shared().reduceMotion()) {
        // Must come before followReaction: the restart without motion carries over the surprise it
        // finds in m_look.
        Look look = m_look;
        look.surprise = pokeFace(m_greeting);
        apply(look, MascotCurve::instant());
    }
    followReaction();
}

void FlameMascot::mousePressEvent(QMouseEvent *event) {
    // A press that is not accepted travels on to the parent widget.
    m_pressed = animated() && event->button() == Qt::LeftButton;
    event->setAccepted(m_pressed);
}

// The whole frame is the target.
void FlameMascot::mouseReleaseEvent(QMouseEvent *event) {
    bool inside = rect().contains(event->position().toPoint());
    if (m_pressed && event->button() == Qt::LeftButton && inside)
        greet();
    m_pressed = false;
    event->setAccepted(animated());
}

// The reaction -----------------------------------------------------------------------

void FlameMascot::windowVisibilityChanged(bool visible) {
    m_visible = visible;
    followReaction();
}

void FlameMascot::followReaction() {
    if (reactionID() != m_reactionKey)
        restartReaction();
}

void FlameMascot::restartReaction() {
    ++m_chain;
    m_reactionKey = reactionID();
    if (!motionAllowed()) {
        // A poke's face stays where nothing moves.
        apply({false, false, m_look.surprise, 0}, MascotCurve::instant());
        return;
    }
    // Jumps to the default look first, so a reaction cut off midway leaves no tilt or poke face
    // behind when the blink starts.
    apply({}, MascotCurve::instant());
    apply({false, true, std::nullopt, 0}, blinkCurve);
    later(blinkLead, [this] { takePose(); });
}

void FlameMascot::takePose() {
    Look look = m_look;
    look.blinking = false;
    look.reacting = true;
    // A chain started by a poke gets here after about 0.1 seconds, inside the 0.5 limit, and shows
    // the poke's face. One started by a mood change a second after the poke does not.
    if (m_lastGreeting && m_environment.now() - *m_lastGreeting < pokeReaction)
        look.surprise = pokeFace(m_greeting);
    apply(look, poseCurve);
    // Goes by the base face, so a panicking flame shakes even while a poke has it winking.
    if (shakesOnReaction(base()))
        shake(0);
    else
        later(poseHold, [this] { settle(); });
}

// Only panic shows the shake; frazzled holds its tilt as long.
void FlameMascot::shake(int step) {
    // Five steps of 0.115 seconds take 0.575 in all, and the fifth goes straight on to settle.
    later(shakeStep, [this, step] {
        Look look = m_look;
        look.jitter = shakes[static_cast<std::size_t>(step)];
        apply(look, shakeCurve);
        if (step + 1 < static_cast<int>(shakes.size()))
            shake(step + 1);
        else
            settle();
    });
}

void FlameMascot::settle() {
    apply({}, settleCurve);
    idle();
}

void FlameMascot::idle() {
    // Each blink schedules the next, so idling lasts until the chain number changes.
    later(m_environment.idleGap(), [this] {
        apply({m_look.reacting, true, m_look.surprise, m_look.jitter}, MascotCurve::instant());
        later(idleBlink, [this] {
            apply({m_look.reacting, false, m_look.surprise, m_look.jitter}, MascotCurve::instant());
            idle();
        });
    });
}

void FlameMascot::later(double seconds, std::function<void()> step) {
    std::weak_ptr<bool> alive = m_alive;
    m_environment.after(seconds, [this, alive, chain = m_chain, step = std::move(step)] {
        // The order of the tests matters: m_chain may be read only once the mascot is known to
        // exist, since a supplied timer could run the step after its end.
        if (stillAlive(alive) && chain == m_chain)
            step();
    });
}

// Leaving the screen forgets the reaction; the pokes stay counted.
void FlameMascot::onScreenChanged() {
    if (onScreen()) {
        // The probe speaks only of changes: what it last said holds until
        // its next check.
        m_visible = m_probe != nullptr && m_probe->verdict();
        // Restarts whatever the key says, so a return to the screen plays the reaction again if
        // motion is allowed. Should the recheck report another verdict, the changed key starts it
        // anew.
        restartReaction();
        if (m_probe != nullptr)
            m_probe->recheck();
        return;
    }
    // Ends the running chain without starting another.
    ++m_chain;
    m_visible = false;
    m_reactionKey = reactionID();
    apply({}, MascotCurve::instant());
}

void FlameMascot::moodChanged() {
    // The look stays the same but its pose depends on the mood: a sleepy flame leans by -5 degrees
    // even at rest.
    apply(m_look, MascotCurve::instant());
    followReaction();
}

bool FlameMascot::event(QEvent *event) {
    bool handled = MascotFrame::event(event);
    if (event->type() == QEvent::ParentChange && m_probe != nullptr)
        m_probe->recheck(); // it may be in another window now
    return handled;
}

// Drawing ----------------------------------------------------------------------------

FlameMascot::Pose FlameMascot::targetPose() const {
    FlameExpression face = base();
    Pose pose;
    if (m_look.reacting) {
        if (face == FlameExpression::panic)
            pose.rotation = m_look.jitter * 8;
        else
            pose.rotation = face == FlameExpression::confused ? 10 : -6;
        bool squash = face == FlameExpression::melting;
        pose.scaleX = squash ? 1.12 : 1.045;
        pose.scaleY = squash ? 0.89 : 1.065;
        if (face == FlameExpression::panic || m_look.surprise == FlameExpression::delighted)
            pose.offsetY = -0.07;
    } else if (face == FlameExpression::sleepy) {
        pose.rotation = -5;
    }
    double side = std::min(width(), height());
    // Turns a share of the shorter side into pixels: -0.07 at 64 pixels is -4.48, which is
    // upwards.
    pose.offsetY *= side;
    return pose;
}

FlameMascot::Pose FlameMascot::pose(double now) const {
    double side = std::min(width(), height());
    // The offset channel holds a share of the side, so a lift in progress scales along with a
    // resize.
    return {m_rotation.at(now), m_scaleX.at(now), m_scaleY.at(now), m_offset.at(now) * side};
}

void FlameMascot::apply(const Look &look, MascotCurve curve) {
    double now = clock().now();
    FlameExpression before = shown();
    m_look = look;
    if (shown() != before) {
        m_previousFace = before;
        // Going to 0 at once and then aiming for 1 starts the cross-fade afresh, even when an
        // earlier one was unfinished.
        m_faceChange.aim(0, MascotCurve::instant(), now);
        m_faceChange.aim(1, curve, now);
        refreshTexts();
    }
    Pose target = targetPose();
    // At least 1, so that a frame without size does not lead to a division by zero below.
    double side = std::max(1, std::min(width(), height()));
    m_rotation.aim(target.rotation, curve, now);
    m_scaleX.aim(target.scaleX, curve, now);
    m_scaleY.aim(target.scaleY, curve, now);
    m_offset.aim(target.offsetY / side, curve, now);
    m_blink.aim(look.blinking ? 1 : 0, curve, now);
    update();
    followMotion();
}

// The pose turns and scales the whole picture, so one moving channel makes the entire frame dirty.
QRegion FlameMascot::movingRegion(double now) const {
    for (const MascotChannel *channel : {&m_rotation, &m_scaleX, &m_scaleY, &m_offset, &m_blink, &m_faceChange})
        if (channel->moving(now))
            return rect();
    return {};
}

void FlameMascot::paintFace(QPainter &painter, FlameExpression face, double blink, double scale, double opacity) const {
    if (opacity <= 0)
        return;
    double side = std::min(width(), height());
    // Centred on the origin, which paintEvent has moved to the middle. At side 64 and scale 1 the
    // frame is 49.92 by 63.8976, exactly 25 : 32.
    QRectF frame(-side * 0.78 / 2 * scale, -side * 0.9984 / 2 * scale, side * 0.78 * scale, side * 0.9984 * scale);
    QColor body = Palette::orange.in(this);
    QColor inner = FlameArtwork::standardInner();
    painter.setOpacity(opacity);
    // Eyes are open or shut, never both: a fade between the two would show
    // the open eyes through the closed lines.
    FlameArtwork::paint(painter, frame, {mood(), face, blink >= 0.5}, body, inner);
}

void FlameMascot::paintEvent(QPaintEvent *) {
    double now = clock().now();
    Pose drawn = pose(now);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving to the middle first makes the scaling and the turn pivot there. The drawing itself is
    // turned, then scaled, then shifted.
    painter.translate(width() / 2.0, height() / 2.0 + drawn.offsetY);
    painter.scale(drawn.scaleX, drawn.scaleY);
    painter.rotate(drawn.rotation);
    double blink = std::max(0.0, m_blink.at(now));
    // A spring can overshoot, so the value is clamped before it serves as an opacity.
    double change = std::clamp(m_faceChange.at(now), 0.0, 1.0);
    // The old face shrinks as it fades while the new one grows: at 0.5 both are drawn at scale
    // 0.965 and half opacity.
    if (change < 1)
        paintFace(painter, m_previousFace, blink, 1 - (1 - enteringScale) * change, 1 - change);
    paintFace(painter, shown(), blink, enteringScale + (1 - enteringScale) * change, change);
}

void FlameMascot::refreshTexts() {
    // The caption joins the sentence before the lookup, so the text looked up is whole, such as
    // "Flame: Working hard".
    std::string label(shown().label());
    if (animated()) {
        setAccessibleName(lookedUp("Flame: " + label + ". Poke for a reaction"));
        setToolTip(lookedUp("Poke the flame. It has opinions."));
    } else {
        setAccessibleName(lookedUp("Flame: " + label));
    }
}

} // namespace caldrix
