/*
 * Checks the flame's drawings by their pixels: the faces, the bare body, the cut-out glyph and the
 * tray icon. Most tests paint into a 400 x 512 image at four pixels per grid unit, then sample
 * grid points, measure runs of eye colour or compare whole images. The comparisons rely on the
 * same input painting exactly the same pixels. The last part lays the drawings out on one picture
 * per colour scheme, for a person to judge what the tests cannot.
 */
#include "app/components/Fonts.h"
#include "app/components/mascot/FlameArtwork.h"
#include "app/components/mascot/FlameBody.h"
#include "app/components/Palette.h"
#include "app/mascot/views/DockFlame.h"
#include "app/mascot/views/DockFlameArtwork.h"
#include "app/mascot/views/FlameGlyph.h"
#include "app/mascot/views/FlameMark.h"
#include "app/mascot/views/MenuFlameIcon.h"
#include "app/text/AppLocalization.h"
#include "core/flame/DockFlameState.h"
#include "FlamePixels.h"
#include "RenderingApplication.h"
#include "TestOutput.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using flame::atGrid;
using flame::near;
using Face = FlameArtwork::Face;

constexpr double unit = 4; // pixels per grid unit: 400 x 512

QColor body() {
    return Palette::orange.resolve(ColorScheme::light);
}
const QColor sweat(82, 196, 235); // sRGB 0.32, 0.77, 0.92

// Starts from a known fill, so pixels the drawing leaves alone can be told from painted ones.
QImage canvas(QSize size, QColor fill = Qt::transparent) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

class FlameFaces : public ::testing::Test {
protected:
    void SetUp() override { renderingApplication(); }

    // Paints in the fixed light orange whatever the face, so that two images differ only through
    // the face or the size.
    static QImage drawn(const Face &face, QSize size = {400, 512}) {
        QImage image = canvas(size);
        QPainter painter(&image);
        FlameArtwork::paint(painter, QRectF(QPointF(0, 0), size), face, body(), FlameArtwork::standardInner());
        return image;
    }
    // The mood is fixed at calm, which does not matter here because a given expression wins over
    // it.
    static QImage drawn(FlameExpression expression, bool blink = false) {
        return drawn(Face{MascotMood::calm, expression, blink});
    }

    // Cream, ink or an edge between them: inside an eye, never the body.
    static bool eyePixel(QColor pixel) {
        // An antialiased edge mixes the two colours, so its pixels lie near the straight line from
        // ink to cream in RGB space.
        QColor ink = FlameArtwork::ink(), cream = FlameArtwork::cream();
        double dr = cream.red() - ink.red(), dg = cream.green() - ink.green(), db = cream.blue() - ink.blue();
        // The pixel's projection on that line: 0 is ink, 1 is cream, and 0.5 an even mix of both.
        double t =
            ((pixel.red() - ink.red()) * dr + (pixel.green() - ink.green()) * dg + (pixel.blue() - ink.blue()) * db) /
            (dr * dr + dg * dg + db * db);
        // Without the clamp, a colour far beyond either end but in line with it would pass as an
        // eye.
        t = std::clamp(t, 0.0, 1.0);
        double r = pixel.red() - (ink.red() + t * dr), g = pixel.green() - (ink.green() + t * dg),
               b = pixel.blue() - (ink.blue() + t * db);
        // Accepts opaque pixels less than 30 colour steps from the line, which leaves room for
        // rounding.
        return pixel.alpha() == 255 && std::sqrt(r * r + g * g + b * b) < 30;
    }

    // The rows, in grid units, of the run of eye pixels along column x that
    // holds row y.
    static std::pair<double, double> eyeRun(const QImage &image, double x, double y) {
        // Truncated to whole pixels: grid x 68 becomes column 272, and y 75 becomes row 300.
        int column = int(x * unit);
        int top = int(y * unit), bottom = top;
        // Expected rather than asserted, as the fatal form cannot be used in a function that
        // returns a value. A start outside an eye is reported here and explains the odd run that
        // follows.
        EXPECT_TRUE(eyePixel(image.pixelColor(column, top)));
        while (top > 0 && eyePixel(image.pixelColor(column, top - 1)))
            --top;
        while (bottom + 1 < image.height() && eyePixel(image.pixelColor(column, bottom + 1)))
            ++bottom;
        // The end is exclusive: pixel rows 220 to 347 give 55 and (347 + 1) / 4 = 87.
        return {top / unit, (bottom + 1) / unit};
    }

