#pragma once

#include <QWidget>

namespace caldrix {

// A one-point line between columns or sections, in the primary colour at
// opacity, inset at both ends by inset points.
class Hairline : public QWidget {
public:
    Hairline(Qt::Orientation orientation, QWidget *parent = nullptr, double opacity = 0.1, int inset = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    double m_opacity;
    int m_inset;
};

} // namespace caldrix
