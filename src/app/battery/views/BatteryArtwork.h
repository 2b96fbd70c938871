#pragma once

#include "app/components/MotionWidget.h"
#include "app/components/Palette.h"
#include "core/battery/BatteryReading.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <QPainterPath>
#include <string>

namespace caldrix {

class FlameVisibility;
class ViewportWatcher;

// What the battery glyph shows of a charge and a state, and how it moves.
namespace batteryGlyph {

// The fill's share of the energy area: 0 for an absent or non-finite charge,
// else charge / 100 held to 0…1.
double fraction(std::optional<double> charge);
// The symbol over the fill: "questionmark" without a usable charge, none on
// battery, "bolt.fill" charging, "checkmark" charged, "pause.fill" plugged in.
std::optional<std::string> symbol(std::optional<double> charge, BatteryState state);
// Orange on battery at 20 % or less, mint otherwise: the waves and the
// symbol beside the fill.
AdaptiveColor color(std::optional<double> charge, BatteryState state);
// The outline, cap and fill in the same hue: Palette::lowChargeGlyph when
// low, else Palette::chargeGlyph, reading at 3:1 on the card.
AdaptiveColor shade(std::optional<double> charge, BatteryState state);

// The two colours of one drawing, resolved for its scheme.
struct Tones {
    QColor tone;
    QColor shade;
};

// Everything that decides whether the glyph moves.
struct MotionInputs {
    bool rendering = false;
    bool visible = false;   // the window shows it (the visibility probe)
    bool inViewport = true; // at least 5 % of it lies in its scroll viewport
    bool reduceMotion = false;
    bool lowPowerMode = false;
    double fraction = 0;
    BatteryState state = BatteryState::pluggedIn;
};
// True only when every input allows motion; plugged in never moves.
bool motion(const MotionInputs &inputs);

// How the glyph moves in a state: the waves cross the area's width once per
// waveSeconds (wave 1 slower), leftward on battery, rightward otherwise; the
// waves' opacity breathes from breathFrom to 1 and back, breathSeconds each way.
struct Motion {
    int direction = 1; // -1 leftward
    std::array<double, 2> waveSeconds{};
    double breathFrom = 1;
    double breathSeconds = 1;
};
Motion motionOf(BatteryState state);

// Wave index (0 or 1) of an area width x height: a sine line one period per
// width, sampled every 2 pt from -width to 2 width + 2, closed along the
// bottom edge. Empty when either side is not above 0.
QPainterPath wave(int index, double width, double height);
// The opacity of each wave over the fill: 0.22 and 0.14.
double waveOpacity(int index);

// The glyph at an instant: fill fraction, each wave's sideways shift in
// points and the waves' opacity. At rest: unshifted and opaque.
struct Frame {
    double fraction = 0;
    std::array<double, 2> shift{};
    double opacity = 1;
};

// Draws the fill (in shade) and its waves (in tone) of frame into area.
using FillPainter = std::function<void(QPainter &painter, const QRectF &area, const Tones &tones, const Frame &frame)>;
// Draws the glyph filling rect (82 x 45 on the page): outline, energy area
// with fill and waves as frame says (as paths unless fill is given), cap and
// symbol, in the glyph's colour for scheme.
void paint(QPainter &painter, const QRectF &rect, std::optional<double> charge, BatteryState state, const Frame &frame,
           ColorScheme scheme, const FillPainter &fill = {});
// The energy area inside rect: the body inset 5.
QRectF energyArea(const QRectF &rect);

} // namespace batteryGlyph

// The animated battery of the charge summary. While it is seen (window
// visible, in its scroll viewport), motion isn't reduced, Low Power Mode is
// off and it has charge to show, the waves flow and breathe on the
// motion clock; otherwise, and always in a render, it draws the still picture.
// A charge change alone glides the fill over 0.6 s while moving; a change of
// state or of motion restarts both motions. Colours resolve at paint time.
class BatteryArtwork : public MotionWidget {
public:
    static constexpr double glideSeconds = 0.6;

    BatteryArtwork(std::optional<double> charge, BatteryState state, bool rendering, bool lowPowerMode,
                   QWidget *parent = nullptr, MotionClock &clock = MotionClock::shared());
    ~BatteryArtwork() override;

    void set(std::optional<double> charge, BatteryState state, bool lowPowerMode);

    std::optional<double> charge() const { return m_charge; }
    BatteryState state() const { return m_state; }
    double fraction() const { return batteryGlyph::fraction(m_charge); }
    bool motion() const;
    // The picture at now.
    batteryGlyph::Frame frameAt(double now) const;

    // The visibility probe; none in a render.
    FlameVisibility *visibility() const { return m_visibility; }
    bool windowVisible() const { return m_visible; }
    bool inViewport() const;

    QSize sizeHint() const override { return {82, 45}; }

protected:
    QRegion movingRegion(double now) const override;
    int framesPerSecond(double now) const override;
    void onScreenChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct FillCache;
    struct Glide {
        double from;
        double start;
    };
    void setWindowVisible(bool visible);
    // Applies a change of inputs made after the old values were noted.
    void follow(double oldFraction, BatteryState oldState);
    double drawnFraction(double now) const;

    std::unique_ptr<FillCache> m_fill;
    std::optional<double> m_charge;
    BatteryState m_state;
    bool m_rendering;
    bool m_lowPowerMode;
    bool m_visible = false;
    bool m_moving = false;    // motion() as last followed
    double m_motionStart = 0; // clock instant both motions started from
    std::optional<Glide> m_glide;
    FlameVisibility *m_visibility = nullptr; // Owned, as a child; none in a render.
    ViewportWatcher *m_viewport = nullptr;   // Owned, as a child object; none in a render.
};

} // namespace caldrix
