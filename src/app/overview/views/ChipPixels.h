#pragma once

#include <array>
#include <optional>
#include <QColor>
#include <QRectF>

class QImage;
class QPainter;
class QTransform;

namespace caldrix {

// The share of the chip's grid lit for a CPU reading in percent: 0 when
// there is none or it is negative or NaN, 1 from 100 up. The live grid and
// the still image both take it, so one reading lights the same cells.
double chipFraction(std::optional<double> usage);

// The 5 x 5 grid: cells in reading order from the top-left one, square,
// 3 pt apart; the grid is as tall as it is wide.
namespace ChipGrid {

constexpr int cells = 25;
constexpr int columns = 5;
constexpr double gap = 3;

// Side of a cell in a grid width wide, never below 0.
double cellSize(double width);
// Cell index of a grid width wide, from the grid's top-left corner.
QRectF cell(int index, double width);
// How much of cell index a fraction lights, from its left edge: 0 to 1.
double lit(int index, double fraction);
// One cell: the rounded track, and over it the leading fillWidth of fill,
// clipped to the track.
void paintCell(QPainter &painter, const QRectF &cell, double fillWidth, const QColor &track, const QColor &fill);
// The two layers of paintCell on their own.
void paintTrack(QPainter &painter, const QRectF &cell, const QColor &track);
void paintFill(QPainter &painter, const QRectF &cell, double fillWidth, const QColor &fill);

} // namespace ChipGrid

// The live grid's state. With motion, a changed share of a cell moves from
// what is drawn to the new one over widthSeconds, eased, and every lit cell
// pulses between opacity 0.6 and 1, faster the busier the machine; a cell
// that goes dark empties at once. Every drawn value is a function of the
// instant it is drawn at.
class ChipPixels {
public:
    struct Pulse {
        double begin;    // instant of the first cycle's start
        double duration; // seconds of one direction
        friend bool operator==(const Pulse &, const Pulse &) = default;
    };

    static constexpr double widthSeconds = 0.65;
    // Frames a second of the live grid: its pulses take 0.6 s or more each
    // way and its growths 0.65 s, smooth at this rate; more only costs.
    static constexpr int framesPerSecond = 10;
    // The same in light and dark.
    static QColor color();

    double fraction() const { return m_fraction; }
    bool animated() const { return m_animated; }

    // Applies new inputs at now; unchanged ones change nothing. A running
    // pulse keeps its begin and duration until motion stops or its cell
    // goes dark.
    void update(double fraction, bool animated, double now);

    std::optional<Pulse> pulse(int cell) const { return m_cells.at(static_cast<std::size_t>(cell)).pulse; }
    // The lit share of cell drawn at now.
    double lit(int cell, double now) const;
    // The fill's opacity at now.
    double opacity(int cell, double now) const;

    // Whether anything drawn changes after now.
    bool moving(double now) const;
    // The cells moving at now in a grid width wide; empty when none moves.
    QRectF movingRect(double width, double now) const;

    // The grid with its top-left corner and width from grid: the tracks,
    // which never change, and the fills over them, which move.
    static void paintTracks(QPainter &painter, const QRectF &grid);
    void paintFills(QPainter &painter, const QRectF &grid, double now) const;
    // Every cell full at opacity 1: the picture a frame's fills are cut from.
    static void paintLit(QPainter &painter, const QRectF &grid);
    // The fills of paintFills cut from picture, paintLit's drawing at the
    // painter's scale with its pixel (0, 0) on the painter's origin, where
    // place maps grid's coordinates to the painter's. A frame then costs
    // blits of a few pixels each, not path fills.
    void blitFills(QPainter &painter, const QTransform &place, const QRectF &grid, double now,
                   const QImage &picture) const;

private:
    struct Cell {
        double from = 0;
        double to = 0;
        std::optional<double> since; // start of the move from from to to
        std::optional<Pulse> pulse;
    };
    static bool moves(const Cell &cell, double now);

    std::array<Cell, ChipGrid::cells> m_cells;
    double m_fraction = 0;
    bool m_animated = false;
};

} // namespace caldrix
