#pragma once

#include <QWidget>

#include <functional>

namespace caldrix {

// Content in a frameless popup under the widget that opened it (above when
// the screen has no room below), with a small arrow toward that widget.
// Escape or a click outside closes it; it then calls closed and deletes
// itself.
class MetricPopover : public QWidget {
public:
    static constexpr int arrowHeight = 8;
    static constexpr int arrowHalfWidth = 9;

    // Takes ownership of content.
    MetricPopover(QWidget *content, std::function<void()> closed);

    // Shows it by anchor, in anchor's colour scheme.
    void showBy(QWidget *anchor);

    // Where the arrow's tip is, in the popover's own coordinates.
    QPoint arrowTip() const;
    bool isAbove() const { return m_above; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The outline of the body and the arrow.
    QPolygon outline(int inset) const;
    void placeArrow(bool above, int x);

    std::function<void()> m_closed;
    bool m_above = false;
    int m_arrowX = 0;
};

} // namespace caldrix
