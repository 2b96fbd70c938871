/*
 * Works out and paints a grid of cells that fill in index order with a share, ease to new widths
 * and pulse while lit. ChipGrid has the geometry and the painting of single cells; ChipPixels
 * keeps each cell's move and pulse. Only update() changes that state: width and opacity are
 * computed from it for the time passed in, so all times must come from one clock. A frame is
 * painted either as shapes by paintFills() or by blitFills(), which cuts it from a picture that
 * paintLit() made.
 */
#include "app/overview/views/ChipPixels.h"

#include "app/components/Cards.h"
#include "app/components/MotionClock.h"
#include "app/components/Palette.h"

#include <algorithm>
#include <cmath>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <vector>

namespace caldrix {

namespace {

constexpr double chipPixelsCornerRadius = 2;
constexpr double trackOpacity = 0.1;
constexpr double dimmest = 0.6;
// Each cell's pulse starts this much further into its cycle than the one before.
constexpr double pulseStagger = 0.13;

double pulseDuration(double fraction) {
    return 1.4 - 0.8 * fraction;
}

// Opacity of a pulse that runs there and back, eased each way.
double pulseOpacity(const ChipPixels::Pulse &pulse, double now) {
    double cycle = 2 * pulse.duration;
    double phase = std::fmod(now - pulse.begin, cycle);
    // fmod keeps the sign of its first argument, so a time before the pulse's begin gives a
    // negative phase.
    if (phase < 0)
        phase += cycle;
    // Rises from 0 to 1 and falls back: with a duration of 1, a phase of 1.25 gives 0.75. The
    // opacity thus runs between 0.6 and 1.
    double way = phase < pulse.duration ? phase / pulse.duration : 2 - phase / pulse.duration;
    return dimmest + (1 - dimmest) * easeInOut(way);
}

// Pixels from first on, count of them, each covered this much.
struct Span {
    int first;
    int count;
    double covered;
};

// The pixels from from to to: the one or two that an edge crosses, each
// alone, and the whole ones between them as one span.
std::vector<Span> spans(double from, double to) {
    std::vector<Span> parts;
    // Written as a negation so that NaN ends here too, before the conversions to int.
    if (!(to > from))
        return parts;
    int first = int(std::floor(from));
    // An end that falls exactly on a pixel boundary leaves the next pixel out. From 2.25 to 5.5
    // the result is pixel 2 at 0.75, pixels 3 and 4 whole and pixel 5 at 0.5.
    int last = int(std::ceil(to)) - 1;
    auto covered = [&](int pixel) { return std::min(pixel + 1.0, to) - std::max(double(pixel), from); };
    int wholeFrom = covered(first) < 1 ? first + 1 : first;
    int wholeTo = covered(last) < 1 ? last - 1 : last;
    if (wholeFrom > first)
        parts.push_back({first, 1, covered(first)});
    if (wholeFrom <= wholeTo)
        parts.push_back({wholeFrom, wholeTo - wholeFrom + 1, 1});
    // When both edges fall in the same pixel, the first branch has already added it; the second
    // test keeps it from being counted twice.
    if (wholeTo < last && last != first)
        parts.push_back({last, 1, covered(last)});
    return parts;
}

} // namespace

// Absent, zero, negative and NaN all give 0, and anything above 100 gives 1, so the result always
// lies in 0 to 1.
double chipFraction(std::optional<double> usage) {
    if (!usage || !(*usage > 0))
        return 0;
    return std::min(*usage / 100, 1.0);
}

namespace ChipGrid {

double cellSize(double width) {
    // A width too small for the gaps alone gives cells of size 0 rather than negative ones.
    return std::max((width - (columns - 1) * gap) / columns, 0.0);
}

// Cells run row by row from the top left: with five columns, index 7 is the third cell of the
// second row.
QRectF cell(int index, double width) {
    double side = cellSize(width);
    double step = side + gap;
    return QRectF((index % columns) * step, (index / columns) * step, side, side);
}

// The share of this cell that is filled. With 25 cells and a fraction of 0.3, 7.5 cells are lit: 0
// to 6 give 1, cell 7 gives 0.5 and the rest 0.
double lit(int index, double fraction) {
    return std::clamp(cells * fraction - index, 0.0, 1.0);
}

void paintTrack(QPainter &painter, const QRectF &cell, const QColor &track) {
    painter.fillPath(continuousRoundedRect(cell, chipPixelsCornerRadius), track);
}

void paintFill(QPainter &painter, const QRectF &cell, double fillWidth, const QColor &fill) {
    if (!(fillWidth > 0))
        return;
    QPainterPath shape = continuousRoundedRect(cell, chipPixelsCornerRadius);
    painter.save();
    // Clipping keeps the rounded corners on the left while the fill's right edge stays straight;
    // intersecting respects a clip the caller has set.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(QRectF(cell.topLeft(), QSizeF(fillWidth, cell.height())), fill);
    painter.restore();
}

void paintCell(QPainter &painter, const QRectF &cell, double fillWidth, const QColor &track, const QColor &fill) {
    paintTrack(painter, cell, track);
    paintFill(painter, cell, fillWidth, fill);
}

} // namespace ChipGrid

QColor ChipPixels::color() {
    return QColor::fromRgbF(0.92f, 0.32f, 0.18f);
}

void ChipPixels::update(double fraction, bool animated, double now) {
    // Nothing new: running moves and pulses go on undisturbed.
    if (fraction == m_fraction && animated == m_animated)
        return;
    m_fraction = fraction;
    m_animated = animated;
    for (int index = 0; index < ChipGrid::cells; ++index) {
        Cell &cell = m_cells[static_cast<std::size_t>(index)];
        double target = ChipGrid::lit(index, fraction);
        if (target != cell.to) {
            // Read before to and since change, so a cell caught in the middle of a move continues
            // from the width it shows now instead of jumping.
            cell.from = lit(index, now);
            cell.to = target;
            cell.since = animated ? std::optional(now) : std::nullopt;
        }
        bool lit = index < ChipGrid::cells * fraction;
        if (animated && lit) {
            // A running pulse keeps its begin and duration, because changing either would make its
            // opacity jump; a new share's duration reaches only cells that start to pulse. Setting
            // begin back staggers them: cell 10 starts 1.3 seconds into its cycle.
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

// Without a start time, or once widthSeconds have passed, the cell rests at its target; nothing
// has to clear since after a move.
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

// A width move ends by itself, but a pulse lasts until update() resets it, so an animated grid
// with a lit cell keeps moving.
bool ChipPixels::moves(const Cell &cell, double now) {
    return cell.pulse || (cell.since && now < *cell.since + widthSeconds);
}

bool ChipPixels::moving(double now) const {
    return std::any_of(m_cells.begin(), m_cells.end(), [now](const Cell &cell) { return moves(cell, now); });
}

// One rectangle around the moving cells, in units of width and measured from the grid's corner.
// It's empty when nothing moves and may take in resting cells between moving ones.
QRectF ChipPixels::movingRect(double width, double now) const {
    QRectF moving;
    for (int index = 0; index < ChipGrid::cells; ++index) {
        if (moves(m_cells[static_cast<std::size_t>(index)], now))
            moving = moving.united(ChipGrid::cell(index, width));
    }
    return moving;
}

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
        double width = side * lit(index, now);
        QColor shown = Palette::withOpacity(fill, opacity(index, now));
        // A full cell needs no clip: its fill is its track's shape.
        if (width >= side)
            painter.fillPath(continuousRoundedRect(cell, chipPixelsCornerRadius), shown);
        else
            ChipGrid::paintFill(painter, cell, width, shown);
    }
    painter.restore();
}

// The picture for blitFills(): all cells full and opaque, whatever the reading, so it stays valid
// as the share changes.
void ChipPixels::paintLit(QPainter &painter, const QRectF &grid) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < ChipGrid::cells; ++index)
        painter.fillPath(continuousRoundedRect(ChipGrid::cell(index, grid.width()).translated(grid.topLeft()),
                                               chipPixelsCornerRadius),
                         color());
    painter.restore();
}

