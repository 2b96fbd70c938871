/*
 * Draws a processor chip whose middle grid fills with a CPU share, split into a layer that never
 * moves and one that may. ChipPainter draws in a fixed 96 x 96 box that placement() maps onto the
 * bounds; CPUActivityChip holds the reading, the live grid and two cached bitmaps. A new reading,
 * motion flag or screen state goes through apply(), which asks for the repaint and updates the
 * live grid. paintEvent() then draws the cached still layer and puts the moving one over it.
 */
#include "app/overview/views/CPUActivityChip.h"

#include "app/components/Cards.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"
#include "app/overview/ArtworkFit.h"

#include <QPainter>
#include <QtGlobal>

namespace caldrix {

namespace {

constexpr int pinsPerSide = 6;
constexpr double pinLength = 5; // across the chip's edge
constexpr double pinWidth = 4;  // along it
constexpr double pinPitch = 8;  // 4 pt pins with 4 pt between them
constexpr double pinsInset = 5; // from the frame's edge to the pins' outer end
constexpr double bodySide = 78;
constexpr double cpuActivityChipBodyRadius = 16;
constexpr double questionMarkSide = 22;

QRectF centred(const QRectF &bounds, double side) {
    QRectF square(0, 0, side, side);
    square.moveCenter(bounds.center());
    return square;
}

void paintPins(QPainter &painter, const QRectF &frame, const QColor &color) {
    double side = frame.width();
    // Centres the row of pins: six take 5 * 8 + 4 = 44, so on a side of 96 the first starts at 26.
    double first = (side - (pinsPerSide - 1) * pinPitch - pinWidth) / 2;
    // Mirrors pinsInset on the opposite edge: 96 - 5 - 5 = 86. The near pins end at 10 while the
    // body starts at 9, so pins and body overlap by one unit.
    double far = side - pinsInset - pinLength;
    for (int pin = 0; pin < pinsPerSide; ++pin) {
        double along = first + pin * pinPitch;
        const QRectF pins[] = {{pinsInset, along, pinLength, pinWidth},
                               {far, along, pinLength, pinWidth},
                               {along, pinsInset, pinWidth, pinLength},
                               {along, far, pinWidth, pinLength}};
        for (const QRectF &rect : pins)
            painter.fillPath(continuousRoundedRect(rect.translated(frame.topLeft()), pinWidth / 2), color);
    }
}

} // namespace

void ChipPainter::paint(QPainter &painter, const QRectF &bounds, double now) const {
    paintStill(painter, bounds);
    paintMoving(painter, bounds, now);
}

void ChipPainter::paintStill(QPainter &painter, const QRectF &bounds) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(placement(bounds), true);
    QRectF frame(0, 0, side, side);
    QColor orange = Palette::orange.resolve(scheme);
    paintPins(painter, frame, Palette::withOpacity(orange, 0.25));

    QRectF body = centred(frame, bodySide);
    painter.fillPath(continuousRoundedRect(body, cpuActivityChipBodyRadius), Palette::withOpacity(orange, 0.045));
    // The path is inset by half the stroke and its radius shrinks by as much, so the stroke's
    // outer edge follows the body's outline.
    QPen border(Palette::withOpacity(orange, 0.22), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.strokePath(continuousRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), cpuActivityChipBodyRadius - 0.5),
                       border);

    QRectF grid = centred(frame, gridSide);
    // With a live grid only the empty tracks belong here, since paintMoving() adds the fills. The
    // still image is complete, fills included.
    if (live != nullptr)
        ChipPixels::paintTracks(painter, grid);
    else
        CPUActivityChip::stillPixels(painter, grid, usage, scheme);
    painter.restore();
}

void ChipPainter::paintMoving(QPainter &painter, const QRectF &bounds, double now) const {
    // The still image already shows the reading, so only a missing one leaves something to draw
    // here: the question mark.
    if (live == nullptr && usage)
        return;
    QTransform place = placement(bounds);
    QRectF frame(0, 0, side, side);
    QRectF grid = centred(frame, gridSide);
    const QImage *lit = nullptr;
    if (live != nullptr && litCells != nullptr) {
        // The picture reaches from the painter's origin to the bounds' far corner, so its
        // coordinates match the painter's, as blitFills() needs. The bounds alone make the key,
        // because the lit cells' colour depends on neither scheme nor reading.
        std::size_t key = qHashMulti(0, bounds.x(), bounds.y(), bounds.width(), bounds.height());
        lit = litCells->bitmap(painter, QSizeF(bounds.right(), bounds.bottom()), key, [&](QPainter &layer) {
            layer.setTransform(place, true);
            ChipPixels::paintLit(layer, grid);
        });
    }
    // Has to run before the transform is set below: blitFills() applies place itself, and a second
    // mapping would misplace the cells.
    if (lit != nullptr)
        live->blitFills(painter, place, grid, now, *lit);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(place, true);
    // Fills the cells shape by shape when there is no picture to cut from.
    if (live != nullptr && lit == nullptr)
        live->paintFills(painter, grid, now);
    if (!usage)
        Symbols::draw(painter, centred(frame, questionMarkSide), "questionmark", Palette::secondary.resolve(scheme));
    painter.restore();
}

