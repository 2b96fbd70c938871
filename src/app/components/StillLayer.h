#pragma once

#include <cstddef>
#include <functional>
#include <QImage>
#include <QSizeF>

class QPainter;

namespace caldrix {

// A drawing that seldom changes, kept as a bitmap at the device's resolution,
// so that a frame of something moving over or under it blits it instead of
// laying out and drawing it again.
class StillLayer {
public:
    using Paint = std::function<void(QPainter &painter)>;

    // Draws what paint draws in a size box at the painter's origin: from the
    // bitmap made for key at the painter's scale, made again when either
    // changed. Where the painter turns, shears or sits between device pixels,
    // paint draws directly.
    void draw(QPainter &painter, const QSizeF &size, std::size_t key, const Paint &paint);
    // The bitmap draw would blit, for a caller that blits parts of it: its
    // pixel (0, 0) lies on the painter's origin. Null where the painter
    // turns, shears or sits between device pixels.
    const QImage *bitmap(QPainter &painter, const QSizeF &size, std::size_t key, const Paint &paint);
    // Makes the next draw paint again.
    void clear() { m_image = QImage(); }

    // Device pixels per unit of the painter's user space when it only scales
    // evenly and moves by whole device pixels; 0 otherwise.
    static double alignedScale(const QPainter &painter);

private:
    QImage m_image;
    std::size_t m_key = 0;
};

} // namespace caldrix
