/*
 * Fills the settings form with the account, backup and feedback rows and keeps them in step with
 * the store. All rows are built once, signed-out and signed-in alike, and show() then picks the
 * visible ones from credentials, mode and busy state. Buttons call the store and change no row
 * themselves; the rows follow when the observed values change. The device list and the last backup
 * have redraws of their own, which show() also runs because both depend on being signed in.
 */
#include "app/cloud/views/CloudSettings.h"

#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "app/cloud/views/BackupChoices.h"
#include "app/cloud/views/CloudWindows.h"
#include "app/components/AlertSheet.h"
#include "app/components/Buttons.h"
#include "app/components/Fonts.h"
#include "app/components/GroupedForm.h"
#include "app/components/HandOffNote.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SelectableText.h"
#include "app/components/SheetButton.h"
#include "app/components/SymbolMark.h"
#include "app/text/AppLocalization.h"
#include "core/base/WallClock.h"
#include "core/text/DateFormatting.h"
#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// The relative date is redrawn this often while it shows.
constexpr int relativeRefreshMilliseconds = 15000;

SheetButton *button(const char *english) {
    auto *made = new SheetButton(SheetButton::Look::bordered);
    made->setText(lookedUp(english));
    return made;
}

PaletteLabel *caption(double size, const char *english) {
    auto *label = new PaletteLabel(Fonts::system(size), Palette::secondary, PaletteLabel::Fit::wrap);
    label->setText(lookedUp(english));
    return label;
}

// The painted alert, window-modal over the settings window, Cancel first and
// the default; answered once it closes, whichever way.
void confirmWithAlertSheet(QWidget *over, std::function<void(bool)> answered) {
    auto *sheet = new AlertSheet({lookedUp("Restore the saved history?"),
                                  lookedUp("Replaces this installation\u2019s collection, recent daily summaries and "
                                           "battery history. A local copy is kept before replacing them. Other "
                                           "devices\u2019 histories remain separate."),
                                  false,
                                  {lookedUp("Cancel"), lookedUp("Restore history")}},
                                 over != nullptr ? over->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Only the second button, index 1, counts as a yes; any other outcome answers false. The
    // handler copies the callback, since this function returns as soon as the sheet is open.
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, answered] { answered(sheet->chosen() == 1); });
    sheet->open();
}

} // namespace

// The form is the parent, so this object lives no longer than the form whose rows it drives. The
// services are completed first, because buildFooter() and show() read the endpoint and the
// encryption state without checking them.
CloudSettings::CloudSettings(CloudStore &cloud, GroupedForm &form, CloudSettingsServices services)
    : QObject(&form), m_cloud(cloud), m_services(std::move(services)),
      m_account(form.addSection(lookedUp("Account & backup"))), m_clock(new QTimer(this)) {
    if (!m_services.endpoint)
        m_services.endpoint = ServiceClient::configuredEndpoint();
    // A render draws the fixture's computer, which has a keyring; it never asks this one's.
    if (!m_services.secretsEncrypted)
        m_services.secretsEncrypted = m_cloud.renderRun() || SecretStore::shared().encrypted();
    if (!m_services.confirmRestore)
        m_services.confirmRestore = confirmWithAlertSheet;
    if (!m_services.openFeedback)
        m_services.openFeedback = [] { CloudWindows::feedback(); };
    if (!m_services.now)
        m_services.now = [] { return WallClock::now(); };
    // Rows appear in the order they are added, so the order of these calls is the order on screen:
    // the message and privacy rows come below both account states, and the feedback section last.
    buildSignedOut();
    buildSignedIn();
    buildFooter();
    m_feedback = form.addSection(lookedUp("Feedback"));
    buildFeedback();

    // Added after the rows exist, since show() and the other two redraws use the row pointers
    // unchecked.
    m_subscriptions.push_back(m_cloud.credentials.observe([this] { show(); }));
    m_subscriptions.push_back(m_cloud.busy.observe([this] { show(); }));
    m_subscriptions.push_back(m_cloud.message.observe([this] { show(); }));
    m_subscriptions.push_back(m_cloud.devices.observe([this] { showDevices(); }));
    m_subscriptions.push_back(m_cloud.lastBackup.observe([this] { showLastBackup(); }));
    m_clock->setInterval(relativeRefreshMilliseconds);
    connect(m_clock, &QTimer::timeout, this, [this] {
        // The relative text ages although the store's date stays the same, so a timer has to
        // redraw it. Ticks are skipped while the row is not on screen.
        if (m_lastBackup->isVisible())
            showLastBackup();
    });
    m_clock->start();
    show();
    showDevices();
    showLastBackup();
}

