#pragma once

// Reading the flame's pictures back: colours with a tolerance, points of the
// 100 x 128 grid, and the window icon's smug tile.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <QColor>
#include <QImage>
#include <string>

namespace caldrix::flame {

// The largest difference of one channel.
inline int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

inline ::testing::AssertionResult near(QColor actual, QColor expected, int tolerance) {
    if (distance(actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not within " << tolerance
                                         << " of " << expected.name().toStdString();
}

// The pixel under a point given in grid units, at unit pixels per unit.
inline QColor atGrid(const QImage &image, double x, double y, double unit = 4) {
    return image.pixelColor(int(std::floor(x * unit)), int(std::floor(y * unit)));
}

// The smug tile as --render-icon writes it: 1024 pixels, transparent
// outside the inset tile and its continuous corner, a flat cream tile and
// the flame only inside its frame.
inline void expectSmugTile(const QImage &tile) {
    ASSERT_EQ(tile.size(), QSize(1024, 1024));
    EXPECT_TRUE(tile.hasAlphaChannel());
    EXPECT_EQ(tile.pixelColor(10, 10).alpha(), 0) << "the inset";
    EXPECT_EQ(tile.pixelColor(130, 130).alpha(), 0) << "the corner";
    const QColor cream(252, 245, 240);
    EXPECT_TRUE(near(tile.pixelColor(512, 110), cream, 2));
    EXPECT_TRUE(near(tile.pixelColor(512, 150), cream, 2));
    // The rounded corners reach into this square: there the tile shows less
    // of itself (down to nothing), never another colour. Its colour keeps
    // to 255 / alpha levels of the opaque one where it is antialiased.
    QColor background = tile.pixelColor(512, 150);
    auto tileColour = [&](QColor pixel) {
        if (pixel.alpha() == 255)
            return pixel == background;
        return pixel.alpha() == 0 || distance(pixel, background) <= 1 + 255 / pixel.alpha();
    };
    int outside = 0;
    std::string first;
    for (int y = 150; y <= 874; ++y)
        for (int x = 150; x <= 874; ++x) {
            bool inFrame = x >= 284 && x <= 740 && y >= 218 && y <= 806;
            if (!inFrame && !tileColour(tile.pixelColor(x, y)) && outside++ == 0)
                first = std::to_string(x) + ", " + std::to_string(y);
        }
    EXPECT_EQ(outside, 0) << "first at " << first;
}

} // namespace caldrix::flame
