/*
 * Paints and sizes small buttons and draws focus rings for painted controls. The constructors set
 * focus policy, size policy and pointer through prepare(); sizeHint() measures the text or symbol,
 * and paintEvent() draws it, with the ring last so that it lies on top. TextButton and
 * SymbolButton offer key presses to clickOnReturn() first and hand the rest to QAbstractButton,
 * which keeps Space working.
 */
#include "app/components/Buttons.h"

#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Pixels.h"
#include "app/components/Symbols.h"

#include <cmath>
#include <QKeyEvent>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double pushPadding = 8;
constexpr int pushHeight = 22;
constexpr double pushRadius = 5;

// Tab focus only: a click on a row's button leaves the focus where it was.
void prepare(QAbstractButton *button) {
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    clickablePointer(button);
}

} // namespace

// Masking out KeypadModifier lets Enter on the number pad count, while Shift+Return or Ctrl+Return
// is turned down. A disabled button still takes the key and returns true, but isn't clicked.
bool clickOnReturn(QAbstractButton &button, QKeyEvent *event) {
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    event->accept();
    if (button.isEnabled())
        button.click();
    return true;
}

void paintFocusRing(QPainter &painter, const QWidget *widget, double radius) {
    paintFocusRing(painter, widget, radius, widget->hasFocus());
}

// Opacity goes back to 1 because callers may come with a dimmed painter (0.6 while pressed);
// save() and restore() give them their state back. The inset of 1 keeps the 2-wide stroke inside
// the widget, whose edge would otherwise cut it in half.
void paintFocusRing(QPainter &painter, const QWidget *widget, double radius, bool focused) {
    if (!focused)
        return;
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::withOpacity(Palette::orange.in(widget), 0.6), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), radius));
    painter.restore();
}

// The 1.5-wide stroke centred 2.5 inside the edge covers 1.75 to 3.25, which leaves a rim of the
// fill around it. The radius shrinks by the same 2.5 so the corners follow the control's own.
void paintFocusRingOnFill(QPainter &painter, const QWidget *widget, double radius, const QColor &ink) {
    if (!widget->hasFocus())
        return;
    painter.save();
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(QRectF(widget->rect()).adjusted(2.5, 2.5, -2.5, -2.5), radius - 2.5));
    painter.restore();
}

SmallPushButton::SmallPushButton(QWidget *parent) : QAbstractButton(parent) {
    setFont(Fonts::system(11));
    prepare(this);
}

// A text 30 wide asks for 30 + 2 * 8 = 46.
QSize SmallPushButton::sizeHint() const {
    return {ceiled(QFontMetricsF(font()).horizontalAdvance(text()) + 2 * pushPadding), pushHeight};
}

void SmallPushButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    bool dark = Palette::scheme(this) == ColorScheme::dark;
    // The inset of 0.5 centres the 1-wide outline within the outermost units of the rectangle, so
    // the widget's edge doesn't cut it.
    QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), pushRadius);
    QColor fill = dark       ? QColor(255, 255, 255, isDown() ? 46 : 30)
                  : isDown() ? QColor(232, 232, 232)
                             : QColor(Qt::white);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 38), 1));
    painter.drawPath(shape);
    painter.setFont(font());
    painter.setPen(Palette::primary.in(this));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    paintFocusRing(painter, this, pushRadius);
}

TextButton::TextButton(QFont font, AdaptiveColor color, QWidget *parent)
    : QAbstractButton(parent), m_color(color.text()) {
    setFont(std::move(font));
    prepare(this);
}

// A colour doesn't change the size, so a repaint is enough and no new layout is asked for.
void TextButton::setColor(AdaptiveColor color) {
    m_color = color.text();
    update();
}

QSize TextButton::sizeFor(const QFont &font, const QString &text) {
    QFontMetricsF metrics(font);
    return {ceiled(metrics.horizontalAdvance(text)) + 4, ceiled(metrics.height()) + 2};
}

QSize TextButton::sizeHint() const {
    return sizeFor(font(), text());
}

void TextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (isDown())
        painter.setOpacity(0.6);
    painter.setFont(font());
    painter.setPen(color());
    painter.drawText(rect(), m_alignment | Qt::AlignVCenter | Qt::TextSingleLine, text());
    paintFocusRing(painter, this, 4);
}

void TextButton::keyPressEvent(QKeyEvent *event) {
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

// The mask drops vertical flags, which would clash with the AlignVCenter that paintEvent() adds.
void TextButton::setTextAlignment(Qt::Alignment horizontal) {
    m_alignment = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

SymbolButton::SymbolButton(std::string symbol, double size, AdaptiveColor color, QWidget *parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_size(size), m_color(color.text()) {
    prepare(this);
}

QSize SymbolButton::sizeHint() const {
    return {ceiled(m_size) + 4, ceiled(m_size) + 4};
}

void SymbolButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.6);
    QRectF square(0, 0, m_size, m_size);
    square.moveCenter(QRectF(rect()).center());
    Symbols::draw(painter, square, m_symbol, m_color.in(this));
    paintFocusRing(painter, this, height() / 2.0);
}

void SymbolButton::keyPressEvent(QKeyEvent *event) {
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace caldrix
