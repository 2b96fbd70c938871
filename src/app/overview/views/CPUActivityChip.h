#pragma once

#include "app/components/MotionWidget.h"
#include "app/components/StillLayer.h"
#include "app/overview/views/ChipPixels.h"
#include "platform/Appearance.h"

#include <memory>
#include <optional>
#include <QTransform>

namespace caldrix {

// The processor chip: six pins on each side, the rounded body, the 5 x 5
// grid in its middle and, before the first reading, a question mark over it.
// The grid is the live one when given, else the still image.
struct ChipPainter {
    static constexpr double side = 96;
    static constexpr double gridSide = 55;

    std::optional<double> usage;
    ColorScheme scheme = ColorScheme::light;
    const ChipPixels *live = nullptr; // Not owned.
    // Not owned; where given, the live fills are cut from its picture of the
    // lit grid instead of being filled shape by shape.
    StillLayer *litCells = nullptr;

    // The chip centred in bounds, smaller where they are too small for it.
    void paint(QPainter &painter, const QRectF &bounds, double now) const;
    // The two layers of paint: what never moves, and over it what may.
    void paintStill(QPainter &painter, const QRectF &bounds) const;
    void paintMoving(QPainter &painter, const QRectF &bounds, double now) const;
    // From the chip's own side x side box to bounds.
    static QTransform placement(const QRectF &bounds);
    // Where the grid lies for bounds.
    static QRectF gridRect(const QRectF &bounds);
};

// The artwork of the whole-machine CPU tile: the chip whose grid fills with
// the share of the machine's CPU capacity in use. While the caller allows
// motion and it is on screen, the lit cells pulse; hidden, it shows the same
// share without motion. A render draws the still image and never makes the
// live grid.
class CPUActivityChip : public MotionWidget {
public:
    CPUActivityChip(std::optional<double> usage, bool animated, bool rendering, QWidget *parent = nullptr,
                    MotionClock &clock = MotionClock::shared());

    void setUsage(std::optional<double> usage);
    void setAnimated(bool animated);
    std::optional<double> usage() const { return m_usage; }

    // The live grid; null in a render.
    const ChipPixels *pixels() const { return m_pixels.get(); }

    // The grid of usage drawn once, in the palette's orange of scheme.
    static void stillPixels(QPainter &painter, const QRectF &grid, std::optional<double> usage, ColorScheme scheme);

    QSize sizeHint() const override;

protected:
    QRegion movingRegion(double now) const override;
    int framesPerSecond(double) const override { return ChipPixels::framesPerSecond; }
    void onScreenChanged() override { apply(); }
    void paintEvent(QPaintEvent *event) override;

private:
    // whole: repaint the whole chip, else only its grid.
    void apply(bool whole = true);

    std::optional<double> m_usage;
    bool m_animated;
    std::unique_ptr<ChipPixels> m_pixels; // Owned; null in a render.
    StillLayer m_face;
    StillLayer m_lit;
};

} // namespace caldrix
