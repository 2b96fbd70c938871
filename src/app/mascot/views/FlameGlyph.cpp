#include "app/mascot/views/FlameGlyph.h"

#include "app/components/Cards.h"
#include "app/components/mascot/FlameShapes.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

namespace caldrix {

namespace {

// The eyes and the smile, in grid units.
void paintCuts(QPainter &painter) {
    painter.fillPath(continuousRoundedRect(QRectF(27, 64, 13, 18), 6), Qt::white);
    painter.fillPath(continuousRoundedRect(QRectF(61, 64, 13, 18), 6), Qt::white);
    QPainterPath smile(QPointF(33, 96));
    smile.quadTo(53, 107, 71, 93);
    QPen pen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(smile, pen);
}

} // namespace

FlameGlyph::FlameGlyph(AdaptiveColor color, QWidget *parent) : QWidget(parent), m_color(std::move(color)) {}

bool FlameGlyph::paint(QPainter &painter, const QRectF &rect, const QColor &color) {
    QRectF frame = FlameGrid::fitted(rect);
    bool invertible = false;
    QTransform device = painter.deviceTransform();
    QTransform toUser = device.inverted(&invertible);
    if (frame.isEmpty() || !invertible)
        return false;
    // The face is cut from a layer of its own, so the cuts remove only the
    // flame and never what the painter drew before. The layer lies on the
    // device's own pixels: drawn back one to one, it stays sharp.
    QRect pixels = device.mapRect(frame).toAlignedRect();
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return false;
    layer.fill(Qt::transparent);
    // Opaque in the layer, where the silhouette and the cutout overlap, and
    // the colour's own opacity once for the whole.
    QColor opaque = color;
    opaque.setAlphaF(1);
    {
        QPainter flame(&layer);
        flame.setRenderHint(QPainter::Antialiasing);
        flame.setTransform(device * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
        FlameSilhouette::paint(flame, frame, opaque);
        flame.translate(frame.topLeft());
        flame.fillPath(OriginalFlameCutout::outline(frame.size()), opaque);
        flame.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        flame.scale(frame.width() / FlameGrid::width, frame.height() / FlameGrid::height);
        paintCuts(flame);
    }
    painter.save();
    // Undoes the whole device transform for this one image.
    painter.setWorldTransform(toUser * painter.worldTransform());
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(QPointF(pixels.topLeft()), layer);
    painter.restore();
    return true;
}

void FlameGlyph::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_color.in(this));
}

} // namespace caldrix
