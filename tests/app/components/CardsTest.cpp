/*
 * Draws cards, surfaces, pills and eyebrows into images and checks their colours, sizes and texts
 * against values worked out here. The fixture puts the shared Appearance into a known light,
 * normal-contrast state before and after a test and sets the language back to English, because
 * both outlive a test. drawCard paints one card and returns the image with the rectangle and
 * colours to compare, and near allows for rounding when colours are blended. Further tests compare
 * fast shadows with fully blurred ones and examine the rounded outline as a path, without painting
 * it.
 */
#include "app/components/Cards.h"

#include "../overview/ArtworkProbes.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/text/AppLocalization.h"
#include "platform/Appearance.h"
#include "RenderingApplication.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <string>
#include <vector>

namespace caldrix {
namespace {

QApplication &cardsApplication() {
    return renderingApplication();
}

using artwork::blend;
using artwork::distance;
using artwork::schemeName;

::testing::AssertionResult near(QColor actual, QColor expected, int tolerance) {
    // Returns a result with both colours in it, so a failed EXPECT_TRUE says which colours
    // differed and not merely that it was false.
    if (distance(actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not within " << tolerance << " of "
                                         << expected.name().toStdString();
}

// The widget drawn onto background, its own pixels only.
QImage rendered(QWidget &widget, QColor background) {
    // The format has an alpha channel, so a transparent background stays transparent and the
    // card's own opacity can be read back from the image.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class Cards : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets need the application, so it has to exist before anything else in the test.
        cardsApplication();
        reset();
    }
    void TearDown() override {
        reset();
        // Only the teardown does this, so a test that switches to Czech and then fails halfway
        // does not leave its language to the next one.
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }
    // The scheme follows the system, and the system's is fixed as light, so the desktop the tests
    // run on has no influence.
    static void reset() {
        Appearance &appearance = Appearance::shared();
        appearance.setChoice(Appearance::Choice::system);
        appearance.overrideDesktopScheme(ColorScheme::light);
        appearance.overrideIncreasedContrast(false);
    }

    // A card of 200 x 120 at (8, 5) in its widget, on the scheme's canvas.
    struct Drawn {
        // The rectangle is in the image's own pixels. Fill and canvas are already resolved for the
        // scheme, so a test can compare them with pixels directly.
        QImage image;
        QRect card;
        QColor fill;
        QColor canvas;
    };
    static Drawn drawCard(ColorScheme scheme, CardStyle style = {}) {
        CardBackground widget(std::move(style));
        Palette::setScheme(&widget, scheme);
        QMargins room = CardPainter::shadowMargins();
        // The widget is larger than the card by the room for the shadows, which leaves the card
        // itself exactly 200 x 120.
        widget.resize(QSize(200, 120).grownBy(room));
        QRect card = widget.cardRect().toRect();
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(card, QRect(QPoint(room.left(), room.top()), QSize(200, 120)));
        QColor canvas = Palette::canvas.resolve(scheme);
        return {rendered(widget, canvas), card, Palette::card.resolve(scheme), canvas};
    }
};

// Rows and columns clear of the rounded corners and of a border.
std::vector<QPoint> interior(QRect card, int cornerRoom) {
    std::vector<QPoint> points;
    // QRect's bottom and right are the last row and column themselves, so starting at + 1 and
    // stopping before them leaves out one pixel all round.
    for (int y = card.top() + 1; y < card.bottom(); ++y)
        for (int x = card.left() + 1; x < card.right(); ++x) {
            // A point is dropped only when it is near a side and near the top or bottom as well,
            // which cuts out four squares. For 200 x 120 and a room of 30 that is 198 x 118 points
            // less 4 x 29 x 29, or 20,000.
            bool clearOfCorners = (x >= card.left() + cornerRoom && x <= card.right() - cornerRoom) ||
                                  (y >= card.top() + cornerRoom && y <= card.bottom() - cornerRoom);
            if (clearOfCorners)
                points.push_back({x, y});
        }
    return points;
}

TEST_F(Cards, AnUntintedCardIsOneUniformFill) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(schemeName(scheme));
        Drawn drawn = drawCard(scheme);
        // Differences are counted and checked once, so a wrong fill gives one failure and not one
        // for every pixel. The comparison is exact: even a slight gradient would be found.
        int differing = 0;
        for (QPoint at : interior(drawn.card, 30))
            differing += drawn.image.pixelColor(at) != drawn.fill;
        EXPECT_EQ(differing, 0);
    }
}

// The border's alpha is primary's 0.85 times 0.24 with increased contrast,
// else 0.06 in dark and nothing in light.
TEST_F(Cards, BorderFollowsSchemeAndContrast) {
    struct Case {
        ColorScheme scheme;
        bool increasedContrast;
        double alpha;
    };
    // As plain numbers the alphas are 0, 0.051 and twice 0.204. With increased contrast both
    // schemes have the same alpha and differ only in ink.
    const Case cases[] = {
        {ColorScheme::light, false, 0},
        {ColorScheme::dark, false, 0.85 * 0.06},
        {ColorScheme::light, true, 0.85 * 0.24},
        {ColorScheme::dark, true, 0.85 * 0.24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(schemeName(c.scheme)) + (c.increasedContrast ? ", increased contrast" : ""));
        // Has to be set before the card is drawn, as the picture is not painted again.
        Appearance::shared().overrideIncreasedContrast(c.increasedContrast);
        Drawn drawn = drawCard(c.scheme);
        // The border is primary ink: white on a dark card, black on a light one.
        QColor ink = c.scheme == ColorScheme::dark ? Qt::white : Qt::black;
        QColor edge = blend(ink, c.alpha, drawn.fill);
        QRect card = drawn.card;
        QPoint middle = card.center();
        // The middle of each side, far from the corners, where the border runs straight along the
        // pixel row or column.
        const QPoint edges[] = {{middle.x(), card.top()},
                                {middle.x(), card.bottom()},
                                {card.left(), middle.y()},
                                {card.right(), middle.y()}};
        for (QPoint at : edges) {
            SCOPED_TRACE("edge at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
            // No border means exactly the fill. A blended one may be off by 2 through rounding,
            // which is still tight enough to tell an alpha of 0.051 from 0.204.
            if (c.alpha == 0)
                EXPECT_EQ(drawn.image.pixelColor(at), drawn.fill);
            else
                EXPECT_TRUE(near(drawn.image.pixelColor(at), edge, 2));
        }
        // One point wide: the next pixel in is the fill.
        EXPECT_TRUE(near(drawn.image.pixelColor(middle.x(), card.top() + 1), drawn.fill, 1));
        EXPECT_TRUE(near(drawn.image.pixelColor(card.left() + 1, middle.y()), drawn.fill, 1));
    }
}

TEST_F(Cards, TintFadesFromTheTopLeadingCorner) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(schemeName(scheme));
        Drawn drawn = drawCard(scheme, CardStyle{18, Palette::orange});
        QRect card = drawn.card;
        // Fourteen pixels in from two opposite corners, so both points lie clear of the rounding
        // and the border.
        QPoint topLeft = card.topLeft() + QPoint(14, 14);
        QPoint bottomRight = card.bottomRight() - QPoint(14, 14);

        // Along the diagonal the gradient has gone a small share of the way.
        QPointF diagonal = QPointF(card.size().width(), card.size().height());
        // Half a pixel is added because a pixel's colour stands for its centre: the offset is
        // (14.5, 14.5).
        QPointF offset = QPointF(topLeft) + QPointF(0.5, 0.5) - QPointF(card.topLeft());
        // Projects the offset onto the diagonal, as a linear gradient does. For a 200 x 120 card
        // that is 14.5 x 320 / 54,400, about 0.085 of the way.
        double share = QPointF::dotProduct(offset, diagonal) / QPointF::dotProduct(diagonal, diagonal);
        // The tint's opacity at the corner itself. At the sample it has dropped to about 0.091 in
        // dark and 0.041 in light.
        double start = scheme == ColorScheme::dark ? 0.10 : 0.045;
        QColor expected = blend(Palette::orange.resolve(scheme), start * (1 - share), drawn.fill);

        EXPECT_TRUE(near(drawn.image.pixelColor(topLeft), expected, 3));
        // The tolerance of 3 above could be met by a card with hardly any tint, so this also asks
        // for a visible distance from the plain fill.
        EXPECT_GE(distance(drawn.image.pixelColor(topLeft), drawn.fill), 4);
        // Here the gradient is 0.915 of the way along, leaving an opacity below 0.01, which is
        // lost in the tolerance.
        EXPECT_TRUE(near(drawn.image.pixelColor(bottomRight), drawn.fill, 2));
    }
}

