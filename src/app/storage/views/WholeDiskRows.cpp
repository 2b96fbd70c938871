/*
 * Measures, paints and wires up the item rows of the whole-disk views. WholeDiskRowFields turns an
 * item into its texts and states; the button keeps those fields and paints them, and the row
 * around it reads them back from the button, so a row has one copy. Measuring and painting share
 * the same helpers for wrapping and block height, and have to stay in step for the text to fit the
 * height the layout gave. Pointer movement goes out to the shared StorageHover, and the tint
 * follows what that hover holds.
 */
#include "app/storage/views/WholeDiskRows.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/HandOffNote.h"
#include "app/components/OutsideText.h"
#include "app/components/Pixels.h"
#include "app/components/Symbols.h"
#include "app/storage/StorageHover.h"
#include "app/storage/StorageItemVisual.h"
#include "app/storage/views/StorageItemIcon.h"
#include "app/storage/views/WholeDiskItems.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <algorithm>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double wholeDiskRowsIconSide = 30;
constexpr double wholeDiskRowsIconGap = 10;
constexpr double glyphSide = 8;
constexpr double wholeDiskRowsSizeGap = 8;
constexpr double wholeDiskRowsLineGap = 4;
constexpr double verticalInset = 8;
constexpr int rowInset = 8;
constexpr int controlSide = 22;

QFont wholeDiskRowsNameFont() {
    return Fonts::system(12, QFont::Medium);
}
QFont wholeDiskRowsSubtitleFont() {
    return Fonts::system(10);
}

// Such a path is an id and not a file path, so the item can be neither opened nor shown in the
// file manager.
bool grouped(const DiskUsageEntry &entry) {
    return entry.path.starts_with("__");
}

// The name's lines beside its size in a text column of width.
QStringList nameLines(const WholeDiskRowFields &fields, double column) {
    // The size sits on the first name line, so its width and a gap are taken off for the name's
    // lines. In a column of 212 with a size 50 wide, the name gets 154.
    double room = column - Fonts::monospacedDigitsWidth(wholeDiskRowsNameFont(), fields.size()) - wholeDiskRowsSizeGap;
    return wrappedLines(fields.name(), wholeDiskRowsNameFont(), std::max(1.0, room), 2);
}

// A width of 270 leaves 270 - 30 - 10 - 8 - 10 = 212. A very narrow button makes this negative,
// which nameLines catches by giving the name at least 1.
double wholeDiskRowsTextColumn(double width) {
    return width - wholeDiskRowsIconSide - wholeDiskRowsIconGap - glyphSide - wholeDiskRowsIconGap;
}

// Counts at least one name line, because the size is drawn on the first line even if the name
// wraps to none.
double wholeDiskRowsBlockHeight(const WholeDiskRowFields &fields, int lines) {
    double height = std::max(1, lines) * QFontMetricsF(wholeDiskRowsNameFont()).height();
    if (!fields.subtitle().isEmpty())
        height += wholeDiskRowsLineGap + QFontMetricsF(wholeDiskRowsSubtitleFont()).height();
    return height;
}

} // namespace

// --- What a row shows ----------------------------------------------------------------

QString WholeDiskRowFields::name() const {
    // A name from the disk passes through outsideText and is not looked up.
    return grouped(entry) ? lookedUp(entry.name) : QString::fromStdString(outsideText(WholeDiskItems::title(entry)));
}

QString WholeDiskRowFields::size() const {
    // A partial item with no bytes has no useful lower bound to show. A complete item of zero
    // bytes still shows its size.
    if (entry.partial && entry.bytes == 0)
        return lookedUp("Not read");
    const std::string bytes = AppLocalization::shared().text(Display::fileSize(entry.bytes));
    return lookedUp(entry.partial ? "\u2265 " + bytes : bytes);
}

// Tests in the same order as WholeDiskItems::subtitle, but leaves the line out for ordinary
// folders, files and grouped items, which makes their rows shorter.
QString WholeDiskRowFields::subtitle() const {
    if (entry.partial)
        return lookedUp("Not fully mapped");
    if (project)
        return lookedUp("AI / project files");
    if (entry.path == "/")
        return lookedUp("System files");
    return {};
}

AdaptiveColor WholeDiskRowFields::subtitleColor() const {
    return project ? Palette::orange : Palette::secondary;
}

std::string WholeDiskRowFields::trailingSymbol() const {
    return entry.directory ? "chevron.right" : "arrow.up.right";
}