CloudSettings::~CloudSettings() = default;

void CloudSettings::buildSignedOut() {
    m_intro = caption(11, "Keep your history if you replace your computer. Sign-in and backup are optional; local "
                          "monitoring works without an account.");
    m_account->addRow(m_intro);
    m_signIn = new CloudPrimaryButton;
    connect(m_signIn, &QAbstractButton::clicked, this, [this] { m_cloud.signIn(); });
    m_signInRow = leadingRow({m_signIn});
    m_account->addRow(m_signInRow);
}

void CloudSettings::buildSignedIn() {
    m_accountRow = FormRow::withValue(lookedUp("Account"), QString());
    m_account->addRow(m_accountRow);
    m_oneAccount = caption(11, "One account for all your computers.");
    m_account->addRow(m_oneAccount, true);

    // Shares its place with the backup rows below: show() displays the choices while the mode is
    // "off" and those rows otherwise.
    m_choices = new BackupChoices(m_cloud);
    m_account->addRow(m_choices);
    m_backupRow = FormRow::withValue(lookedUp("Backup"), QString());
    m_account->addRow(m_backupRow);
    m_switchMode = new SheetButton(SheetButton::Look::bordered);
    // The mode is read at the click, so one button serves both ways: "community" goes to
    // "private", and "private" to "community".
    connect(m_switchMode, &QAbstractButton::clicked, this,
            [this] { m_cloud.setMode(mode() == "community" ? "private" : "community"); });
    m_switchRow = leadingRow({m_switchMode});
    m_account->addRow(m_switchRow);
    m_turnOff = button("Turn off backup");
    // Changes only the mode asked of the store, unlike the disconnect button further down. Once
    // the credentials carry "off", show() hides the three backup rows and brings back the choices.
    connect(m_turnOff, &QAbstractButton::clicked, this, [this] { m_cloud.setMode("off"); });
    m_turnOffRow = leadingRow({m_turnOff});
    m_account->addRow(m_turnOffRow, true);
    m_sharedNote = caption(10, "Shared statistics combine measurements from participating accounts. You can withdraw "
                               "without losing private backup. No paths, command arguments or file contents are "
                               "sent.");
    m_account->addRow(m_sharedNote);

    m_lastBackup = FormRow::withValue(lookedUp("Last backup"), QString());
    m_account->addRow(m_lastBackup);
    m_sync = button("Sync now");
    connect(m_sync, &QAbstractButton::clicked, this, [this] { m_cloud.sync(); });
    m_openAccount = button("Devices & history");
    connect(m_openAccount, &QAbstractButton::clicked, this, [this] { m_cloud.openAccount(); });
    // show() hides and disables this row as a whole, which covers both buttons in it.
    m_syncRow = leadingRow({m_sync, m_openAccount});
    m_account->addRow(m_syncRow);
    // An empty container that showDevices() fills; it needs the layout set here, as it fetches it
    // from the widget.
    m_devices = new QWidget;
    auto *devices = new QVBoxLayout(m_devices);
    devices->setContentsMargins(0, 0, 0, 0);
    devices->setSpacing(6);
    m_account->addRow(m_devices);

    m_restore = button("Restore this device\u2019s history");
    m_restore->refuseReturn();
    // Goes through a question first, since a restore replaces local history; the other buttons
    // here act at once.
    connect(m_restore, &QAbstractButton::clicked, this, [this] { askRestore(); });
    m_restoreRow = leadingRow({m_restore});
    m_account->addRow(m_restoreRow);
    m_signInAgain = button("Sign in again");
    connect(m_signInAgain, &QAbstractButton::clicked, this, [this] { m_cloud.signIn(); });
    m_signInAgainRow = leadingRow({m_signInAgain});
    m_account->addRow(m_signInAgainRow, true);
    m_disconnect = button("Disconnect account");
    connect(m_disconnect, &QAbstractButton::clicked, this, [this] { m_cloud.disconnect(); });
    m_disconnectRow = leadingRow({m_disconnect});
    m_account->addRow(m_disconnectRow, true);
}

