#pragma once

#include <QImage>

namespace caldrix {

// The tray's flame until the mascot's own menu icon exists: the plain flame
// as a black mask, 15 x 19 points at pixel ratio 2 (30 x 38 pixels), for the
// tray label to tint.
QImage placeholderMenuFlameIcon();

} // namespace caldrix
