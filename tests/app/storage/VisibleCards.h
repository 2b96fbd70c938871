#pragma once

// Where the cards of a page show: their visible rectangles, without the
// shadows their widgets make room for.

#include "app/components/Cards.h"

#include <algorithm>
#include <QRectF>
#include <QWidget>
#include <vector>

namespace caldrix::storagecards {

// The cards shown in root, not those lying on another card, top to bottom,
// in root's coordinates.
inline std::vector<QRectF> visibleCards(const QWidget &root) {
    std::vector<QRectF> cards;
    // CardBackground has no meta-object of its own: findChildren would take
    // any widget for one.
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        auto *card = dynamic_cast<CardBackground *>(widget);
        if (card == nullptr || !card->isVisibleTo(&root))
            continue;
        bool onCard = false;
        for (QWidget *above = card->parentWidget(); above != nullptr && above != &root; above = above->parentWidget())
            onCard = onCard || dynamic_cast<CardBackground *>(above) != nullptr;
        if (!onCard)
            cards.push_back(card->cardRect().translated(QPointF(card->mapTo(&root, QPoint(0, 0)))));
    }
    std::ranges::sort(cards, [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
    return cards;
}

// Where widget shows in root.
inline QRectF placedIn(const QWidget &root, const QWidget &widget) {
    return QRectF(widget.rect()).translated(QPointF(widget.mapTo(&root, QPoint(0, 0))));
}

} // namespace caldrix::storagecards
