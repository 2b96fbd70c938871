/*
 * Spreads one load fraction over a grid of cells, filled in index order, and animates the change.
 * update() records for each cell where its fill goes, when the move began and whether it pulses;
 * lit() and opacity() then work out the look for a given time from that record. There is no timer
 * here: the caller passes now, in seconds and from one clock throughout, and asks moving() and
 * movingRect() whether and where to repaint. Tracks and fills are painted separately, tracks
 * first.
 */
#include "ChipPixels.h"

#include "components/Cards.h"
#include "components/MotionClock.h"
#include "components/Palette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace caldrix {

namespace {

constexpr double cornerRadius = 2;
constexpr double trackOpacity = 0.1;
constexpr double dimmest = 0.6;
// Each cell's pulse starts this much further into its cycle than the one before.
constexpr double pulseStagger = 0.13;

double pulseDuration(double fraction) { return 1.4 - 0.8 * fraction; }

// Opacity of a pulse that runs there and back, eased each way.
double pulseOpacity(const ChipPixels::Pulse &pulse, double now) {
    double cycle = 2 * pulse.duration;
    double phase = std::fmod(now - pulse.begin, cycle);
    // fmod keeps the sign of its first operand, so a pulse that begins after now would otherwise
    // give a negative phase.
    if (phase < 0)
        phase += cycle;
    // Rises from 0 to 1 and falls back: with a duration of 1, a phase of 0.5 gives 0.5 on the way
    // up, and 1.5 gives 0.5 on the way down.
    double way = phase < pulse.duration ? phase / pulse.duration : 2 - phase / pulse.duration;
    return dimmest + (1 - dimmest) * easeInOut(way);
}

} // namespace

// Percent to a fraction from 0 to 1: 37 gives 0.37 and 250 gives 1. The negated comparison also
// sends NaN to 0, along with missing and negative readings.
double chipFraction(std::optional<double> usage) {
    if (!usage || !(*usage > 0))
        return 0;
    return std::min(*usage / 100, 1.0);
}

namespace ChipGrid {

// The columns share what the gaps between them leave; a width smaller than the gaps gives 0 and
// not a negative side.
double cellSize(double width) { return std::max((width - (columns - 1) * gap) / columns, 0.0); }

QRectF cell(int index, double width) {
    double side = cellSize(width);
    double step = side + gap;
    return QRectF((index % columns) * step, (index / columns) * step, side, side);
}

// The filled share of one cell: where cells * fraction is 3.4, cells 0 to 2 give 1, cell 3 gives
// 0.4 and the rest 0.
double lit(int index, double fraction) { return std::clamp(cells * fraction - index, 0.0, 1.0); }

void paintTrack(QPainter &painter, const QRectF &cell, const QColor &track) {
    painter.fillPath(continuousRoundedRect(cell, cornerRadius), track);
}

void paintFill(QPainter &painter, const QRectF &cell, double fillWidth, const QColor &fill) {
    if (!(fillWidth > 0))
        return;
    QPainterPath shape = continuousRoundedRect(cell, cornerRadius);
    painter.save();
    // Intersecting keeps a clip the painter already has, and the clip gives a part-filled cell its
    // rounded corners while its right edge stays straight.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(QRectF(cell.topLeft(), QSizeF(fillWidth, cell.height())), fill);
    painter.restore();
}

void paintCell(QPainter &painter, const QRectF &cell, double fillWidth, const QColor &track, const QColor &fill) {
    paintTrack(painter, cell, track);
    paintFill(painter, cell, fillWidth, fill);
}

} // namespace ChipGrid

QColor ChipPixels::color() { return QColor::fromRgbF(0.92f, 0.32f, 0.18f); }