// Adds the rows that don't belong to one account state: the store's message can show signed in or
// out, and the note on secrets depends only on the encryption state.
void CloudSettings::buildFooter() {
    m_message = new SelectableText(Fonts::system(11), Palette::secondary);
    m_account->addRow(m_message);
    m_secrets = caption(10, secretsNote);
    m_account->addRow(m_secrets, true);
    // Without a page address the row is left out and m_privacy is not set.
    if (std::optional<std::string> page = ServiceClient::pageURL(*m_services.endpoint, "account/privacy")) {
        m_privacy = new TextButton(Fonts::system(11), Palette::accentText);
        m_privacy->setText(lookedUp("Cloud privacy and data choices"));
        m_privacy->setTextAlignment(Qt::AlignLeft);
        connect(m_privacy, &QAbstractButton::clicked, this,
                [this, url = *page] { openUrl(url, handOffNote(m_privacy, noWebBrowserNote)); });
        m_account->addRow(leadingRow({m_privacy}));
    }
}

// show() leaves this section alone, so feedback can be sent signed out and while the store is
// busy.
void CloudSettings::buildFeedback() {
    m_sendFeedback = button("Send feedback");
    connect(m_sendFeedback, &QAbstractButton::clicked, this, [this] { m_services.openFeedback(); });
    m_feedback->addRow(leadingRow({m_sendFeedback}));
    m_feedback->addCaption(lookedUp("Report a bug, suggest an improvement or request a feature. No account required."),
                           11);
}

// Asks before restoring and returns without waiting for the answer. m_confirmRestore is true from
// the question until the answer, whichever it is.
void CloudSettings::askRestore() {
    m_confirmRestore = true;
    // The answer can arrive after the settings are gone, so the guarded pointer is tested before
    // any member is touched. The account section is handed over to tell which window the question
    // belongs to.
    m_services.confirmRestore(m_account, [this, alive = QPointer<QObject>(this)](bool restore) {
        if (!alive)
            return;
        m_confirmRestore = false;
        if (restore)
            m_cloud.restoreCollection();
    });
}

// While signed out the mode counts as "off".
std::string CloudSettings::mode() const {
    const std::optional<CloudCredentials> &credentials = m_cloud.credentials.get();
    return credentials ? credentials->mode : "off";
}

