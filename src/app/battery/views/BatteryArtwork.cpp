/*
 * Draws a battery glyph whose fill shows the charge and can carry moving waves. The free functions
 * hold the geometry, colours and motion values, and their paint draws one Frame, filling through
 * paths or through a painter handed in. The widget turns changes of charge, state, visibility and
 * settings into a motion start and an optional glide in follow; frameAt then derives each Frame
 * from the clock alone. While moving, paintEvent hands in FillCache, whose bitmaps must match what
 * the path version draws.
 */
#include "app/battery/views/BatteryArtwork.h"

#include "app/components/Cards.h"
#include "app/components/mascot/FlameVisibility.h"
#include "app/components/Symbols.h"
#include "app/components/ViewportWatcher.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <QEvent>
#include <QPainter>

namespace caldrix {

namespace batteryGlyph {

namespace {

constexpr double bodyGap = 3;
constexpr QSizeF capSize{4, 17};
constexpr double bodyRadius = 9;
constexpr double energyInset = 5;
constexpr double fillRadius = 5;
constexpr double symbolSize = 23;
constexpr double viewportThreshold = 0.05;

struct WaveShape {
    double phase;
    double amplitude; // share of the height
    double baseline;  // share of the height, from the top
    double opacity;
};
// At a height of 50 the first wave swings 6 about a baseline of 21, so its edge runs between 15
// and 27 from the top.
constexpr std::array<WaveShape, 2> waves{WaveShape{0, 0.12, 0.42, 0.22},
                                         WaveShape{0.7 * std::numbers::pi, 0.08, 0.7, 0.14}};

// A missing, NaN or infinite charge counts as unknown, which gives an empty fill and a question
// mark.
bool usable(std::optional<double> charge) {
    return charge && std::isfinite(*charge);
}

// The gap and the cap take 7 points off the right: a rect 60 wide has a body of 53. A rect
// narrower than that gets an empty body, not a negative one.
QRectF bodyOf(const QRectF &rect) {
    return {rect.left(), rect.top(), std::max(0.0, rect.width() - bodyGap - capSize.width()), rect.height()};
}

} // namespace

// Percent to a share held within 0 and 1: 130 gives 1 and -5 gives 0.
double fraction(std::optional<double> charge) {
    if (!usable(charge))
        return 0;
    return std::min(1.0, std::max(0.0, *charge / 100));
}

// An unknown charge wins over the state, so the question mark shows even while charging. No value
// means that no symbol is drawn.
std::optional<std::string> symbol(std::optional<double> charge, BatteryState state) {
    if (!usable(charge))
        return "questionmark";
    switch (state) {
    case BatteryState::onBattery:
        return std::nullopt;
    case BatteryState::charging:
        return "bolt.fill";
    case BatteryState::charged:
        return "checkmark";
    case BatteryState::pluggedIn:
        return "pause.fill";
    }
    return std::nullopt;
}

namespace {

// The limit includes 20 itself and applies only on battery; color and shade both ask here, so the
// two tones switch together.
bool low(std::optional<double> charge, BatteryState state) {
    return state == BatteryState::onBattery && usable(charge) && *charge <= 20;
}

} // namespace

AdaptiveColor color(std::optional<double> charge, BatteryState state) {
    return low(charge, state) ? Palette::orange : Palette::mint;
}

AdaptiveColor shade(std::optional<double> charge, BatteryState state) {
    return low(charge, state) ? Palette::lowChargeGlyph : Palette::chargeGlyph;
}

bool motion(const MotionInputs &in) {
    return !in.rendering && in.visible && in.inViewport && !in.reduceMotion && !in.lowPowerMode && in.fraction > 0 &&
           in.state != BatteryState::pluggedIn;
}

// The second wave takes 1.35 times as long as the first, so the two drift apart: 2.8 s and 3.78 s
// while charging. On battery the waves run left, otherwise right.
Motion motionOf(BatteryState state) {
    double base = 9.0;
    if (state == BatteryState::onBattery)
        base = 5.5;
    else if (state == BatteryState::charging)
        base = 2.8;
    bool charged = state == BatteryState::charged;
    return {state == BatteryState::onBattery ? -1 : 1, {base, base * 1.35}, charged ? 0.76 : 0.86, charged ? 2.8 : 1.7};
}

// The outline runs from -width to at least 2 * width, with a period of exactly one width. A shift
// of up to one width either way therefore still covers the area, and the wrap back to zero shows
// no jump. The index must be 0 or 1.
QPainterPath wave(int index, double width, double height) {
    QPainterPath path;
    // Written as a negation so that NaN is turned away too; a zero width would divide by zero
    // below.
    if (!(width > 0) || !(height > 0))
        return path;
    const WaveShape &shape = waves[static_cast<std::size_t>(index)];
    double baseline = shape.baseline * height;
    double amplitude = shape.amplitude * height;
    path.moveTo(-width, height);
    for (long step = 0;; ++step) {
        double x = -width + 2.0 * static_cast<double>(step);
        if (x > 2 * width + 2)
            break;
        path.lineTo(x, baseline + amplitude * std::sin(shape.phase + 2 * std::numbers::pi * x / width));
    }
    path.lineTo(2 * width + 2, height);
    path.closeSubpath();
    return path;
}

double waveOpacity(int index) {
    return waves[static_cast<std::size_t>(index)].opacity;
}

// The result can have a negative size for a small rect, so paint checks it before filling. A rect
// of 60 by 30 gives 43 by 20.
QRectF energyArea(const QRectF &rect) {
    return bodyOf(rect).adjusted(energyInset, energyInset, -energyInset, -energyInset);
}

namespace {

QPainterPath fillShape(const QRectF &area, double fraction) {
    return continuousRoundedRect(QRectF(area.topLeft(), QSizeF(area.width() * fraction, area.height())), fillRadius);
}

// The fill and its waves drawn as paths, clipped to the fill's shape. The
// fill itself never breathes: its edge is the charge a reader looks for.
void paintFillPaths(QPainter &painter, const QRectF &area, const Tones &tones, const Frame &frame) {
    painter.save();
    painter.setClipPath(fillShape(area, frame.fraction));
    // Filled before the opacity is set, so the shade stays solid under the breathing waves.
    painter.fillRect(area, tones.shade);
    painter.translate(area.topLeft());
    painter.setOpacity(frame.opacity);
    const QColor &tone = tones.tone;
    for (int index = 0; index < 2; ++index) {
        QPainterPath path = wave(index, area.width(), area.height());
        painter.fillPath(path.translated(frame.shift[static_cast<std::size_t>(index)], 0),
                         Palette::withOpacity(tone, waveOpacity(index)));
    }
    painter.restore();
}

} // namespace

// Draws the body's tint and outline, then the fill, the cap and last the symbol, which has to lie
// over the fill. An empty fill function means the path version.
void paint(QPainter &painter, const QRectF &rect, std::optional<double> charge, BatteryState state, const Frame &frame,
           ColorScheme scheme, const FillPainter &fill) {
    Tones tones{color(charge, state).resolve(scheme), shade(charge, state).resolve(scheme)};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF body = bodyOf(rect);

    painter.fillPath(continuousRoundedRect(body, bodyRadius), Palette::withOpacity(tones.tone, 0.035));
    painter.setPen(QPen(tones.shade, 2));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so the stroke stays within the body; the radius shrinks by
    // the same point to keep the corners parallel.
    painter.drawPath(continuousRoundedRect(body.adjusted(1, 1, -1, -1), bodyRadius - 1));

    QRectF area = energyArea(rect);
    bool filled = area.width() > 0 && area.height() > 0 && frame.fraction > 0;
    if (filled) {
        if (fill)
            fill(painter, area, tones, frame);
        else
            paintFillPaths(painter, area, tones, frame);
    }

    // For a rect 60 wide the body ends at 53 and the cap spans 56 to 60, flush with the right
    // edge.
    QRectF cap(body.right() + bodyGap, rect.center().y() - capSize.height() / 2, capSize.width(), capSize.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(tones.shade);
    painter.drawRoundedRect(cap, capSize.width() / 2, capSize.width() / 2);

    if (std::optional<std::string> name = symbol(charge, state)) {
        QRectF square(0, 0, symbolSize, symbolSize);
        square.moveCenter(body.center());
        // In the hue beside the fill, cut out of it in the card's colour over it.
        QPainterPath over = filled ? fillShape(area, frame.fraction) : QPainterPath();
        // With no fill, nothing is subtracted and this clip is the whole rect, so the single draw
        // shows the full symbol.
        QPainterPath beside;
        beside.addRect(rect);
        beside = beside.subtracted(over);
        painter.save();
        painter.setClipPath(beside);
        Symbols::draw(painter, square, *name, tones.tone);
        painter.restore();
        if (filled) {
            painter.save();
            painter.setClipPath(over);
            Symbols::draw(painter, square, *name, Palette::card.resolve(scheme));
            painter.restore();
        }
    }
    painter.restore();
}

} // namespace batteryGlyph

// The moving fill from bitmaps: each wave's band drawn once per size, tone
// and scale, and the fill's shape once per fraction, so a frame only blits.
struct BatteryArtwork::FillCache {
    // The size in device pixels, the tone and the scale are the key of the bands; a change in one
    // of them rebuilds everything.
    QSize pixels;
    QColor tone;
    double scale = 0;
    double width = 0;
    std::array<QImage, 2> bands;
    QImage shape;
    // -1 lies outside the range of fractions, so it forces the shape to be drawn.
    double shapeFraction = -1;
    QImage layer;

