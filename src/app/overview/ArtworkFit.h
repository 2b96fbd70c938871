#pragma once

#include <algorithm>
#include <QRectF>
#include <QTransform>

namespace caldrix {

// Places artwork drawn in a box of its natural size, from (0, 0), centred in
// bounds: at its natural size, or smaller where bounds are too small (the
// compact tiles frame it at about 0.6), never larger.
inline QTransform artworkFit(const QRectF &bounds, QSizeF natural) {
    double scale = std::min({1.0, bounds.width() / natural.width(), bounds.height() / natural.height()});
    scale = std::max(scale, 0.0);
    QTransform fit;
    fit.translate(bounds.center().x(), bounds.center().y());
    fit.scale(scale, scale);
    fit.translate(-natural.width() / 2, -natural.height() / 2);
    return fit;
}

} // namespace caldrix
