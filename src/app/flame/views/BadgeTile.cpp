/*
 * Paints one badge as a card-shaped button and keeps its spoken description in step with what is
 * drawn. The badge and an archive are reduced to a BadgeState on construction and again in
 * setArchive; painting, the accessible name and the text getters read that state and not the
 * archive. paintEvent stacks the rows with a running y, while ruleBottom and footerTop work out
 * the same positions without painting. Both rest on the same constants and fonts, so a row added
 * or resized in one has to change in the other.
 */
#include "app/flame/views/BadgeTile.h"

#include "app/components/AccessibleValue.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/PlainHelp.h"
#include "app/components/Symbols.h"
#include "app/flame/views/BadgeArtwork.h"
#include "app/flame/views/BadgeDetail.h"
#include "app/text/AppLocalization.h"
#include "core/text/DateFormatting.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QTextLayout>

namespace caldrix {

namespace {

constexpr double inset = 16;
constexpr double badgeTileSpacing = 8;
constexpr double rowHeight = 12;
constexpr double badgeTileBarHeight = 4;

QFont tierFont() {
    return Fonts::system(9, QFont::Medium);
}
QFont badgeTileTitleFont() {
    return Fonts::rounded(13, QFont::DemiBold);
}
QFont ruleFont() {
    return Fonts::system(10);
}
QFont smallFont() {
    return Fonts::system(9);
}

// text wrapped at width, centred lines; never cut.
QStringList wrapped(const QString &text, const QFont &font, double width) {
    // Each line needs its width set before the next createLine call, since the width decides how
    // much text it takes and where the following line starts. A word wider than the column is
    // broken inside. Trimming drops the space left at a break, which would otherwise push a
    // centred line off the middle.
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// m_state is computed from m_badge and not from the parameter, which has been moved from by then.
// This relies on m_badge being declared before m_state in the class.
BadgeTile::BadgeTile(FlameBadge badge, const FlameArchive &archive, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_badge(std::move(badge)), m_state(BadgeState::of(m_badge, archive)) {
    // Focus comes by Tab and not by a click, so clicking a tile does not leave the focus ring on
    // it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    clickablePointer(this);
    setAccessibleChildrenHidden(this);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    describe();
}

// The page hands every new archive over, once a second while measuring:
// only a change of what the tile shows redraws it.
void BadgeTile::setArchive(const FlameArchive &archive) {
    BadgeState state = BadgeState::of(m_badge, archive);
    if (state == m_state)
        return;
    // Stored before describe, which builds its text from m_state.
    m_state = std::move(state);
    describe();
    update();
}

QString BadgeTile::earnedLine() const {
    if (!m_state.earned)
        return {};
    return lookedUp("Earned " + m_state.earned->localized(DateStyle::abbreviated, TimeStyle::omitted));
}

QString BadgeTile::progressLine() const {
    return earned() ? QString() : lookedUp(m_state.progressText);
}

// One element for screen readers: every part looked up on its own.
void BadgeTile::describe() {
    // The progress text is spoken for earned badges too, although progressLine leaves it out of
    // the painted tile then.
    setAccessibleName(lookedUp(m_badge.title) + lookedUp(", ") + lookedUp(earned() ? "earned" : "locked") +
                      lookedUp(", ") + lookedUp(m_badge.tier) + lookedUp(". ") + lookedUp(m_badge.rule) + " " +
                      lookedUp(m_state.progressText));
    setPlainHelp(this, lookedUp(m_badge.rule));
}

// With the fixed vertical policy this height is final: 245 for the card plus the shadows above and
// below. The width is only a lower bound that the grid may exceed.
QSize BadgeTile::sizeHint() const {
    QMargins shadow = CardPainter::shadowMargins();
    return {minimumCardWidth + shadow.left() + shadow.right(), cardHeight + shadow.top() + shadow.bottom()};
}

QSize BadgeTile::minimumSizeHint() const {
    return sizeHint();
}

QRectF BadgeTile::cardRect() const {
    return QRectF(rect()).marginsRemoved(CardPainter::shadowMargins());
}

// Adds up the rows as paintEvent stacks them and wraps the rule at the same width and in the same
// font, so the line count matches the painted one. On a card 185 wide the text column is 185 - 2 *
// 16 = 153.
double BadgeTile::ruleBottom() const {
    QRectF content = cardRect().adjusted(inset, inset, -inset, -inset);
    double top = content.top() + rowHeight + badgeTileSpacing + BadgeArtwork::height + badgeTileSpacing +
                 QFontMetricsF(badgeTileTitleFont()).height() + badgeTileSpacing;
    qsizetype lines = wrapped(lookedUp(m_badge.rule), ruleFont(), content.width()).size();
    return top + static_cast<double>(lines) * QFontMetricsF(ruleFont()).lineSpacing();
}

// With small text 12 high, the foot takes 4 + 4 + 12 = 20 and normally starts 245 - 16 - 20 = 209
// below the card's top. A rule ending at 190 leaves it there; one ending at 205 moves it to 213.
double BadgeTile::footerTop() const {
    // The bar's room too when earned: the earned line stands where a locked tile's wording does.
    double footer = badgeTileBarHeight + 4 + QFontMetricsF(smallFont()).height();
    // A rule too long for the card pushes the foot down rather than under it.
    return std::max(ruleBottom() + badgeTileSpacing, cardRect().bottom() - inset - footer);
}

void BadgeTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ColorScheme scheme = Palette::scheme(this);
    bool isEarned = earned();
    QRectF card = cardRect();
    CardStyle style{18, isEarned ? std::optional<AdaptiveColor>(Palette::orange) : std::nullopt};
    CardPainter::paint(painter, card, style, scheme, Palette::increasedContrast(this));
    if (m_hovering) {
        // Half a point inside the card, so that the 1 wide pen stays within its edge; the corner
        // shrinks by the same half, from 18 to 17.5.
        painter.setPen(QPen(Palette::withOpacity(Palette::orange.in(this), 0.45), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 17.5));
    }

    QRectF content = card.adjusted(inset, inset, -inset, -inset);
    // Wrapped with the same arguments as in ruleBottom; different ones would let the painted rule
    // run into the foot.
    QStringList rule = wrapped(lookedUp(m_badge.rule), ruleFont(), content.width());
    QFontMetricsF ruleMetrics(ruleFont());
    QFontMetricsF titleMetrics(badgeTileTitleFont());
    QFontMetricsF smallMetrics(smallFont());
    // From the top, whatever the rule's length: the rows of neighbouring
    // tiles line up.
    double y = content.top();

    // Tier and lock state.
    QColor rowColor = (isEarned ? Palette::accentText : Palette::secondary).in(this);
    painter.setFont(tierFont());
    painter.setPen(rowColor);
    painter.drawText(QRectF(content.left(), y, content.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     lookedUp(m_badge.tier));
    // 10 high in a row of 12, so 1 is left above and below.
    Symbols::draw(painter, QRectF(content.right() - 10, y + 1, 10, 10),
                  isEarned ? "checkmark.circle.fill" : "lock.fill", rowColor);
    y += rowHeight + badgeTileSpacing;

    BadgeArtwork::paint(painter, QPointF(content.center().x(), y + BadgeArtwork::height / 2), m_badge, isEarned,
                        scheme);
    y += BadgeArtwork::height + badgeTileSpacing;

    painter.setFont(badgeTileTitleFont());
    painter.setPen((isEarned ? Palette::primary : Palette::secondary).in(this));
    QRectF titleRect(content.left(), y, content.width(), titleMetrics.height());
    // Unlike the rule, the title is cut to one line, so its row has the same height on every tile.
    painter.drawText(titleRect, Qt::AlignCenter,
                     titleMetrics.elidedText(lookedUp(m_badge.title), Qt::ElideRight, content.width()));
    y += titleMetrics.height() + badgeTileSpacing;

    painter.setFont(ruleFont());
    painter.setPen(Palette::secondary.in(this));
    for (const QString &line : rule) {
        painter.drawText(QRectF(content.left(), y, content.width(), ruleMetrics.lineSpacing()), Qt::AlignCenter, line);
        y += ruleMetrics.lineSpacing();
    }
    // Leaves the running position: the foot is placed from the card's bottom, not from the last
    // rule line.
    y = footerTop();

    painter.setFont(smallFont());
    if (isEarned) {
        painter.setPen(Palette::accentText.in(this));
        y += badgeTileBarHeight + 4;
        painter.drawText(QRectF(content.left(), y, content.width(), smallMetrics.height()), Qt::AlignCenter,
                         earnedLine());
    } else {
        QRectF track(content.left(), y, content.width(), badgeTileBarHeight);
        painter.setPen(Qt::NoPen);
        painter.fillPath(continuousRoundedRect(track, badgeTileBarHeight / 2),
                         Palette::withOpacity(Palette::primary.in(this), 0.08));
        double share = m_state.progress;
        // No progress draws the bare track. Anything above it gets at least a round dot as wide as
        // the bar is high: on a track of 153, a share of 0.01 would be 1.53 wide and is drawn 4
        // wide, while 0.5 gives 76.5. The bar stays in its track as long as the share is at most
        // 1.
        if (share > 0) {
            QRectF filled(track.left(), track.top(), std::max(badgeTileBarHeight, track.width() * share),
                          badgeTileBarHeight);
            painter.fillPath(continuousRoundedRect(filled, badgeTileBarHeight / 2),
                             Palette::withOpacity(Palette::gray.in(this), 0.6));
        }
        y += badgeTileBarHeight + 4;
        QString wording = progressLine();
        // Drawn from a point on the baseline and not into a rectangle, so centring takes half the
        // measured width off the middle, and the ascent is added to the top.
        double width = Fonts::monospacedDigitsWidth(smallFont(), wording);
        painter.setPen(Palette::secondary.in(this));
        Fonts::drawMonospacedDigits(painter, QPointF(content.center().x() - width / 2, y + smallMetrics.ascent()),
                                    smallFont(), wording);
    }
    // Painted last, over everything else. The 2 wide pen is moved in by 1 to stay inside the card,
    // hence the corner of 17.
    if (hasFocus()) {
        painter.setPen(QPen(Palette::withOpacity(Palette::orange.in(this), 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(card.adjusted(1, 1, -1, -1), 17));
    }
}

void BadgeTile::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void BadgeTile::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

// Presses on the shadow margins or outside the rounded corners do not count, although they lie
// within the widget.
bool BadgeTile::hitButton(const QPoint &position) const {
    return continuousRoundedRect(cardRect(), 16).contains(QPointF(position));
}

// The accessible name and the tooltip are stored as finished strings and have to be rebuilt in the
// new language; the painted texts are looked up at each paint.
void BadgeTile::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        describe();
}

} // namespace caldrix
