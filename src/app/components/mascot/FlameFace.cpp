/*
 * Draws a face from a few primitives for lines, curves and filled shapes, all in grid coordinates.
 * The expression is settled once; then each eye is drawn by its kind, followed by the mouth with
 * its brows and, for three of the faces, a sweat drop. The two eyes share their code through an x
 * offset, and the side picks pupil, lid and height. A blink replaces both eyes but leaves the
 * mouth and the drop alone.
 */
#include "app/components/mascot/FlameFace.h"

#include "app/components/Cards.h"

#include <optional>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace caldrix {

namespace {

using Face = FlameExpression;

// A regular white is 25 wide, so the eyes span 24 to 49 and 56 to 81 on the grid.
constexpr double leftEye = 24; // x where each eye's box starts
constexpr double rightEye = 56;

QColor sweat() {
    return QColor::fromRgbF(0.32f, 0.77f, 0.92f);
}
QColor tongue() {
    return QColor::fromRgbF(1.0f, 0.43f, 0.42f);
}

// Caps are always round; joins round or miter.
void stroke(QPainter &painter, const QPainterPath &path, double width, Qt::PenJoinStyle join) {
    QPen pen(FlameArtwork::ink(), width, Qt::SolidLine, Qt::RoundCap, join);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
}

void line(QPainter &painter, QPointF from, QPointF to, double width) {
    QPainterPath path(from);
    path.lineTo(to);
    stroke(painter, path, width, Qt::RoundJoin);
}

// The control point pulls the curve without lying on it: the happy arc starts and ends at y 77
// with its control at 59, and peaks at 68.
void curve(QPainter &painter, QPointF from, QPointF control, QPointF to, double width) {
    QPainterPath path(from);
    path.quadTo(control, to);
    stroke(painter, path, width, Qt::MiterJoin);
}

void fill(QPainter &painter, QPainterPath path, const QColor &color) {
    // Winding fill keeps overlapping parts that run the same way solid, where the default odd-even
    // rule would leave a hole. The path is taken by value so the caller's keeps its own rule.
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, color);
}

void ellipse(QPainter &painter, const QRectF &box, const QColor &color) {
    QPainterPath path;
    path.addEllipse(box);
    fill(painter, path, color);
}

// The open eye of most faces: a white with its pupil and, for some faces,
// a lid, both kept inside the white.
struct RegularEye {
    double y = 61;
    double height = 27;
    QRectF pupil{8, 8, 9, 12};  // relative to the eye's box
    std::optional<QPointF> lid; // drops of its left and right edge
};

// A lid's x is its drop at the left edge, its y the drop at the right. Focused has (0, 11) on the
// left eye and (11, 0) on the right, so both lids slope down towards the middle of the face.
// Sweating and the open eye of wink have no case and take the struct's defaults.
RegularEye regularEye(Face face, bool left) {
    switch (face) {
    case Face::smug:
        return {61, 27, {13, 8, 9, 12}, QPointF(9, 9)};
    case Face::focused:
        return {61, 21, {8, 8, 9, 12}, left ? QPointF(0, 11) : QPointF(11, 0)};
    case Face::sleepy:
        return {70, 13, {8, 1, 9, 12}, QPointF(9, 9)};
    // The right lid lies wholly above its eye: only the left one narrows.
    case Face::suspicious:
        return {61, 27, {13, 8, 9, 12}, left ? QPointF(13, 13) : QPointF(0, 0)};
    case Face::frazzled:
        return {61, 27, left ? QRectF(16, 8, 9, 12) : QRectF(3, 8, 9, 12), left ? QPointF(0, 12) : QPointF(12, 0)};
    case Face::panic:
        // The right eye is the larger one: it runs from y 55 to 87, the left from 61 to 88.
        return {left ? 61.0 : 55.0, left ? 27.0 : 32.0, {8, left ? 11.0 : 4.0, 7, 10}, std::nullopt};
    case Face::confused:
        return {left ? 61.0 : 65.0, left ? 27.0 : 19.0, {8, 8, 9, 12}, std::nullopt};
    default:
        return {};
    }
}

