/*
 * Draws two memory figures as slanted plates and animates from one layout to the next. unitGB
 * picks the plate size, MemoryStack::of turns the figures into fills, opacities and a lift, and
 * MemoryPlates holds the old and new layout with the start time of the change. Painting asks
 * MemoryPlates for the layout at the clock's time, mixed while a change runs. MemoryLayers feeds
 * it new figures, tells the motion base which region moves, and ends a change early when motion is
 * off or the widget is off screen.
 */
#include "app/overview/views/MemoryLayers.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/overview/ArtworkFit.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double bytesPerGB = 1073741824.0; // 2^30
constexpr std::uint64_t firstUnit = 8;
constexpr double plateWidth = 80;
constexpr double plateHeight = 8;
constexpr double slotPitch = 10; // 8 pt plates, 2 pt apart
constexpr double plateRadius = 3;
constexpr double slant = 0.13; // rise per point of width
constexpr QSizeF frame(100, 86);
constexpr double bottomPadding = 5;

// Plates a figure takes at unit GB each; an absent figure takes one.
double platesOf(std::optional<std::uint64_t> bytes, double unit) {
    // Rounded up, since a partly filled plate takes a whole slot: 18 GB at 8 GB each is 2.25, so 3
    // plates. Zero bytes take none, while an absent figure needs a slot for its placeholder.
    return bytes ? std::ceil(static_cast<double>(*bytes) / bytesPerGB / unit) : 1;
}

MemoryPile pileOf(std::optional<std::uint64_t> bytes, double unit) {
    MemoryPile pile;
    double plates = static_cast<double>(bytes.value_or(0)) / bytesPerGB / unit;
    for (int slot = 0; slot < MemoryPile::slotCount; ++slot) {
        // Each slot takes what is left above the slots below it: 2.25 plates give fills of 1, 1,
        // 0.25 and then 0.
        double fill = std::clamp(plates - slot, 0.0, 1.0);
        pile.fills[static_cast<std::size_t>(slot)] = fill;
        pile.opacities[static_cast<std::size_t>(slot)] = fill > 0 ? 1 : 0;
    }
    pile.placeholder = bytes ? 0 : 1;
    return pile;
}

double mix(double from, double to, double share) {
    return from + (to - from) * share;
}

MemoryPile mixPiles(const MemoryPile &from, const MemoryPile &to, double share) {
    MemoryPile pile;
    for (std::size_t slot = 0; slot < MemoryPile::slotCount; ++slot) {
        pile.fills[slot] = mix(from.fills[slot], to.fills[slot], share);
        // Opacity is mixed along with the fill, so a plate that appears or goes fades as its fill
        // changes.
        pile.opacities[slot] = mix(from.opacities[slot], to.opacities[slot], share);
    }
    pile.placeholder = mix(from.placeholder, to.placeholder, share);
    return pile;
}

// The slanted frame of the piles: the origin at the left end of the base,
// y up the pile is negative, and x lifts each point by slant times x.
QTransform pileTransform(const QRectF &bounds) {
    double left = (frame.width() - plateWidth) / 2;
    // Maps y to y - 0.13x + 86, so the right end of a plate, at x = 80, sits 10.4 higher than the
    // left. Qt applies the left factor of a product first, so the slant comes before the fit into
    // bounds.
    QTransform pile(1, -slant, 0, 1, left, frame.height());
    return pile * artworkFit(bounds, QSizeF(frame.width(), frame.height() + bottomPadding));
}

QRectF slotRect(double lift, int slot) {
    // With no lift, slot 2 spans y from -28 to -20.
    return QRectF(0, -plateHeight - lift - slotPitch * slot, plateWidth, plateHeight);
}

void paintPlate(QPainter &painter, const QRectF &plate, double fill, const QColor &color) {
    painter.fillPath(continuousRoundedRect(plate, plateRadius), Palette::withOpacity(color, 0.11));
    if (!(fill > 0))
        return;
    QRectF filled(plate.topLeft(), QSizeF(plateWidth * fill, plate.height()));
    // The gradient runs over the filled part, not the whole plate, so full colour falls at the end
    // of the fill.
    QLinearGradient gradient(filled.topLeft(), filled.topRight());
    gradient.setColorAt(0, Palette::withOpacity(color, 0.65));
    gradient.setColorAt(1, color);
    painter.fillPath(continuousRoundedRect(filled, plateRadius), gradient);
}

// The outline tells that a reading is missing: in the hue's graphic tone, so
// it reads at 3:1 on the card in both schemes (the fill tone at the faint
// opacity a plate's track has would not).
void paintPlaceholder(QPainter &painter, const QRectF &plate, const QColor &outline, const QColor &mark) {
    QPen dashed(outline, 1);
    dashed.setDashPattern({3, 3});
    // Moving the path in by half the pen's width keeps the stroke within the plate.
    painter.strokePath(continuousRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), plateRadius - 0.5), dashed);
    painter.setFont(Fonts::system(7, QFont::DemiBold));
    painter.setPen(mark);
    painter.drawText(plate, Qt::AlignCenter, AppLocalization::shared().text(QStringLiteral("?")));
}

struct PileColors {
    QColor fill;
    QColor outline;
    QColor mark;
};

