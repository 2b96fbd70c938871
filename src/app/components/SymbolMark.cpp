/*
 * Shows one symbol in a fixed square, resolving its colour at each paint so that it follows the
 * widget's scheme.
 */
#include "app/components/SymbolMark.h"

#include "app/components/Symbols.h"

#include <cmath>
#include <QPainter>

namespace caldrix {

SymbolMark::SymbolMark(std::string symbol, double side, AdaptiveColor color, QWidget *parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_color(color.text()) {
    // Widgets have whole sizes, so a side of 13.5 becomes 14 and the symbol is drawn at 14.
    int whole = static_cast<int>(std::ceil(side));
    setFixedSize(whole, whole);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolMark::setSymbol(std::string symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = std::move(symbol);
    // A repaint is enough, since the fixed size does not depend on the symbol.
    update();
}

void SymbolMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::draw(painter, QRectF(rect()), m_symbol, m_color.in(this));
}

} // namespace caldrix
