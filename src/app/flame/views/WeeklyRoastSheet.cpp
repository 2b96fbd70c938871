/*
 * Shows one week's card in a window-modal sheet and turns it into a picture to save, copy or
 * share. The constructor lays out the widgets with Save and Copy disabled; the first show calls
 * render, which draws the picture into m_image, enables both buttons and adds the share button.
 * The actions then work from that picture, not from the card on screen. Save and Copy report
 * through showMessage, and closing is left to the callback given at construction.
 */
#include "app/flame/views/WeeklyRoastSheet.h"

#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/ImageExport.h"
#include "app/components/NativeShareButton.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/flame/views/WeeklyRoastCard.h"
#include "app/text/AppLocalization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {

SheetButton *weeklyRoastSheetButton(const char *english, SheetButton::Look look, QWidget *parent) {
    auto *made = new SheetButton(look, parent);
    made->setText(lookedUp(english));
    clickablePointer(made);
    return made;
}

} // namespace

WeeklyRoastSheet::WeeklyRoastSheet(FlameWeek week, bool example, std::function<void()> dismiss, QWidget *parent,
                                   WeeklyRoastServices services)
    : GuardedSheet(parent), m_week(std::move(week)), m_example(example), m_dismiss(std::move(dismiss)),
      m_services(std::move(services)) {
    // Filled in here so that savePng can call it unchecked: calling an empty std::function throws.
    // An empty share is passed on as it is to NativeShareButton.
    if (!m_services.chooseFile)
        m_services.chooseFile = [](QWidget *parent) { return ImageExport::choosePngPath(parent, fileName); };
    setWindowModality(Qt::WindowModal);
    dressAsSheet(*this);
    setWindowTitle(lookedUp("Your week. Lightly roasted."));
    setFixedWidth(sheetWidth);
    auto *stack = new QVBoxLayout(this);
    // 24 points on either side leave 507 of the sheet's 555, half of the picture's 1,014 pixels.
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto *title = new QHBoxLayout;
    auto *heading =
        new PaletteLabel(Fonts::system(17, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::line, this);
    heading->setText(lookedUp("Your week. Lightly roasted."));
    title->addWidget(heading, 0, Qt::AlignVCenter);
    title->addStretch(1);
    m_done = weeklyRoastSheetButton("Done", SheetButton::Look::bordered, this);
    // Inside the constructor the plain name dismiss is the parameter, already moved from; this->
    // reaches the method.
    connect(m_done, &QAbstractButton::clicked, this, [this] { this->dismiss(); });
    title->addWidget(m_done, 0, Qt::AlignVCenter);
    stack->addLayout(title);

    m_card = new WeeklyRoastCard(m_week, m_example, this);
    stack->addWidget(m_card, 0, Qt::AlignHCenter);

    auto *frozen = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap, this);
    frozen->setText(lookedUp("Frozen summary. No project names, paths or commands."));
    frozen->setAlignment(Qt::AlignHCenter);
    frozen->setFixedWidth(WeeklyRoastCard::cardWidth);
    stack->addWidget(frozen, 0, Qt::AlignHCenter);

    m_actions = new QHBoxLayout;
    m_save = weeklyRoastSheetButton("Save PNG", SheetButton::Look::bordered, this);
    m_copy = weeklyRoastSheetButton("Copy image", SheetButton::Look::bordered, this);
    connect(m_save, &QAbstractButton::clicked, this, [this] { savePng(); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { copyImage(); });
    m_save->setEnabled(false);
    m_copy->setEnabled(false);
    m_actions->addWidget(m_save);
    m_actions->addWidget(m_copy);
    m_actions->addStretch(1);
    m_messageLabel = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line, this);
    m_messageLabel->hide();
    m_actions->addWidget(m_messageLabel, 0, Qt::AlignVCenter);
    stack->addLayout(m_actions);
}

void WeeklyRoastSheet::showEvent(QShowEvent *event) {
    GuardedSheet::showEvent(event);
    // A later show keeps the picture already made. After a failed render it is still null, so the
    // next show tries again.
    if (m_image.isNull())
        render();
}

// Once per presentation: a card of its own, so the picture never carries
// the sheet's scheme or size.
void WeeklyRoastSheet::render() {
    WeeklyRoastCard card(m_week, m_example);
    m_image = ImageExport::image(card, 2);
    if (m_image.isNull())
        return;
    m_save->setEnabled(true);
    m_copy->setEnabled(true);
    m_share = new NativeShareButton(m_image, fileName, this, m_services.share);
    m_share->setMinimumWidth(80);
    // Save is at 0 and Copy at 1, so 2 puts the share button after them and before the stretch.
    m_actions->insertWidget(2, m_share);
}

void WeeklyRoastSheet::savePng() {
    // An image that gives no PNG ends the action before any dialog.
    QByteArray png = m_image.isNull() ? QByteArray() : ImageExport::png(m_image);
    if (png.isEmpty())
        return;
    std::optional<QString> path = m_services.chooseFile(this);
    if (!path)
        return;
    showMessage(ImageExport::savePng(png, *path).saved() ? "Saved." : "Couldn\u2019t save this image.");
}

void WeeklyRoastSheet::copyImage() {
    // The method is public and may be called before the first show, when there is no picture.
    if (m_image.isNull())
        return;
    QGuiApplication::clipboard()->setImage(m_image);
    showMessage("Copied.");
}

void WeeklyRoastSheet::showMessage(std::string english) {
    // The lookup must come before the move below, which takes the text out of english. m_message
    // keeps the English key, whatever the language shown.
    m_messageLabel->setText(lookedUp(english));
    m_messageLabel->show();
    m_message = std::move(english);
}

void WeeklyRoastSheet::dismiss() {
    // The sheet does not close itself here; without a callback nothing happens.
    if (m_dismiss)
        m_dismiss();
}

} // namespace caldrix
