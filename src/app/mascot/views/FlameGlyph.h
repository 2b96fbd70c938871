#pragma once

#include "app/components/Palette.h"

#include <QWidget>

namespace caldrix {

// The flame in one colour with the eyes and the smile cut out, so whatever
// lies behind shows through them; fitted 25 : 32 into its rectangle.
class FlameGlyph : public QWidget {
public:
    explicit FlameGlyph(AdaptiveColor color = Palette::primary, QWidget *parent = nullptr);

    // False when nothing could be drawn (no room for the layer the face is
    // cut from).
    static bool paint(QPainter &painter, const QRectF &rect, const QColor &color);
    QSize sizeHint() const override { return {25, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_color;
};

} // namespace caldrix