void paintRegularEye(QPainter &painter, double ex, const RegularEye &eye, const QColor &bodyColor) {
    QPainterPath white = continuousRoundedRect(QRectF(ex, eye.y, 25, eye.height), 12);
    fill(painter, white, FlameArtwork::cream());
    painter.save();
    // Intersecting respects a clip the caller may have set. The left pupil of frazzled spans 16 to
    // 25, right up to the white's edge, which the clip keeps it from crossing.
    painter.setClipPath(white, Qt::IntersectClip);
    ellipse(painter, eye.pupil.translated(ex, eye.y), FlameArtwork::ink());
    painter.restore();
    if (eye.lid) {
        QPainterPath lid;
        // The shape overshoots the white at the top and both sides, so after trimming only its
        // lower edge matters. With smug's drops of 9 and 9 on a white at y 61, that edge lies
        // level at y 70.
        lid.moveTo(ex - 2, eye.y - 2);
        lid.lineTo(ex + 28, eye.y - 2);
        lid.lineTo(ex + 28, eye.y + eye.lid->y());
        lid.lineTo(ex - 2, eye.y + eye.lid->x());
        lid.closeSubpath();
        // Over the white and a pixel beyond its edge: clipped to the edge itself, the white's
        // smoothed rim would show through as a light seam.
        double pixel = painter.transform().m11() > 0 ? 1 / painter.transform().m11() : 1;
        // A stroke centred on the outline reaches half its width outwards, hence two pixels for
        // one. At a scale of 0.5 a pixel is 2 grid units and the stroke 4 units wide.
        QPainterPathStroker rim;
        rim.setWidth(2 * pixel);
        fill(painter, lid.intersected(white.united(rim.createStroke(white))), bodyColor);
    }
}

void paintHappyArc(QPainter &painter, double ex) {
    curve(painter, {ex + 2, 77}, {ex + 12, 59}, {ex + 22, 77}, 4);
}

// The lobes are drawn differently on purpose: the heart leans a little.
void paintHeart(QPainter &painter, double ex) {
    double cx = ex + 12;
    QPainterPath heart(QPointF(cx, 82));
    // Runs from the tip at y 82 over the left lobe to the notch at 67, then over the right lobe
    // back to the tip.
    heart.cubicTo(cx - 23, 66, cx - 7, 57, cx, 67);
    heart.cubicTo(cx + 10, 57, cx + 22, 66, cx, 82);
    heart.closeSubpath();
    fill(painter, heart, FlameArtwork::ink());
}

void paintMeltingEye(QPainter &painter, double ex) {
    ellipse(painter, QRectF(ex - 1, 67, 26, 17), FlameArtwork::cream());
    ellipse(painter, QRectF(ex + 8, 73, 8, 10), FlameArtwork::ink());
    // The drooping lid dips to y 67.5 at its middle, just over the top of the white at 67.
    curve(painter, {ex - 1, 65}, {ex + 12, 71}, {ex + 23, 63}, 4);
}

void paintEye(QPainter &painter, Face face, bool left, bool blink, const QColor &bodyColor) {
    double ex = left ? leftEye : rightEye;
    // Tested first, so a blink wins over hearts, arcs and regular eyes alike.
    if (blink) {
        line(painter, {ex + 2, 76}, {ex + 22, 76}, 3);
        return;
    }
    if (face == Face::delighted || (face == Face::wink && !left))
        paintHappyArc(painter, ex);
    else if (face == Face::love)
        paintHeart(painter, ex);
    else if (face == Face::melting)
        paintMeltingEye(painter, ex);
    else
        paintRegularEye(painter, ex, regularEye(face, left), bodyColor);
}

void roundedFill(QPainter &painter, const QRectF &box, double radius, const QColor &color) {
    fill(painter, continuousRoundedRect(box, radius), color);
}

