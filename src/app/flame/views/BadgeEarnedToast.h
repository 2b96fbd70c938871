#pragma once

#include "app/base/Observed.h"

#include <QWidget>

namespace caldrix {

class DetailsButton;
class FlameCollectionStore;
class PageActions;
class PaletteLabel;
class SymbolButton;
class SymbolMark;

// The announcement of the badge the collection store names in latestBadge:
// its symbol, "Badge earned" and its title, on a translucent card. Hidden
// while the store names no catalogue badge. The open button brings the Hall
// of Flame forward in a neutral state and clears the announcement; the
// dismiss button only clears it. pages and collection must outlive it.
class BadgeEarnedToast : public QWidget {
public:
    BadgeEarnedToast(PageActions &pages, FlameCollectionStore &collection, QWidget *parent = nullptr);

    DetailsButton *openButton() const { return m_open; }
    SymbolButton *dismissButton() const { return m_dismiss; }
    // The badge's title as shown; empty while hidden.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    PageActions &m_pages;               // Not owned.
    FlameCollectionStore &m_collection; // Not owned.
    Subscription m_latestChanged;
    DetailsButton *m_open;   // Owned, as a child.
    SymbolButton *m_dismiss; // Owned, as a child.
    SymbolMark *m_symbol;    // Owned, in the open button.
    PaletteLabel *m_caption; // Owned, in the open button.
    PaletteLabel *m_title;   // Owned, in the open button.
};

} // namespace caldrix
