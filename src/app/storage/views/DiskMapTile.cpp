/*
 * Draws one storage node as a rounded tile and reports the pointer's crossings of that shape to a
 * shared hover. The painter part picks a tier from the tile's size, then fills, strokes and
 * captions to match, building its texts at each paint. The widget part keeps the node and a frame
 * in its own coordinates and makes a new painter for each paint event. Highlighting takes a round
 * trip: a crossing goes to the hover by node id, and the hover's observer repaints the tile only
 * if its own state flipped.
 */
#include "app/storage/views/DiskMapTile.h"

#include "app/components/AccessibleValue.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/OutsideText.h"
#include "app/components/PlainHelp.h"
#include "app/components/Symbols.h"
#include "app/storage/StorageHover.h"
#include "app/storage/views/StorageItemIcon.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <cmath>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace caldrix {

namespace {

// What each captioned tier draws.
struct CaptionStyle {
    double padding;
    double titleSize;
    int titleLines;
    double sizeSize;
    bool glyph; // before the title
};

// The large style has no glyph of its own because paint draws the bigger icon for that tier.
constexpr CaptionStyle largeCaption{16, 16, 2, 22, false};
constexpr CaptionStyle smallCaption{12, 12, 1, 13, true};
constexpr double diskMapTileLineSpacing = 5;
constexpr double captionGlyph = 11;
constexpr double largeIcon = 36;
constexpr double largeIconPadding = 14;
constexpr double tierGlyph = 13;
constexpr double tierGlyphPadding = 8;
const QString ellipsis = QStringLiteral("\u2026");

std::string fileSize(const DiskMapNode &node) {
    return AppLocalization::shared().text(Display::fileSize(node.bytes));
}

QString diskMapTileShown(const std::string &text, bool localize) {
    return QString::fromStdString(localize ? AppLocalization::shared().text(text) : outsideText(text));
}

// text in font with equal-width digits, cut short with "…" to fit width.
QString fittedDigits(const QString &text, const QFont &font, double width) {
    QString fitted = text;
    if (Fonts::monospacedDigitsWidth(font, fitted) <= width)
        return fitted;
    // The ellipsis is measured with the text, so the result fits including it. A width too small
    // even for the ellipsis empties the text and returns the ellipsis alone.
    while (!fitted.isEmpty() && Fonts::monospacedDigitsWidth(font, fitted + ellipsis) > width)
        fitted.chop(1);
    return fitted + ellipsis;
}

} // namespace

// Tiers are tried from the richest down and both sides must qualify: 200 by 60 is too low for
// either caption and falls to glyph, 150 by 169 to captioned.
DiskMapTier DiskMapTilePainter::tier(QSizeF size) {
    double w = size.width(), h = size.height();
    if (w >= 150 && h >= 170)
        return DiskMapTier::large;
    if (w >= 105 && h >= 76)
        return DiskMapTier::captioned;
    // Strict bounds: a width of exactly 28 is bare. Just above it, the 13-point glyph that starts
    // at 8 ends at 21 and keeps some 7 points to its right.
    if (w > 28 && h > 30)
        return DiskMapTier::glyph;
    return DiskMapTier::bare;
}

QString DiskMapTilePainter::title(const DiskMapNode &node) {
    return diskMapTileShown(node.title, node.localizeTitle);
}

QString DiskMapTilePainter::subtitle(const DiskMapNode &node) {
    return diskMapTileShown(node.subtitle, node.localizeSubtitle);
}

QString DiskMapTilePainter::sizeText(const DiskMapNode &node) {
    // The bound sign is joined on before the lookup, so the lookup receives the whole text, such
    // as "≥ " and the size.
    return lookedUp((node.partial ? "\u2265 " : "") + fileSize(node));
}

QString DiskMapTilePainter::toolTip(const DiskMapNode &node) {
    const QString separator = QStringLiteral(" \u00B7 ");
    return title(node) + separator + subtitle(node) + separator + QString::fromStdString(fileSize(node));
}

QString DiskMapTilePainter::accessibleName(const DiskMapNode &node) {
    AppLocalization &localization = AppLocalization::shared();
    // The looked-up key includes its trailing space, which separates the words from the size that
    // follows.
    std::string bound = node.partial ? localization.text("at least ") : std::string();
    return lookedUp(title(node).toStdString() + ", " + subtitle(node).toStdString() + ", " + bound + fileSize(node) +
                    ". Explore.");
}

