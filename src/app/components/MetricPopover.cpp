#include "app/components/MetricPopover.h"

#include "app/components/Cards.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/Palette.h"
#include "platform/Compositing.h"

#include <algorithm>
#include <cmath>
#include <QBitmap>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

namespace caldrix {

namespace {

std::function<std::optional<QRect>()> &screenAreaSource() {
    static std::function<std::optional<QRect>()> source;
    return source;
}

} // namespace

void MetricPopover::setScreenAreaSource(std::function<std::optional<QRect>()> source) {
    screenAreaSource() = std::move(source);
}

MetricPopover::MetricPopover(QWidget *content, std::function<void()> closed)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_closed(std::move(closed)) {
    seeThrough(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1 + arrowHeight, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

void MetricPopover::showBy(QWidget *anchor) {
    Palette::setScheme(this, Palette::scheme(anchor));
    m_anchor = anchor;
    // On the anchor's screen from the start: a help panel inside takes its
    // height limit from there.
    if (QScreen *screen = anchor->screen())
        setScreen(screen);
    reposition();
    show();
}

MetricPopover::Placement MetricPopover::placement(const QRect &anchor, QSize size, std::optional<QRect> room) {
    const int gap = 2;
    Placement placed{QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + gap), false, 0};
    if (!room)
        return placed;
    const int below = room->bottom() + 1 - placed.at.y();
    const int above = anchor.top() - gap - room->top();
    if (size.height() > below) {
        if (size.height() <= above) {
            placed.at.setY(anchor.top() - gap - size.height());
            placed.above = true;
        } else {
            // No room on either side: along the screen on the roomier side,
            // shortened where even the whole height is too little.
            placed.above = above > below;
            placed.shortenBy = std::max(0, size.height() - room->height());
            int height = size.height() - placed.shortenBy;
            int y = placed.above ? anchor.top() - gap - height : placed.at.y();
            placed.at.setY(std::clamp(y, room->top(), room->bottom() + 1 - height));
        }
    }
    placed.at.setX(std::clamp(placed.at.x(), room->left(), std::max(room->left(), room->right() + 1 - size.width())));
    return placed;
}

void MetricPopover::reposition() {
    if (!m_anchor || m_placing)
        return;
    m_placing = true;
    MetricHelpPanel *panel = nullptr;
    for (QWidget *child : findChildren<QWidget *>())
        if ((panel = dynamic_cast<MetricHelpPanel *>(child)) != nullptr)
            break;
    if (panel != nullptr)
        panel->setHeightCap(std::nullopt);
    layout()->activate();
    adjustSize();
    QRect bounds(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    std::optional<QRect> room;
    if (screenAreaSource())
        room = screenAreaSource()();
    else if (QScreen *screen = m_anchor->screen())
        room = screen->availableGeometry();
    Placement placed = placement(bounds, size(), room);
    if (placed.shortenBy > 0 && panel != nullptr) {
        panel->setHeightCap(std::max(0, panel->height() - placed.shortenBy));
        layout()->activate();
        adjustSize();
    }
    placeArrow(placed.above, bounds.center().x() - placed.at.x());
    move(placed.at);
    m_placing = false;
}

void MetricPopover::placeArrow(bool above, int x) {
    // The band the arrow stands in moves to the side that faces the anchor;
    // the height stays the same, so the placement above still holds.
    m_above = above;
    layout()->setContentsMargins(1, above ? 1 : 1 + arrowHeight, 1, above ? 1 + arrowHeight : 1);
    // The arrow's base stays clear of the rounded corners.
    const int inset = arrowHalfWidth + static_cast<int>(radius);
    m_arrowX = width() > 2 * inset ? std::clamp(x, inset, width() - inset) : width() / 2;
    shape(*this, outline(0));
    update();
}

QPoint MetricPopover::arrowTip() const {
    return {m_arrowX, m_above ? height() - 1 : 0};
}

QPainterPath MetricPopover::outline(double inset) const {
    // Drawn with the arrow on top, then turned over when it points down. The
    // arrow's sides move in by inset along their normals, so its tip drops by
    // inset / sin of the tip's half angle; they reach into the body, which
    // makes the two one outline.
    const double slope = std::hypot(double(arrowHalfWidth), double(arrowHeight));
    const double tipY = inset * slope / arrowHalfWidth;
    QRectF body(inset, arrowHeight + inset, width() - 2 * inset, height() - arrowHeight - 2 * inset);
    const double base = body.top() + 2;
    const double half = arrowHalfWidth * (base - tipY) / arrowHeight;
    QPainterPath arrow;
    arrow.moveTo(m_arrowX - half, base);
    arrow.lineTo(m_arrowX, tipY);
    arrow.lineTo(m_arrowX + half, base);
    arrow.closeSubpath();
    QPainterPath shape = continuousRoundedRect(body, std::max(0.0, radius - inset)).united(arrow).simplified();
    if (m_above)
        shape = QTransform(1, 0, 0, -1, 0, height()).map(shape);
    return shape;
}

bool MetricPopover::seeThrough(QWidget &popup) {
    bool composite = windowsComposite();
    popup.setAttribute(Qt::WA_TranslucentBackground, composite);
    return composite;
}

void MetricPopover::shape(QWidget &popup, const QPainterPath &path) {
    if (popup.testAttribute(Qt::WA_TranslucentBackground))
        popup.clearMask();
    else
        popup.setMask(pixelMask(path, popup.size()));
}

QRegion MetricPopover::pixelMask(const QPainterPath &path, QSize size) {
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    // Without antialiasing a fill takes exactly the pixels whose centre lies inside.
    painter.fillPath(path, Qt::black);
    painter.end();
    return QRegion(QBitmap::fromImage(shape.createAlphaMask()));
}

void MetricPopover::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeArrow(m_above, m_arrowX);
    // A section opened or closed: still inside the screen.
    if (isVisible())
        reposition();
}

void MetricPopover::paintCard(QPainter &painter, const QWidget &shaped, const QPainterPath &border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shaped.testAttribute(Qt::WA_TranslucentBackground)) {
        painter.fillPath(border, Palette::card.in(&shaped));
    } else {
        if (!shaped.mask().isEmpty())
            painter.setClipRegion(shaped.mask());
        painter.fillRect(shaped.rect(), Palette::card.in(&shaped));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(Palette::withOpacity(Palette::primary.in(&shaped), 0.15), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(border);
    painter.restore();
}

void MetricPopover::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintCard(painter, *this, outline(0.5));
}

void MetricPopover::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (m_closed)
        std::exchange(m_closed, {})();
    deleteLater();
}

void MetricPopover::closeOpen(QPointer<QWidget> &popover) {
    if (QWidget *open = popover.data()) {
        popover = nullptr;
        open->close();
    }
}

} // namespace caldrix