    // Looks for fully opaque cream in the rows above y only. With y at 90 that takes in the eyes
    // and leaves the mouth out.
    static bool hasCreamAbove(const QImage &image, double y) {
        for (int row = 0; row < int(y * unit); ++row)
            for (int column = 0; column < image.width(); ++column)
                if (near(image.pixelColor(column, row), FlameArtwork::cream(), 3) &&
                    image.pixelColor(column, row).alpha() == 255)
                    return true;
        return false;
    }
};

TEST_F(FlameFaces, SuspiciousNarrowsOnlyTheLeftEye) {
    QImage face = drawn(FlameExpression::suspicious);
    // Both points lie at the same height; the left one shows the body colour because the lid
    // covers that part of the eye.
    EXPECT_TRUE(near(atGrid(face, 30, 68), body(), 2)) << "the left lid";
    EXPECT_TRUE(near(atGrid(face, 62, 68), FlameArtwork::cream(), 2)) << "the right eye is fully open";
}

TEST_F(FlameFaces, EyeHeightsOfPanicAndConfused) {
    struct Case {
        const char *name;
        FlameExpression face;
        double x;
        double top, bottom;
    };
    const Case cases[] = {
        {"panic, right eye", FlameExpression::panic, 68, 55, 87},
        {"panic, left eye", FlameExpression::panic, 36, 61, 88},
        {"confused, right eye", FlameExpression::confused, 68, 65, 84},
        {"confused, left eye", FlameExpression::confused, 36, 61, 88},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Row 75 lies inside all four expected runs, the shortest of which reaches from 65 to 84.
        auto [top, bottom] = eyeRun(drawn(c.face), c.x, 75);
        // Half a grid unit is two pixels, enough for soft edges.
        EXPECT_NEAR(top, c.top, 0.5);
        EXPECT_NEAR(bottom, c.bottom, 0.5);
    }
}

TEST_F(FlameFaces, BlinkingClosesEveryEyeAndKeepsTheMouth) {
    for (FlameExpression expression : FlameExpression::allCases()) {
        SCOPED_TRACE(std::string(expression.rawValue()));
        EXPECT_FALSE(hasCreamAbove(drawn(expression, true), 90)) << "blinking";
        // These two have arcs and hearts for eyes, so they show no cream up there even when open.
        bool open = expression != FlameExpression::delighted && expression != FlameExpression::love;
        EXPECT_EQ(hasCreamAbove(drawn(expression), 90), open) << "open";
    }
    // Arcs and hearts close alike; the mouths stay as they were.
    EXPECT_TRUE(drawn(FlameExpression::love, true) == drawn(FlameExpression::delighted, true));
    EXPECT_TRUE(drawn(FlameExpression::wink, true) == drawn(FlameExpression::smug, true));
    // Guards against a blink that would replace the whole face: panic must stay different from
    // smug.
    EXPECT_FALSE(drawn(FlameExpression::panic, true) == drawn(FlameExpression::smug, true));
}

TEST_F(FlameFaces, SweatDropOnlyWhenHot) {
    for (FlameExpression expression : FlameExpression::allCases()) {
        SCOPED_TRACE(std::string(expression.rawValue()));
        bool hot = expression == FlameExpression::sweating || expression == FlameExpression::melting ||
                   expression == FlameExpression::frazzled;
        // Compared as a boolean in both directions, so a drop on a cool face fails just like a
        // missing one on a hot face.
        EXPECT_EQ(bool(near(atGrid(drawn(expression), 86, 66), sweat, 3)), hot);
    }
}

