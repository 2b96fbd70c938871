#pragma once

#include "app/components/Palette.h"

#include <QWidget>

namespace caldrix {

// The flame without a face: the glyph's silhouette and the cutout that fills
// its hollow, both in the body colour, with the inner flame on top, fitted
// 25 : 32 into its rectangle.
class FlameBody : public QWidget {
public:
    FlameBody(AdaptiveColor bodyColor, AdaptiveColor innerColor, QWidget *parent = nullptr);

    static void paint(QPainter &painter, const QRectF &rect, const QColor &bodyColor, const QColor &innerColor);
    QSize sizeHint() const override { return {50, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_body;
    AdaptiveColor m_inner;
};

} // namespace caldrix
