/*
 * Paints a push button by hand and settles which button Return presses. Look, size and symbol are
 * fixed at construction, and sizeHint and paintEvent measure with the same font and symbolSide, so
 * the painted content fits the hinted width. Key presses are filtered by m_takesReturn, while
 * m_namedDefault remembers the named default, which focusOutEvent puts back after Qt has moved its
 * own default flag.
 */
#include "app/components/SheetButton.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"

#include <cmath>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double symbolGap = 5;

} // namespace

SheetButton::SheetButton(Look look, QWidget *parent) : SheetButton(look, Size::regular, {}, parent) {}

SheetButton::SheetButton(Look look, Size size, std::string symbol, QWidget *parent)
    : QPushButton(parent), m_look(look), m_size(size), m_symbol(std::move(symbol)) {
    // Qt turns this on by itself only for buttons inside a QDialog, so it is set here for a button
    // created before it joins one.
    setAutoDefault(true);
    // symbolSide reads this font's pixel size, which Qt gives as -1 for a font set in points.
    setFont(Fonts::system(size == Size::small ? 11 : 13, look == Look::prominent ? QFont::Medium : QFont::Normal));
    clickablePointer(this);
}

void SheetButton::refuseReturn() {
    m_takesReturn = false;
    setAutoDefault(true);
}

// Qt's default flag moves with the focus, so the choice is also kept in m_namedDefault. Name one
// button per window: other buttons keep their own mark.
void SheetButton::makeDefault() {
    m_namedDefault = true;
    setDefault(true);
}

void SheetButton::keyPressEvent(QKeyEvent *event) {
    bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && !m_takesReturn) {
        // Taken here, so that it reaches no default button either.
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void SheetButton::focusOutEvent(QFocusEvent *event) {
    // The base goes first because it changes the default flag too; the loop below must have the
    // last word.
    QPushButton::focusOutEvent(event);
    // A dialog takes the first button that had the focus for its default
    // when none was named to it (named before the button joined it, say), so
    // that Return in a field would press that one.
    for (QPushButton *other : window()->findChildren<QPushButton *>()) {
        // The class has no Q_OBJECT, so Qt's lookup can only find QPushButtons; the cast leaves
        // plain ones alone.
        auto *button = dynamic_cast<SheetButton *>(other);
        if (button != nullptr && !button->hasFocus())
            button->setDefault(button->m_namedDefault);
    }
}

double SheetButton::symbolSide() const {
    return m_symbol.empty() ? 0 : font().pixelSize() + 1;
}

QSize SheetButton::sizeHint() const {
    double wide = QFontMetricsF(font()).horizontalAdvance(text());
    if (!m_symbol.empty())
        wide += symbolSide() + symbolGap;
    bool small = m_size == Size::small;
    // A text 40.2 wide with a 14 symbol makes 59.2, rounded up to 60, plus 28 for the sides: 88.
    return {static_cast<int>(std::ceil(wide)) + (small ? 20 : 28), small ? 22 : 28};
}

void SheetButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    // Half a pixel in, the one-wide hairline falls on whole pixels and is not cut at the edge.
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
    // An orange ring would vanish on the orange fill, so this look uses the text's colour.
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
    // The rectangle is the text's advance plus one spare unit against clipping the last glyph.
    painter.drawText(QRectF(left + side + symbolGap, 0, wide - side - symbolGap + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, this->text());
}

} // namespace caldrix
