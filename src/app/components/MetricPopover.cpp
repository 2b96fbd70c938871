#include "MetricPopover.h"

#include "Palette.h"

#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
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
    const int inset = arrowHalfWidth + 4;
    m_arrowX = width() > 2 * inset ? std::clamp(x, inset, width() - inset) : width() / 2;
    setMask(QRegion(outline(0)));
    update();
}

QPoint MetricPopover::arrowTip() const { return {m_arrowX, m_above ? height() - 1 : 0}; }

QPolygon MetricPopover::outline(int inset) const {
    // inset 0 is the mask's pixel edges, 1 the border's pixel centres.
    const int left = 0, right = width() - inset;
    const int top = m_above ? 0 : arrowHeight, bottom = m_above ? height() - inset - arrowHeight : height() - inset;
    const QPoint tip(m_arrowX, m_above ? height() - inset : 0);
    QPolygon shape;
    shape << QPoint(left, top);
    if (!m_above)
        shape << QPoint(m_arrowX - arrowHalfWidth, top) << tip << QPoint(m_arrowX + arrowHalfWidth, top);
    shape << QPoint(right, top) << QPoint(right, bottom);
    if (m_above)
        shape << QPoint(m_arrowX + arrowHalfWidth, bottom) << tip << QPoint(m_arrowX - arrowHalfWidth, bottom);
    shape << QPoint(left, bottom);
    return shape;
}

void MetricPopover::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeArrow(m_above, m_arrowX);
}

void MetricPopover::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setBrush(Palette::card.in(this));
    painter.setPen(QPen(Palette::withOpacity(Palette::primary.in(this), 0.15), 1));
    painter.drawPolygon(outline(1));
}

void MetricPopover::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (m_closed)
        std::exchange(m_closed, {})();
    deleteLater();
}

} // namespace caldrix
