/*
 * Draws the tick box that picks a row for a batch stop, and the hand-painted button it is built
 * on. With requests, StopSelectionCheck covers itself with a child button; without them it paints
 * a lock, and a null m_button marks that state throughout. A click calls toggle and changes
 * nothing on screen by itself: the new state comes back through observe, and refresh() then reads
 * ticked again and pushes symbol, colour and accessible texts to the button. Colours are kept as
 * adaptive values and resolved against the widget when needed.
 */
#include "app/components/StopSelectionCheck.h"

#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/OutsideText.h"
#include "app/components/PlainHelp.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"

#include <cmath>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double boxSymbolSize = SelectionButton::boxSymbolSize;
constexpr double lockSymbolSize = 12;
constexpr double symbolTextSpacing = 8;
constexpr double stopPaddingX = 12;
constexpr double stopPaddingY = 6;
constexpr double stopRadius = 7;

} // namespace

SelectionButton::SelectionButton(Style style, QWidget *parent) : QAbstractButton(parent), m_style(style) {
    // Marked before anything asks for its interface, which is then cached.
    setAccessibleValue(this, {});
    // Tab reaches the button but a click leaves the keyboard focus where it was, so clicking does
    // not bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(Fonts::system(11, QFont::Medium));
    clickablePointer(this);
}

void SelectionButton::setSymbol(std::string name, double size) {
    // refresh() calls this on every pass, so an unchanged symbol must not cost a new layout and
    // repaint.
    if (name == m_symbol && size == m_symbolSize)
        return;
    m_symbol = std::move(name);
    m_symbolSize = size;
    // sizeHint() widens a plain button once it has a symbol, so the layout has to ask again.
    updateGeometry();
    update();
}

void SelectionButton::setColor(const AdaptiveColor &color) {
    m_color = color.text();
    update();
}

// Resolved on each call rather than stored, so a change of scheme or of the enabled state shows at
// the next paint. The filled style replaces this ink with its own.
QColor SelectionButton::color() const {
    return (isEnabled() ? m_color : Palette::tertiary).in(this);
}

QSize SelectionButton::sizeHint() const {
    QFontMetricsF metrics(font());
    double textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    if (m_style == Style::filled)
        return QSize(static_cast<int>(std::ceil(textWidth + 2 * stopPaddingX)),
                     static_cast<int>(std::ceil(metrics.height() + 2 * stopPaddingY)));
    // Plain buttons have no padding. Text 40.3 wide with a symbol needs 40.3 + 28 + 8 = 76.3,
    // rounded up to 77; a symbol alone needs 28, without the gap. The height stays at 30 so that
    // the button lines up with the tick boxes.
    double width = textWidth;
    if (!m_symbol.empty())
        width += StopSelectionCheck::frameWidth + (text().isEmpty() ? 0 : symbolTextSpacing);
    return QSize(static_cast<int>(std::ceil(width)), StopSelectionCheck::frameHeight);
}

void SelectionButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF bounds(rect());
    // The opacity holds for whatever is painted after it, so fill, symbol and text dim together;
    // the focus ring sets it back to 1.
    if (isDown())
        painter.setOpacity(0.6);
    QColor ink = color();
    if (m_style == Style::filled) {
        AdaptiveColor fill = isEnabled() ? Palette::orange : Palette::tertiary;
        painter.fillPath(continuousRoundedRect(bounds, stopRadius), fill.in(this));
        ink = Palette::onAccent.in(this);
    }
    double left = m_style == Style::filled ? stopPaddingX : 0;
    if (!m_symbol.empty()) {
        // The box keeps its 28 x 30 size whatever the symbol's size. A symbol of 15 in a button 30
        // high is centred on (14, 15) and so starts at (6.5, 7.5); text after it starts at 28 + 8
        // = 36.
        QRectF box(0, (bounds.height() - StopSelectionCheck::frameHeight) / 2, StopSelectionCheck::frameWidth,
                   StopSelectionCheck::frameHeight);
        QRectF square(0, 0, m_symbolSize, m_symbolSize);
        square.moveCenter(box.center());
        Symbols::draw(painter, square, m_symbol, ink);
        left = box.right() + symbolTextSpacing;
    }
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.setFont(font());
        // The width is held at zero or more, because a button narrower than the text's start would
        // otherwise give a negative rectangle.
        painter.drawText(QRectF(left, 0, std::max(0.0, bounds.width() - left), bounds.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    if (hasFocus()) {
        painter.setOpacity(1);
        painter.setPen(QPen(Palette::withOpacity(Palette::orange.in(this), 0.5), 1.5));
        // Half the 1.5 pen width is taken off each side, so the stroke stays inside the widget
        // instead of being clipped at its edge.
        painter.drawPath(continuousRoundedRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75), stopRadius));
    }
}

