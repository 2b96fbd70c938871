#pragma once

#include <vector>

// The squarified treemap of the storage maps: weights laid out as tiles whose
// areas are proportional to them, filling a rectangle without overlap, rows
// chosen greedily to keep tiles close to square. Pure; any thread.
namespace caldrix::StorageTreemap {

// Origin and size in the view's points.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const Rect &, const Rect &) = default;
};

// One rectangle per weight, in the weights' order. A weight that is not
// finite and positive gets the zero rectangle; so does every weight when in
// has no finite positive size. Tiles are placed largest first (equal weights
// by index), each row against the shorter side of what remains, and the
// last tile of a row takes whatever length is left.
std::vector<Rect> rectangles(const std::vector<double> &weights, Rect in);

} // namespace caldrix::StorageTreemap