TEST_F(FlameFaces, WithoutAnExpressionTheMoodChooses) {
    QImage warm = drawn(Face{MascotMood::warm, std::nullopt, false});
    EXPECT_TRUE(near(atGrid(warm, 86, 66), sweat, 3));
    EXPECT_TRUE(warm == drawn(FlameExpression::sweating));
    QImage relieved = drawn(Face{MascotMood::relieved, std::nullopt, false});
    EXPECT_TRUE(relieved == drawn(FlameExpression::delighted)) << "happy arcs and the grin";
    EXPECT_FALSE(near(atGrid(relieved, 86, 66), sweat, 3));
    // Takeoff alone would choose panic, so a match with smug shows that the mood was ignored.
    EXPECT_TRUE(drawn(Face{MascotMood::takeoff, FlameExpression::smug, false}) == drawn(FlameExpression::smug))
        << "the expression wins over the mood";
}

TEST_F(FlameFaces, FitsTwentyFiveToThirtyTwoCentred) {
    // 78.125 x 100 in the middle of 200 x 100: x from 60.94 to 139.06.
    for (FlameExpression expression : FlameExpression::allCases()) {
        SCOPED_TRACE(std::string(expression.rawValue()));
        QImage image = drawn(Face{MascotMood::calm, expression, false}, {200, 100});
        // The bounds start inside out, so the first painted pixel sets them. If nothing is
        // painted, left stays at 200 and the upper limit on it fails.
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 0) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        // The first two limits keep the flame inside its frame, and the later four make sure it
        // fills it. A flame that is too small or off centre would pass the first two alone.
        EXPECT_GE(left, 60);
        EXPECT_LE(right, 139);
        // The glyph's own ink spans 96 of the 100 units, the full height.
        EXPECT_LE(left, 63);
        EXPECT_GE(right, 136);
        EXPECT_LE(top, 1);
        EXPECT_GE(bottom, 98);
    }
}

TEST_F(FlameFaces, TheBodyIsOneSolidShape) {
    QImage image = canvas({400, 512});
    {
        QPainter painter(&image);
        FlameBody::paint(painter, QRectF(0, 0, 400, 512), body(), FlameArtwork::standardInner());
    }
    // Every pixel short of opaque is reached from the border through such
    // pixels: no hollow, and no seam where the cutout meets the glyph.
    std::vector<bool> reached(std::size_t(image.width() * image.height()), false);
    std::deque<QPoint> queue;
    // Opaque pixels act as walls. A pixel is marked before it is queued, so it enters the queue at
    // most once and the search ends.
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return;
        std::size_t index = std::size_t(y * image.width() + x);
        if (reached[index] || image.pixelColor(x, y).alpha() == 255)
            return;
        reached[index] = true;
        queue.push_back({x, y});
    };
    // The search starts from all four borders, since the outside of the flame may be split into
    // separate areas.
    for (int x = 0; x < image.width(); ++x)
        visit(x, 0), visit(x, image.height() - 1);
    for (int y = 0; y < image.height(); ++y)
        visit(0, y), visit(image.width() - 1, y);
    while (!queue.empty()) {
        QPoint point = queue.front();
        queue.pop_front();
        // Only the four direct neighbours are followed, so a hole that touches the outside by a
        // corner alone still counts as enclosed.
        visit(point.x() + 1, point.y()), visit(point.x() - 1, point.y());
        visit(point.x(), point.y() + 1), visit(point.x(), point.y() - 1);
    }
    int enclosed = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            enclosed += image.pixelColor(x, y).alpha() < 255 && !reached[std::size_t(y * image.width() + x)];
    EXPECT_EQ(enclosed, 0);
    // The eyes and the mouth sit here when a face is drawn; the bare body must be solid underneath
    // them.
    for (QPointF point : {QPointF(36, 74), QPointF(68, 74), QPointF(53, 98)})
        EXPECT_EQ(atGrid(image, point.x(), point.y()).alpha(), 255) << point.x() << ", " << point.y();
}

