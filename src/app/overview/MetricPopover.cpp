/*
 * Shows a content widget in a popup beside an anchor and disposes of it once hidden. showBy()
 * settles size and position before showing; hideEvent() ends the popover's life, so each one
 * serves a single showing.
 */
#include "MetricPopover.h"

#include "components/Palette.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace caldrix {

MetricPopover::MetricPopover(QWidget *content, std::function<void()> closed)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_closed(std::move(closed)) {
    auto *layout = new QVBoxLayout(this);
    // Leaves room for the 1 wide border that paintEvent() draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

void MetricPopover::showBy(QWidget *anchor) {
    Palette::setScheme(this, Palette::scheme(anchor));
    adjustSize();
    QRect bounds(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint at(bounds.center().x() - width() / 2, bounds.bottom() + 6);
    if (QScreen *screen = anchor->screen()) {
        QRect room = screen->availableGeometry();
        // Moves above only if it fits there; otherwise it stays below, even when cut off.
        if (at.y() + height() > room.bottom() && bounds.top() - 6 - height() >= room.top())
            at.setY(bounds.top() - 6 - height());
        // The inner max keeps clamp's bounds in order when the popup is wider than the screen.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    }
    move(at);
    show();
}

void MetricPopover::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QRectF bounds(rect());
    painter.fillRect(bounds, Palette::card.in(this));
    painter.setPen(QPen(Palette::withOpacity(Palette::primary.in(this), 0.15), 1));
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
}

void MetricPopover::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (m_closed)
        std::exchange(m_closed, {})();
    deleteLater();
}

} // namespace caldrix
