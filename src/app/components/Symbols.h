#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace caldrix {

// The symbols the views name ("flame.fill", "server.rack"), drawn from the
// bundled glyph set. A symbol "at N pt" fills an N x N square. An unknown
// name draws nothing and warns once per name. Main thread only.
namespace Symbols {

bool contains(std::string_view name);
// Every registered name, sorted.
std::vector<std::string> names();

// The glyph tinted in color on a transparent square of size x size device
// pixels times devicePixelRatio (which the image carries). Cached per name,
// pixel size and colour. Null for an unknown name.
QImage image(std::string_view name, double size, const QColor &color, double devicePixelRatio = 1);

// Draws the glyph into square (fitted, centred) in color.
void draw(QPainter &painter, const QRectF &square, std::string_view name, const QColor &color);

// The part of the 16 x 16 glyph box the glyph's own ink covers; an empty
// rectangle for an unknown name.
QRectF glyphBounds(std::string_view name);

} // namespace Symbols

} // namespace caldrix
