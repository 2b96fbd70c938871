#pragma once

#include "core/flame/FlameArchive.h"
#include "core/flame/FlameBadge.h"

#include <functional>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

class BadgeTile;

// The badge tiles in as many equal columns as fit (each at least 185 wide,
// 14 apart), rows 14 apart. The widget reaches CardPainter::shadowMargins
// beyond the cards on every side, so the cards' edges line up with the
// content beside it and their shadows are not cut.
class BadgeGrid : public QWidget {
public:
    static constexpr int gap = 14;

    // chosen gets the id of the badge whose tile was clicked.
    explicit BadgeGrid(std::function<void(const std::string &id)> chosen, QWidget *parent = nullptr);

    // The columns for cards across width points.
    static int columns(int width);

    // Shows badges, in order, with archive's state; tiles of badges shown
    // before are kept.
    void showBadges(const std::vector<FlameBadge> &badges, const FlameArchive &archive);
    const std::vector<BadgeTile *> &tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    std::function<void(const std::string &)> m_chosen;
    std::vector<BadgeTile *> m_tiles; // Owned, as children.
};

} // namespace caldrix
