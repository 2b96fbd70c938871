/*
 * Draws a black flame on a transparent image at the first request, then hands out that same image.
 * A symbol stands in when the glyph's painting reports false.
 */
#include "MenuFlameIcon.h"

#include "FlameGlyph.h"
#include "components/Symbols.h"

#include <QPainter>

namespace caldrix::MenuFlameIcon {

namespace {

constexpr double ratio = 2;
const QSizeF points(15, 19);

QImage make() {
    // 15 by 19 points at ratio 2 make 30 by 38 pixels.
    QImage image((points * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF frame(QPointF(0, 0), points);
    if (!FlameGlyph::paint(painter, frame, Qt::black))
        Symbols::draw(painter, frame, "flame.fill", Qt::black);
    return image;
}

} // namespace

const QImage &image() {
    static const QImage icon = make();
    return icon;
}

} // namespace caldrix::MenuFlameIcon
