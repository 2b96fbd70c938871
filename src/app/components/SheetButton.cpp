#include "SheetButton.h"

#include "Cards.h"
#include "ClickablePointer.h"
#include "Fonts.h"
#include "Palette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace caldrix {

SheetButton::SheetButton(Look look, QWidget *parent) : QPushButton(parent), m_look(look) {
    setAutoDefault(false);
    setFont(Fonts::system(13, look == Look::prominent ? QFont::Medium : QFont::Normal));
    clickablePointer(this);
}

QSize SheetButton::sizeHint() const {
    double wide = QFontMetricsF(font()).horizontalAdvance(text());
    return {static_cast<int>(std::ceil(wide)) + 28, 28};
}

void SheetButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape = continuousRoundedRect(area, 6);
    QColor text;
    if (m_look == Look::prominent) {
        QColor fill = Palette::orange.in(this);
        if (isDown())
            fill = fill.darker(115);
        painter.fillPath(shape, fill);
        text = Palette::onAccent.in(this);
    } else {
        bool dark = Palette::scheme(this) == ColorScheme::dark;
        QColor fill = dark ? QColor(255, 255, 255, isDown() ? 46 : 30) : QColor(255, 255, 255);
        if (!dark && isDown())
            fill = QColor(232, 232, 232);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 38), 1));
        painter.drawPath(shape);
        text = (m_look == Look::destructive ? Palette::red.text() : Palette::primary).in(this);
    }
    if (hasFocus() && isEnabled()) {
        painter.setPen(QPen(Palette::withOpacity(Palette::orange.in(this), 0.6), 2));
        painter.drawPath(continuousRoundedRect(area.adjusted(1, 1, -1, -1), 5));
    }
    painter.setFont(font());
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, this->text());
}

} // namespace caldrix