// The check ----------------------------------------------------------------------

StopSelectionCheck::StopSelectionCheck(TickLinks ticks, std::string id, std::vector<BatchStopRequest> requests,
                                       std::string name, std::string unavailableReason, QWidget *parent)
    : QWidget(parent), m_ticks(std::move(ticks)), m_id(std::move(id)), m_requests(std::move(requests)),
      m_name(std::move(name)), m_unavailableReason(std::move(unavailableReason)) {
    setFixedSize(frameWidth, frameHeight);
    if (!m_requests.empty()) {
        setAccessibleValue(this, {});
        auto *button = new SelectionButton(SelectionButton::Style::plain, this);
        button->setGeometry(rect());
        connect(button, &QAbstractButton::clicked, this, [this] {
            // toggle takes the requests by value, so m_requests stays whole for the next click.
            // Both links may be unset, and calling an empty std::function would throw.
            if (m_ticks.toggle)
                m_ticks.toggle(m_id, m_requests);
        });
        // Set before the first refresh(), which takes a null button for a locked row.
        m_button = button;
        // The callback captures this, so the handle is kept as a member. Being declared last it is
        // destroyed first, before the strings and links that refresh() reads.
        if (m_ticks.observe)
            m_selectionChanged = m_ticks.observe([this] { refresh(); });
    }
    onLanguageChange(this, [this] { refresh(); });
    refresh();
}

// What the button draws, so a missed refresh shows.
std::string StopSelectionCheck::symbol() const {
    return m_button == nullptr ? "lock" : m_button->symbol();
}

double StopSelectionCheck::symbolSize() const {
    return m_button == nullptr ? lockSymbolSize : m_button->symbolSize();
}

QColor StopSelectionCheck::symbolColor() const {
    return m_button == nullptr ? Palette::tertiaryGlyph.in(this) : m_button->color();
}

// Safe to repeat: it rebuilds the texts and the look from the stored English and the current tick,
// and keeps no state of its own. It runs at construction, after a change of the ticks and after a
// change of language.
void StopSelectionCheck::refresh() {
    std::string shown = outsideText(m_name);
    QString name = QString::fromStdString(shown);
    if (m_button == nullptr) {
        QString reason = lookedUp(m_unavailableReason);
        // The reason is part of the accessible name as well as the tooltip, so it can be learned
        // without hovering.
        setAccessibleName(name + QStringLiteral(": ") + reason);
        setPlainHelp(this, reason);
        update();
        return;
    }
    // The label stays the same in both states and the value carries the tick. The name is put in
    // before the lookup, so lookedUp receives the whole sentence, such as "Select Foo".
    QString label = lookedUp("Select " + shown);
    QString value = lookedUp(selected() ? "Selected" : "Not selected");
    QString help = lookedUp("Select " + shown + " to quit or stop it with other selected items");
    // The check answers for the row; the button is what a screen reader focuses.
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_button)}) {
        widget->setAccessibleName(label);
        setAccessibleValue(widget, value);
    }
    setPlainHelp(this, help);
    m_button->setAccessibleDescription(help);
    m_button->setSymbol(selected() ? "checkmark.square.fill" : "square", boxSymbolSize);
    m_button->setColor(selected() ? Palette::orange : Palette::secondary);
}

void StopSelectionCheck::paintEvent(QPaintEvent *) {
    // The child button covers the whole frame and paints itself; drawing here too would put a lock
    // behind the box.
    if (m_button != nullptr)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF square(0, 0, lockSymbolSize, lockSymbolSize);
    // QRectF gives the true centre, (14, 15) in a 28 x 30 frame, so the lock starts at (8, 9).
    // QRect's integer centre would be (13, 14).
    square.moveCenter(QRectF(rect()).center());
    Symbols::draw(painter, square, "lock", symbolColor());
}

} // namespace caldrix
