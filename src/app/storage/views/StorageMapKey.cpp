/*
 * Draws the legend rows of a storage map and keeps their column in step with a changing list of
 * nodes. setNodes matches nodes to rows by id, and a row leaves its measuring and drawing to
 * StorageKeyRowPainter, where both rest on the same titleLines, so the height asked for fits what
 * is painted. The rows share one StorageHover, which must not be null: pointer events go into it,
 * and its changes come back through an observer that repaints the rows whose highlight changed. A
 * click hands the node's id to the select function, which may be empty.
 */
#include "app/storage/views/StorageMapKey.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Pixels.h"
#include "app/components/PlainHelp.h"
#include "app/components/Symbols.h"
#include "app/storage/StorageHover.h"
#include "app/storage/views/DiskMapTile.h"
#include "app/storage/views/StorageItemIcon.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr double storageMapKeyIconSide = 30;
constexpr double iconGap = 10;
constexpr double chevronSide = 8;
constexpr double sizeGap = 8;
constexpr double lineGap = 4;
constexpr int captionInset = 9;
constexpr int captionGap = 8;

QFont storageMapKeyTitleFont() {
    return Fonts::system(12, QFont::Medium);
}
QFont subtitleFont() {
    return Fonts::system(10);
}

// The text column between the icon and the chevron.
QRectF textColumn(const QRectF &content) {
    // In a row 270 wide the content is 254, and this column is 254 - 40 - 18 = 196. titleLines
    // works out the same 196 from the row's width, so a change to this sum has to be made there
    // too.
    return content.adjusted(storageMapKeyIconSide + iconGap, 0, -(chevronSide + iconGap), 0);
}

// Room for the title beside the size: in a column of 196 with a size 50 wide, 196 - 50 - 8 = 138
// remain. A second title line keeps to this width as well, though the size stands only on the
// first.
double titleWidth(const DiskMapNode &node, double columnWidth) {
    return columnWidth - Fonts::monospacedDigitsWidth(storageMapKeyTitleFont(), DiskMapTilePainter::sizeText(node)) -
           sizeGap;
}

// A title that wraps to no lines still counts as one, because the size is drawn on that line.
// paint uses the same minimum to place the subtitle.
double blockHeight(int titleLines, bool subtitled) {
    double titles = std::max(1, titleLines) * QFontMetricsF(storageMapKeyTitleFont()).height();
    return subtitled ? titles + lineGap + QFontMetricsF(subtitleFont()).height() : titles;
}

} // namespace

// width is that of the whole row: the padding is taken off here, so callers must not take it off
// first.
QStringList StorageKeyRowPainter::titleLines(const DiskMapNode &node, double width) {
    double column = width - 2 * padding - storageMapKeyIconSide - iconGap - chevronSide - iconGap;
    return wrappedLines(DiskMapTilePainter::title(node), storageMapKeyTitleFont(), titleWidth(node, column), 2);
}

// A text block up to 32 high gives the minimum of 48, with 8 of padding above and below; a block
// of 50 gives 66.
double StorageKeyRowPainter::height(const DiskMapNode &node, double width, bool itemLook) {
    int lines = static_cast<int>(titleLines(node, width).size());
    return std::max(minimumHeight, blockHeight(lines, !itemLook) + 2 * padding);
}

