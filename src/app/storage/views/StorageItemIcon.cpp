/*
 * Draws a symbol centred on a faintly tinted rounded square, with all proportions taken from the
 * square's side. StorageItemIcon is a thin widget around the painter: it fixes its own size and
 * passes on its symbol, colour and current scheme at each paint.
 */
#include "app/storage/views/StorageItemIcon.h"

#include "app/components/AccessibleValue.h"
#include "app/components/Cards.h"
#include "app/components/Symbols.h"

#include <cmath>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double symbolShare = 0.48;
constexpr double cornerShare = 0.28;
constexpr double storageItemIconFillOpacity = 0.1;

} // namespace

void StorageItemIconPainter::paint(QPainter &painter, const QRectF &square) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the shorter side and centres on the given area: 100 x 68 gives a 68 square starting 16
    // from the left, with a corner radius of 19.04 and a 32.64 glyph.
    double side = std::min(square.width(), square.height());
    QRectF frame(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.fillPath(continuousRoundedRect(frame, cornerShare * side),
                     Palette::withOpacity(color.resolve(scheme), storageItemIconFillOpacity));
    double glyph = symbolShare * side;
    QRectF glyphSquare(frame.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph));
    // The symbol carries the meaning: its text tone reads on the faint fill.
    Symbols::draw(painter, glyphSquare, symbol, color.text().resolve(scheme));
    painter.restore();
}

StorageItemIcon::StorageItemIcon(std::string symbol, AdaptiveColor color, double size, QWidget *parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_color(color), m_size(size) {
    // sizeHint() reads m_size, which the initializer list has already set.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row or card beside it names the item.
    setHiddenFromAccessibility(this);
}

QSize StorageItemIcon::sizeHint() const {
    // Rounds up so a fractional size is not cut off: 13.5 gives a 14 pixel widget, while painting
    // still uses 13.5.
    int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void StorageItemIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    StorageItemIconPainter{m_symbol, m_color, Palette::scheme(this)}.paint(painter, QRectF(0, 0, m_size, m_size));
}

} // namespace caldrix