void paintPile(QPainter &painter, const MemoryPile &pile, double lift, const PileColors &colors) {
    for (int slot = 0; slot < MemoryPile::slotCount; ++slot) {
        double opacity = pile.opacities[static_cast<std::size_t>(slot)];
        if (!(opacity > 0))
            continue;
        painter.setOpacity(opacity);
        paintPlate(painter, slotRect(lift, slot), pile.fills[static_cast<std::size_t>(slot)], colors.fill);
    }
    if (pile.placeholder > 0) {
        painter.setOpacity(pile.placeholder);
        paintPlaceholder(painter, slotRect(lift, 0), colors.outline, colors.mark);
    }
    painter.setOpacity(1);
}

} // namespace

MemoryStack MemoryStack::of(std::optional<std::uint64_t> ram, std::optional<std::uint64_t> swap) {
    double unit = static_cast<double>(MemoryLayers::unitGB(ram, swap));
    // The lift counts whole plates: 18 GB of RAM at 8 GB each lifts the swap pile by 30 points,
    // clear of the partly filled third plate.
    return {pileOf(ram, unit), pileOf(swap, unit), slotPitch * platesOf(ram, unit)};
}

MemoryStack MemoryStack::between(const MemoryStack &from, const MemoryStack &to, double share) {
    return {mixPiles(from.ram, to.ram, share), mixPiles(from.swap, to.swap, share),
            mix(from.swapLift, to.swapLift, share)};
}

void MemoryPlates::moveTo(const MemoryStack &stack, bool animated, double now) {
    // The layout on screen must be read before m_to and m_since change; a change that interrupts
    // another then starts from the mixed state.
    m_from = at(now);
    m_to = stack;
    m_since = animated ? std::optional(now) : std::nullopt;
}

MemoryStack MemoryPlates::at(double now) const {
    if (!moving(now))
        return m_to;
    return MemoryStack::between(m_from, m_to, easeInOut((now - *m_since) / changeSeconds));
}

void MemoryPlates::paint(QPainter &painter, const QRectF &bounds, double now, ColorScheme scheme) const {
    MemoryStack stack = at(now);
    QColor mark = Palette::secondary.resolve(scheme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Combined with the painter's current transform rather than replacing it, so one set by the
    // caller still counts.
    painter.setTransform(pileTransform(bounds), true);
    auto colors = [&](const AdaptiveColor &hue) {
        return PileColors{hue.resolve(scheme), hue.graphic().resolve(scheme), mark};
    };
    paintPile(painter, stack.ram, 0, colors(Palette::indigo));
    paintPile(painter, stack.swap, stack.swapLift, colors(Palette::orange));
    painter.restore();
}

QRectF MemoryPlates::platesRect(const QRectF &bounds) {
    QRectF highest = slotRect(0, MemoryPile::slotCount - 1);
    // Spans from the top of the highest slot down to the base; mapRect then gives the upright box
    // around the slanted shape.
    QRectF pile(highest.topLeft(), QPointF(plateWidth, 0));
    // A pen's width of room for the edges' antialiasing.
    return pileTransform(bounds).mapRect(pile).adjusted(-1, -1, 1, 1);
}

MemoryLayers::MemoryLayers(std::optional<std::uint64_t> ram, std::optional<std::uint64_t> swap, bool animated,
                           QWidget *parent, MotionClock &clock)
    : MotionWidget(parent, clock), m_ram(ram), m_swap(swap), m_animated(animated),
      m_plates(MemoryStack::of(ram, swap)) {
    followLanguage(this);
}

// The piles are rounded up separately: 64 GB of RAM and 2 GB of swap take 8 + 1 plates at 8 GB,
// one too many, and 4 + 1 at 16 GB, so the unit is 16.
std::uint64_t MemoryLayers::unitGB(std::optional<std::uint64_t> ram, std::optional<std::uint64_t> swap) {
    std::uint64_t unit = firstUnit;
    // Both figures fit in two plates long before the unit could overflow.
    while (platesOf(ram, double(unit)) + platesOf(swap, double(unit)) > MemoryPile::slotCount &&
           unit <= std::numeric_limits<std::uint64_t>::max() / 2)
        unit *= 2;
    return unit;
}

void MemoryLayers::setMemory(std::optional<std::uint64_t> ram, std::optional<std::uint64_t> swap) {
    // Repeated figures leave a running change alone instead of starting it again.
    if (ram == m_ram && swap == m_swap)
        return;
    m_ram = ram;
    m_swap = swap;
    m_plates.moveTo(MemoryStack::of(ram, swap), m_animated && onScreen(), clock().now());
    update();
    followMotion();
}

void MemoryLayers::setAnimated(bool animated) {
    m_animated = animated;
    // Needs the new flag already stored, since it decides by m_animated whether to end the change.
    settleWithoutMotion();
    followMotion();
}

QSize MemoryLayers::sizeHint() const {
    return QSizeF(frame.width(), frame.height() + bottomPadding).toSize();
}

void MemoryLayers::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    m_plates.paint(painter, QRectF(rect()), clock().now(), Palette::scheme(this));
}

QRegion MemoryLayers::movingRegion(double now) const {
    if (!m_plates.moving(now))
        return {};
    return MemoryPlates::platesRect(QRectF(rect())).toAlignedRect();
}

// Without motion or off screen a running change ends at its new layout.
void MemoryLayers::settleWithoutMotion() {
    if ((!m_animated || !onScreen()) && m_plates.moving(clock().now())) {
        m_plates.settle();
        update();
    }
}

} // namespace caldrix