QTransform ChipPainter::placement(const QRectF &bounds) {
    return artworkFit(bounds, QSizeF(side, side));
}

QRectF ChipPainter::gridRect(const QRectF &bounds) {
    return placement(bounds).mapRect(centred(QRectF(0, 0, side, side), gridSide));
}

CPUActivityChip::CPUActivityChip(std::optional<double> usage, bool animated, bool rendering, QWidget *parent,
                                 MotionClock &clock)
    : MotionWidget(parent, clock), m_usage(usage), m_animated(animated) {
    if (!rendering)
        m_pixels = std::make_unique<ChipPixels>();
    apply();
}

// Live, a new share changes only the grid's fills; the question mark and a
// still image change with the whole chip.
void CPUActivityChip::setUsage(std::optional<double> usage) {
    if (usage == m_usage)
        return;
    // Compared before m_usage is overwritten, as it asks whether a reading has appeared or gone.
    bool whole = !m_pixels || usage.has_value() != m_usage.has_value();
    m_usage = usage;
    apply(whole);
}

void CPUActivityChip::setAnimated(bool animated) {
    m_animated = animated;
    apply();
}

void CPUActivityChip::stillPixels(QPainter &painter, const QRectF &grid, std::optional<double> usage,
                                  ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Palette::orange.resolve(scheme);
    QColor track = Palette::withOpacity(fill, 0.1);
    double fraction = chipFraction(usage);
    double side = ChipGrid::cellSize(grid.width());
    for (int index = 0; index < ChipGrid::cells; ++index)
        ChipGrid::paintCell(painter, ChipGrid::cell(index, grid.width()).translated(grid.topLeft()),
                            side * ChipGrid::lit(index, fraction), track, fill);
    painter.restore();
}

QSize CPUActivityChip::sizeHint() const {
    return QSize(int(ChipPainter::side), int(ChipPainter::side));
}

// The frame and the tracks come from one bitmap, the fills are cut from
// another: a frame draws no shape.
void CPUActivityChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    ChipPainter chip{m_usage, Palette::scheme(this), m_pixels.get(), &m_lit};
    QRectF bounds(rect());
    // The live grid's tracks never change; the still image shows the reading.
    double still = m_pixels != nullptr ? 0 : m_usage.value_or(0);
    // Holds the values that the still layer's look depends on. Whatever else paintStill() comes to
    // use must join the key, or an outdated bitmap stays on show.
    std::size_t key =
        qHashMulti(0, width(), height(), int(chip.scheme), m_usage.has_value(), still, m_pixels != nullptr);
    m_face.draw(painter, bounds.size(), key, [&](QPainter &face) { chip.paintStill(face, bounds); });
    chip.paintMoving(painter, bounds, clock().now());
}

// Off screen the grid shows the share without motion; back on screen it
// takes the caller's flag again, so its pulses start afresh.
void CPUActivityChip::apply(bool whole) {
    if (whole)
        update();
    else
        update(ChipPainter::gridRect(QRectF(rect())).toAlignedRect());
    // A render has no live grid, so there is no motion to follow.
    if (!m_pixels)
        return;
    m_pixels->update(chipFraction(m_usage), m_animated && onScreen(), clock().now());
    followMotion();
}

// movingRect() answers in the chip's own units, measured from the grid's corner, so its offset and
// size are scaled to the grid as drawn. If that is 27.5 wide instead of 55, the scale is 0.5 and a
// cell 10 units in lies 5 from the grid's left edge.
QRegion CPUActivityChip::movingRegion(double now) const {
    QRectF cells = m_pixels ? m_pixels->movingRect(ChipPainter::gridSide, now) : QRectF();
    if (cells.isEmpty())
        return {};
    QRectF grid = ChipPainter::gridRect(QRectF(rect()));
    double scale = grid.width() / ChipPainter::gridSide;
    return QRectF(grid.topLeft() + cells.topLeft() * scale, cells.size() * scale).toAlignedRect();
}

} // namespace caldrix
