/*
 * Builds the block in which the user picks between a private backup and one that also shares
 * statistics, and paints its two custom buttons. For both buttons the measuring code and the
 * painting code use the same fonts and paddings, so a change to one needs the same change in the
 * other. A click on either choice goes straight to the cloud store as a mode string; the block
 * keeps no selection of its own. While the store is busy the whole block is disabled, which keeps
 * a second choice from being clicked.
 */
#include "app/cloud/views/BackupChoices.h"

#include "app/cloud/CloudStore.h"
#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// The card's horizontal geometry, used by both detailRect and paintEvent: the wrap width is worked
// out from the same columns the two symbols are drawn in.
constexpr int cardPadding = 14;
constexpr int backupChoicesCardSpacing = 12;
constexpr int chartSide = 26;
constexpr int arrowSide = 12;

// The label comes back without a parent; the layout it is added to gives it one. The English text
// serves as the lookup key.
PaletteLabel *text(double size, AdaptiveColor color, const char *english, QFont::Weight weight = QFont::Normal) {
    auto *label = new PaletteLabel(Fonts::system(size, weight), color, PaletteLabel::Fit::wrap);
    label->setText(lookedUp(english));
    return label;
}

} // namespace

// The primary button ------------------------------------------------------------------

QFont CloudPrimaryButtonStyle::font() {
    return Fonts::system(11, QFont::DemiBold);
}

// The extra 26 and 18 are twice the 13 and 9 that paint insets the text by. Rounding the text's
// size up keeps a fractional width from being cut off.
QSize CloudPrimaryButtonStyle::sizeFor(const QString &text) {
    QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 26,
                 static_cast<int>(std::ceil(metrics.height())) + 18);
}

void CloudPrimaryButtonStyle::paint(QPainter &painter, const QRect &rect, const QString &text, bool enabled,
                                    bool pressed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's current opacity, so a caller that is already fading its
    // drawing keeps that fade.
    painter.setOpacity(painter.opacity() * opacity(enabled, pressed));
    painter.fillPath(continuousRoundedRect(QRectF(rect), 9), accent());
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(rect.adjusted(13, 9, -13, -9), Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

CloudPrimaryButton::CloudPrimaryButton(QWidget *parent) : QAbstractButton(parent) {
    // Tab reaches the button, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    clickablePointer(this);
}

QSize CloudPrimaryButton::sizeHint() const {
    return CloudPrimaryButtonStyle::sizeFor(text());
}

void CloudPrimaryButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    CloudPrimaryButtonStyle::paint(painter, rect(), text(), isEnabled(), isDown());
    paintFocusRingOnFill(painter, this, 9, Qt::white);
}

void CloudPrimaryButton::keyPressEvent(QKeyEvent *event) {
    // Keys that clickOnReturn does not take go on to the base class, which handles Space.
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

// The shared-statistics card ------------------------------------------------------------

SharedStatisticsCard::SharedStatisticsCard(QWidget *parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    clickablePointer(this);
    followLanguage(this);
    setAccessibleName(title());
}

// Looked up on every call instead of stored, so measuring and painting use the same current text.
QString SharedStatisticsCard::title() const {
    return lookedUp("Backup + shared statistics");
}

QString SharedStatisticsCard::detail() const {
    return lookedUp("Keep your history. Help everyone understand which apps use the most resources.");
}

// The detail text's box inside a card width wide.
QRect SharedStatisticsCard::detailRect(int width) const {
    // At a width of 360 the text runs from 52 (14 + 26 + 12) to 322 (360 - 14 - 12 - 12), which
    // leaves 270 to wrap in. The floor of 40 keeps the wrap width positive on a very narrow card,
    // and the height of 10000 leaves room for the wrapped lines.
    int left = cardPadding + chartSide + backupChoicesCardSpacing;
    int right = width - cardPadding - backupChoicesCardSpacing - arrowSide;
    QFontMetrics metrics(Fonts::system(10));
    QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(right - left, 40), 10000), Qt::TextWordWrap, detail());
    int titleHeight = QFontMetrics(Fonts::system(12, QFont::DemiBold)).height();
    return QRect(left, cardPadding + titleHeight + 4, std::max(right - left, 40), bounds.height());
}

