#pragma once

#include "Palette.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace caldrix {

// The small indeterminate busy indicator: twelve spokes, the brightest one
// turning once a second. It moves only while it is visible and reduced
// motion is off; otherwise (and in every render) it shows its still state.
class Spinner : public QWidget {
public:
    explicit Spinner(double side = 16, QWidget *parent = nullptr);

    // Whether it is turning now.
    bool moving() const { return m_timer.isActive(); }
    // The still state's brightest spoke, or the turning one's.
    int leadingSpoke() const;

    QSize sizeHint() const override;

    static constexpr int spokes = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();

    double m_side;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace caldrix
