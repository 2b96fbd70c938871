/*
 * Turns weights into tiles in one greedy pass: usable weights become areas that fill the
 * rectangle, and items, largest first, join a row until one more would worsen its worst aspect
 * ratio. The finished row is cut off as a strip and the next one works in the smaller remainder.
 * Each item carries its original index, so sorting leaves the order of the results alone.
 */
#include "core/storage/StorageTreemap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace caldrix::StorageTreemap {

namespace {

struct Item {
    std::size_t index;
    double weight;
    double area;
};

using Row = std::vector<Item>;

double areaSum(const Row &row) {
    double sum = 0;
    for (const Item &item : row)
        sum += item.area;
    return sum;
}

// The row's worst aspect ratio when laid against side; infinite for a row
// that cannot be laid.
double worst(const Row &row, double side) {
    constexpr double infinite = std::numeric_limits<double>::infinity();
    if (row.empty())
        return infinite;
    auto [smallest, largest] =
        std::minmax_element(row.begin(), row.end(), [](const Item &a, const Item &b) { return a.area < b.area; });
    double sum = areaSum(row);
    // The negated tests also catch NaN and keep both divisions below away from a zero divisor.
    if (!(smallest->area > 0) || !(side > 0))
        return infinite;
    // With side 4, areas 6 and 6 give max(96/144, 144/96) = 1.5; adding an area of 4 raises it to
    // 256/64 = 4, so that item starts a new row.
    return std::max((side * side * largest->area) / (sum * sum), (sum * sum) / (side * side * smallest->area));
}

// Lays row as a strip along the shorter side of remaining and shrinks it.
void place(const Row &row, Rect &remaining, std::vector<Rect> &result) {
    double sum = areaSum(row);
    bool tall = remaining.height > remaining.width;
    double span = tall ? remaining.width : remaining.height;
    double depth = tall ? remaining.height : remaining.width;
    // Areas 6 and 6 over a span of 4 make a strip 3 thick; the cap at depth stops rounding from
    // pushing it past the remainder.
    double thickness = std::min(sum / span, depth);
    double start = tall ? remaining.x : remaining.y;
    double end = start + span;
    double at = start;
    for (std::size_t position = 0; position < row.size(); ++position) {
        // The last tile closes the strip, whatever rounding left over.
        double length = position + 1 == row.size() ? end - at : std::min(row[position].area / thickness, end - at);
        double shown = std::max(length, 0.0);
        result[row[position].index] =
            tall ? Rect{at, remaining.y, shown, thickness} : Rect{remaining.x, at, thickness, shown};
        at += length;
    }
    if (tall)
        remaining = {remaining.x, remaining.y + thickness, remaining.width,
                     std::max(remaining.height - thickness, 0.0)};
    else
        remaining = {remaining.x + thickness, remaining.y, std::max(remaining.width - thickness, 0.0),
                     remaining.height};
}

} // namespace

std::vector<Rect> rectangles(const std::vector<double> &weights, Rect in) {
    std::vector<Rect> result(weights.size());
    if (!(in.width > 0) || !(in.height > 0) || !std::isfinite(in.width) || !std::isfinite(in.height))
        return result;
    std::vector<Item> items;
    for (std::size_t index = 0; index < weights.size(); ++index)
        if (std::isfinite(weights[index]) && weights[index] > 0)
            items.push_back({index, weights[index], 0});
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.weight > b.weight; });
    double total = 0;
    for (const Item &item : items)
        total += item.weight;
    // Finite weights can still add up to infinity, as two of 1e308 do; every tile then stays the
    // zero rectangle.
    if (!(total > 0) || !std::isfinite(total))
        return result;
    // Dividing first keeps the intermediate within the width, where weight times width could
    // overflow.
    for (Item &item : items)
        item.area = ((item.weight / total) * in.width) * in.height;

    Rect remaining = in;
    Row row;
    for (const Item &item : items) {
        double side = std::min(remaining.width, remaining.height);
        if (!row.empty()) {
            Row longer = row;
            longer.push_back(item);
            // A tie keeps the item in the current row.
            if (worst(row, side) < worst(longer, side)) {
                place(row, remaining, result);
                row.clear();
            }
        }
        row.push_back(item);
    }
    // The loop places a row only when a later item is refused, so the last row is still pending
    // here.
    if (!row.empty())
        place(row, remaining, result);
    return result;
}

} // namespace caldrix::StorageTreemap
