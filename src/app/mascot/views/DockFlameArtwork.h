#pragma once

#include "app/components/mascot/FlameExpression.h"
#include "platform/Appearance.h"

#include <QWidget>

namespace caldrix {

// The window icon's picture: the flame with a face on a rounded tile, kept
// square by fitting. Panic gets a red tile and a hotter flame; every other
// face a flat cream tile and the standard colours.
class DockFlameArtwork : public QWidget {
public:
    explicit DockFlameArtwork(FlameExpression expression, QWidget *parent = nullptr);

    FlameExpression expression() const { return m_expression; }
    // scheme picks the body's orange.
    static void paint(QPainter &painter, const QRectF &rect, FlameExpression expression, ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FlameExpression m_expression;
};

} // namespace caldrix
