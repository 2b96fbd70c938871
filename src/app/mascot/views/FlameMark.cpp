/*
 * Draws the flame with one fixed face through FlameArtwork, in the orange of the given scheme; the
 * static paint keeps no state, and paintEvent calls it with the widget's own scheme.
 */
#include "app/mascot/views/FlameMark.h"

#include "app/components/mascot/FlameArtwork.h"
#include "app/components/Palette.h"

#include <QPainter>

namespace caldrix {

FlameMark::FlameMark(QWidget *parent) : QWidget(parent) {}

void FlameMark::paint(QPainter &painter, const QRectF &rect, ColorScheme scheme) {
    FlameArtwork::Face smug{MascotMood::calm, FlameExpression::smug, false};
    FlameArtwork::paint(painter, rect, smug, Palette::orange.resolve(scheme), FlameArtwork::standardInner());
}

void FlameMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), Palette::scheme(this));
}

} // namespace caldrix
