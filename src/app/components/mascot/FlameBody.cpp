/*
 * Paints the faceless flame through a static routine that works on any painter and gives it back
 * with its transform and hints restored; the widget's paint event only supplies the rectangle and
 * the resolved colours.
 */
#include "app/components/mascot/FlameBody.h"

#include "app/components/Cards.h"
#include "app/components/mascot/FlameShapes.h"

#include <QPainter>

namespace caldrix {

FlameBody::FlameBody(AdaptiveColor bodyColor, AdaptiveColor innerColor, QWidget *parent)
    : QWidget(parent), m_body(std::move(bodyColor)), m_inner(std::move(innerColor)) {}

void FlameBody::paint(QPainter &painter, const QRectF &rect, const QColor &bodyColor, const QColor &innerColor) {
    QRectF frame = FlameGrid::fitted(rect);
    if (frame.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    FlameSilhouette::paint(painter, frame, bodyColor);
    // The two outlines below take only a size and so start at the origin, whereas the silhouette
    // got the whole frame. The shift therefore has to come after it.
    painter.translate(frame.topLeft());
    painter.fillPath(OriginalFlameCutout::outline(frame.size()), bodyColor);
    painter.fillPath(InnerFlame::outline(frame.size()), innerColor);
    painter.restore();
}

void FlameBody::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_body.in(this), m_inner.in(this));
}

} // namespace caldrix
