#pragma once

#include "app/flame/views/BadgeDetail.h"
#include "core/flame/FlameArchive.h"
#include "core/flame/FlameBadge.h"

#include <functional>
#include <optional>
#include <QAbstractButton>
#include <string>

namespace caldrix {

// One cell of the badge grid: tier and lock state, the medallion, title and
// rule, then the earned date or a progress bar with its wording, on a card
// tinted orange once earned. The whole tile is one button that opens the
// badge's detail; the pointer over it strokes its edge. Its shadows take
// CardPainter::shadowMargins around the card.
class BadgeTile : public QAbstractButton {
public:
    static constexpr int cardHeight = 245;
    static constexpr int minimumCardWidth = 185;

    BadgeTile(FlameBadge badge, const FlameArchive &archive, std::function<void()> action, QWidget *parent = nullptr);

    const FlameBadge &badge() const { return m_badge; }
    // Shows another archive's state of the same badge.
    void setArchive(const FlameArchive &archive);
    bool earned() const { return m_state.earned.has_value(); }

    // What it shows: the earned line (empty while locked), whether the bar
    // shows and the progress wording under it (empty while earned).
    QString earnedLine() const;
    bool showsBar() const { return !earned(); }
    QString progressLine() const;
    // Where the rule's last line ends and where the earned line or the bar
    // starts, in the tile's coordinates. The earned line and the bar stand
    // at the card's foot, so tiles of one row show them at one height
    // whatever the length of their rules.
    double ruleBottom() const;
    double footerTop() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &position) const override;
    void changeEvent(QEvent *event) override;

private:
    QRectF cardRect() const;
    void describe();

    FlameBadge m_badge;
    BadgeState m_state;
    bool m_hovering = false;
};

} // namespace caldrix
