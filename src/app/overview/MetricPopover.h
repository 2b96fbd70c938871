#pragma once

#include <QWidget>

#include <functional>

namespace caldrix {

// Content in a frameless popup under the widget that opened it (above when
// the screen has no room below). Escape or a click outside closes it; it then
// calls closed and deletes itself.
class MetricPopover : public QWidget {
public:
    // Takes ownership of content.
    MetricPopover(QWidget *content, std::function<void()> closed);

    // Shows it by anchor, in anchor's colour scheme.
    void showBy(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::function<void()> m_closed;
};

} // namespace caldrix