int SharedStatisticsCard::heightForWidth(int width) const {
    QRect box = detailRect(width);
    // QRect::bottom() is the last row inside the box, hence the 1. The other operand, 48, is the
    // least height that holds the 20-pixel chart symbol with padding above and below.
    return std::max(box.bottom() + 1 + cardPadding, 20 + 2 * cardPadding);
}

QSize SharedStatisticsCard::sizeHint() const {
    return QSize(360, heightForWidth(360));
}

void SharedStatisticsCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 12), CloudPrimaryButtonStyle::accent());
    int middle = height() / 2;
    // The symbol is 20 wide in a column of 26, so an inset of 3 centres it.
    Symbols::draw(painter, QRectF(cardPadding + 3, middle - 10, 20, 20), "chart.bar.xaxis", Qt::white);
    Symbols::draw(painter, QRectF(width() - cardPadding - arrowSide, middle - arrowSide / 2.0, arrowSide, arrowSide),
                  "arrow.up.right", Qt::white);
    QRect box = detailRect(width());
    int titleHeight = QFontMetrics(Fonts::system(12, QFont::DemiBold)).height();
    // Title, gap of 4 and detail are centred as one block, so of detailRect only the left edge and
    // size count here, not its top. At exactly the height the text asks for, the block starts
    // about cardPadding down; extra height is split above and below.
    int top = middle - (titleHeight + 4 + box.height()) / 2;
    painter.setPen(Qt::white);
    painter.setFont(Fonts::system(12, QFont::DemiBold));
    painter.drawText(QRect(box.left(), top, box.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title());
    painter.setFont(Fonts::system(10));
    painter.drawText(QRect(box.left(), top + titleHeight + 4, box.width(), box.height()),
                     Qt::AlignLeft | Qt::TextWordWrap, detail());
    // The radius of 12 matches the card's fill, so the ring follows its corners.
    paintFocusRingOnFill(painter, this, 12, Qt::white);
}

void SharedStatisticsCard::keyPressEvent(QKeyEvent *event) {
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

// The block ---------------------------------------------------------------------------

BackupChoices::BackupChoices(CloudStore &cloud, QWidget *parent)
    : QWidget(parent), m_cloud(cloud), m_card(new SharedStatisticsCard),
      m_backupOnly(new SheetButton(SheetButton::Look::bordered)) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->setContentsMargins(0, 0, 0, 3);
    header->addWidget(makeMascot(MascotMood::calm, "", false, QSize(37, 47)), 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *headline = new PaletteLabel(Fonts::rounded(15, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap);
    headline->setText(lookedUp("Give your history a home."));
    titles->addWidget(headline);
    titles->addWidget(text(11, Palette::secondary,
                           "Your badges, battery history and app measurements. Ready for your next computer."));
    header->addLayout(titles, 1);
    stack->addLayout(header);

    stack->addWidget(text(11, Palette::secondary,
                          "Backup includes app/process names and CPU/RAM measurements. Shared statistics also "
                          "contribute these measurements to community averages."));
    // The card and the button below were created without a parent; adding them to the layouts
    // hands them to this widget, which then deletes them.
    connect(m_card, &QAbstractButton::clicked, this, [this] { m_cloud.setMode("community"); });
    stack->addWidget(m_card);
    m_backupOnly->setText(lookedUp("Backup only"));
    connect(m_backupOnly, &QAbstractButton::clicked, this, [this] { m_cloud.setMode("private"); });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_backupOnly);
    buttonRow->addStretch(1);
    stack->addLayout(buttonRow);
    stack->addWidget(text(10, Palette::secondary,
                          "Both choices keep the same private backup. Statistics are optional and you can change "
                          "your mind anytime."));

    // The observer only needs to follow later changes, as the call after it applies the state at
    // construction. Disabling this widget disables its children too, so both choices stop taking
    // clicks together.
    m_busy = m_cloud.busy.observe([this] { setEnabled(!m_cloud.busy.get()); });
    setEnabled(!m_cloud.busy.get());
}

} // namespace caldrix
