/*
 * Paints a hairline by filling the whole widget, so the size fixed in the constructor alone
 * decides whether it runs across or down.
 */
#include "Divider.h"

#include "Palette.h"

#include <QPainter>

namespace caldrix {

Divider::Divider(QWidget *parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

Divider::Divider(int length, QWidget *parent) : QWidget(parent) {
    setFixedSize(1, length);
}

void Divider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::withOpacity(Palette::primary.in(this), 0.1));
}

} // namespace caldrix