void DiskMapTilePainter::paint(QPainter &painter, const QRectF &tile) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = node.color.resolve(scheme);
    QPainterPath outline = continuousRoundedRect(tile, cornerRadius);
    // Intersecting keeps whatever clip the painter already had, and the outline then stops icon
    // and caption from spilling past the rounded corners.
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.fillPath(outline, Palette::withOpacity(color, highlighted ? 0.19 : 0.10));
    // Stroked inside the edge: half a point in from the outline.
    QRectF border = tile.adjusted(0.5, 0.5, -0.5, -0.5);
    // A pen 1 wide centred half a point inside covers exactly the outermost point of the tile, so
    // the clip cuts none of it; the radius shrinks by the same half.
    painter.setPen(QPen(Palette::withOpacity(color, highlighted ? 0.5 : 0.14), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(border, cornerRadius - 0.5));

    DiskMapTier shownTier = tier(tile.size());
    QColor glyph = node.color.text().resolve(scheme);
    // The captioned tier has no branch here because its glyph is placed beside the title by
    // paintCaption.
    if (shownTier == DiskMapTier::large) {
        QRectF icon(tile.topLeft() + QPointF(largeIconPadding, largeIconPadding), QSizeF(largeIcon, largeIcon));
        StorageItemIconPainter{node.symbol, node.color, scheme}.paint(painter, icon);
    } else if (shownTier == DiskMapTier::glyph) {
        QRectF square(tile.topLeft() + QPointF(tierGlyphPadding, tierGlyphPadding), QSizeF(tierGlyph, tierGlyph));
        Symbols::draw(painter, square, node.symbol, glyph);
    }
    if (shownTier == DiskMapTier::large || shownTier == DiskMapTier::captioned)
        paintCaption(painter, tile, shownTier);
    if (focused) {
        // Drawn last so that it lies over the border and contents. Only the pen is set, so the
        // ring stays hollow through the NoBrush chosen for the border. At 2 wide and 1 inside, its
        // outer edge meets the outline.
        painter.setPen(QPen(Palette::withOpacity(Palette::orange.resolve(scheme), 0.6), 2));
        painter.drawPath(continuousRoundedRect(tile.adjusted(1, 1, -1, -1), cornerRadius - 1));
    }
    painter.restore();
}

// Lays the caption out from the bottom up: the size line rests on the padded area's lower edge and
// the title block sits 5 above it, so a second title line grows upward.
void DiskMapTilePainter::paintCaption(QPainter &painter, const QRectF &tile, DiskMapTier shownTier) const {
    const CaptionStyle &style = shownTier == DiskMapTier::large ? largeCaption : smallCaption;
    QRectF area = tile.adjusted(style.padding, style.padding, -style.padding, -style.padding);
    QFont titleFont = Fonts::rounded(style.titleSize, QFont::DemiBold);
    QFont sizeFont = Fonts::rounded(style.sizeSize, QFont::DemiBold);
    QFontMetricsF titleMetrics(titleFont);
    QFontMetricsF sizeMetrics(sizeFont);
    // On a captioned tile 105 wide, padding of 12 leaves 81; the glyph and its spacing take 16, so
    // the title starts at 28 and has 65.
    double titleLeft = area.left() + (style.glyph ? captionGlyph + diskMapTileLineSpacing : 0);
    QStringList lines = wrappedLines(title(node), titleFont, area.right() - titleLeft, style.titleLines);
    // An empty title still takes up one line, which keeps the block's height and the glyph's
    // place.
    if (lines.isEmpty())
        lines << QString();
    double titleHeight = std::max<double>(lines.size() * titleMetrics.height(), style.glyph ? captionGlyph : 0);
    double sizeTop = area.bottom() - sizeMetrics.height();
    double titleTop = sizeTop - diskMapTileLineSpacing - titleHeight;

    QColor ink = Palette::primary.resolve(scheme);
    if (style.glyph) {
        QRectF square(area.left(), titleTop + (titleHeight - captionGlyph) / 2, captionGlyph, captionGlyph);
        Symbols::draw(painter, square, node.symbol, node.color.text().resolve(scheme));
    }
    painter.setPen(ink);
    painter.setFont(titleFont);
    // Centres the lines in the block; this moves them only when the glyph is taller than the text.
    double linesTop = titleTop + (titleHeight - lines.size() * titleMetrics.height()) / 2;
    // Text is positioned by its baseline, hence the ascent added to each line's top.
    for (qsizetype index = 0; index < lines.size(); ++index)
        painter.drawText(QPointF(titleLeft, linesTop + index * titleMetrics.height() + titleMetrics.ascent()),
                         lines[index]);
    Fonts::drawMonospacedDigits(painter, QPointF(area.left(), sizeTop + sizeMetrics.ascent()), sizeFont,
                                fittedDigits(sizeText(node), sizeFont, area.width()));
}