    void paint(QPainter &painter, const QRectF &area, const batteryGlyph::Tones &tones,
               const batteryGlyph::Frame &frame) {
        // Device pixels per point, whatever paints it (a window, a render).
        double ratio = std::max(1.0, painter.deviceTransform().m11());
        QSize size = (area.size() * ratio).toSize();
        // The shade is not part of the key because it is filled in afresh on each frame.
        if (size != pixels || tones.tone != tone || ratio != scale)
            prepare(size, tones.tone, ratio, area.size());
        // Must follow the check above: prepare resets shapeFraction, so a new size redraws the
        // shape even at an unchanged fraction.
        if (frame.fraction != shapeFraction)
            prepareShape(frame.fraction, area.size());
        // The fill stands still; only the waves breathe.
        layer.fill(Qt::transparent);
        QPainter compose(&layer);
        compose.setOpacity(frame.opacity);
        // A band's image begins one width left of the area, hence the subtraction; the shift then
        // moves it as it moves the path.
        for (std::size_t index = 0; index < 2; ++index)
            compose.drawImage(QPointF(frame.shift[index] - width, 0), bands[index]);
        compose.setOpacity(1);
        // Puts the shade beneath the waves already drawn, at full opacity, which gives the same
        // stack as filling it first.
        compose.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        compose.fillRect(QRectF(QPointF(0, 0), area.size()), tones.shade);
        // Keeps the layer only where the shape is opaque, which cuts it at the charge and rounds
        // its corners.
        compose.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        compose.drawImage(QPointF(0, 0), shape);
        // Painting on the layer has to end before it serves as a source.
        compose.end();
        painter.drawImage(area.topLeft(), layer);
    }

private:
    // Reads scale, so prepare must store the new ratio before it asks for an image. With that
    // ratio set, painters on the image work in points.
    QImage blank(QSize size) const {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        return image;
    }
    void prepare(QSize size, const QColor &color, double ratio, QSizeF area) {
        pixels = size;
        tone = color;
        scale = ratio;
        width = area.width();
        layer = blank(size);
        for (int index = 0; index < 2; ++index) {
            // Room for the wave's whole span: at a width of 43 and a ratio of 2 that is 131
            // points, or 262 pixels. The translation below brings its start at -width to the
            // image's left edge.
            QImage band = blank(QSize(static_cast<int>(std::ceil((3 * width + 2) * ratio)), size.height()));
            QPainter drawn(&band);
            drawn.setRenderHint(QPainter::Antialiasing);
            drawn.translate(width, 0);
            drawn.fillPath(batteryGlyph::wave(index, area.width(), area.height()),
                           Palette::withOpacity(tone, batteryGlyph::waveOpacity(index)));
            bands[static_cast<std::size_t>(index)] = band;
        }
        shapeFraction = -1;
    }
    void prepareShape(double fraction, QSizeF area) {
        shapeFraction = fraction;
        shape = blank(pixels);
        QPainter drawn(&shape);
        drawn.setRenderHint(QPainter::Antialiasing);
        // Only the alpha of this colour counts, as the shape serves as a mask. The radius has to
        // equal fillRadius, or the corners would change when motion starts.
        drawn.fillPath(continuousRoundedRect(QRectF(0, 0, area.width() * fraction, area.height()), 5), Qt::black);
    }
};

// A render gets no watchers and no connection, since motion is false for it anyway. The viewport
// and appearance callbacks pass the present fraction and state, so follow reacts only if the
// motion itself has changed.
BatteryArtwork::BatteryArtwork(std::optional<double> charge, BatteryState state, bool rendering, bool lowPowerMode,
                               QWidget *parent, MotionClock &clock)
    : MotionWidget(parent, clock), m_fill(std::make_unique<FillCache>()), m_charge(charge), m_state(state),
      m_rendering(rendering), m_lowPowerMode(lowPowerMode) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!rendering) {
        m_visibility = new FlameVisibility([this](bool visible) { setWindowVisible(visible); }, this);
        m_viewport =
            new ViewportWatcher(*this, batteryGlyph::viewportThreshold, [this](bool) { follow(fraction(), m_state); });
        connect(&Appearance::shared(), &Appearance::changed, this, [this] { follow(fraction(), m_state); });
    }
}

