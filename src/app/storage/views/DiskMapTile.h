#pragma once

#include "app/base/Observed.h"
#include "app/storage/DiskMapNode.h"

#include <functional>
#include <memory>
#include <QAbstractButton>
#include <QPainterPath>

namespace caldrix {

class StorageHover;

// How much a tile shows at its size: large (icon, two-line title, big
// size), captioned (glyph and title on one line, size), glyph only, or bare.
enum class DiskMapTier { large, captioned, glyph, bare };

// The drawing of one treemap tile: the node's colour at 0.10 (0.19 when
// highlighted) inside a rounded rectangle of radius 12, a 1-point border of
// the colour at 0.14 (0.5), and the tier's icon, glyph and caption.
struct DiskMapTilePainter {
    static constexpr double cornerRadius = 12;

    const DiskMapNode &node; // Not owned.
    bool highlighted = false;
    bool focused = false;
    ColorScheme scheme = ColorScheme::light;

    static DiskMapTier tier(QSizeF size);

    // The texts as shown in the interface language: the title and subtitle
    // (each looked up or as an outside name), the caption's size ("≥ " before a lower bound),
    // the tooltip "title · subtitle · size" and the accessible name "title,
    // subtitle, [at least ]size. Explore.".
    static QString title(const DiskMapNode &node);
    static QString subtitle(const DiskMapNode &node);
    static QString sizeText(const DiskMapNode &node);
    static QString toolTip(const DiskMapNode &node);
    static QString accessibleName(const DiskMapNode &node);

    void paint(QPainter &painter, const QRectF &tile) const;

private:
    void paintCaption(QPainter &painter, const QRectF &tile, DiskMapTier tier) const;
};

// One clickable tile: a button whose hit and hover area is its rounded
// rectangle, with the hand pointer, the tooltip and one accessible element
// that says everything. Pointer entry and exit go to the shared hover; the
// tile is highlighted while the hover holds its id, from wherever it was set.
class DiskMapTile : public QAbstractButton {
public:
    DiskMapTile(DiskMapNode node, std::shared_ptr<StorageHover> hover, QWidget *parent = nullptr);

    const DiskMapNode &node() const { return m_node; }
    // Same id, new fields.
    void setNode(DiskMapNode node);
    // The tile's rectangle in its parent's coordinates; the widget covers it
    // in whole pixels and draws it exactly.
    void setFrame(const QRectF &frame);
    QSizeF tileSize() const { return m_frame.size(); }
    DiskMapTier tier() const { return DiskMapTilePainter::tier(m_frame.size()); }
    bool highlighted() const;

protected:
    bool hitButton(const QPoint &position) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPainterPath shape() const;
    void setPointerInside(bool inside);
    void refreshTexts();

    DiskMapNode m_node;
    std::shared_ptr<StorageHover> m_hover;
    QRectF m_frame;
    bool m_pointerInside = false;
    bool m_shownHighlighted = false;
    Subscription m_hovered;
};

} // namespace caldrix
