#pragma once

#include "app/storage/DiskMapNode.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

class DiskMapTile;
class StorageHover;

// The treemap of both storage scopes: the nodes laid out by bytes, in the
// order given, each as a clickable tile inset from its neighbours. It takes
// whatever size its parent gives it; a click hands the node's id to select
// and changes nothing else. The hover is the caller's, shared with the
// legend beside the map.
class DiskTreemap : public QWidget {
public:
    using Select = std::function<void(const std::string &id)>;

    DiskTreemap(std::shared_ptr<StorageHover> hover, Select select, QWidget *parent = nullptr);

    void setNodes(std::vector<DiskMapNode> nodes);
    const std::vector<DiskMapNode> &nodes() const { return m_nodes; }

    // The tile rectangle of each node in a map of size: its treemap rectangle
    // inset by a quarter of its width and height, at most 3 points a side;
    // none for a node without bytes or a rectangle that leaves nothing.
    static std::vector<std::optional<QRectF>> tileFrames(const std::vector<DiskMapNode> &nodes, QSizeF size);

    // The tile of a node; null when it has none.
    DiskMapTile *tile(const std::string &id) const;

    QSize sizeHint() const override { return {480, 320}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTiles();

    std::shared_ptr<StorageHover> m_hover;
    Select m_select;
    std::vector<DiskMapNode> m_nodes;
    std::map<std::string, DiskMapTile *> m_tiles; // Owned through the widget tree.
};

} // namespace caldrix
