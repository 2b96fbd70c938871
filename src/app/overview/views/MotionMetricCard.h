#pragma once

#include "app/components/MotionClock.h"
#include "app/components/Palette.h"
#include "app/components/StillLayer.h"

#include <memory>
#include <optional>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QTextLayout;

namespace caldrix {

// A line of text in runs; a run without a colour takes the line's own.
struct StyledRun {
    QString text;
    std::optional<AdaptiveColor> color;
    friend bool operator==(const StyledRun &, const StyledRun &) = default;
};
using StyledText = std::vector<StyledRun>;

// What a metric tile card shows. label, value and detail are English and
// looked up when drawn; detailText, when given, replaces detail as it is.
struct MetricCardContent {
    std::string label;
    std::string value;
    std::string detail;
    std::string symbol;
    AdaptiveColor color;
    bool showsInfo = false;
    bool compact = false;
    std::optional<StyledText> detailText;
    friend bool operator==(const MetricCardContent &, const MetricCardContent &) = default;
};

// The frame of a metric tile: a tinted card with a header (symbol, caption,
// optional info mark), one large figure, the tile's artwork and a short
// detail line. Compact puts the figure and the artwork side by side. It
// holds no button: presses inside its rounded shape pass to the widget
// around it, presses outside are kept. Its artwork is hidden from
// accessibility tools and it names nothing itself; the caller does.
class MotionMetricCard : public QWidget {
public:
    // artwork: owned by the card from here on.
    MotionMetricCard(MetricCardContent content, QWidget *artwork, QWidget *parent = nullptr,
                     MotionClock &clock = MotionClock::shared());

    // rolls: the change is part of an animated update, so the figure's
    // changed characters roll up into place; otherwise it is replaced.
    void setContent(MetricCardContent content, bool rolls = false);
    const MetricCardContent &content() const { return m_content; }
    QWidget *artwork() const { return m_artwork; }

    static constexpr double cornerRadius = 18;
    static constexpr double rollSeconds = 0.4;
    // Smooth for a slide of a line's height, and twice the CPU chip's rate:
    // the chip's frames fall on the roll's ticks and share their repaint.
    static constexpr int rollFramesPerSecond = 20;
    bool rolling() const { return m_roll.has_value(); }

    // The card inside the widget, which leaves room for its shadows.
    QRectF cardRect() const;
    // Where a press belongs to the card.
    QPainterPath hitShape() const;

    // Where each part lies in the widget and how the texts fit.
    struct Parts {
        QRectF header;
        QRectF caption;
        QRectF info; // empty without the mark
        QRectF figure;
        QRectF artwork;
        QRectF detail;
        double figureScale = 1; // of the figure's full font size
        QString figureText;     // as shown, elided when even the smallest size is too wide
        QStringList detailLines;
        // The detail laid out and shaped, drawn as it stands at every paint.
        std::shared_ptr<const QTextLayout> detailLayout;
    };
    // Measured again only when what they depend on changed: every figure's
    // repaint asks.
    const Parts &parts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void placeArtwork();
    void keepOutsidePresses(QMouseEvent *event) const;
    // The card and its header, which change with the look, and the figure
    // and detail, which change with the readings.
    void paintStill(QPainter &painter) const;
    void paintTexts(QPainter &painter, const QRegion &region) const;
    void paintFigure(QPainter &painter, const Parts &placed) const;
    void rollTo(const Parts &before, const Parts &after);
    // The still part from its bitmap, at the painter's origin.
    void drawStill(QPainter &painter);

    Parts measureParts() const;

    // The figure as it was shown when its roll began.
    struct Roll {
        QString from;
        double fromScale;
        double start;
    };
    // A fading piece of a rolling figure, drawn once at full strength.
    struct RolledPiece {
        QString text;
        double scale;
        double x;
        QRgb pen;
        qreal ratio;
        QImage image; // the figure's rectangle from its whole-pixel corner
    };
    const QImage &rolledPiece(const QString &text, double scale, double x, QRgb pen, qreal ratio,
                              const Parts &placed) const;

    MetricCardContent m_content;
    QWidget *m_artwork; // Owned (a child).
    MotionClock &m_clock;
    std::optional<Roll> m_roll;
    MotionClock::Subscription m_rolling;
    // What parts() was measured from, and what it gave.
    struct PartsKey {
        MetricCardContent content;
        QSize size;
        int language = 0;
        int scheme = 0;
        double artworkWidth = 0;
        friend bool operator==(const PartsKey &, const PartsKey &) = default;
    };
    mutable std::optional<std::pair<PartsKey, Parts>> m_parts;
    mutable std::vector<RolledPiece> m_pieces; // of the running roll
    std::size_t m_generation = 0;              // of the still part of the content
    StillLayer m_still;
};

} // namespace caldrix
