/*
 * Checks the treemap layout, which turns a list of weights and a frame into one rectangle per
 * weight, at the same index as its weight. Small inputs are compared exactly with tiles worked out
 * by hand. A thousand random weights are checked by general properties instead: the tiles fill the
 * frame, stay inside it and don't overlap. Weights or frames that can't be laid out give zero
 * rectangles, so the result keeps its length.
 */
#include "core/storage/StorageTreemap.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace caldrix {
namespace {

using StorageTreemap::Rect;
using StorageTreemap::rectangles;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const Rect zero{};

double area(const Rect &rect) {
    return rect.width * rect.height;
}

double totalArea(const std::vector<Rect> &tiles) {
    double sum = 0;
    for (const Rect &tile : tiles)
        sum += area(tile);
    return sum;
}

// Overlap beyond what floating-point error leaves where tiles meet.
bool overlap(const Rect &a, const Rect &b) {
    constexpr double slack = 1e-9;
    // Tiles that lie apart give a negative extent and tiles that share an edge give about 0, as
    // with x ranges 0 to 100 and 100 to 200. Only a pair overlapping in both directions counts.
    double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > slack && height > slack;
}

bool inside(const Rect &tile, const Rect &frame) {
    constexpr double slack = 1e-9;
    return tile.x >= frame.x - slack && tile.y >= frame.y - slack &&
           tile.x + tile.width <= frame.x + frame.width + slack &&
           tile.y + tile.height <= frame.y + frame.height + slack;
}

TEST(StorageTreemap, SmallListsLayOutExactly) {
    const Rect frame{0, 0, 200, 100};
    EXPECT_TRUE(rectangles({}, frame).empty());
    EXPECT_EQ(rectangles({5}, frame), std::vector<Rect>{frame});
    EXPECT_EQ(rectangles({5}, Rect{10, 20, 30, 40}), std::vector<Rect>{Rect({10, 20, 30, 40})});
    // Equal weights keep their index order, against the shorter side.
    EXPECT_EQ(rectangles({1, 1}, frame), (std::vector<Rect>{{0, 0, 100, 100}, {100, 0, 100, 100}}));
}

TEST(StorageTreemap, KeepsInputOrderWhileLayingOutLargestFirst) {
    // The largest weight is placed first, at the origin, whatever its index.
    std::vector<Rect> tiles = rectangles({1, 3}, Rect{0, 0, 400, 100});
    ASSERT_EQ(tiles.size(), 2u);
    // Weight 3 of a total of 4 takes three quarters of the 400 wide frame, 300, and the other
    // weight gets the remaining 100.
    EXPECT_EQ(tiles[1], Rect({0, 0, 300, 100}));
    EXPECT_EQ(tiles[0], Rect({300, 0, 100, 100}));
    // Taller than wide: rows run along the top edge.
    tiles = rectangles({1, 1}, Rect{0, 0, 100, 200});
    EXPECT_EQ(tiles, (std::vector<Rect>{{0, 0, 100, 100}, {0, 100, 100, 100}}));
}

TEST(StorageTreemap, UnusableWeightsGetZeroWhileTheRestFill) {
    const Rect frame{0, 0, 200, 100};
    // Only the two weights of 2 count, so each gets half of the 200 wide frame, at its own index.
    std::vector<Rect> tiles = rectangles({0, 2, -1, inf, nan, 2, -inf}, frame);
    ASSERT_EQ(tiles.size(), 7u);
    for (std::size_t dropped : {0u, 2u, 3u, 4u, 6u})
        EXPECT_EQ(tiles[dropped], zero) << dropped;
    EXPECT_EQ(tiles[1], Rect({0, 0, 100, 100}));
    EXPECT_EQ(tiles[5], Rect({100, 0, 100, 100}));
}

TEST(StorageTreemap, NothingToLayOutGivesAllZero) {
    struct Case {
        const char *name;
        std::vector<double> weights;
        Rect frame;
    };
    const Case cases[] = {
        {"all weights dropped", {0, -3, nan, inf}, {0, 0, 200, 100}},
        {"zero width", {1, 2}, {0, 0, 0, 100}},
        {"negative height", {1, 2}, {0, 0, 100, -5}},
        {"infinitely high", {1, 2}, {0, 0, 100, inf}},
        {"not-a-number width", {1, 2}, {0, 0, nan, 100}},
        // Finite weights whose sum is not.
        {"total overflows", {1e308, 1e308}, {0, 0, 200, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // There is one zero rectangle for each weight, so results can still be indexed by weight
        // when nothing is laid out.
        EXPECT_EQ(rectangles(c.weights, c.frame), std::vector<Rect>(c.weights.size(), zero));
    }
}

TEST(StorageTreemap, ManyRandomWeightsFillWithoutOverlapAndRepeat) {
    // The fixed seed repeats the same weights on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 random(20240611);
    // Byte counts over many orders of magnitude, with ties.
    std::uniform_real_distribution<double> exponent(0, 12);
    std::vector<double> weights;
    // Every 97th weight is 4096, which gives 11 equal ones among the thousand. The others are at
    // least 1, because the exponent is never negative, so no weight is dropped.
    for (int index = 0; index < 1000; ++index)
        weights.push_back(index % 97 == 0 ? 4096 : std::floor(std::pow(10, exponent(random))));
    const Rect frame{3, 7, 913.5, 611.25};
    std::vector<Rect> tiles = rectangles(weights, frame);
    ASSERT_EQ(tiles.size(), weights.size());
    // The tolerance is relative because the frame covers about 558,377 units. The sum alone would
    // miss a gap balanced by an overlap, so the checks below are needed too.
    EXPECT_NEAR(totalArea(tiles), area(frame), area(frame) * 1e-9);
    for (std::size_t a = 0; a < tiles.size(); ++a) {
        EXPECT_TRUE(inside(tiles[a], frame)) << a;
        for (std::size_t b = a + 1; b < tiles.size(); ++b)
            ASSERT_FALSE(overlap(tiles[a], tiles[b])) << a << " and " << b;
    }
    // The comparison is exact: the same input must give identical tiles, with no allowance for
    // rounding.
    EXPECT_EQ(rectangles(weights, frame), tiles);
}

TEST(StorageTreemap, AreasFollowTheWeights) {
    std::vector<double> weights = {50, 30, 15, 5};
    const Rect frame{0, 0, 300, 200};
    std::vector<Rect> tiles = rectangles(weights, frame);
    // The weights add up to 100, so each is a percentage of the 60,000 units: 30 should cover
    // 18,000.
    for (std::size_t index = 0; index < weights.size(); ++index)
        EXPECT_NEAR(area(tiles[index]), weights[index] / 100 * area(frame), 1e-6) << index;
}

} // namespace
} // namespace caldrix