void StorageKeyRowPainter::paint(QPainter &painter, const QRectF &row) const {
    // Both ways out, the early one of an item row and the one at the end, must restore, so that
    // the caller gets its painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = node.color.resolve(scheme);
    if (highlighted)
        painter.fillPath(continuousRoundedRect(row, cornerRadius), Palette::withOpacity(color, highlightOpacity));
    QRectF content = row.adjusted(padding, padding, -padding, -padding);
    QRectF icon(content.left(), content.center().y() - storageMapKeyIconSide / 2, storageMapKeyIconSide,
                storageMapKeyIconSide);
    StorageItemIconPainter{node.symbol, node.color, scheme}.paint(painter, icon);
    QRectF chevron(content.right() - chevronSide, content.center().y() - chevronSide / 2, chevronSide, chevronSide);
    Symbols::draw(painter, chevron, "chevron.right", Palette::tertiaryGlyph.resolve(scheme));

    QRectF column = textColumn(content);
    QStringList lines = titleLines(node, row.width());
    QFontMetricsF titleMetrics(storageMapKeyTitleFont());
    QFontMetricsF subtitleMetrics(subtitleFont());
    // The block is centred on the row, so a row taller than its text has equal space above and
    // below.
    double top = content.center().y() - blockHeight(static_cast<int>(lines.size()), !itemLook) / 2;
    QColor ink = Palette::primary.resolve(scheme);
    painter.setPen(ink);
    painter.setFont(storageMapKeyTitleFont());
    for (qsizetype index = 0; index < lines.size(); ++index)
        painter.drawText(QPointF(column.left(), top + index * titleMetrics.height() + titleMetrics.ascent()),
                         lines[index]);
    QString size = DiskMapTilePainter::sizeText(node);
    if (itemLook)
        painter.setPen(Palette::secondary.resolve(scheme));
    // The size ends at the column's right edge on the first title line, however many lines the
    // title has.
    double sizeLeft = column.right() - Fonts::monospacedDigitsWidth(storageMapKeyTitleFont(), size);
    Fonts::drawMonospacedDigits(painter, QPointF(sizeLeft, top + titleMetrics.ascent()), storageMapKeyTitleFont(),
                                size);

    if (itemLook) {
        painter.restore();
        return;
    }
    double subtitleTop = top + std::max<qsizetype>(1, lines.size()) * titleMetrics.height() + lineGap;
    painter.setPen(Palette::secondary.resolve(scheme));
    painter.setFont(subtitleFont());
    // The subtitle may use the whole column, as no size stands beside it; longer text is cut with
    // an ellipsis.
    painter.drawText(QPointF(column.left(), subtitleTop + subtitleMetrics.ascent()),
                     subtitleMetrics.elidedText(DiskMapTilePainter::subtitle(node), Qt::ElideRight, column.width()));
    painter.restore();
}

// --- One row -----------------------------------------------------------------------

StorageKeyRow::StorageKeyRow(DiskMapNode node, std::shared_ptr<StorageHover> hover, Select select, QWidget *parent)
    : QAbstractButton(parent), m_node(std::move(node)), m_hover(std::move(hover)) {
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    clickablePointer(this);
    // Set before the observer is added, so the first change is compared with the state the row has
    // now. The observer repaints just when that state flips, which spares the other rows as the
    // pointer moves along the legend.
    m_shownHighlighted = highlighted();
    m_hovered = m_hover->hovered.observe([this] {
        if (highlighted() != m_shownHighlighted) {
            m_shownHighlighted = highlighted();
            update();
        }
    });
    connect(this, &QAbstractButton::clicked, this, [this, select = std::move(select)] {
        if (select)
            select(m_node.id);
    });
    onLanguageChange(this, [this] {
        refreshTexts();
        updateGeometry();
        update();
    });
    refreshTexts();
}

// The id must stay the same, since StorageMapKey finds the row by it and the highlight depends on
// it. A new title or size can wrap differently, so the layout has to ask for the height again.
void StorageKeyRow::setNode(DiskMapNode node) {
    m_node = std::move(node);
    refreshTexts();
    updateGeometry();
    update();
}

// An item row has no subtitle, so its height can change along with its drawing.
void StorageKeyRow::setItemLook(bool itemLook) {
    m_itemLook = itemLook;
    updateGeometry();
    update();
}

bool StorageKeyRow::highlighted() const {
    return m_hover->holds(m_node.id);
}

// Rounded up, as a fraction cut off could clip the text.
int StorageKeyRow::heightForWidth(int width) const {
    return ceiled(StorageKeyRowPainter::height(m_node, width, m_itemLook));
}

// StorageMap::keyWidth is 270 too, so the hint already has the height the row needs beside the
// treemap.
QSize StorageKeyRow::sizeHint() const {
    constexpr int preferred = 270; // the legend's width beside the treemap
    return {preferred, heightForWidth(preferred)};
}

// Padding, icon, gaps and chevron alone: 16 + 30 + 20 + 8 = 74 wide, with no room counted for
// text.
QSize StorageKeyRow::minimumSizeHint() const {
    return {ceiled(2 * StorageKeyRowPainter::padding + storageMapKeyIconSide + 2 * iconGap + chevronSide),
            ceiled(StorageKeyRowPainter::minimumHeight)};
}

