#pragma once

#include "app/components/MotionClock.h"

#include <functional>
#include <QRegion>
#include <QWidget>

namespace caldrix {

// A widget with something that moves on the motion clock. While it is on
// screen and movingRegion() names something, it is on the clock at the rate
// framesPerSecond() asks; each of its ticks repaints the rectangle around
// what moves and what stopped since the last one. It leaves the clock when
// nothing moves, when hidden, and with itself.
class MotionWidget : public QWidget {
public:
    explicit MotionWidget(QWidget *parent = nullptr, MotionClock &clock = MotionClock::shared());

    // Whether it is on the clock.
    bool ticking() const { return m_ticks.active(); }

    // What lies under the widget, painted in its coordinates. With one the
    // widget is opaque: it paints the backdrop first at each of its paints,
    // so a frame repaints it alone and none of the widgets under it. The
    // host that gives it keeps it true; an empty one ends it.
    using Backdrop = std::function<void(QPainter &painter)>;
    void setBackdrop(Backdrop backdrop);

protected:
    MotionClock &clock() const { return m_clock; }
    bool onScreen() const { return m_onScreen; }

    // What moves at now, in the widget's coordinates; empty when nothing.
    virtual QRegion movingRegion(double now) const = 0;
    // The frames a second what moves at now needs; asked again at every
    // tick. The clock's highest rate unless a widget knows better.
    virtual int framesPerSecond(double now) const;
    // After the widget came on or went off screen, before it follows.
    virtual void onScreenChanged() {}
    // Joins or leaves the clock as moving() now says; call after every
    // change of what moves.
    void followMotion();

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void tick(double now);

    MotionClock &m_clock; // Not owned.
    bool m_onScreen = false;
    QRegion m_moved; // what the last tick repainted
    MotionClock::Subscription m_ticks;
    Backdrop m_backdrop;
};

} // namespace caldrix
