/*
 * Draws the plain flame in black on a transparent image.
 */
#include "PlaceholderMenuFlameIcon.h"

#include "components/Cards.h"

#include <QPainter>

namespace caldrix {

QImage placeholderMenuFlameIcon() {
    QImage image(30, 38, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        FlameSilhouette::paint(painter, QRectF(0, 0, 30, 38), Qt::black);
    }
    // Set after painting, because the painter would otherwise count in points and draw the flame
    // twice as large.
    image.setDevicePixelRatio(2);
    return image;
}

} // namespace caldrix