TEST_F(FlameFaces, TheGlyphShowsWhatIsBehindItsFace) {
    const QPointF cuts[] = {{33.5, 73}, {67.5, 73}, {52.5, 100.75}}; // the eyes and the smile
    // Transparent alone would not do: a glyph that erased its holes would pass on it. Over blue,
    // erasing would leave a transparent hole and fail.
    for (QColor behind : {QColor(Qt::transparent), QColor(Qt::blue)}) {
        SCOPED_TRACE(behind.name(QColor::HexArgb).toStdString());
        QImage image = canvas({400, 512}, behind);
        {
            QPainter painter(&image);
            EXPECT_TRUE(FlameGlyph::paint(painter, QRectF(0, 0, 400, 512), Qt::red));
        }
        for (QPointF cut : cuts)
            EXPECT_EQ(atGrid(image, cut.x(), cut.y()).rgba(), behind.rgba()) << cut.x() << ", " << cut.y();
        // A point between the eyes and the smile, which must carry the full glyph colour.
        EXPECT_EQ(atGrid(image, 50, 85).rgba(), QColor(Qt::red).rgba());
    }
}

TEST_F(FlameFaces, TheTrayIconIsTheGlyphAsABlackMask) {
    const QImage &icon = MenuFlameIcon::image();
    EXPECT_EQ(icon.size(), QSize(30, 38));
    // Two pixels per point, so 30 x 38 pixels stand for an icon of 15 x 19 points.
    EXPECT_EQ(icon.devicePixelRatio(), 2);
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            QColor pixel = icon.pixelColor(x, y);
            opaque += pixel.alpha() == 255;
            if (pixel.alpha() > 0) {
                // The shape lives in the alpha channel alone, so a pixel that shows at all must be
                // pure black, soft edges included.
                EXPECT_EQ(pixel.rgb() & 0xFFFFFF, 0u) << x << ", " << y;
            }
        }
    // Out of 30 x 38 = 1140 pixels; this catches an icon that is empty or only a faint outline.
    EXPECT_GT(opaque, 200);
    // The 14.84 x 19 point glyph, 0.08 points in: 0.297 pixels per unit.
    auto pixel = [&](double x, double y) { return icon.pixelColor(int(0.156 + x * 0.297), int(y * 0.297)); };
    // Half alpha is the limit because an eye is only a few pixels wide here and its edges blend.
    // Grid point (33.5, 73) falls on pixel (10, 21): 0.156 + 33.5 * 0.297 is 10.1, and 73 * 0.297
    // is 21.7.
    EXPECT_LT(pixel(33.5, 73).alpha(), 128) << "the left eye is cut out";
    EXPECT_LT(pixel(67.5, 73).alpha(), 128) << "the right eye is cut out";
    EXPECT_EQ(pixel(50, 86).alpha(), 255);
    // The addresses are compared, not the pixels: a second call must return the very same image.
    EXPECT_EQ(&icon, &MenuFlameIcon::image()) << "made once";
}

// --- The contact sheet for a person to look at -----------------------------------

QColor schemeText(ColorScheme scheme) {
    return Palette::secondary.resolve(scheme);
}

