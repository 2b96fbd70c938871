/*
 * Draws a thin line by fixing one side of a widget at 1 and filling its rectangle, less the inset
 * at both ends.
 */
#include "app/components/Hairline.h"

#include "app/components/Palette.h"

#include <QPainter>

namespace caldrix {

Hairline::Hairline(Qt::Orientation orientation, QWidget *parent, double opacity, int inset)
    : QWidget(parent), m_orientation(orientation), m_opacity(opacity), m_inset(inset) {
    if (orientation == Qt::Vertical)
        setFixedWidth(1);
    else
        setFixedHeight(1);
}

void Hairline::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QRect line = m_orientation == Qt::Vertical ? rect().adjusted(0, m_inset, 0, -m_inset)
                                               : rect().adjusted(m_inset, 0, -m_inset, 0);
    painter.fillRect(line, Palette::withOpacity(Palette::primary.in(this), m_opacity));
}

} // namespace caldrix