// The shadows lie below and beside the card, evenly on both sides, within
// the room the widget leaves for them; the card itself shows only its fill.
TEST_F(Cards, ShadowsFallOutsideTheCardOnly) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(schemeName(scheme));
        Drawn drawn = drawCard(scheme);
        QRect card = drawn.card;
        QPoint middle = card.center();
        // Two pixels below the last row of the card. Channels are compared one by one, so the
        // shadow has to darken the canvas and not just colour it.
        QColor below = drawn.image.pixelColor(middle.x(), card.bottom() + 2);
        EXPECT_LT(below.red(), drawn.canvas.red());
        EXPECT_LT(below.green(), drawn.canvas.green());
        EXPECT_LT(below.blue(), drawn.canvas.blue());
        // Deeper below than above: the shadows are offset downwards.
        QColor above = drawn.image.pixelColor(middle.x(), card.top() - 2);
        EXPECT_GT(above.lightness(), below.lightness());
        // left - gap and right + gap are mirror images, as left and right are the card's own
        // outermost columns.
        for (int gap : {1, 3, 6})
            EXPECT_TRUE(near(drawn.image.pixelColor(card.left() - gap, middle.y()),
                             drawn.image.pixelColor(card.right() + gap, middle.y()), 1))
                << "gap " << gap;

        // A card painted over nothing: its inside is the opaque fill, right
        // up to the bottom edge where the shadow is strongest.
        CardBackground widget;
        Palette::setScheme(&widget, scheme);
        // Given the same size as the first widget, so the card lies in the same place and the
        // positions found above still hold.
        widget.resize(drawn.image.size());
        QImage alone = rendered(widget, Qt::transparent);
        // A full alpha of 255 shows that no shadow is mixed into the card, which would be hidden
        // on an opaque background.
        for (QPoint at : {middle, QPoint(middle.x(), card.bottom() - 1), QPoint(card.left() + 1, middle.y())}) {
            EXPECT_EQ(alone.pixelColor(at).alpha(), 255);
            EXPECT_TRUE(near(alone.pixelColor(at), drawn.fill, scheme == ColorScheme::dark ? 1 : 0));
        }
        // The shadow has faded out before the widget's edge.
        int strongest = 0;
        // Walks the outermost frame of pixels and keeps the highest alpha. At most 2 of 255 may be
        // left there, otherwise the shadow would end in a visible straight cut.
        int right = alone.width() - 1, bottom = alone.height() - 1;
        for (int x = 0; x <= right; ++x)
            strongest = std::max({strongest, alone.pixelColor(x, 0).alpha(), alone.pixelColor(x, bottom).alpha()});
        for (int y = 0; y <= bottom; ++y)
            strongest = std::max({strongest, alone.pixelColor(0, y).alpha(), alone.pixelColor(right, y).alpha()});
        EXPECT_LE(strongest, 2);
    }
}

