#pragma once

#include "app/components/Palette.h"
#include "core/storage/StorageRecords.h"

#include <cstdint>
#include <QWidget>
#include <vector>

namespace caldrix {

// The split of a project's, worktree's or family's bytes into the four size
// categories, as a thin bar of rounded segments in category order. A missing
// category counts as 0 bytes and has no segment.
struct StorageBarPainter {
    static constexpr double height = 7;
    static constexpr double spacing = 2;
    static constexpr double cornerRadius = 3;
    static constexpr double inset = 8; // what the segments leave of the width for their spacing

    struct Segment {
        StorageBucket bucket;
        std::uint64_t bytes;
        QRectF rect; // from the bar's top-left corner
    };

    StorageBuckets buckets;
    ColorScheme scheme = ColorScheme::light;

    // Each non-empty category max(1, (width - 8) x its share) wide, 2 apart.
    static std::vector<Segment> segments(const StorageBuckets &buckets, double width);
    // "Git data: 4 KB", in the interface language.
    static QString segmentText(StorageBucket bucket, std::uint64_t bytes);
    // All four categories, zeros included, joined by ", ".
    static QString accessibleLabel(const StorageBuckets &buckets);

    // The bar, 7 high, centred on frame whatever its height.
    void paint(QPainter &painter, const QRectF &frame) const;
};

// The bar as a widget: the full width it is given, 7 high; one accessible
// element whose name lists the categories; a tooltip per segment.
class StorageBar : public QWidget {
public:
    explicit StorageBar(StorageBuckets buckets = {}, QWidget *parent = nullptr);

    void setBuckets(StorageBuckets buckets);
    const StorageBuckets &buckets() const { return m_buckets; }
    // The tooltip over position; empty between and beside the segments.
    QString toolTipAt(QPointF position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF barRect() const;
    void refreshLabel();

    StorageBuckets m_buckets;
};

// A category's colour as a small filled circle, beside its name in lists.
class StorageBucketDot : public QWidget {
public:
    StorageBucketDot(StorageBucket bucket, int side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StorageBucket m_bucket;
};

} // namespace caldrix
