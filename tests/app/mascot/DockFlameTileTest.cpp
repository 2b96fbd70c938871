/*
 * Checks which face each dock state gets and how the tile around that face is painted. The tile()
 * helper paints a face on a transparent 1024 pixel square, and the tests read single pixels or
 * compare whole images with it. Because the background starts transparent, an alpha of 0 means
 * that nothing was painted there.
 */
#include "app/mascot/views/DockFlame.h"
#include "app/mascot/views/DockFlameArtwork.h"
#include "core/flame/DockFlameState.h"
#include "FlamePixels.h"
#include "RenderingApplication.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

namespace caldrix {
namespace {

QImage tile(FlameExpression face) {
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DockFlameArtwork::paint(painter, QRectF(0, 0, 1024, 1024), face, ColorScheme::light);
    return image;
}

class DockFlameTile : public ::testing::Test {
protected:
    void SetUp() override { renderingApplication(); }
};

TEST_F(DockFlameTile, EachStateHasItsFace) {
    const std::vector<std::pair<DockFlameState, FlameExpression>> faces = {
        {DockFlameState::calm, FlameExpression::smug},         {DockFlameState::focused, FlameExpression::focused},
        {DockFlameState::sweating, FlameExpression::sweating}, {DockFlameState::melting, FlameExpression::melting},
        {DockFlameState::frazzled, FlameExpression::frazzled}, {DockFlameState::panic, FlameExpression::panic},
        {DockFlameState::unknown, FlameExpression::confused},
    };
    // A state added without a row here fails at once instead of going unchecked.
    ASSERT_EQ(faces.size(), DockFlameState::allCases().size());
    for (auto [state, face] : faces)
        EXPECT_EQ(DockFlame::face(state).rawValue(), face.rawValue()) << state.rawValue();
}

TEST_F(DockFlameTile, SmugIsACreamTileWithTheFlameInItsFrame) {
    flame::expectSmugTile(tile(FlameExpression::smug));
}

TEST_F(DockFlameTile, PanicIsRed) {
    QImage panic = tile(FlameExpression::panic);
    // On the vertical centre line near the top, where the tile itself shows and not the flame.
    QColor pixel = panic.pixelColor(512, 150);
    EXPECT_GT(pixel.red(), 200);
    EXPECT_LT(pixel.green(), 60);
    EXPECT_EQ(panic.pixelColor(130, 130).alpha(), 0) << "the same corner";
}

// Any rectangle: the tile is the largest square in it, centred.
TEST_F(DockFlameTile, KeepsItsSquareInAWideFrame) {
    QImage wide(2048, 1024, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&wide);
        DockFlameArtwork::paint(painter, QRectF(0, 0, 2048, 1024), FlameExpression::smug, ColorScheme::light);
    }
    // The square starts at (2048 - 1024) / 2 = 512 and must match the plain tile pixel for pixel.
    EXPECT_TRUE(wide.copy(512, 0, 1024, 1024) == tile(FlameExpression::smug));
    // Column 400 lies left of the square, so it has to stay unpainted.
    EXPECT_EQ(wide.pixelColor(400, 512).alpha(), 0);
}

} // namespace
} // namespace caldrix