// Away from its corners a card's shadow is the same all along each edge, so a
// large card's is made from a small one's: it must equal the whole card
// blurred, at any size, fractional ones too, and at any scale.
TEST_F(Cards, ALargeCardsShadowIsTheWholeCardBlurred) {
    struct Case {
        QSizeF size;
        double radius;
        double blur;
        double scale;
    };
    // The sizes cover a card with little or no straight edge to stretch, wide and tall ones,
    // fractions of a pixel, a small radius and scales of 1.5 and 2.
    for (const Case &c : {Case{{60, 40}, 18, 8, 1}, Case{{640, 220}, 18, 8, 1}, Case{{640.5, 221.25}, 18, 1, 1},
                          Case{{333.75, 95.5}, 12, 8, 2}, Case{{90, 700}, 18, 8, 1.5}, Case{{1200, 900}, 4, 8, 1}}) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " at " +
                     std::to_string(c.scale));
        const QImage &made = CardPainter::shadow(c.size, c.radius, c.blur, c.scale);
        QImage blurred = CardPainter::blurredShadow(c.size, c.radius, c.blur, c.scale);
        // ASSERT, because the loops below use one image's size to read both.
        ASSERT_EQ(made.size(), blurred.size());
        EXPECT_EQ(made.devicePixelRatio(), c.scale);
        int worst = 0;
        QPoint where;
        for (int y = 0; y < made.height(); ++y)
            for (int x = 0; x < made.width(); ++x) {
                // A shadow's shape is in its alpha, so that alone is compared.
                int difference = std::abs(qAlpha(made.pixel(x, y)) - qAlpha(blurred.pixel(x, y)));
                // Only the worst pixel and its place are kept. The largest card has over a million
                // pixels, and the place tells whether a corner or a stretched edge is wrong.
                if (difference > worst) {
                    worst = difference;
                    where = QPoint(x, y);
                }
            }
        EXPECT_LE(worst, 1) << "at " << where.x() << "," << where.y();
    }
}

