/*
 * Paints a badge's medallion with a static routine that works at scale 1 around a given centre, so
 * it can serve any painter. The widget only picks its size, moves the origin to its middle,
 * applies its scale and calls that routine. Colours are resolved against the current scheme at
 * each paint, so nothing is cached between paints.
 */
#include "app/flame/views/BadgeArtwork.h"

#include "app/components/Cards.h"
#include "app/components/Symbols.h"

#include <cmath>
#include <QLinearGradient>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double disc = 60;
constexpr double innerRing = 49;

// A ring of width drawn inside the edge of a circle of diameter side.
void ring(QPainter &painter, QPointF centre, double side, double width, const QColor &color) {
    // The pen straddles its path, so the radius gives up half the stroke: side 60 and width 1.5
    // give 29.25, and the outer edge lands at 30.
    double radius = (side - width) / 2;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

// One ribbon tail, turned about its own centre, which lies at centre.
void tail(QPainter &painter, QPointF centre, double degrees, const QColor &color) {
    painter.save();
    painter.translate(centre);
    painter.rotate(degrees);
    // The rectangle is centred on the translated origin, which makes the rotation turn the tail
    // about its own middle.
    painter.fillPath(continuousRoundedRect(QRectF(-7.5, -16, 15, 32), 3), color);
    painter.restore();
}

} // namespace

BadgeArtwork::BadgeArtwork(FlameBadge badge, bool earned, double scale, double frameHeight, QWidget *parent)
    : QWidget(parent), m_badge(std::move(badge)), m_earned(earned), m_scale(scale) {
    // Rounded up so that a fractional size is not clipped: 76 at scale 1.3 is 98.8 and takes 99
    // pixels. A given frameHeight is used as it is, not multiplied by the scale.
    setFixedSize(static_cast<int>(std::ceil(width * scale)),
                 static_cast<int>(std::ceil(frameHeight > 0 ? frameHeight : height * scale)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

AdaptiveColor BadgeArtwork::tierColor(const std::string &tier) {
    if (tier == "Legendary")
        return Palette::indigo;
    if (tier == "Rare")
        return Palette::orange;
    return Palette::mint;
}

void BadgeArtwork::paint(QPainter &painter, QPointF centre, const FlameBadge &badge, bool earned, ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tier = earned ? tierColor(badge.tier).resolve(scheme) : Palette::gray.resolve(scheme);
    auto tone = [&](double earnedOpacity, double lockedOpacity) {
        return Palette::withOpacity(tier, earned ? earnedOpacity : lockedOpacity);
    };

    // The lower ends spread apart.
    tail(painter, centre + QPointF(-10, 24), 20, tone(0.7, 0.15));
    // Positive angles turn clockwise on screen, so the left tail's foot swings left and this one's
    // swings right. Both tails come before the disc, which then lies over their upper ends.
    tail(painter, centre + QPointF(10, 24), -20, tone(0.7, 0.15));

    QRectF face(centre.x() - disc / 2, centre.y() - disc / 2, disc, disc);
    painter.setPen(Qt::NoPen);
    // The card colour goes down first because the wash above it is only a faint tint.
    painter.setBrush(Palette::card.resolve(scheme));
    painter.drawEllipse(face);
    QLinearGradient wash(face.topLeft(), face.bottomRight());
    wash.setColorAt(0, tone(0.18, 0.07));
    wash.setColorAt(1, tone(0.08, 0.03));
    painter.setBrush(wash);
    painter.drawEllipse(face);
    ring(painter, centre, disc, 1.5, tone(0.65, 0.2));
    ring(painter, centre, innerRing, 1, tone(0.23, 0.1));

    Symbols::draw(painter, QRectF(centre.x() - 12, centre.y() - 12, 24, 24), badge.symbol, tone(1, 0.4));
    if (earned && badge.tier == "Legendary") {
        QPointF star = centre + QPointF(29, -24);
        Symbols::draw(painter, QRectF(star.x() - 6.5, star.y() - 6.5, 13, 13), "sparkle",
                      Palette::indigo.resolve(scheme));
    }
    painter.restore();
}

QSize BadgeArtwork::sizeHint() const {
    return size();
}

void BadgeArtwork::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Taken from a QRectF, since QRect::center() rounds to whole pixels and would shift the
    // medallion by half a pixel in some sizes.
    QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    paint(painter, QPointF(0, 0), m_badge, m_earned, Palette::scheme(this));
}

} // namespace caldrix
