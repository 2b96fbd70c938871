#pragma once

#include <QImage>

namespace caldrix {

// The tray's flame: FlameGlyph in black, 15 x 19 points at pixel ratio 2
// (30 x 38 pixels), a mask for the tray label to tint.
namespace MenuFlameIcon {

// Made on first use, then shared. Main thread only.
const QImage &image();
// The glyph filling the height of a square of side pixels, centred, in tint:
// the tray item's icon at the sizes trays ask for.
QImage square(int side, const QColor &tint);

} // namespace MenuFlameIcon

} // namespace caldrix
