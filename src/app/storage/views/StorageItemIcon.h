#pragma once

#include "app/components/Palette.h"

#include <QWidget>
#include <string>

namespace caldrix {

// The square symbol icon of a folder or file in the storage maps: the
// symbol at 0.48 of the side, centred, in the colour's glyph tone, on a
// rounded square (radius 0.28 of the side) of the colour at 0.1.
struct StorageItemIconPainter {
    std::string symbol;
    AdaptiveColor color;
    ColorScheme scheme = ColorScheme::light;

    void paint(QPainter &painter, const QRectF &square) const;
};

// The icon as a widget of a fixed side. It says nothing to a screen reader
// of its own: the row or tile that shows it carries the name.
class StorageItemIcon : public QWidget {
public:
    StorageItemIcon(std::string symbol, AdaptiveColor color, double size, QWidget *parent = nullptr);

    const std::string &symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string m_symbol;
    AdaptiveColor m_color;
    double m_size;
};

} // namespace caldrix
