#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <QColor>
#include <QImage>
#include <QPoint>

namespace caldrix {

// WCAG 2 contrast ratio of two opaque colours, as read from pixels.
inline double pixelContrast(const QColor &a, const QColor &b) {
    auto luminance = [](const QColor &c) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The first pixel of image that is neither opaque nor clear, in reading
// order: where a picture lets what lies behind it show through.
inline std::optional<QPoint> firstTranslucentPixel(const QImage &image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const int alpha = qAlpha(argb.pixel(x, y));
            if (alpha > 0 && alpha < 255)
                return QPoint(x, y);
        }
    return std::nullopt;
}

} // namespace caldrix
