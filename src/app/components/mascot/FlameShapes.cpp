#include "app/components/mascot/FlameShapes.h"

#include <algorithm>
#include <QTransform>

namespace caldrix {

namespace {

QPainterPath scaled(QPainterPath grid, const QSizeF &size) {
    grid.setFillRule(Qt::WindingFill);
    return QTransform::fromScale(size.width() / FlameGrid::width, size.height() / FlameGrid::height).map(grid);
}

} // namespace

QRectF FlameGrid::fitted(const QRectF &frame) {
    double scale = std::min(frame.width() / width, frame.height() / height);
    if (!(scale > 0))
        return QRectF(frame.center(), QSizeF(0, 0));
    QSizeF size(width * scale, height * scale);
    return QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QPainterPath OriginalFlameCutout::outline(const QSizeF &size) {
    // The glyph's hollow runs from (26, 98) on the left up to a side tip at
    // (36, 74), down into a notch at (42, 84), up to its top at (58, 56) and
    // down the right to (74, 98); this outline keeps 1.4 units or more
    // around it everywhere, and as much inside the glyph's own outline.
    QPainterPath path;
    path.moveTo(40, 48);
    path.cubicTo(76, 50, 86, 100, 68, 117);
    path.cubicTo(53, 126, 24, 121, 23, 105);
    path.cubicTo(20, 89, 32, 75, 36, 67);
    path.lineTo(39, 79);
    path.quadTo(43, 62, 40, 48);
    path.closeSubpath();
    return scaled(path, size);
}

QPainterPath InnerFlame::outline(const QSizeF &size) {
    QPainterPath path;
    path.moveTo(44, 51);
    path.cubicTo(67, 63, 84, 78, 78, 95);
    path.cubicTo(75, 119, 44, 126, 29, 113);
    path.cubicTo(7, 95, 50, 79, 44, 51);
    path.closeSubpath();
    return scaled(path, size);
}

} // namespace caldrix