// Sets each row from the store's current values, so it can run after any change and any number of
// times. For an account in mode "private" the account and backup rows show and the choices are
// hidden; in mode "off" the choices replace the backup rows; signed out, the intro and sign-in row
// remain.
void CloudSettings::show() {
    const std::optional<CloudCredentials> &credentials = m_cloud.credentials.get();
    bool signedIn = credentials.has_value();
    bool busy = m_cloud.busy.get();
    std::string current = mode();

    m_intro->setVisible(!signedIn);
    m_signInRow->setVisible(!signedIn);
    m_signIn->setText(lookedUp(busy ? "Finish sign-in in your browser" : "Sign in for cloud backup"));
    m_signIn->setEnabled(!busy);
    m_signIn->updateGeometry();

    // These rows need only an account, whatever its mode. The devices and the last backup are not
    // among them because they also need something to show.
    for (QWidget *row : std::initializer_list<QWidget *>{m_accountRow, m_oneAccount, m_sharedNote, m_syncRow,
                                                         m_restoreRow, m_signInAgainRow, m_disconnectRow})
        row->setVisible(signedIn);
    // The credentials may be read only when present. After signing out the old address stays in
    // the row, which is hidden by then.
    if (signedIn)
        m_accountRow->value()->setText(QString::fromStdString(credentials->email));
    m_choices->setVisible(signedIn && current == "off");
    bool backingUp = signedIn && current != "off";
    m_backupRow->setVisible(backingUp);
    m_switchRow->setVisible(backingUp);
    m_turnOffRow->setVisible(backingUp);
    // Any mode but "community" gets the private wording, "off" included, but then the rows are
    // hidden.
    bool community = current == "community";
    m_backupRow->value()->setText(lookedUp(community ? "Backup + shared statistics" : "Backup only"));
    m_switchMode->setText(lookedUp(community ? "Use private backup" : "Contribute to shared statistics"));
    m_switchMode->updateGeometry();
    // Keeps a second request from being started while one runs. Disabling the sync row disables
    // its two buttons with it, and the backup choices see to their own state.
    for (QWidget *control :
         std::initializer_list<QWidget *>{m_switchMode, m_turnOff, m_syncRow, m_restore, m_signInAgain, m_disconnect})
        control->setEnabled(!busy);

    const std::optional<std::string> &message = m_cloud.message.get();
    m_message->setText(message ? lookedUp(*message) : QString());
    m_message->setVisible(message.has_value());
    // The encryption state was settled in the constructor, so this note does not come or go while
    // the form is open.
    m_secrets->setVisible(!*m_services.secretsEncrypted);
    // Both rows depend on the credentials; without these calls they would stay visible after
    // signing out until their own values changed.
    showDevices();
    showLastBackup();
}

// Throws the old rows away and builds the list anew, so it need not match old devices with new
// ones. m_deviceTexts is filled in the same order and holds what each row shows.
void CloudSettings::showDevices() {
    QLayout *layout = m_devices->layout();
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // have to go. The widget comes first because it is reached through the item. Its labels are
    // its children and go with it.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_deviceTexts.clear();
    for (const CloudDevice &device : m_cloud.devices.get()) {
        // Any platform but "macos" gets the "pc" symbol. The mere presence of an archive date
        // makes a device "Archived"; the date itself is not shown.
        DeviceRow shown{device.platform == "macos" ? "laptopcomputer" : "pc", QString::fromStdString(device.name),
                        lookedUp(device.archivedAt ? "Archived" : "Active")};
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new SymbolMark(shown.symbol, 13, Palette::primary), 0, Qt::AlignVCenter);
        auto *name = new PaletteLabel(Fonts::system(11), Palette::primary);
        name->setText(shown.name);
        // The stretch gives the name all spare width, which puts the status at the right edge.
        line->addWidget(name, 1, Qt::AlignVCenter);
        auto *status = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::line);
        status->setText(shown.status);
        line->addWidget(status, 0, Qt::AlignVCenter);
        layout->addWidget(row);
        // Moved from only here, after the labels have taken their texts from it.
        m_deviceTexts.push_back(std::move(shown));
    }
    // An account without devices hides the container, so that no empty row is left in the form.
    m_devices->setVisible(m_cloud.credentials.get().has_value() && !m_deviceTexts.empty());
}

// Needs both an account and a date to show the row. Without a date the old text stays in the
// hidden row. The current time comes from the services, so a render or test can fix what the date
// is compared with.
void CloudSettings::showLastBackup() {
    const std::optional<Date> &last = m_cloud.lastBackup.get();
    m_lastBackup->setVisible(m_cloud.credentials.get().has_value() && last.has_value());
    if (last)
        m_lastBackup->value()->setText(
            QString::fromStdString(formatRelative(*last, m_services.now(), RelativeStyle::numeric, interfaceLocale())));
}

} // namespace caldrix