// Turns a rectangle into text such as "304x40 at 8,5", so a failed comparison can be read.
std::string described(QRect rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " at " + std::to_string(rect.x()) +
           "," + std::to_string(rect.y());
}

// Content fills the card's width, inset by the padding on every side.
TEST_F(Cards, SurfacePadsItsContentOnTheCard) {
    for (double padding : {0.0, 16.0}) {
        SCOPED_TRACE("padding " + std::to_string(padding));
        auto *content = new QLabel("x");
        Surface surface(content, padding);
        ASSERT_NE(surface.layout(), nullptr);
        // As tall as it asks to be, wider than the content needs.
        surface.resize(320, surface.sizeHint().height());
        // The surface is never shown, so its layout has to be run by hand before the content's
        // geometry means anything.
        surface.layout()->activate();
        // Both paddings are whole numbers, so nothing is lost. A padding of 16 leaves the content
        // 32 narrower and 32 lower than the card.
        int inset = static_cast<int>(padding);
        EXPECT_EQ(described(content->geometry()),
                  described(surface.cardRect().toRect().adjusted(inset, inset, -inset, -inset)));
    }
}

TEST_F(Cards, SurfaceShowsItsTintOnTheCard) {
    for (bool tinted : {false, true}) {
        SCOPED_TRACE(tinted ? "tinted" : "plain");
        std::optional<AdaptiveColor> tint;
        if (tinted)
            tint = Palette::mint;
        // A surface without content must work as well; it then shows nothing but its card.
        Surface surface(nullptr, 16, tint);
        surface.resize(320, 160);
        QImage image = rendered(surface, Palette::canvas.resolve(ColorScheme::light));
        QRect card = surface.cardRect().toRect();
        QColor topLeft = image.pixelColor(card.topLeft() + QPoint(14, 14));
        QColor bottomRight = image.pixelColor(card.bottomRight() - QPoint(14, 14));
        // With a tint the two corners differ by the gradient, without one they must match exactly.
        // No expected colour is needed, since the exact shade is tested above.
        if (tinted)
            EXPECT_GE(distance(topLeft, bottomRight), 4);
        else
            EXPECT_EQ(topLeft, bottomRight);
    }
}