void paintGrin(QPainter &painter) {
    QPainterPath grin(QPointF(34, 92));
    grin.lineTo(71, 92);
    // A cubic with both controls at one height goes three quarters of the way to them, so the
    // grin's lowest point is y 111.5, not 118.
    grin.cubicTo(65, 118, 40, 118, 34, 92);
    grin.closeSubpath();
    fill(painter, grin, FlameArtwork::ink());
    roundedFill(painter, QRectF(40, 92, 25, 6), 2, FlameArtwork::cream());
}

void paintMouth(QPainter &painter, Face face) {
    switch (face) {
    case Face::smug:
    case Face::wink:
        curve(painter, {39, 96}, {59, 109}, {69, 91}, 4);
        break;
    case Face::focused:
        line(painter, {42, 96}, {64, 96}, 4);
        break;
    case Face::sleepy:
        ellipse(painter, QRectF(48, 94, 11, 10), FlameArtwork::ink());
        break;
    case Face::suspicious:
        line(painter, {45, 98}, {64, 94}, 4);
        // A brow above the right eye alone, rising outwards. Brows are drawn with the mouth, so
        // they stay during a blink.
        line(painter, {59, 51}, {77, 48}, 3);
        break;
    case Face::sweating:
        ellipse(painter, QRectF(48, 94, 12, 16), FlameArtwork::ink());
        curve(painter, {24, 57}, {35, 58}, {44, 54}, 3);
        curve(painter, {58, 54}, {66, 57}, {79, 58}, 3);
        break;
    case Face::melting:
        curve(painter, {37, 102}, {52, 84}, {67, 104}, 5);
        break;
    case Face::frazzled:
        roundedFill(painter, QRectF(36, 94, 34, 12), 4, FlameArtwork::ink());
        roundedFill(painter, QRectF(39, 96, 28, 7), 2, FlameArtwork::cream());
        // Three thin lines split the cream strip from 39 to 67 into four teeth.
        for (double x : {46.0, 55.0, 63.0})
            line(painter, {x, 96}, {x, 102}, 1.2);
        break;
    case Face::panic:
        // Painted back to front: teeth and tongue lie over the dark mouth, and the tongue ends at
        // y 115, above the mouth's lower edge at 117.
        ellipse(painter, QRectF(39, 92, 28, 25), FlameArtwork::ink());
        roundedFill(painter, QRectF(43, 93, 20, 6), 2, FlameArtwork::cream());
        ellipse(painter, QRectF(48, 107, 13, 8), tongue());
        line(painter, {23, 53}, {42, 57}, 3.5);
        line(painter, {60, 49}, {79, 46}, 3.5);
        break;
    case Face::confused:
        curve(painter, {43, 99}, {54, 91}, {64, 96}, 4);
        line(painter, {60, 54}, {77, 50}, 3);
        break;
    case Face::delighted:
    case Face::love:
        paintGrin(painter);
        break;
    }
}

void paintSweatDrop(QPainter &painter) {
    // Hangs at the outer side of the right eye, about 80 to 92 across, from its tip at y 51 down
    // to about 75.
    QPainterPath drop(QPointF(86, 51));
    drop.cubicTo(89, 58, 92, 62, 92, 68);
    drop.cubicTo(92, 77, 80, 77, 80, 68);
    drop.quadTo(78, 63, 86, 51);
    drop.closeSubpath();
    fill(painter, drop, sweat());
}

} // namespace

void paintFlameFace(QPainter &painter, const FlameArtwork::Face &face, const QColor &bodyColor) {
    Face shown = face.shown();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintEye(painter, shown, true, face.blink, bodyColor);
    paintEye(painter, shown, false, face.blink, bodyColor);
    paintMouth(painter, shown);
    if (shown == Face::sweating || shown == Face::melting || shown == Face::frazzled)
        paintSweatDrop(painter);
    painter.restore();
}

} // namespace caldrix