bool WholeDiskRowFields::inert() const {
    return preview || grouped(entry);
}

// A preview list keeps the control, so its rows measure the same as live ones; setFields of the
// row disables it instead.
bool WholeDiskRowFields::hasFileManagerControl() const {
    return list && !grouped(entry);
}

// --- The main button -----------------------------------------------------------------

WholeDiskEntryButton::WholeDiskEntryButton(QWidget *parent) : QAbstractButton(parent) {
    // Tab reaches the button, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    clickablePointer(this);
}

void WholeDiskEntryButton::setFields(const WholeDiskRowFields &fields) {
    m_fields = fields;
    setEnabled(!fields.inert());
    setAccessibleName(fields.name());
    // The texts are painted and not held by child labels, so a screen reader gets them only from
    // the accessible name and this description.
    setAccessibleDescription(fields.subtitle().isEmpty() ? fields.size() : fields.size() + ", " + fields.subtitle());
    // A second name line or a subtitle changes the height, so the layout has to ask again, besides
    // the repaint.
    updateGeometry();
    update();
}

// A text block 30 high needs 30 + 16 = 46 and is raised to the minimum of 48; one 40 high gives
// 56.
int WholeDiskEntryButton::heightFor(const WholeDiskRowFields &fields, int width) {
    int lines = static_cast<int>(nameLines(fields, wholeDiskRowsTextColumn(width)).size());
    return std::max(WholeDiskEntryRow::minimumHeight,
                    ceiled(wholeDiskRowsBlockHeight(fields, lines) + 2 * verticalInset));
}

QSize WholeDiskEntryButton::sizeHint() const {
    constexpr int preferred = 270;
    return {preferred, heightFor(m_fields, preferred)};
}

void WholeDiskEntryButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = Palette::scheme(this);
    // The opacity covers everything drawn until it is set back to 1 near the end, so the focus
    // ring stays at full strength while the button is pressed.
    if (isDown())
        painter.setOpacity(0.7);
    const QRectF area(rect());
    const StorageItemVisual visual = StorageItemVisual::resolve(m_fields.entry, m_fields.project);
    const QRectF icon(0, area.center().y() - wholeDiskRowsIconSide / 2, wholeDiskRowsIconSide, wholeDiskRowsIconSide);
    StorageItemIconPainter{visual.symbol, visual.color, scheme}.paint(painter, icon);
    const QRectF glyph(area.right() - glyphSide, area.center().y() - glyphSide / 2, glyphSide, glyphSide);
    Symbols::draw(painter, glyph, m_fields.trailingSymbol(), Palette::tertiaryGlyph.resolve(scheme));

    const double left = wholeDiskRowsIconSide + wholeDiskRowsIconGap;
    const double column = wholeDiskRowsTextColumn(area.width());
    const QStringList lines = nameLines(m_fields, column);
    const QFontMetricsF nameMetrics(wholeDiskRowsNameFont());
    // Centres the block using the line count just wrapped. It is the same sum as in heightFor, so
    // the padding comes out even above and below.
    double top = area.center().y() - wholeDiskRowsBlockHeight(m_fields, static_cast<int>(lines.size())) / 2;
    painter.setFont(wholeDiskRowsNameFont());
    painter.setPen(Palette::primary.resolve(scheme));
    // drawText at a point places the baseline, hence the ascent added to each line's top.
    for (qsizetype index = 0; index < lines.size(); ++index)
        painter.drawText(QPointF(left, top + index * nameMetrics.height() + nameMetrics.ascent()), lines[index]);
    const QString size = m_fields.size();
    // Right-aligns the size to the end of the column, in the room that nameLines kept free for it.
    const double sizeLeft = left + column - Fonts::monospacedDigitsWidth(wholeDiskRowsNameFont(), size);
    painter.setPen(Palette::secondary.resolve(scheme));
    Fonts::drawMonospacedDigits(painter, QPointF(sizeLeft, top + nameMetrics.ascent()), wholeDiskRowsNameFont(), size);

    const QString subtitle = m_fields.subtitle();
    if (!subtitle.isEmpty()) {
        const QFontMetricsF metrics(wholeDiskRowsSubtitleFont());
        // Skips at least one line, as wholeDiskRowsBlockHeight does. The subtitle has the whole
        // column to itself and is cut short instead of wrapped.
        const double subtitleTop =
            top + std::max<qsizetype>(1, lines.size()) * nameMetrics.height() + wholeDiskRowsLineGap;
        painter.setFont(wholeDiskRowsSubtitleFont());
        painter.setPen(m_fields.subtitleColor().text().resolve(scheme));
        painter.drawText(QPointF(left, subtitleTop + metrics.ascent()),
                         metrics.elidedText(subtitle, Qt::ElideRight, column));
    }
    painter.setOpacity(1);
    paintFocusRing(painter, this, 8);
}

