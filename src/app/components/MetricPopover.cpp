#include "app/components/MetricPopover.h"

#include "app/components/Cards.h"
#include "app/components/Palette.h"

#include <QBitmap>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace caldrix {

MetricPopover::MetricPopover(QWidget *content, std::function<void()> closed)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_closed(std::move(closed)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1 + arrowHeight, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

void MetricPopover::showBy(QWidget *anchor) {
    Palette::setScheme(this, Palette::scheme(anchor));
    adjustSize();
    QRect bounds(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const int gap = 2;
    QPoint at(bounds.center().x() - width() / 2, bounds.bottom() + 1 + gap);
    bool above = false;
    if (QScreen *screen = anchor->screen()) {
        QRect room = screen->availableGeometry();
        int aboveY = bounds.top() - gap - height();
        if (at.y() + height() > room.bottom() && aboveY >= room.top()) {
            at.setY(aboveY);
            above = true;
        }
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    }
    placeArrow(above, bounds.center().x() - at.x());
    move(at);
    show();
}

void MetricPopover::placeArrow(bool above, int x) {
    // The band the arrow stands in moves to the side that faces the anchor;
    // the height stays the same, so the placement above still holds.
    m_above = above;
    layout()->setContentsMargins(1, above ? 1 : 1 + arrowHeight, 1, above ? 1 + arrowHeight : 1);
    // The arrow's base stays clear of the rounded corners.
    const int inset = arrowHalfWidth + static_cast<int>(radius);
    m_arrowX = width() > 2 * inset ? std::clamp(x, inset, width() - inset) : width() / 2;
    setMask(pixelMask(outline(0), size()));
    update();
}

QPoint MetricPopover::arrowTip() const { return {m_arrowX, m_above ? height() - 1 : 0}; }

QPainterPath MetricPopover::outline(double inset) const {
    // Drawn with the arrow on top, then turned over when it points down. The
    // arrow's sides move in by inset along their normals, so its tip drops by
    // inset / sin of the tip's half angle; they reach into the body, which
    // makes the two one outline.
    const double slope = std::hypot(double(arrowHalfWidth), double(arrowHeight));
    const double tipY = inset * slope / arrowHalfWidth;
    QRectF body(inset, arrowHeight + inset, width() - 2 * inset, height() - arrowHeight - 2 * inset);
    const double base = body.top() + 2;
    const double half = arrowHalfWidth * (base - tipY) / arrowHeight;
    QPainterPath arrow;
    arrow.moveTo(m_arrowX - half, base);
    arrow.lineTo(m_arrowX, tipY);
    arrow.lineTo(m_arrowX + half, base);
    arrow.closeSubpath();
    QPainterPath shape = continuousRoundedRect(body, std::max(0.0, radius - inset)).united(arrow).simplified();
    if (m_above)
        shape = QTransform(1, 0, 0, -1, 0, height()).map(shape);
    return shape;
}

QRegion MetricPopover::pixelMask(const QPainterPath &path, QSize size) {
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    // Without antialiasing a fill takes exactly the pixels whose centre lies inside.
    painter.fillPath(path, Qt::black);
    painter.end();
    return QRegion(QBitmap::fromImage(shape.createAlphaMask()));
}

void MetricPopover::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeArrow(m_above, m_arrowX);
}

void MetricPopover::paintCard(QPainter &painter, const QWidget &shaped, const QPainterPath &border) {
    painter.save();
    if (!shaped.mask().isEmpty())
        painter.setClipRegion(shaped.mask());
    painter.fillRect(shaped.rect(), Palette::card.in(&shaped));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::withOpacity(Palette::primary.in(&shaped), 0.15), 1, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPath(border);
    painter.restore();
}

void MetricPopover::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintCard(painter, *this, outline(0.5));
}

void MetricPopover::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (m_closed)
        std::exchange(m_closed, {})();
    deleteLater();
}

void MetricPopover::closeOpen(QPointer<QWidget> &popover) {
    if (QWidget *open = popover.data()) {
        popover = nullptr;
        open->close();
    }
}

} // namespace caldrix