// The probe's callback reaches setWindowVisible and so this object's members. Left to the parent's
// deletion of its children, it would go only after those members are destroyed.
BatteryArtwork::~BatteryArtwork() {
    // The probe's last report comes while the glyph is still whole.
    delete m_visibility;
    m_visibility = nullptr;
}

// Without a watcher the glyph counts as inside.
bool BatteryArtwork::inViewport() const {
    return m_viewport == nullptr || m_viewport->inside();
}

bool BatteryArtwork::motion() const {
    return batteryGlyph::motion({m_rendering, m_visible && onScreen(), inViewport(),
                                 Appearance::shared().reduceMotion(), m_lowPowerMode, fraction(), m_state});
}

void BatteryArtwork::set(std::optional<double> charge, BatteryState state, bool lowPowerMode) {
    // Taken before the members change, because fraction() reads m_charge.
    double oldFraction = fraction();
    BatteryState oldState = m_state;
    m_charge = charge;
    m_state = state;
    m_lowPowerMode = lowPowerMode;
    follow(oldFraction, oldState);
    update();
}

void BatteryArtwork::setWindowVisible(bool visible) {
    m_visible = visible;
    follow(fraction(), m_state);
}

// Clearing m_visible keeps the glyph still when it returns to the screen until the probe confirms
// the window.
void BatteryArtwork::onScreenChanged() {
    if (!onScreen())
        m_visible = false; // until the probe reports the window again
    else if (m_visibility != nullptr)
        m_visibility->recheck();
    follow(fraction(), m_state);
}

