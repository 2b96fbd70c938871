/*
 * Draws a storage breakdown as a row of rounded, coloured segments and offers the same figures as
 * tooltip and accessible text. The painter's segment layout is the shared core: painting and
 * tooltip lookup both call it, so a hover matches what is drawn. Nothing laid out is cached; the
 * widget keeps only its buckets and recomputes from the current width. A separate dot widget
 * paints one bucket's colour as an ellipse.
 */
#include "app/storage/views/StorageBar.h"

#include "app/components/Cards.h"
#include "app/storage/StorageItemVisual.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <algorithm>
#include <cmath>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace caldrix {

namespace {

// A bucket missing from the map counts as zero bytes, the same as one stored with zero.
std::uint64_t bytesOf(const StorageBuckets &buckets, StorageBucket bucket) {
    auto found = buckets.find(bucket);
    return found == buckets.end() ? 0 : found->second;
}

std::string sizePart(StorageBucket bucket, std::uint64_t bytes) {
    return std::string(rawValue(bucket)) + ": " + Display::fileSize(bytes);
}

} // namespace

std::vector<StorageBarPainter::Segment> StorageBarPainter::segments(const StorageBuckets &buckets, double width) {
    // Summed as doubles: counts near the 64-bit limit never wrap around.
    double total = 0;
    for (StorageBucket bucket : allStorageBuckets)
        total += static_cast<double>(bytesOf(buckets, bucket));
    // With a zero total every bucket is skipped below, so the result is empty; the 1 just keeps
    // the divisor non-zero.
    double divisor = total == 0 ? 1 : total;
    std::vector<Segment> made;
    double x = 0;
    for (StorageBucket bucket : allStorageBuckets) {
        std::uint64_t bytes = bytesOf(buckets, bucket);
        if (bytes == 0)
            continue;
        // The gap goes before each segment but the first drawn one, so skipped buckets leave no
        // double gaps.
        if (!made.empty())
            x += spacing;
        // Shares the width left after the inset by bytes: with 200 left, buckets of 300 and 100
        // bytes get 150 and 50. The floor of 1 keeps a tiny bucket visible.
        double segment = std::max(1.0, (width - inset) * static_cast<double>(bytes) / divisor);
        made.push_back({bucket, bytes, QRectF(x, 0, segment, height)});
        x += segment;
    }
    return made;
}

QString StorageBarPainter::segmentText(StorageBucket bucket, std::uint64_t bytes) {
    return lookedUp(sizePart(bucket, bytes));
}

// Unlike the drawn segments, the label also names buckets with zero bytes.
QString StorageBarPainter::accessibleLabel(const StorageBuckets &buckets) {
    std::string label;
    for (StorageBucket bucket : allStorageBuckets)
        label += (label.empty() ? "" : ", ") + sizePart(bucket, bytesOf(buckets, bucket));
    return lookedUp(label);
}

void StorageBarPainter::paint(QPainter &painter, const QRectF &frame) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Segments are laid out from (0, 0); this offset centres them vertically in the frame, as
    // barRect() does for tooltips.
    QPointF origin(frame.left(), frame.center().y() - height / 2);
    for (const Segment &segment : segments(buckets, frame.width()))
        painter.fillPath(continuousRoundedRect(segment.rect.translated(origin), cornerRadius),
                         storageBucketColor(segment.bucket).resolve(scheme));
    painter.restore();
}

StorageBar::StorageBar(StorageBuckets buckets, QWidget *parent) : QWidget(parent), m_buckets(std::move(buckets)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The accessible name is the only text stored, so it must be rebuilt here; tooltips are looked
    // up on each request.
    onLanguageChange(this, [this] { refreshLabel(); });
    refreshLabel();
}

void StorageBar::setBuckets(StorageBuckets buckets) {
    m_buckets = std::move(buckets);
    refreshLabel();
    update();
}

QRectF StorageBar::barRect() const {
    return QRectF(0, height() / 2.0 - StorageBarPainter::height / 2, width(), StorageBarPainter::height);
}

// Returns an empty string over a gap or outside the segments, which event() takes as no tooltip.
QString StorageBar::toolTipAt(QPointF position) const {
    QRectF bar = barRect();
    for (const StorageBarPainter::Segment &segment : StorageBarPainter::segments(m_buckets, bar.width()))
        if (segment.rect.translated(bar.topLeft()).contains(position))
            return StorageBarPainter::segmentText(segment.bucket, segment.bytes);
    return {};
}

QSize StorageBar::sizeHint() const {
    return {120, static_cast<int>(StorageBarPainter::height)};
}

QSize StorageBar::minimumSizeHint() const {
    return {0, static_cast<int>(StorageBarPainter::height)};
}

bool StorageBar::event(QEvent *event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    QString text = toolTipAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        // Ignoring the event lets Qt offer the tooltip request to the parent widget.
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

void StorageBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    StorageBarPainter{m_buckets, Palette::scheme(this)}.paint(painter, QRectF(rect()));
}

void StorageBar::refreshLabel() {
    setAccessibleName(StorageBarPainter::accessibleLabel(m_buckets));
}

StorageBucketDot::StorageBucketDot(StorageBucket bucket, int side, QWidget *parent)
    : QWidget(parent), m_bucket(bucket) {
    setFixedSize(side, side);
}

void StorageBucketDot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(storageBucketColor(m_bucket).in(this));
    painter.drawEllipse(QRectF(rect()));
}

} // namespace caldrix