void caption(QPainter &painter, const QRectF &box, const QString &text, ColorScheme scheme) {
    painter.setFont(Fonts::system(10));
    painter.setPen(schemeText(scheme));
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

// Light squares behind the black tray mask, mid-grey ones behind a glyph
// in the scheme's foreground.
void checkerboard(QPainter &painter, const QRectF &box, QColor one, QColor other) {
    // Saved and restored so that the clip does not cut off what is painted next.
    painter.save();
    // The squares overshoot the box: 125 wide takes 16 columns of 8, which is 128, and the clip
    // removes the last 3.
    painter.setClipRect(box);
    for (int row = 0; row * 8 < box.height(); ++row)
        for (int column = 0; column * 8 < box.width(); ++column)
            painter.fillRect(QRectF(box.left() + column * 8, box.top() + row * 8, 8, 8),
                             (row + column) % 2 ? one : other);
    painter.restore();
}

QImage contactSheet(ColorScheme scheme) {
    constexpr double margin = 16, cell = 112, captionHeight = 34;
    const auto &faces = FlameExpression::allCases();
    // Two rows of faces and two rows of 160 high drawings, each with room for its caption. Twelve
    // faces make it 2 * 16 + 12 * 112 = 1376 wide, which also holds the seven dock tiles, whose
    // last one ends at 1232.
    QSizeF size(2 * margin + cell * double(faces.size()),
                2 * margin + 2 * (128 + captionHeight) + 2 * (160 + captionHeight));
    QImage sheet((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    // From here on positions are in points, while the image holds twice as many pixels each way.
    sheet.setDevicePixelRatio(2);
    sheet.fill(Palette::canvas.resolve(scheme));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor orange = Palette::orange.resolve(scheme);

    double y = margin;
    for (bool blink : {false, true}) {
        double x = margin;
        for (FlameExpression face : faces) {
            // The 6 points centre a 100 wide flame in its 112 wide cell.
            FlameArtwork::paint(painter, QRectF(x + 6, y, 100, 128), Face{MascotMood::calm, face, blink}, orange,
                                FlameArtwork::standardInner());
            QString label = lookedUp(std::string(face.label()));
            caption(painter, QRectF(x, y + 130, cell, captionHeight), blink ? label + " (blink)" : label, scheme);
            x += cell;
        }
        y += 128 + captionHeight;
    }

    // The body, the glyph on a checkerboard, the tray icon at 8 x, the mark.
    double x = margin;
    // Captions the drawing just made and then moves x on by 168, so it has to be called after
    // painting and not before.
    auto next = [&](const QString &text) {
        caption(painter, QRectF(x, y + 162, 3 * cell / 2, captionHeight), text, scheme);
        x += 3 * cell / 2;
    };
    FlameBody::paint(painter, QRectF(x, y, 125, 160), orange, FlameArtwork::standardInner());
    next("FlameBody");
    checkerboard(painter, QRectF(x, y, 125, 160), QColor(128, 128, 128), QColor(160, 160, 160));
    FlameGlyph::paint(painter, QRectF(x, y, 125, 160), Palette::primary.resolve(scheme));
    next("FlameGlyph");
    const QImage &icon = MenuFlameIcon::image();
    painter.save();
    // With smoothing off, each icon pixel becomes a sharp block of 4 points, or 8 pixels of the
    // sheet. The restore below turns it back on.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    checkerboard(painter, QRectF(x, y, 120, 152), QColor(200, 200, 200), QColor(245, 245, 245));
    painter.drawImage(QRectF(x, y, 120, 152), icon);
    painter.restore();
    next("MenuFlameIcon × 8");
    FlameMark::paint(painter, QRectF(x, y, 25, 28), scheme);
    FlameMark::paint(painter, QRectF(x + 40, y, 100, 128), scheme);
    next("FlameMark at 25 × 28 and 100 × 128");
    y += 160 + captionHeight;

    // Starts a new row at the left margin, as next() has moved x along.
    x = margin;
    for (DockFlameState state : DockFlameState::allCases()) {
        FlameExpression face = DockFlame::face(state);
        DockFlameArtwork::paint(painter, QRectF(x, y, 160, 160), face, scheme);
        caption(painter, QRectF(x, y + 162, 160, captionHeight),
                QString::fromUtf8(std::string(state.rawValue()) + " · " + std::string(face.rawValue())), scheme);
        // The tile's 160 plus a gap of 16.
        x += 176;
    }
    return sheet;
}

TEST_F(FlameFaces, ContactSheets) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        std::string file = std::string("flame/faces-") + (scheme == ColorScheme::dark ? "dark" : "light") + ".png";
        // Only the saving is checked; whether the faces look right is left to whoever opens the
        // pictures.
        EXPECT_TRUE(contactSheet(scheme).save(QString::fromStdString(testOutputPath(file).string()))) << file;
    }
}

} // namespace
} // namespace caldrix