// No repaint is asked for here: the change comes back through the observer set up in the
// constructor.
void StorageKeyRow::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    m_hover->enter(m_node.id);
}

void StorageKeyRow::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    m_hover->leave(m_node.id);
}

// Highlight and colour scheme are read afresh at each painting. The painter only refers to m_node,
// so it must not outlive this call.
void StorageKeyRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    StorageKeyRowPainter{m_node, highlighted(), Palette::scheme(this), m_itemLook}.paint(painter, QRectF(rect()));
    paintFocusRing(painter, this, StorageKeyRowPainter::cornerRadius);
}

// Has to run after a change of node or language, since neither text follows on its own.
void StorageKeyRow::refreshTexts() {
    setAccessibleName(DiskMapTilePainter::accessibleName(m_node));
    setPlainHelp(this, DiskMapTilePainter::toolTip(m_node));
}

// --- The legend ----------------------------------------------------------------------

StorageMapKey::StorageMapKey(std::shared_ptr<StorageHover> hover, StorageKeyRow::Select select, bool captioned,
                             QWidget *parent)
    : QWidget(parent), m_hover(std::move(hover)), m_select(std::move(select)), m_captioned(captioned),
      m_caption(new PaletteLabel(Fonts::system(10), Palette::secondary)), m_captionFrame(new QWidget(this)) {
    // The caption has a frame of its own so that its insets and the gap below it vanish with it.
    // The frame goes in first and setNodes appends the rows, which keeps the caption on top.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *frame = new QVBoxLayout(m_captionFrame);
    frame->setContentsMargins(captionInset, 0, captionInset, captionGap);
    frame->addWidget(m_caption);
    column->addWidget(m_captionFrame);
    m_captionFrame->hide();
    // Maximum makes the hinted height the limit, so spare room is not spread among the rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

StorageKeyRow *StorageMapKey::row(const std::string &id) const {
    auto found = m_rows.find(id);
    return found == m_rows.end() ? nullptr : found->second;
}

// Rows are kept by id, so the one under the pointer or with the focus
// survives a new list that still holds its node. A row's own click may have
// brought the new list: the rows that go are deleted once its event is done.
void StorageMapKey::setNodes(std::vector<DiskMapNode> nodes) {
    m_nodes = std::move(nodes);
    auto *column = static_cast<QVBoxLayout *>(layout());
    std::map<std::string, StorageKeyRow *> kept;
    for (const DiskMapNode &node : m_nodes) {
        // Of two nodes with the same id the first gets the row and the second is passed over.
        if (kept.contains(node.id))
            continue;
        StorageKeyRow *row = nullptr;
        if (auto found = m_rows.find(node.id); found != m_rows.end()) {
            row = found->second;
            // Reused rows leave m_rows, so what remains there after the loop is what has to go.
            // Removing and adding moves a row to the end: going from a, b, c to c, a, d, the
            // column becomes a b c, then b c a, then b c a d, and dropping b leaves c a d.
            m_rows.erase(found);
            row->setNode(node);
            column->removeWidget(row);
        } else {
            row = new StorageKeyRow(node, m_hover, m_select, this);
        }
        column->addWidget(row);
        kept.emplace(node.id, row);
    }
    for (auto &[id, gone] : m_rows) {
        // Taken out of the layout now, though deleted later, so the tab order loop below does not
        // meet it.
        column->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_rows = std::move(kept);
    // Kept rows still have their old places in the focus chain, so neighbours are linked anew in
    // the column's order.
    QWidget *previous = nullptr;
    for (int index = 0; index < column->count(); ++index) {
        QWidget *shown = column->itemAt(index)->widget();
        if (shown == nullptr || shown == m_captionFrame)
            continue;
        if (previous != nullptr)
            setTabOrder(previous, shown);
        previous = shown;
    }
    // Six nodes bring no caption, seven do. The text is looked up here, so after a language change
    // it is renewed when StorageMap refreshes and calls setNodes again.
    bool captionShown = m_captioned && m_nodes.size() >= captionFrom;
    if (captionShown)
        m_caption->setText(lookedUp(std::to_string(m_nodes.size()) + " folders \u00B7 Largest first"));
    m_captionFrame->setVisible(captionShown);
}

} // namespace caldrix
