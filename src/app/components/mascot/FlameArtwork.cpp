/*
 * Draws the flame in two layers, the body first and then the face on top in grid units. The
 * widget's own paint event goes through the same static routine as outside callers, which need
 * only a painter, a rectangle and resolved colours.
 */
#include "app/components/mascot/FlameArtwork.h"

#include "app/components/mascot/FlameBody.h"
#include "app/components/mascot/FlameFace.h"
#include "app/components/mascot/FlameShapes.h"

#include <QPainter>

namespace caldrix {

QColor FlameArtwork::ink() {
    return QColor::fromRgbF(0.24f, 0.12f, 0.10f);
}
QColor FlameArtwork::cream() {
    return QColor::fromRgbF(1.0f, 0.985f, 0.94f);
}
QColor FlameArtwork::standardInner() {
    return QColor::fromRgbF(1.0f, 0.73f, 0.29f);
}

FlameArtwork::FlameArtwork(Face face, AdaptiveColor bodyColor, AdaptiveColor innerColor, QWidget *parent)
    : QWidget(parent), m_face(face), m_body(std::move(bodyColor)), m_inner(std::move(innerColor)) {}

void FlameArtwork::setFace(Face face) {
    m_face = face;
    update();
}

void FlameArtwork::paint(QPainter &painter, const QRectF &rect, const Face &face, const QColor &bodyColor,
                         const QColor &innerColor) {
    QRectF frame = FlameGrid::fitted(rect);
    if (frame.isEmpty())
        return;
    FlameBody::paint(painter, frame, bodyColor, innerColor);
    painter.save();
    painter.translate(frame.topLeft());
    // For a frame of 50 by 64 on the 100 by 128 grid both factors are 0.5, so an eye starting at x
    // 24 lands 12 units from the frame's left edge.
    painter.scale(frame.width() / FlameGrid::width, frame.height() / FlameGrid::height);
    paintFlameFace(painter, face, bodyColor);
    painter.restore();
}

void FlameArtwork::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_face, m_body.in(this), m_inner.in(this));
}

} // namespace caldrix
