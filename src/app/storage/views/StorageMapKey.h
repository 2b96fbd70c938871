#pragma once

#include "app/base/Observed.h"
#include "app/storage/DiskMapNode.h"

#include <functional>
#include <map>
#include <memory>
#include <QAbstractButton>
#include <string>
#include <vector>

namespace caldrix {

class PaletteLabel;
class StorageHover;

// The drawing of one legend row of a storage map: the node's icon, its
// title (up to two lines) with its size at the trailing end, the subtitle
// below, a chevron, all padded 8 on a rounded rectangle (radius 10) that
// takes the node's colour at 0.06 while highlighted.
struct StorageKeyRowPainter {
    static constexpr double padding = 8;
    static constexpr double cornerRadius = 10;
    static constexpr double minimumHeight = 48;
    static constexpr double highlightOpacity = 0.06;

    const DiskMapNode &node; // Not owned.
    bool highlighted = false;
    ColorScheme scheme = ColorScheme::light;
    // Drawn as an item row beside it: the title without a subtitle, the
    // size in the secondary colour.
    bool itemLook = false;

    // The row's height at width: its two text lines (one as an item row),
    // or one more with a wrapped title, but never below 48.
    static double height(const DiskMapNode &node, double width, bool itemLook = false);
    // The title as drawn at width, at most two lines.
    static QStringList titleLines(const DiskMapNode &node, double width);

    void paint(QPainter &painter, const QRectF &row) const;
};

// One legend row as a button: a click anywhere hands its node's id to
// select. Pointer entry and exit go to the shared hover, so the row and its
// treemap tile light up together; the tooltip and the accessible name are
// the tile's.
class StorageKeyRow : public QAbstractButton {
public:
    using Select = std::function<void(const std::string &id)>;

    StorageKeyRow(DiskMapNode node, std::shared_ptr<StorageHover> hover, Select select, QWidget *parent = nullptr);

    const DiskMapNode &node() const { return m_node; }
    // Same id, new fields.
    void setNode(DiskMapNode node);
    // Looks like the item rows it stands among (see StorageKeyRowPainter).
    void setItemLook(bool itemLook);
    bool highlighted() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshTexts();

    DiskMapNode m_node;
    bool m_itemLook = false;
    std::shared_ptr<StorageHover> m_hover;
    bool m_shownHighlighted = false;
    Subscription m_hovered;
};

// A column of legend rows, one per node in the order given, kept by id. A
// captioned legend says above its rows how many there are once they reach
// seven ("7 folders · Largest first", whatever the rows are). No scrolling
// of its own: it is as tall as its rows.
class StorageMapKey : public QWidget {
public:
    StorageMapKey(std::shared_ptr<StorageHover> hover, StorageKeyRow::Select select, bool captioned,
                  QWidget *parent = nullptr);

    void setNodes(std::vector<DiskMapNode> nodes);
    const std::vector<DiskMapNode> &nodes() const { return m_nodes; }
    // The row of a node; null when it has none.
    StorageKeyRow *row(const std::string &id) const;
    // Hidden while there are fewer than seven rows or no caption is wanted.
    PaletteLabel *caption() const { return m_caption; }

    static constexpr std::size_t captionFrom = 7;

private:
    std::shared_ptr<StorageHover> m_hover;
    StorageKeyRow::Select m_select;
    bool m_captioned;
    std::vector<DiskMapNode> m_nodes;
    PaletteLabel *m_caption;                       // Owned, as a child.
    QWidget *m_captionFrame;                       // Owned, as a child.
    std::map<std::string, StorageKeyRow *> m_rows; // Owned, as children.
};

} // namespace caldrix