// Must be the font the pill draws with: the width limits below are measured with it and would be
// wrong for another size or weight.
QFont pillFont() {
    return Fonts::system(10, QFont::Medium);
}

TEST_F(Cards, PillWithoutSymbolIsTheTextPadded) {
    QFontMetricsF metrics(pillFont());
    for (const char *text : {"Idle", "Development server"}) {
        SCOPED_TRACE(text);
        Pill pill(text, std::nullopt, Palette::orange);
        QSize size = pill.sizeHint();
        // The text's width plus 16 in all is the pill's width, and the font's height plus 10 its
        // height. Hints are whole pixels while text widths are fractions, hence the allowance of 1
        // below and 2 above.
        double textWidth = metrics.horizontalAdvance(QString::fromUtf8(text));
        // Whole pixels: within one of the exact sums.
        EXPECT_GE(size.width(), textWidth + 16 - 1);
        EXPECT_LE(size.width(), textWidth + 16 + 2);
        EXPECT_NEAR(size.height(), metrics.height() + 10, 1);

        Pill withSymbol(text, std::string("flame.fill"), Palette::orange);
        // The symbol adds a gap of 4 and at least one pixel of its own. It must not make the pill
        // taller, so pills with and without one line up.
        EXPECT_GE(withSymbol.sizeHint().width(), size.width() + 4 + 1);
        EXPECT_EQ(withSymbol.sizeHint().height(), size.height());
    }
}

TEST_F(Cards, PillCapsuleIsItsColourAtLowOpacity) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const AdaptiveColor *color : {&Palette::orange, &Palette::mint}) {
            SCOPED_TRACE(schemeName(scheme));
            Pill pill("Idle", std::nullopt, *color);
            Palette::setScheme(&pill, scheme);
            // At exactly its hinted size the capsule fills the widget, so the widget's corners are
            // the places the capsule must leave clear.
            pill.resize(pill.sizeHint());
            QColor background = Palette::card.resolve(scheme);
            QImage image = rendered(pill, background);
            // Left of the text, at mid-height, inside the capsule.
            QColor capsule = image.pixelColor(3, pill.height() / 2);
            // An opacity of 0.09 over the card's colour, so the expected shade is worked out for
            // each scheme and colour and not listed.
            EXPECT_TRUE(near(capsule, blend(color->resolve(scheme), 0.09, background), 1));
            // A capsule, not a rectangle: the corners stay clear.
            EXPECT_EQ(image.pixelColor(0, 0), background);
            EXPECT_EQ(image.pixelColor(pill.width() - 1, pill.height() - 1), background);
        }
    }
}

// The translation is upper-cased, not the English key.
TEST_F(Cards, EyebrowShowsTheUpperCasedTranslation) {
    Eyebrow eyebrow("Findings");
    // Has no Czech text, so it shows what happens without a translation: the key itself is shown
    // in upper case.
    Eyebrow untranslated("load by agent");
    EXPECT_EQ(eyebrow.shownText(), QString("FINDINGS"));
    QSize english = eyebrow.sizeHint();

    // Both eyebrows already exist and have to follow the change. Upper-casing must also cope with
    // letters beyond ASCII: š becomes Š.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(eyebrow.shownText(), QString::fromUtf8("ZJIŠTĚNÍ"));
    // A longer or shorter text needs another size, so this catches a hint kept from the English
    // one.
    EXPECT_NE(eyebrow.sizeHint(), english);
    EXPECT_EQ(untranslated.shownText(), QString("LOAD BY AGENT"));

    // The pill looks its text up too and sizes itself to the translation.
    Pill pill("Findings", std::nullopt, Palette::orange);
    // Measured from the translation as written, not in capitals: only the eyebrow changes case.
    double czech = QFontMetricsF(pillFont()).horizontalAdvance(QString::fromUtf8("Zjištění"));
    EXPECT_GE(pill.sizeHint().width(), czech + 16 - 1);
    EXPECT_LE(pill.sizeHint().width(), czech + 16 + 2);

    AppLocalization::shared().setLanguage(AppLanguage::english);
    EXPECT_EQ(eyebrow.shownText(), QString("FINDINGS"));
}

