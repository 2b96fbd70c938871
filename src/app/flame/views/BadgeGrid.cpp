/*
 * Lays badge tiles out in rows of equal cards, as many to a row as the width allows. The height it
 * asks for and the placing of tiles both go through cardsWidth and columns, and must keep doing
 * so, or the rows would not fit the height granted. Tiles are kept while the badges stay the same
 * and are made anew otherwise.
 */
#include "app/flame/views/BadgeGrid.h"

#include "app/components/Cards.h"
#include "app/flame/views/BadgeTile.h"

#include <algorithm>

namespace caldrix {

namespace {

int cardsWidth(int width) {
    QMargins shadow = CardPainter::shadowMargins();
    return width - shadow.left() - shadow.right();
}

} // namespace

BadgeGrid::BadgeGrid(std::function<void(const std::string &)> chosen, QWidget *parent)
    : QWidget(parent), m_chosen(std::move(chosen)) {
    // Without this flag a parent layout would not ask heightForWidth, and the height would not
    // follow the number of rows.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int BadgeGrid::columns(int width) {
    // n cards need n minimum widths and n - 1 gaps, so adding one gap to the width lets a plain
    // division count them. With cards of 100 and gaps of 10, a width of 320 gives 330 / 110 = 3.
    // At least one column remains however narrow the grid is, which also keeps later divisions
    // from dividing by 0.
    return std::max(1, (width + gap) / (BadgeTile::minimumCardWidth + gap));
}

void BadgeGrid::showBadges(const std::vector<FlameBadge> &badges, const FlameArchive &archive) {
    // Compares ids in order, after the sizes, since std::equal reads as many tiles as there are
    // badges.
    bool same = badges.size() == m_tiles.size() &&
                std::equal(badges.begin(), badges.end(), m_tiles.begin(),
                           [](const FlameBadge &badge, const BadgeTile *tile) { return tile->badge().id == badge.id; });
    if (same) {
        for (BadgeTile *tile : m_tiles)
            tile->setArchive(archive);
        return;
    }
    for (BadgeTile *tile : m_tiles)
        delete tile;
    m_tiles.clear();
    for (const FlameBadge &badge : badges) {
        auto *tile = new BadgeTile(
            badge, archive,
            [this, id = badge.id] {
                // The id was captured by value, so the tile doesn't depend on the caller's vector.
                if (m_chosen)
                    m_chosen(id);
            },
            this);
        // Qt leaves a child hidden when it is added to a parent already on screen, so each tile is
        // shown explicitly.
        tile->show();
        m_tiles.push_back(tile);
    }
    updateGeometry();
    // Placed directly because an unchanged grid size brings no resize event, and the new tiles
    // would stay unplaced.
    place();
}

int BadgeGrid::heightForWidth(int width) const {
    QMargins shadow = CardPainter::shadowMargins();
    int count = static_cast<int>(m_tiles.size());
    int perRow = columns(cardsWidth(width));
    // Division rounded up: 7 tiles at 3 to a row give 9 / 3 = 3 rows.
    int rows = (count + perRow - 1) / perRow;
    // An empty grid is handled apart, as rows - 1 would otherwise subtract a gap.
    int cards = rows == 0 ? 0 : rows * BadgeTile::cardHeight + (rows - 1) * gap;
    return cards + shadow.top() + shadow.bottom();
}

QSize BadgeGrid::sizeHint() const {
    QMargins shadow = CardPainter::shadowMargins();
    int width = 3 * BadgeTile::minimumCardWidth + 2 * gap + shadow.left() + shadow.right();
    return {width, heightForWidth(width)};
}

QSize BadgeGrid::minimumSizeHint() const {
    QMargins shadow = CardPainter::shadowMargins();
    return {BadgeTile::minimumCardWidth + shadow.left() + shadow.right(), shadow.top() + shadow.bottom()};
}

void BadgeGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

// Each tile's widget holds its card and the shadows around it; neighbours'
// shadow room overlaps in the gaps.
void BadgeGrid::place() {
    QMargins shadow = CardPainter::shadowMargins();
    int available = cardsWidth(width());
    int perRow = columns(available);
    double cardWidth = std::max(0.0, double(available - (perRow - 1) * gap) / perRow);
    for (std::size_t index = 0; index < m_tiles.size(); ++index) {
        int row = static_cast<int>(index) / perRow;
        int column = static_cast<int>(index) % perRow;
        // Both edges are rounded from exact positions, not the width, so errors don't add up
        // across a row. With 310 available, 3 columns and gaps of 10, cards are 96.67 wide and
        // span 0–97, 107–203 and 213–310, ending exactly at the edge.
        int left = shadow.left() + qRound(column * (cardWidth + gap));
        int right = shadow.left() + qRound(column * (cardWidth + gap) + cardWidth);
        int top = shadow.top() + row * (BadgeTile::cardHeight + gap);
        QRect card(left, top, right - left, BadgeTile::cardHeight);
        m_tiles[index]->setGeometry(card.marginsAdded(shadow));
    }
}

} // namespace caldrix
