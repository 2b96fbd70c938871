/*
 * Lays out the signed-out step and the backup choices in one column and shows one of them at a
 * time. Buttons only call the store or close the sheet; results come back through the observers of
 * credentials, busy state and message. Each of these runs refresh(), which reads all three again
 * and then fits the sheet's height, so the order in which they change does not matter.
 */
#include "app/cloud/views/CloudBackupSetup.h"

#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "app/cloud/views/BackupChoices.h"
#include "app/components/Buttons.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/GuardedSheet.h"
#include "app/components/HandOffNote.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SelectableText.h"
#include "app/components/Spinner.h"
#include "app/text/AppLocalization.h"
#include "platform/UrlOpener.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

CloudBackupSetup::CloudBackupSetup(CloudStore &cloud, QWidget *parent, std::optional<std::string> endpoint)
    : QDialog(parent), m_cloud(cloud), m_signInStep(new QWidget), m_spinner(new Spinner(16)),
      m_signIn(new CloudPrimaryButton), m_choices(new BackupChoices(cloud)),
      m_message(new SelectableText(Fonts::system(11), Palette::secondary)),
      m_close(new SymbolButton("xmark", 10, Palette::secondary)) {
    dressAsSheet(*this);
    setWindowModality(Qt::WindowModal);
    // refresh() measures the height for this same width; the two must stay equal.
    setFixedWidth(sheetWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto *header = new QHBoxLayout;
    auto *title = new PaletteLabel(Fonts::rounded(14, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::line);
    title->setText(lookedUp("Account & backup"));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_close->setAccessibleName(lookedUp("Close"));
    m_close->setFixedSize(20, 20);
    // Takes the way Escape takes in a QDialog, which also deletes the sheet where delete-on-close
    // is set.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // A widget of its own rather than a bare layout, so that one setVisible() hides mascot,
    // explanation and sign-in row together. Its margins are 0 because the column already keeps 24
    // around it.
    auto *step = new QVBoxLayout(m_signInStep);
    step->setContentsMargins(0, 0, 0, 0);
    step->setSpacing(18);
    auto *hero = new QHBoxLayout;
    hero->setSpacing(12);
    hero->addWidget(makeMascot(MascotMood::calm, "", false, QSize(37, 47)), 0, Qt::AlignVCenter);
    auto *headline = new PaletteLabel(Fonts::rounded(16, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap);
    headline->setText(lookedUp("Keep your history. Even on your next computer."));
    hero->addWidget(headline, 1, Qt::AlignVCenter);
    step->addLayout(hero);
    auto *explanation = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap);
    explanation->setText(
        lookedUp("Sign-in and backup are optional. Choose what to back up after connecting your account."));
    step->addWidget(explanation);
    auto *action = new QHBoxLayout;
    action->setSpacing(10);
    action->addWidget(m_spinner, 0, Qt::AlignVCenter);
    connect(m_signIn, &QAbstractButton::clicked, this, [this] { m_cloud.signIn(); });
    action->addWidget(m_signIn, 0, Qt::AlignVCenter);
    action->addStretch(1);
    step->addLayout(action);
    column->addWidget(m_signInStep);
    column->addWidget(m_choices);

    column->addWidget(m_message);
    std::string base = endpoint.value_or(ServiceClient::configuredEndpoint());
    // Without a page address no link is made and m_privacy stays null, so users of privacyLink()
    // must check it.
    if (std::optional<std::string> page = ServiceClient::pageURL(base, "account/privacy")) {
        m_privacy = new TextButton(Fonts::system(11), Palette::accentText);
        m_privacy->setText(lookedUp("Cloud privacy and data choices"));
        m_privacy->setTextAlignment(Qt::AlignLeft);
        // The address is copied into the handler, since page ends with this block while the click
        // comes later.
        connect(m_privacy, &QAbstractButton::clicked, this,
                [this, url = *page] { openUrl(url, handOffNote(m_privacy, noWebBrowserNote)); });
        column->addWidget(m_privacy, 0, Qt::AlignLeft);
    }

    m_subscriptions.push_back(m_cloud.credentials.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_cloud.busy.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_cloud.message.observe([this] { refresh(); }));
    refresh();
}

// Sets every changing part from the store's current values, with nothing carried over from the
// last call. The constructor calls it last because it needs all the widgets and the finished
// layout.
void CloudBackupSetup::refresh() {
    bool signedIn = m_cloud.credentials.get().has_value();
    bool busy = m_cloud.busy.get();
    m_signInStep->setVisible(!signedIn);
    m_choices->setVisible(signedIn);
    // The spinner sits inside the sign-in step, so once signed in it stays unseen even while the
    // store is busy.
    m_spinner->setVisible(busy);
    m_signIn->setText(lookedUp(busy ? "Finish sign-in in your browser" : "Sign in"));
    m_signIn->setEnabled(!busy);
    // The two texts differ in length, so the layout has to ask the button for its size again.
    m_signIn->updateGeometry();
    const std::optional<std::string> &message = m_cloud.message.get();
    m_message->setText(message ? lookedUp(*message) : QString());
    m_message->setVisible(message.has_value());
    // 450 wide; the height follows what shows.
    layout()->invalidate();
    // The wrapping labels make the height depend on the width: of the 450, 402 are left for the
    // content after the margins of 24 on each side. This has to follow the changes of text and
    // visibility above, as hidden widgets take no room and a message adds some.
    setFixedHeight(layout()->totalHeightForWidth(sheetWidth));
}

void CloudBackupSetup::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::canvas.in(this));
}

} // namespace caldrix