void ChipPixels::blitFills(QPainter &painter, const QTransform &place, const QRectF &grid, double now,
                           const QImage &picture) const {
    // Bitmap pixels per unit of the painter, used to turn cell edges into pixel positions and
    // back.
    double scale = picture.devicePixelRatio();
    // Whole bitmap pixels drawn 1:1 where they were made.
    auto blit = [&](const QRect &pixels, double opacity) {
        if (pixels.isEmpty() || !(opacity > 0))
            return;
        painter.setOpacity(opacity);
        painter.drawImage(QRectF(QPointF(pixels.topLeft()) / scale, QSizeF(pixels.size()) / scale), picture,
                          QRectF(pixels));
    };
    painter.save();
    double side = ChipGrid::cellSize(grid.width());
    for (int index = 0; index < ChipGrid::cells; ++index) {
        double width = side * lit(index, now);
        if (!(width > 0))
            continue;
        QRectF cell = place.mapRect(ChipGrid::cell(index, grid.width()).translated(grid.topLeft()));
        // Rounded outward to include the antialiased edge pixels, then limited to what the picture
        // holds.
        QRect pixels = QRectF(cell.topLeft() * scale, cell.size() * scale).toAlignedRect().intersected(picture.rect());
        double opacity = this->opacity(index, now);
        // A full cell is copied in one piece. For a partial one the column and row coverage
        // multiply, so a corner pixel covered 0.5 across and 0.4 down is drawn at 0.2 of the
        // cell's opacity.
        if (width >= side) {
            blit(pixels, opacity);
            continue;
        }
        // A partial fill is a rectangle clipped to the cell: the pixels it
        // covers whole come as they are, those its edges cross at the share
        // of them it covers, as an antialiased rectangle has them.
        for (const Span &columns : spans(cell.left() * scale, (cell.left() + width * cell.width() / side) * scale))
            for (const Span &rows : spans(cell.top() * scale, cell.bottom() * scale))
                blit(QRect(columns.first, rows.first, columns.count, rows.count),
                     opacity * columns.covered * rows.covered);
    }
    painter.restore();
}

} // namespace caldrix
