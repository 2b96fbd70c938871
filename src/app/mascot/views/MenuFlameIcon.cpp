/*
 * Renders the flame glyph onto transparent images, as a shared black mask or as a tinted square
 * made anew on each call. Both ways fall back to the "flame.fill" symbol when FlameGlyph reports
 * that it drew nothing.
 */
#include "app/mascot/views/MenuFlameIcon.h"

#include "app/components/Symbols.h"
#include "app/mascot/views/FlameGlyph.h"

#include <QPainter>

namespace caldrix::MenuFlameIcon {

namespace {

constexpr double ratio = 2;
const QSizeF points(15, 19);

QImage make() {
    QImage image((points * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter begins, so that it works in points: a frame 15 wide covers 30 pixels.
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

QImage square(int side, const QColor &tint) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF frame(0, 0, side, side);
    if (!FlameGlyph::paint(painter, frame, tint))
        Symbols::draw(painter, frame, "flame.fill", tint);
    painter.end();
    return image;
}

const QImage &image() {
    static const QImage icon = make();
    return icon;
}

} // namespace caldrix::MenuFlameIcon