// Reflects the point in both middle lines and asks for the same answer as at the point itself,
// inside or outside. In a rectangle from 0 to 200, x = 2 is compared with x = 198.
bool mirroredAlike(const QPainterPath &path, QRectF rect, QPointF at) {
    QPointF centre = rect.center();
    QPointF across(2 * centre.x() - at.x(), at.y());
    QPointF down(at.x(), 2 * centre.y() - at.y());
    bool inside = path.contains(at);
    return path.contains(across) == inside && path.contains(down) == inside;
}

TEST_F(Cards, ContinuousRoundedRectStaysInsideAndSymmetric) {
    struct Case {
        QRectF rect;
        double radius;
    };
    // The second radius is exactly half the height, and the last two are larger than half a side.
    // These must be limited, or the corners would run into each other and leave the rectangle.
    const Case cases[] = {
        {{0, 0, 200, 120}, 18},
        {{10.5, 4, 80, 30}, 15},
        {{0, 0, 60, 20}, 40},
        {{3, 3, 30, 30}, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius));
        QPainterPath path = continuousRoundedRect(c.rect, c.radius);
        // The margin of 1e-6 allows for rounding in the curves but not for a real overhang.
        QRectF bounds = path.boundingRect();
        EXPECT_GE(bounds.left(), c.rect.left() - 1e-6);
        EXPECT_GE(bounds.top(), c.rect.top() - 1e-6);
        EXPECT_LE(bounds.right(), c.rect.right() + 1e-6);
        EXPECT_LE(bounds.bottom(), c.rect.bottom() + 1e-6);
        // It still reaches every side, at the middle of each.
        EXPECT_TRUE(path.contains(QPointF(c.rect.left() + 0.25, c.rect.center().y())));
        EXPECT_TRUE(path.contains(QPointF(c.rect.right() - 0.25, c.rect.center().y())));
        EXPECT_TRUE(path.contains(QPointF(c.rect.center().x(), c.rect.top() + 0.25)));
        EXPECT_TRUE(path.contains(QPointF(c.rect.center().x(), c.rect.bottom() - 0.25)));
        // The corners are cut.
        EXPECT_FALSE(path.contains(c.rect.topLeft() + QPointF(0.5, 0.5)));
        // Opposite corners are enough, since the symmetry check below covers the other two.
        EXPECT_FALSE(path.contains(c.rect.bottomRight() - QPointF(0.5, 0.5)));

        int asymmetric = 0;
        // Samples one quarter of the shape, 14 x 12 points; the reflections reach into the
        // neighbouring quarters. The uneven steps keep the points off the middle lines, where a
        // reflection would prove nothing.
        for (double fx = 0.01; fx < 0.5; fx += 0.037)
            for (double fy = 0.01; fy < 0.5; fy += 0.041) {
                QPointF at(c.rect.left() + fx * c.rect.width(), c.rect.top() + fy * c.rect.height());
                asymmetric += !mirroredAlike(path, c.rect, at);
            }
        EXPECT_EQ(asymmetric, 0);
    }

    // A radius of 0 must give the plain rectangle, with bounds that match exactly. Each corner is
    // tested 1% of the way to the centre, for the top left at (2.25, 3.2), because a point right
    // on the outline need not count as inside.
    QRectF rect(2, 3, 50, 40);
    QPainterPath square = continuousRoundedRect(rect, 0);
    EXPECT_EQ(square.boundingRect(), rect);
    for (QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
        EXPECT_TRUE(square.contains(corner + (rect.center() - corner) * 0.01));
}

} // namespace
} // namespace caldrix
