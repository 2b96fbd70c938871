#include "app/components/SheetButton.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"

#include <cmath>
#include <QFontMetricsF>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double symbolGap = 5;

} // namespace

SheetButton::SheetButton(Look look, QWidget *parent) : SheetButton(look, Size::regular, {}, parent) {}

SheetButton::SheetButton(Look look, Size size, std::string symbol, QWidget *parent)
    : QPushButton(parent), m_look(look), m_size(size), m_symbol(std::move(symbol)) {
    setAutoDefault(false);
    setFont(Fonts::system(size == Size::small ? 11 : 13, look == Look::prominent ? QFont::Medium : QFont::Normal));
    clickablePointer(this);
}

double SheetButton::symbolSide() const {
    return m_symbol.empty() ? 0 : font().pixelSize() + 1;
}

QSize SheetButton::sizeHint() const {
    double wide = QFontMetricsF(font()).horizontalAdvance(text());
    if (!m_symbol.empty())
        wide += symbolSide() + symbolGap;
    bool small = m_size == Size::small;
    return {static_cast<int>(std::ceil(wide)) + (small ? 20 : 28), small ? 22 : 28};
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
    if (hasFocus() && isEnabled() && m_look == Look::prominent) {
        paintFocusRingOnFill(painter, this, 6, text);
    } else if (hasFocus() && isEnabled()) {
        painter.setPen(QPen(Palette::withOpacity(Palette::orange.in(this), 0.6), 2));
        painter.drawPath(continuousRoundedRect(area.adjusted(1, 1, -1, -1), 5));
    }
    painter.setFont(font());
    painter.setPen(text);
    if (m_symbol.empty()) {
        painter.drawText(rect(), Qt::AlignCenter, this->text());
        return;
    }
    // Symbol and text centred together.
    double side = symbolSide();
    double wide = side + symbolGap + QFontMetricsF(font()).horizontalAdvance(this->text());
    double left = (width() - wide) / 2;
    Symbols::draw(painter, QRectF(left, (height() - side) / 2, side, side), m_symbol, text);
    painter.drawText(QRectF(left + side + symbolGap, 0, wide - side - symbolGap + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, this->text());
}

} // namespace caldrix
