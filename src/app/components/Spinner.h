#pragma once

#include "app/components/MotionWidget.h"
#include "app/components/Palette.h"

namespace caldrix {

// The small indeterminate busy indicator: twelve spokes, the brightest one
// turning once a second. It moves only while it is visible and reduced
// motion is off; otherwise (and in every render) it shows its still state.
class Spinner : public MotionWidget {
public:
    explicit Spinner(double side = 16, QWidget *parent = nullptr, MotionClock &clock = MotionClock::shared());

    // Whether it is turning now.
    bool moving() const { return ticking(); }
    // The still state's brightest spoke, or the turning one's.
    int leadingSpoke() const;

    QSize sizeHint() const override;

    static constexpr int spokes = 12;

protected:
    QRegion movingRegion(double now) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    double m_side;
};

} // namespace caldrix
