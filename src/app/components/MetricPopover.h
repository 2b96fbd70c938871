#pragma once

#include <functional>
#include <optional>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace caldrix {

// Content in a frameless popup under the widget that opened it (above when
// the screen has no room below): a rounded body on the card colour with a
// small arrow toward that widget, body and arrow one outline. It stays inside
// the screen's available area: where neither side has room it moves along
// the screen, and a help panel taller than the screen is shortened to fit,
// its rows scrolling. Escape or a click outside closes it; it then calls
// closed and deletes itself.
class MetricPopover : public QWidget {
public:
    static constexpr int arrowHeight = 8;
    static constexpr int arrowHalfWidth = 9;
    static constexpr double radius = 12;

    // Takes ownership of content.
    MetricPopover(QWidget *content, std::function<void()> closed);

    // Shows it by anchor, in anchor's colour scheme.
    void showBy(QWidget *anchor);

    // Where a popover of size goes by anchor (global coordinates) within
    // room, the screen's available area (none: no screen), and by how many
    // pixels it must be shortened to fit.
    struct Placement {
        QPoint at;
        bool above = false;
        int shortenBy = 0;
    };
    static Placement placement(const QRect &anchor, QSize size, std::optional<QRect> room);
    // Tests stand in for the anchor's screen: a source of its available
    // area; an empty function returns to the real screen.
    static void setScreenAreaSource(std::function<std::optional<QRect>()> source);

    // Where the arrow's tip is, in the popover's own coordinates.
    QPoint arrowTip() const;
    bool isAbove() const { return m_above; }
    // The outline of the body and the arrow, inset from the widget's edges
    // by inset: 0 is the shape's outer edge, 0.5 the border's centre line.
    QPainterPath outline(double inset) const;

    // Gives popup, before it is first shown, what it needs to draw its own
    // antialiased edge where the window system composites: a translucent
    // background. Whether it did.
    static bool seeThrough(QWidget &popup);
    // Shapes popup as path: nothing where it is see-through, else the whole
    // pixels whose centre lies inside path (pixelMask), the closest a mask
    // comes to a curve.
    static void shape(QWidget &popup, const QPainterPath &path);
    // The whole pixels a window shaped as path keeps: those whose centre lies
    // inside it. Masks are set in logical pixels at every pixel ratio, so a
    // drawing at ratio 2 fills the same squares.
    static QRegion pixelMask(const QPainterPath &path, QSize size);
    // The look of every popup: the card colour inside and border (a shape's
    // outline at inset 0.5) stroked over it. See-through, the shape is filled
    // antialiased and the corners fade into what lies under the window;
    // masked, the mask's squares are filled whole, so no pixel of the window's
    // background shows at the corners, and a grab, which ignores the mask,
    // looks the same.
    static void paintCard(QPainter &painter, const QWidget &shaped, const QPainterPath &border);
    // Closes the open popup popover holds, if any, clearing it first so the
    // popup's closed callback finds it already gone.
    static void closeOpen(QPointer<QWidget> &popover);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeArrow(bool above, int x);
    // Places it by its anchor again, shortening a help panel inside to fit.
    void reposition();

    std::function<void()> m_closed;
    QPointer<QWidget> m_anchor;
    bool m_placing = false;
    bool m_above = false;
    int m_arrowX = 0;
};

} // namespace caldrix