void ChipPixels::update(double fraction, bool animated, double now) {
    // Repeated calls with the same values leave running moves and pulses alone.
    if (fraction == m_fraction && animated == m_animated)
        return;
    m_fraction = fraction;
    m_animated = animated;
    for (int index = 0; index < ChipGrid::cells; ++index) {
        Cell &cell = m_cells[static_cast<std::size_t>(index)];
        double target = ChipGrid::lit(index, fraction);
        if (target != cell.to) {
            // Must run before cell.to and cell.since change, as lit() reads both. The new move
            // starts from what is shown now: a cell caught at 0.5 on its way to 1 and sent to 0.3
            // goes from 0.5.
            cell.from = lit(index, now);
            cell.to = target;
            cell.since = animated ? std::optional(now) : std::nullopt;
        }
        bool lit = index < ChipGrid::cells * fraction;
        if (animated && lit) {
            // A running pulse keeps its start and duration when the load changes, so it does not
            // jump; the new duration goes to cells that start pulsing from now on.
            if (!cell.pulse)
                cell.pulse = Pulse{now - pulseStagger * index, pulseDuration(fraction)};
        } else {
            // Motion off, or dark: no pulse and no move, so a cell that goes
            // dark is empty at once.
            cell.pulse.reset();
            cell.since.reset();
        }
    }
}

// The shown fill at now: eased from the old to the new value over widthSeconds, then exactly the
// target. Without a start time the target holds at once.
double ChipPixels::lit(int index, double now) const {
    const Cell &cell = m_cells.at(static_cast<std::size_t>(index));
    if (!cell.since || now >= *cell.since + widthSeconds)
        return cell.to;
    return cell.from + (cell.to - cell.from) * easeInOut((now - *cell.since) / widthSeconds);
}

double ChipPixels::opacity(int index, double now) const {
    const Cell &cell = m_cells.at(static_cast<std::size_t>(index));
    return cell.pulse ? pulseOpacity(*cell.pulse, now) : 1;
}

// A pulse has no end of its own, so a pulsing cell counts as moving until update() drops the
// pulse.
bool ChipPixels::moves(const Cell &cell, double now) {
    return cell.pulse || (cell.since && now < *cell.since + widthSeconds);
}

bool ChipPixels::moving(double now) const {
    return std::any_of(m_cells.begin(), m_cells.end(), [now](const Cell &cell) { return moves(cell, now); });
}

// Bounds of the moving cells, measured from the grid's own corner, so a grid painted elsewhere
// needs its offset added. It may take in still cells between them, and is null when nothing moves.
QRectF ChipPixels::movingRect(double width, double now) const {
    QRectF moving;
    for (int index = 0; index < ChipGrid::cells; ++index) {
        if (moves(m_cells[static_cast<std::size_t>(index)], now))
            moving = moving.united(ChipGrid::cell(index, width));
    }
    return moving;
}

// Takes no time and no cell state: the tracks look the same in each frame.
void ChipPixels::paintTracks(QPainter &painter, const QRectF &grid) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = Palette::withOpacity(color(), trackOpacity);
    for (int index = 0; index < ChipGrid::cells; ++index)
        ChipGrid::paintTrack(painter, ChipGrid::cell(index, grid.width()).translated(grid.topLeft()), track);
    painter.restore();
}

void ChipPixels::paintFills(QPainter &painter, const QRectF &grid, double now) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color();
    double side = ChipGrid::cellSize(grid.width());
    for (int index = 0; index < ChipGrid::cells; ++index) {
        QRectF cell = ChipGrid::cell(index, grid.width()).translated(grid.topLeft());
        // With a side of 10 and a cell lit to 0.4, the fill is 4 wide.
        double width = side * lit(index, now);
        QColor shown = Palette::withOpacity(fill, opacity(index, now));
        // A full cell needs no clip: its fill is its track's shape.
        if (width >= side)
            painter.fillPath(continuousRoundedRect(cell, cornerRadius), shown);
        else
            ChipGrid::paintFill(painter, cell, width, shown);
    }
    painter.restore();
}

} // namespace caldrix
