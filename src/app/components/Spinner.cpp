#include "Spinner.h"

#include "Appearance.h"

#include <QPainter>

#include <cmath>

namespace caldrix {

namespace {

constexpr int frameMilliseconds = 1000 / 30; // the interface's motion cap
constexpr double turnSeconds = 1;

} // namespace

Spinner::Spinner(double side, QWidget *parent) : QWidget(parent), m_side(side) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(frameMilliseconds);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    QObject::connect(&Appearance::shared(), &Appearance::changed, this, [this] { follow(); });
}

QSize Spinner::sizeHint() const {
    int side = static_cast<int>(std::ceil(m_side));
    return {side, side};
}

int Spinner::leadingSpoke() const {
    if (!moving())
        return 0;
    double turns = static_cast<double>(m_clock.elapsed()) / 1000.0 / turnSeconds;
    return static_cast<int>(std::floor((turns - std::floor(turns)) * spokes)) % spokes;
}

void Spinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    follow();
}

void Spinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    follow();
}

void Spinner::follow() {
    bool move = isVisible() && !Appearance::shared().reduceMotion();
    if (move && !m_timer.isActive()) {
        m_clock.start();
        m_timer.start();
    } else if (!move && m_timer.isActive()) {
        m_timer.stop();
    }
    update();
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
