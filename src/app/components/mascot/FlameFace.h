#pragma once

#include "app/components/mascot/FlameArtwork.h"

class QPainter;

namespace caldrix {

// Draws the face in grid units (the painter already maps the 100 x 128 grid
// onto the flame): left eye, right eye, mouth with its extras, sweat drop.
// The lids take bodyColor so they read as the flame's own skin.
void paintFlameFace(QPainter &painter, const FlameArtwork::Face &face, const QColor &bodyColor);

} // namespace caldrix
