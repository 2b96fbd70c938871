#pragma once

#include <QPainterPath>
#include <QSizeF>

namespace caldrix {

// The flame is designed on a grid 100 units wide and 128 high (x right,
// y down, origin top-left): 25 : 32.
namespace FlameGrid {

constexpr double width = 100;
constexpr double height = 128;

// The largest 25 : 32 rectangle that fits in frame, centred.
QRectF fitted(const QRectF &frame);

} // namespace FlameGrid

// Fills the hollow that the bundled flame glyph leaves inside its outline,
// so the body reads as one solid shape. Drawn in the body colour.
struct OriginalFlameCutout {
    // The outline in a rectangle of size at the origin.
    static QPainterPath outline(const QSizeF &size);
};

// The lighter tongue of fire inside the body.
struct InnerFlame {
    // The outline in a rectangle of size at the origin.
    static QPainterPath outline(const QSizeF &size);
};

} // namespace caldrix
