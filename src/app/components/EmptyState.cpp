/*
 * Lays out and paints a centred column of symbol, title and text. block() is the one place that
 * computes positions: painting, contentRect and sizeHint all go through it, so they agree. It
 * keeps no result, and the strings are looked up on each call, so a new language or size needs
 * only a new layout and repaint.
 */
#include "app/components/EmptyState.h"

#include "app/components/Fonts.h"
#include "app/components/OutsideText.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double margin = 36;
constexpr double spacing = 14;
constexpr double symbolSide = 29;
constexpr double textWidth = 280;
constexpr int textFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

QFont titleFont() {
    return Fonts::system(16, QFont::DemiBold);
}
QFont textFont() {
    return Fonts::system(12);
}

// The height of 1e6 leaves wrapping limited by width alone. Flags, font and withoutWidow have to
// match those in paintEvent, or the measured height would not fit the lines drawn.
QSizeF wrapped(const QFont &font, const QString &text, double width) {
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, width, 1e6), textFlags, withoutWidow(text, font, width))
        .size();
}

} // namespace

EmptyState::EmptyState(std::string title, std::string text, std::string symbol, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_text(std::move(text)), m_symbol(std::move(symbol)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    followLanguage(this);
}

void EmptyState::set(std::string title, std::string text, std::string symbol) {
    // Unchanged content costs neither a new layout nor a repaint.
    if (title == m_title && text == m_text && symbol == m_symbol)
        return;
    m_title = std::move(title);
    m_text = std::move(text);
    m_symbol = std::move(symbol);
    updateGeometry();
    update();
}

QString EmptyState::shownTitle() const {
    return lookedUp(m_title);
}
QString EmptyState::shownText() const {
    return lookedUp(m_text);
}

EmptyState::Block EmptyState::block(QSizeF room) const {
    double inner = std::max(0.0, room.width() - 2 * margin);
    QSizeF title = wrapped(titleFont(), shownTitle(), inner);
    QSizeF text = wrapped(textFont(), shownText(), std::min(inner, textWidth));
    double height = symbolSide + spacing + title.height() + spacing + text.height();
    // Centred while there is room, but never less than 36 from the top: a block 200 high starts at
    // 100 in a room of 400, and at 36 in a room of 250, where centring would give 25.
    double top = std::max(margin, (room.height() - height) / 2);
    double centre = room.width() / 2;
    Block made;
    made.symbol = QRectF(centre - symbolSide / 2, top, symbolSide, symbolSide);
    made.title = QRectF(centre - inner / 2, made.symbol.bottom() + spacing, inner, title.height());
    double textRoom = std::min(inner, textWidth);
    made.text = QRectF(centre - textRoom / 2, made.title.bottom() + spacing, textRoom, text.height());
    return made;
}

QRectF EmptyState::contentRect() const {
    Block made = block(size());
    // The title counts with the room it may wrap in, not the width of its words: a widget 500 wide
    // gives 500 - 72 = 428.
    double wide = std::max({made.symbol.width(), made.title.width(), made.text.width()});
    return QRectF(width() / 2.0 - wide / 2, made.symbol.top(), wide, made.text.bottom() - made.symbol.top());
}

QSize EmptyState::sizeHint() const {
    // With a height of 0 the centring term is negative, so the block starts at the margin and its
    // bottom plus another margin is the full height needed at a width of 280 + 72 = 352.
    Block made = block(QSizeF(textWidth + 2 * margin, 0));
    return QSize(static_cast<int>(textWidth + 2 * margin), static_cast<int>(std::ceil(made.text.bottom() + margin)));
}

void EmptyState::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Block made = block(size());
    Symbols::draw(painter, made.symbol, m_symbol, Palette::mint.in(this));
    painter.setFont(titleFont());
    painter.setPen(Palette::primary.in(this));
    painter.drawText(made.title, textFlags, withoutWidow(shownTitle(), titleFont(), made.title.width()));
    painter.setFont(textFont());
    painter.setPen(Palette::secondary.in(this));
    painter.drawText(made.text, textFlags, withoutWidow(shownText(), textFont(), made.text.width()));
}

} // namespace caldrix
