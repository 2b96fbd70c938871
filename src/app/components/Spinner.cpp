/*
 * Paints a ring of spokes whose brightness falls off behind a leading one. The leading spoke is
 * worked out from the clock at each paint, so no step counter is kept and a late frame does not
 * slow the turning.
 */
#include "app/components/Spinner.h"

#include "platform/Appearance.h"

#include <cmath>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double turnSeconds = 1;

} // namespace

Spinner::Spinner(double side, QWidget *parent, MotionClock &clock) : MotionWidget(parent, clock), m_side(side) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The spinner is the connection's context, so the connection ends with it. The explicit update
    // redraws a spinner that stands still as well.
    QObject::connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        followMotion();
        update();
    });
}

QSize Spinner::sizeHint() const {
    int side = static_cast<int>(std::ceil(m_side));
    return {side, side};
}

int Spinner::leadingSpoke() const {
    if (!moving())
        return 0;
    // Only the fraction of a turn counts: at 2.5 seconds it is 0.5, which gives spoke 6.
    double turns = clock().now() / turnSeconds;
    return static_cast<int>(std::floor((turns - std::floor(turns)) * spokes)) % spokes;
}

QRegion Spinner::movingRegion(double) const {
    return Appearance::shared().reduceMotion() ? QRegion() : QRegion(rect());
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = Palette::primary.in(this);
    double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(ink, side * 0.09, Qt::SolidLine, Qt::RoundCap);
    int leading = leadingSpoke();
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // Spokes behind the leading one fade out, clockwise.
        int behind = (leading - spoke + spokes) % spokes;
        QColor color = ink;
        // The leading spoke keeps full strength and the one 11 behind gets 1 - 0.75 = 0.25 of it.
        color.setAlphaF(ink.alphaF() * (1.0 - 0.75 * behind / (spokes - 1)));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * spoke / spokes);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}

} // namespace caldrix
