#pragma once

#include "app/components/MotionClock.h"
#include "app/components/Palette.h"
#include "EventLoop.h"
#include "Pictures.h"
#include "platform/Appearance.h"
#include "RenderingApplication.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix::artwork {

// over drawn at alpha onto an opaque under.
inline QColor blend(QColor over, double alpha, QColor under) {
    auto mix = [&](double a, double b) { return static_cast<int>(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

inline int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// What paint draws on an image of size points at scale pixels per point,
// over an opaque background.
inline QImage drawn(QSizeF size, double scale, QColor background, const std::function<void(QPainter &)> &paint) {
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paint(painter);
    return image;
}

// The pixel at a point given in points.
inline QColor pixelAt(const QImage &image, QPointF point, double scale) {
    return image.pixelColor(int(std::floor(point.x() * scale)), int(std::floor(point.y() * scale)));
}

// A clock whose instant the test sets.
struct HandClock {
    double now = 1000;
    MotionClock clock{[this] { return now; }};
};

// The regions of the paint events a widget gets.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget &widget) { widget.installEventFilter(this); }
    std::vector<QRegion> regions;

    // Turns the event loop until the next paint event.
    bool awaitPaint() {
        regions.clear();
        return waitUntil([this] { return !regions.empty(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

} // namespace caldrix::artwork