// A charge change alone glides while moving; a change of state or of motion
// starts both motions afresh and ends a glide, so the fill stands at once.
void BatteryArtwork::follow(double oldFraction, BatteryState oldState) {
    double now = clock().now();
    bool moving = motion();
    double target = fraction();
    if (target != oldFraction)
        m_glide = moving ? std::optional<Glide>(Glide{oldFraction, now}) : std::nullopt;
    // Has to come after the glide is set above, so that a change of charge and state together ends
    // without one.
    if (m_state != oldState || moving != m_moving) {
        m_motionStart = now;
        m_glide.reset();
    }
    m_moving = moving;
    followMotion();
}

// From 0.4 to 0.8 it draws 0.4 plus 0.4 times the eased progress. An expired glide may stay
// stored; the target is returned from then on.
double BatteryArtwork::drawnFraction(double now) const {
    double target = fraction();
    if (!m_glide)
        return target;
    double progress = (now - m_glide->start) / glideSeconds;
    if (progress >= 1)
        return target;
    return m_glide->from + (target - m_glide->from) * easeInOut(progress);
}

// A glyph that is not moving gets unshifted waves at full opacity. Otherwise both motions are
// computed from the time since m_motionStart, so skipped frames cause no drift.
batteryGlyph::Frame BatteryArtwork::frameAt(double now) const {
    batteryGlyph::Frame frame{drawnFraction(now), {}, 1};
    if (!m_moving)
        return frame;
    batteryGlyph::Motion motion = batteryGlyph::motionOf(m_state);
    double elapsed = std::max(0.0, now - m_motionStart);
    double width = batteryGlyph::energyArea(QRectF(rect())).width();
    // Charging, 3.5 s in and 43 wide, the first wave has made 1.25 rounds and is shifted by 0.25 *
    // 43 = 10.75.
    for (std::size_t index = 0; index < 2; ++index)
        frame.shift[index] = motion.direction * std::fmod(elapsed / motion.waveSeconds[index], 1.0) * width;
    double span = motion.breathSeconds;
    // One breath goes up and back down in two spans. With a span of 1.7 s, 2.55 s is past the top
    // and gives (3.4 - 2.55) / 1.7 = 0.5 on the way down.
    double phase = std::fmod(elapsed, 2 * span);
    double eased = easeInOut(phase <= span ? phase / span : (2 * span - phase) / span);
    frame.opacity = motion.breathFrom + (1 - motion.breathFrom) * eased;
    return frame;
}

