#pragma once

#include "platform/Appearance.h"

#include <QWidget>

namespace caldrix {

// The small coloured flame with its calm, smug face, fitted 25 : 32 into the
// space it is given (the sidebar's tile, the report card, panel titles).
class FlameMark : public QWidget {
public:
    explicit FlameMark(QWidget *parent = nullptr);

    static void paint(QPainter &painter, const QRectF &rect, ColorScheme scheme);
    QSize sizeHint() const override { return {25, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace caldrix