// The hover must not be null: it is queried and observed right here.
DiskMapTile::DiskMapTile(DiskMapNode node, std::shared_ptr<StorageHover> hover, QWidget *parent)
    : QAbstractButton(parent), m_node(std::move(node)), m_hover(std::move(hover)) {
    setFocusPolicy(Qt::TabFocus);
    // Moves must arrive with no button held, since the pointer can enter the widget at a corner
    // and cross the rounded edge later without another enter event.
    setMouseTracking(true);
    clickablePointer(this);
    setAccessibleValue(this, {});
    setAccessibleChildrenHidden(this);
    // Taken before observing, so the first notification is compared with the real state. Every
    // tile may hear of a hover change, but only one whose highlight flipped repaints.
    m_shownHighlighted = highlighted();
    m_hovered = m_hover->hovered.observe([this] {
        if (highlighted() != m_shownHighlighted) {
            m_shownHighlighted = highlighted();
            update();
        }
    });
    // The accessible name and tooltip are stored strings and must be rebuilt; the caption is
    // looked up while painting and needs just the repaint.
    onLanguageChange(this, [this] {
        refreshTexts();
        update();
    });
    refreshTexts();
}

// The id has to stay the same: if it changed while the pointer was inside, the later leave would
// name an id that was never entered.
void DiskMapTile::setNode(DiskMapNode node) {
    m_node = std::move(node);
    refreshTexts();
    update();
}

void DiskMapTile::setFrame(const QRectF &frame) {
    // Rounds outward to whole pixels and keeps the remainder in m_frame: left 10.4 and width 50.2
    // give a widget from 10 to 61, with the frame starting at 0.4.
    QRect covered = frame.toAlignedRect();
    m_frame = frame.translated(-covered.topLeft());
    setGeometry(covered);
    // A new frame may round to the same geometry, from 10.4 to 10.3 for instance; Qt would then
    // have no reason to repaint.
    update();
}

bool DiskMapTile::highlighted() const {
    return m_hover->holds(m_node.id);
}

QPainterPath DiskMapTile::shape() const {
    return continuousRoundedRect(m_frame, DiskMapTilePainter::cornerRadius);
}

// Makes the button ignore presses in the corners outside the curve, matching the hover area.
bool DiskMapTile::hitButton(const QPoint &position) const {
    return shape().contains(QPointF(position));
}

void DiskMapTile::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    setPointerInside(shape().contains(event->position()));
}

void DiskMapTile::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    setPointerInside(false);
}

void DiskMapTile::mouseMoveEvent(QMouseEvent *event) {
    QAbstractButton::mouseMoveEvent(event);
    setPointerInside(shape().contains(event->position()));
}

// Every move event ends up here, so unchanged states are dropped and the hover gets one enter or
// leave per crossing.
void DiskMapTile::setPointerInside(bool inside) {
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    if (inside)
        m_hover->enter(m_node.id);
    else
        m_hover->leave(m_node.id);
}

void DiskMapTile::refreshTexts() {
    setAccessibleName(DiskMapTilePainter::accessibleName(m_node));
    setPlainHelp(this, DiskMapTilePainter::toolTip(m_node));
}

void DiskMapTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    DiskMapTilePainter{m_node, highlighted(), hasFocus(), Palette::scheme(this)}.paint(painter, m_frame);
}

} // namespace caldrix
