/*
 * Paints a rounded tile with the flame centred on it, into a widget or through a painter the
 * caller brings. The static paint works from its arguments alone: it fits a square, asks colorsOf
 * for the colours of the face and hands the flame to FlameArtwork. paintEvent only supplies the
 * widget's rectangle, face and scheme.
 */
#include "app/mascot/views/DockFlameArtwork.h"

#include "app/components/Cards.h"
#include "app/components/mascot/FlameArtwork.h"
#include "app/components/Palette.h"

#include <algorithm>
#include <QLinearGradient>
#include <QPainter>

namespace caldrix {

namespace {

// Shares of the tile's side, as a 1024-point icon has them.
constexpr double dockFlameArtworkInset = 100.0 / 1024;
constexpr double cornerRadius = 0.185; // of the full side, not the inset one
// The flame's box, also in shares of the full side: at 1024 it is about 456 x 588, well inside the
// 824 wide tile.
constexpr double flameWidth = 0.445;
constexpr double flameHeight = 0.574;

struct TileColors {
    QColor from, to; // the gradient, top-left to bottom-right
    QColor body, inner;
};

// Both ends of the gradient are cream for the ordinary faces, so paint needs no separate case for
// a flat tile. Panic ignores the scheme.
TileColors colorsOf(FlameExpression expression, ColorScheme scheme) {
    if (expression == FlameExpression::panic)
        return {QColor::fromRgbF(0.98f, 0.16f, 0.17f), QColor::fromRgbF(0.73f, 0.03f, 0.10f),
                QColor::fromRgbF(1.0f, 0.66f, 0.19f), QColor::fromRgbF(1.0f, 0.86f, 0.43f)};
    QColor cream = QColor::fromRgbF(0.99f, 0.96f, 0.94f);
    return {cream, cream, Palette::orange.resolve(scheme), FlameArtwork::standardInner()};
}

} // namespace

DockFlameArtwork::DockFlameArtwork(FlameExpression expression, QWidget *parent)
    : QWidget(parent), m_expression(expression) {
    // Drawn on its own into an icon, the corners stay transparent.
    setAttribute(Qt::WA_TranslucentBackground);
}

void DockFlameArtwork::paint(QPainter &painter, const QRectF &rect, FlameExpression expression, ColorScheme scheme) {
    double side = std::min(rect.width(), rect.height());
    if (!(side > 0))
        return;
    // Centred on the shorter side: a 200 x 100 rectangle gives a 100 x 100 square that starts 50
    // from the left.
    QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QRectF tile = square.adjusted(side * dockFlameArtworkInset, side * dockFlameArtworkInset,
                                  -side * dockFlameArtworkInset, -side * dockFlameArtworkInset);
    TileColors colors = colorsOf(expression, scheme);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, colors.from);
    gradient.setColorAt(1, colors.to);
    painter.fillPath(continuousRoundedRect(tile, side * cornerRadius), gradient);
    QSizeF flameSize(side * flameWidth, side * flameHeight);
    QRectF flame(square.center() - QPointF(flameSize.width() / 2, flameSize.height() / 2), flameSize);
    FlameArtwork::paint(painter, flame, {MascotMood::calm, expression, false}, colors.body, colors.inner);
    painter.restore();
}

void DockFlameArtwork::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_expression, Palette::scheme(this));
}

} // namespace caldrix
