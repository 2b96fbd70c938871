/*
 * Lays storage nodes out as a treemap and keeps one child tile for each node that gets a visible
 * rectangle. Both a new node list and a resize run the same placement, which computes all frames
 * afresh, reuses tiles by id, creates the missing ones and discards the rest. Clicks go out
 * through the select callback with the node's id, while the hover is just passed on to the tiles.
 */
#include "app/storage/views/DiskTreemap.h"

#include "app/storage/StorageHover.h"
#include "app/storage/views/DiskMapTile.h"
#include "core/storage/StorageTreemap.h"

#include <algorithm>

namespace caldrix {

namespace {

constexpr double largestGap = 3;
constexpr double gapShare = 0.25;

} // namespace

DiskTreemap::DiskTreemap(std::shared_ptr<StorageHover> hover, Select select, QWidget *parent)
    : QWidget(parent), m_hover(std::move(hover)), m_select(std::move(select)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The result is read by node index, so it has to stay parallel to the nodes: a node without a
// usable rectangle gets an empty entry instead of being left out.
std::vector<std::optional<QRectF>> DiskTreemap::tileFrames(const std::vector<DiskMapNode> &nodes, QSizeF size) {
    std::vector<double> weights;
    weights.reserve(nodes.size());
    for (const DiskMapNode &node : nodes)
        weights.push_back(static_cast<double>(node.bytes));
    std::vector<StorageTreemap::Rect> rectangles =
        StorageTreemap::rectangles(weights, {0, 0, size.width(), size.height()});
    std::vector<std::optional<QRectF>> frames;
    frames.reserve(nodes.size());
    for (const StorageTreemap::Rect &rect : rectangles) {
        // A side of 20 loses 3 at each end and keeps 14; a side of 8 loses 2 and keeps 4. At least
        // half always remains, so only a rectangle that had no area fails the check below.
        double dx = std::min(rect.width * gapShare, largestGap);
        double dy = std::min(rect.height * gapShare, largestGap);
        QRectF tile(rect.x + dx, rect.y + dy, rect.width - 2 * dx, rect.height - 2 * dy);
        if (tile.width() > 0 && tile.height() > 0)
            frames.push_back(tile);
        else
            frames.push_back(std::nullopt);
    }
    return frames;
}

void DiskTreemap::setNodes(std::vector<DiskMapNode> nodes) {
    m_nodes = std::move(nodes);
    placeTiles();
}

// The pointer is borrowed and can go stale after the next placement, which may discard the tile.
DiskMapTile *DiskTreemap::tile(const std::string &id) const {
    auto found = m_tiles.find(id);
    return found == m_tiles.end() ? nullptr : found->second;
}

void DiskTreemap::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

// Tiles are kept by id, so the one under the pointer or with the focus
// survives a new list that still holds its node.
void DiskTreemap::placeTiles() {
    std::vector<std::optional<QRectF>> frames = tileFrames(m_nodes, QSizeF(size()));
    std::map<std::string, DiskMapTile *> kept;
    DiskMapTile *previous = nullptr;
    for (std::size_t index = 0; index < m_nodes.size(); ++index) {
        const DiskMapNode &node = m_nodes[index];
        // With duplicate ids, the first node that has a frame gets the tile.
        if (!frames[index] || kept.contains(node.id))
            continue;
        DiskMapTile *tile = nullptr;
        if (auto found = m_tiles.find(node.id); found != m_tiles.end()) {
            tile = found->second;
            // Taking reused tiles out leaves m_tiles holding just those to discard after the loop.
            m_tiles.erase(found);
            tile->setNode(node);
        } else {
            tile = new DiskMapTile(node, m_hover, this);
            // Connected only on creation, so a reused tile still reports each click once. The id
            // is copied because the node list can be replaced.
            connect(tile, &QAbstractButton::clicked, this, [this, id = node.id] {
                if (m_select)
                    m_select(id);
            });
        }
        tile->setFrame(*frames[index]);
        // Qt leaves a child hidden when it is added to a parent that is already visible.
        tile->show();
        // Relinked on each placement, so Tab follows the node order even when reused tiles have
        // moved.
        if (previous != nullptr)
            setTabOrder(previous, tile);
        previous = tile;
        kept.emplace(node.id, tile);
    }
    // A tile's own click may have brought the new list: it goes once its
    // event is done.
    for (auto &[id, gone] : m_tiles) {
        // Hidden at once, since the deletion waits for the event loop.
        gone->hide();
        gone->deleteLater();
    }
    m_tiles = std::move(kept);
}

} // namespace caldrix
