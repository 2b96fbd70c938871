#pragma once

#include "app/components/Palette.h"
#include "core/flame/FlameBadge.h"

#include <QWidget>

class QPainter;

namespace caldrix {

// A badge's medallion: two ribbon tails, a ringed disc, the badge's symbol
// and, for an earned legendary badge, a small star. Earned, it takes its
// tier's colour; locked, it is grey whatever the tier. 76 x 85 at scale 1;
// the tile and the detail carry the texts, so screen readers skip it.
class BadgeArtwork : public QWidget {
public:
    static constexpr double width = 76;
    static constexpr double height = 85;

    // frameHeight: the height of the frame it is centred in; 0 takes its own.
    BadgeArtwork(FlameBadge badge, bool earned, double scale = 1, double frameHeight = 0, QWidget *parent = nullptr);

    // The tier's colour: indigo for "Legendary", orange for "Rare", mint
    // for the others.
    static AdaptiveColor tierColor(const std::string &tier);
    // Draws the medallion at scale 1 with its centre at centre.
    static void paint(QPainter &painter, QPointF centre, const FlameBadge &badge, bool earned, ColorScheme scheme);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FlameBadge m_badge;
    bool m_earned;
    double m_scale;
};

} // namespace caldrix