// --- The row -------------------------------------------------------------------------

WholeDiskEntryRow::WholeDiskEntryRow(WholeDiskRowFields initial, std::shared_ptr<StorageHover> hover, Select select,
                                     Reveal reveal, QWidget *parent)
    : QWidget(parent), m_hover(std::move(hover)), m_button(new WholeDiskEntryButton(this)),
      m_reveal(new SymbolButton("folder", 12, Palette::secondary, this)) {
    // Fixed vertically, so the row takes the height its content needs and does not stretch to fill
    // a list.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(rowInset, 0, rowInset, 0);
    row->setSpacing(8);
    row->addWidget(m_button, 1);
    m_reveal->setFixedSize(controlSide, controlSide);
    m_reveal->setToolTip(lookedUp("Show in file manager"));
    row->addWidget(m_reveal, 0, Qt::AlignVCenter);

    // Reads the fields at the click and does not capture them, so a row reused for another item
    // acts on the item it shows now.
    connect(m_button, &QAbstractButton::clicked, this, [this, select = std::move(select)] {
        if (select && !fields().inert())
            select(fields().entry);
    });
    connect(m_reveal, &QAbstractButton::clicked, this, [this, reveal = std::move(reveal)] {
        if (reveal && fields().hasFileManagerControl() && !fields().preview)
            reveal(fields().entry.path, handOffNote(m_reveal, noFileManagerNote));
    });
    // The hover is shared by many rows, so each one repaints only when its own state flips. The
    // hover is used here without a null test, so the caller has to pass one.
    m_hovered = m_hover->hovered.observe([this] {
        if (highlighted() != m_shownHighlighted) {
            m_shownHighlighted = highlighted();
            update();
        }
    });
    // Needs both child buttons and the hover, so it comes after they are set up.
    setFields(std::move(initial));
}

// The button has to take the fields first, because highlighted() below reads the path back from
// it.
void WholeDiskEntryRow::setFields(WholeDiskRowFields fields) {
    m_button->setFields(fields);
    m_reveal->setVisible(fields.hasFileManagerControl());
    m_reveal->setEnabled(!fields.preview);
    m_reveal->setAccessibleName(lookedUpWithNames("Show " + fields.entry.name + " in the file manager"));
    m_shownHighlighted = highlighted();
    updateGeometry();
    update();
}

int WholeDiskEntryRow::heightFor(const WholeDiskRowFields &fields, int width) {
    // Mirrors the layout made in the constructor: both insets, and in the list the control with
    // the spacing of 8. A width of 300 leaves the button 254 with the control and 284 without it.
    int buttonWidth = width - 2 * rowInset - (fields.hasFileManagerControl() ? controlSide + 8 : 0);
    return WholeDiskEntryButton::heightFor(fields, std::max(1, buttonWidth));
}

QSize WholeDiskEntryRow::sizeHint() const {
    constexpr int preferred = 270;
    return {preferred, heightFor(fields(), preferred)};
}

SymbolButton *WholeDiskEntryRow::fileManagerControl() const {
    // isHidden tells whether the control itself was hidden, so the answer is right even before the
    // window is on screen; isVisible would say no until then.
    return m_reveal->isHidden() ? nullptr : m_reveal;
}

bool WholeDiskEntryRow::highlighted() const {
    return m_hover->holds(fields().entry.path);
}

void WholeDiskEntryRow::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    m_hover->enter(fields().entry.path);
}

void WholeDiskEntryRow::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_hover->leave(fields().entry.path);
}

void WholeDiskEntryRow::paintEvent(QPaintEvent *) {
    // The row paints before its children, so the tint lies beneath the button and the control.
    if (!highlighted())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const StorageItemVisual visual = StorageItemVisual::resolve(fields().entry, fields().project);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 10),
                     Palette::withOpacity(visual.color.resolve(Palette::scheme(this)), highlightOpacity));
}

} // namespace caldrix