// An empty region means nothing moves. The glide's end is checked against the clock because
// m_glide is not cleared when it runs out.
QRegion BatteryArtwork::movingRegion(double now) const {
    bool gliding = m_glide && now < m_glide->start + glideSeconds;
    if (!m_moving && !gliding)
        return {};
    return batteryGlyph::energyArea(QRectF(rect())).toAlignedRect();
}

// At most a point and a half of wave travel a frame, and never fewer than 8
// frames a second for the breathing: slow waves and a slow breath read as
// smooth at that, and each frame costs a repaint of the whole fill.
int BatteryArtwork::framesPerSecond(double) const {
    double width = batteryGlyph::energyArea(QRectF(rect())).width();
    // The first wave is the faster one, so it sets the rate. At 43 wide, charging gives 43 / 2.8 /
    // 1.5, rounded up to 11 frames; on battery the result is 6, raised to 8.
    double speed = width / batteryGlyph::motionOf(m_state).waveSeconds[0];
    return std::clamp(static_cast<int>(std::ceil(speed / 1.5)), 8, MotionClock::maxFramesPerSecond);
}

// At rest it draws as a render does; moving, the fill comes from bitmaps.
void BatteryArtwork::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Left empty at rest, which makes paint use paths.
    batteryGlyph::FillPainter fill;
    if (m_moving)
        fill = [this](QPainter &on, const QRectF &area, const batteryGlyph::Tones &tones,
                      const batteryGlyph::Frame &frame) { m_fill->paint(on, area, tones, frame); };
    batteryGlyph::paint(painter, QRectF(rect()), m_charge, m_state, frameAt(clock().now()), Palette::scheme(this),
                        fill);
}

// The layers follow a new size at once and the motions start again.
void BatteryArtwork::resizeEvent(QResizeEvent *event) {
    // The bitmaps need no reset here, as FillCache compares the pixel size at its next paint.
    m_glide.reset();
    m_motionStart = clock().now();
    MotionWidget::resizeEvent(event);
}

} // namespace caldrix
