/*
 * Caches a drawing as a bitmap that matches the device's pixels one to one. draw asks bitmap for
 * it and, when the transform rules a bitmap out, runs the paint function directly.
 */
#include "app/components/StillLayer.h"

#include <cmath>
#include <QPainter>

namespace caldrix {

namespace {

bool whole(double value) {
    return std::abs(value - std::round(value)) < 1e-6;
}

} // namespace

double StillLayer::alignedScale(const QPainter &painter) {
    const QTransform &transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale)
        return 0;
    double scale = transform.m11();
    // Written as a negation so that NaN is refused along with zero and mirrored scales.
    if (!(scale > 0) || std::abs(transform.m22() - scale) > 1e-9 || !whole(transform.dx()) || !whole(transform.dy()))
        return 0;
    return scale;
}

void StillLayer::draw(QPainter &painter, const QSizeF &size, std::size_t key, const Paint &paint) {
    if (const QImage *image = bitmap(painter, size, key, paint)) {
        painter.drawImage(QPointF(0, 0), *image);
        return;
    }
    painter.save();
    paint(painter);
    painter.restore();
}

const QImage *StillLayer::bitmap(QPainter &painter, const QSizeF &size, std::size_t key, const Paint &paint) {
    double scale = alignedScale(painter);
    // The small allowance keeps rounding noise from adding a pixel: 11.0000001 stays 11.
    QSize pixels(int(std::ceil(size.width() * scale - 1e-6)), int(std::ceil(size.height() * scale - 1e-6)));
    if (scale == 0 || pixels.isEmpty())
        return nullptr;
    // A change in what paint draws shows only if the key changes or clear is called.
    if (m_image.isNull() || key != m_key || m_image.size() != pixels || m_image.devicePixelRatio() != scale) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(scale);
        m_image.fill(Qt::transparent);
        m_key = key;
        QPainter layer(&m_image);
        // What a widget's painter starts with.
        layer.setFont(painter.font());
        layer.setPen(painter.pen());
        layer.setBrush(painter.brush());
        layer.setRenderHints(painter.renderHints());
        paint(layer);
    }
    // Points at the member, so the next rebuild or clear changes what the caller sees.
    return &m_image;
}

} // namespace caldrix
